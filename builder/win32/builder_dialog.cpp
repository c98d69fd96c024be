/*
 * Runs the builder's main window: it lays out the controls, collects photos and hands a copy of
 * them to a build thread. The photo entries, their images and the workspace's selection flags are
 * parallel lists, changed on the window thread, where one index means the same photo in all three.
 * Import workers and the build thread report by posted messages, whose handlers fetch the results.
 * An import and a build exclude each other, which lets both use the same progress value and bar.
 * Closing stops whichever is running, keeps serving messages until it has ended, and only then
 * ends the dialog.
 */
#include "builder/win32/builder_dialog.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstring>
#include <thread>

#include "builder/controls/control_messages.h"
#include "builder/res/resource_ids.h"
#include "builder/win32/player_resource.h"
#include "builder/win32/thumbnail_import.h"
#include "builder/win32/win32_file_system.h"

namespace slide::builder {

namespace {

constexpr COLORREF kTextColor = RGB(50, 50, 50);
constexpr COLORREF kProgressColor = RGB(100, 100, 100);
constexpr COLORREF kCommandShadow = RGB(95, 95, 95);
// One buffer takes a whole multiple selection: the folder once, then each file name, each ended by
// a zero. With a folder of 30 characters and names of 12, (10000 - 31 - 1) / 13 leaves room for
// 766 files.
constexpr DWORD kFileDialogChars = 10000;
// Pairs of label and pattern. ImportPhotos turns the bars into the zero bytes the file dialog
// expects, and the two bars at the end become the double zero that closes the list.
constexpr char kPhotoFilter[] =
    "(all picture files)|*.jpg;*.jpeg;*.bmp;*.png|(*.jpg)|*.jpg|(*.jpeg)|*.jpeg|(*.bmp)|*.bmp|(*.png)|*.png||";

RECT ToRect(const LayoutRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

void DrawLayoutText(HDC dc, const std::string& text, const LayoutRect& where, UINT format = 0) {
    RECT r = ToRect(where);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// Draws a one-pixel line just outside `inner`, where a child window filling `inner` cannot cover
// it. For a span of 10 to 110 the lines fall on columns 9 and 110, as the right edge of a RECT is
// exclusive.
void Frame(HDC dc, const LayoutRect& inner, HBRUSH brush) {
    RECT r{inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1};
    FrameRect(dc, &r, brush);
}

// A positive lfHeight is the height of the character cell, not of the letters alone. The face name
// has 20 characters and fits the 32 of lfFaceName. The caller owns the font.
HFONT MakeFontA(bool underline) {
    LOGFONTA font{};
    font.lfHeight = 14;
    font.lfUnderline = underline ? TRUE : FALSE;
    std::strcpy(font.lfFaceName, "Microsoft Sans Serif");
    return CreateFontIndirectA(&font);
}

// Lives on the build thread's stack for one build and refers to the dialog's counter. The counter
// is atomic because PaintWindow reads it on the window thread while the build writes it.
class WindowProgress final : public BuildProgress {
public:
    WindowProgress(HWND window, std::atomic<int32_t>& progress) : window_(window), progress_(progress) {}
    // On the build thread: store, invalidate, and ask for a paint by a posted message. Nothing
    // here waits for the window thread, so a window thread waiting for this thread to end
    // cannot deadlock with it.
    void SetProgress(int32_t percent) override {
        // The value is stored before the bar is invalidated; the other way round, a paint in
        // between could show the old value and mark the bar as up to date.
        progress_.store(percent);
        const RECT bar = ToRect(layout::kProgressBar);
        InvalidateRect(window_, &bar, TRUE);
        PostMessageW(window_, WM_BUILDPROGRESS, 0, 0);
    }

private:
    HWND window_;
    std::atomic<int32_t>& progress_;
};

}  // namespace

BuilderDialog::BuilderDialog(BuilderServices services) : services_(services) {
    icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_BUILDER), IMAGE_ICON, 0,
                                          0, LR_DEFAULTSIZE));
    handCursor_ = static_cast<HCURSOR>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDCUR_HAND),
                                                  IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    // A system cursor is shared and must not be destroyed, so the destructor frees just the icon
    // and the hand loaded above.
    appStartingCursor_ = LoadCursorW(nullptr, IDC_APPSTARTING);
}

BuilderDialog::~BuilderDialog() {
    // The window is gone by now (RunModal destroys it); a build thread cannot still be
    // running, since closing waits for it, but make sure before the lists go. The same for
    // the import's workers.
    if (buildThread_) WaitForSingleObject(buildThread_.Get(), INFINITE);
    importQueue_.reset();
    ReleasePhotos();
    if (icon_) DestroyIcon(icon_);
    if (handCursor_) DestroyCursor(handCursor_);
}

// Blocks until CloseBuilder calls End.
INT_PTR BuilderDialog::Run(HWND owner) { return RunModal(IDD_BUILDER, owner); }

BOOL BuilderDialog::OnInitDialog() {
    HWND window = Handle();
    // Bind the template's buttons, in the order of the original data exchange.
    buildButton_.Subclass(GetDlgItem(window, IDC_BUILD));
    maximiseButton_.Subclass(GetDlgItem(window, IDC_MAXIMISE));
    titleLine_.Subclass(GetDlgItem(window, IDC_TITLE));
    minimiseButton_.Subclass(GetDlgItem(window, IDC_MINIMISE));
    importButton_.Subclass(GetDlgItem(window, IDC_IMPORT));
    closeButton_.Subclass(GetDlgItem(window, IDC_CLOSE));
    removeButton_.Subclass(GetDlgItem(window, IDC_REMOVE));

    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    SetWindowTextA(window, kWindowTitle);
    // The skin takes the place of the title bar, so the caption style goes; the system menu and
    // minimise box stay, for Alt+F4 and the taskbar.
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    style = (style & ~static_cast<LONG_PTR>(WS_CAPTION)) | WS_SYSMENU | WS_MINIMIZEBOX;
    SetWindowLongPtrW(window, GWL_STYLE, style);
    // The size is set before the client area is read, because the caption buttons are placed from
    // the client's right edge.
    MoveWindow(window, 0, 0, layout::kWindowWidth, layout::kWindowHeight, FALSE);

    RECT client{};
    GetClientRect(window, &client);
    const struct {
        SkinButton& button;
        layout::CaptionButton which;
    } captionButtons[] = {
        {closeButton_, layout::CaptionButton::Close},
        {maximiseButton_, layout::CaptionButton::Maximise},
        {minimiseButton_, layout::CaptionButton::Minimise},
    };
    for (const auto& b : captionButtons) {
        const LayoutRect r = layout::CaptionButtonRect(b.which, client.right);
        MoveWindow(b.button.Handle(), r.left, r.top, r.Width(), r.Height(), FALSE);
    }
    const struct {
        SkinButton& button;
        layout::DialogUnitRect units;
    } templateButtons[] = {
        {titleLine_, layout::kTitleLineUnits},
        {importButton_, layout::kImportButtonUnits},
        {removeButton_, layout::kRemoveButtonUnits},
        {buildButton_, layout::kBuildButtonUnits},
    };
    // These positions are in dialog units and are converted here, replacing the places the dialog
    // manager gave the buttons. ConfigureButtons later gives the three command buttons the size of
    // their bitmap; the title line keeps this one.
    for (const auto& b : templateButtons) {
        const LayoutRect r = layout::TemplatePixels(b.units);
        MoveWindow(b.button.Handle(), r.left, r.top, r.Width(), r.Height(), FALSE);
    }

    // Centre on the work area of the primary display.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Half the spare room goes on each side: a window 560 wide in a work area from 60 to 1920
    // starts at 60 + (1860 - 560) / 2 = 710. SWP_FRAMECHANGED makes Windows apply the style
    // changed above to the frame.
    SetWindowPos(window, nullptr, work.left + (work.right - work.left - layout::kWindowWidth) / 2,
                 work.top + (work.bottom - work.top - layout::kWindowHeight) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);

    backgroundBrush_.Reset();
    background_.Reset(win32::LoadBitmapResource(IDB_SKIN));
    // Without the skin bitmap the brush stays empty, and OnControlColor then answers null.
    if (background_) backgroundBrush_.Reset(CreatePatternBrush(background_.Get()));

    workspace_.Create(ToRect(layout::kWorkspace), window);
    slider_.Create(ToRect(layout::kSlider), window, 0);
    slider_.SetRangeMax(layout::kSliderMax);
    slider_.SetPos(layout::kSliderStart);

    const LayoutRect& e = layout::kNameEdit;
    // The edit scrolls, so a name as long as the name rules allow can be typed in its width.
    nameEdit_ = CreateWindowExA(0, "EDIT", nameText_.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, e.left, e.top,
                                e.Width(), e.Height(), window, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Leaves four bytes of the longest name for the extension. The limit applies to typing and
    // pasting, not to text set by the program.
    SendMessageW(nameEdit_, EM_LIMITTEXT, kMaxNameBytes - std::strlen(".scr"), 0);
    SetFocus(nameEdit_);
    SendMessageW(nameEdit_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);

    // From here the workspace works on these same two lists, so they have to outlive its use of
    // them.
    workspace_.AttachLists(images_, photos_);
    // One event serves all builds of this window: it is raised only in CloseBuilder, after which
    // no build can start.
    buildStopEvent_ = std::make_unique<EventStopRequest>();
    ConfigureButtons();
    // Photos dropped from the file manager are imported as if picked in the file dialog.
    DragAcceptFiles(window, TRUE);
    return FALSE;  // the focus is in the name edit already
}

void BuilderDialog::ConfigureButtons() {
    closeButton_.SetBitmaps(IDB_CLOSE, IDB_CLOSE_PRESSED, IDB_CLOSE_HOVER, 0);
    minimiseButton_.SetBitmaps(IDB_MINIMISE, IDB_MINIMISE_PRESSED, IDB_MINIMISE_HOVER, 0);
    // Maximise shows the same greyed picture in both states, and OnMessage has no case for its
    // click.
    maximiseButton_.SetBitmaps(IDB_MAXIMISE, 0, 0, IDB_MAXIMISE);
    const struct {
        SkinButton& button;
        const char* caption;
    } commands[] = {
        {importButton_, "Import Photo"},
        {removeButton_, "Remove Photo"},
        {buildButton_, "Build Now"},
    };
    for (const auto& c : commands) {
        c.button.SetBitmaps(IDB_COMMAND, 0, IDB_COMMAND_HOVER, 0);
        c.button.SetTextColors(kTextColor, kTextColor, kTextColor, TRUE);
        // Comes after SetBitmaps, since the size is that of the normal bitmap, here 106 x 23.
        c.button.SizeToBitmap();
        SetWindowTextA(c.button.Handle(), c.caption);
        c.button.SetCursorId(IDCUR_HAND, FALSE);
        c.button.ShowText(TRUE, FALSE)
            .SetShadow(FALSE, 3, 2, FALSE)
            .SetShadowColor(kCommandShadow, TRUE)
            .SetBold(FALSE, FALSE)
            .SetFontSize(9, FALSE)
            .SetFontName(L"Microsoft Sans Serif", DEFAULT_CHARSET, TRUE);
    }
    titleLine_.SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), FALSE);
    // Only the last call of this chain asks for a redraw, so the title is drawn once with all its
    // settings instead of once per setting.
    titleLine_.ShowText(TRUE, FALSE)
        .SetEmbossDisabled(FALSE, FALSE)
        .SetBold(TRUE, FALSE)
        .SetShadow(TRUE, 2, 1, FALSE)
        .SetShadowColor(kCommandShadow, FALSE)
        .SetFontSize(9, FALSE)
        .SetFontName(L"Microsoft Sans Serif", DEFAULT_CHARSET, TRUE);
}

bool BuilderDialog::PreTranslateMessage(MSG& message) {
    // Alt+F4 and the system menu's Close arrive as a queued SC_CLOSE; the dialog manager's own
    // cancel path would do nothing, so close here.
    if (message.message == WM_SYSCOMMAND && (message.wParam & 0xFFF0) == SC_CLOSE) {
        // The mask above drops the low four bits of the command, which Windows uses itself: 0xF063
        // & 0xFFF0 is 0xF060, SC_CLOSE.
        CloseBuilder();
        return true;
    }
    return false;
}

LRESULT BuilderDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    static constexpr win32::MessageHandler<BuilderDialog> kMessages[] = {
        {WM_PAINT, &BuilderDialog::OnPaint},
        {WM_QUERYDRAGICON, &BuilderDialog::OnQueryDragIcon},
        {WM_CTLCOLORDLG, &BuilderDialog::OnControlColor},
        {WM_CTLCOLORBTN, &BuilderDialog::OnControlColor},
        {WM_LBUTTONDOWN, &BuilderDialog::OnLButtonDown},
        {WM_MOUSEMOVE, &BuilderDialog::OnMouseMove},
        {WM_SLIDERPOS, &BuilderDialog::OnSliderPos},
        {WM_HELP, &BuilderDialog::OnHelp},
        {WM_DROPFILES, &BuilderDialog::OnDropFiles},
        {WM_BUILDPROGRESS, &BuilderDialog::OnBuildProgress},
        {WM_BUILDFINISHED, &BuilderDialog::OnBuildFinished},
        {WM_IMPORTREADY, &BuilderDialog::OnImportReady},
        {WM_SETCURSOR, &BuilderDialog::OnSetCursor},
    };
    // Button clicks are handled before the table; a WM_COMMAND with another id or notification
    // goes on to the base class.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_CLOSE: CloseBuilder(); return 0;
            case IDC_MINIMISE: ShowWindow(Handle(), SW_MINIMIZE); return 0;
            case IDC_IMPORT: ImportPhotos(); return 0;
            case IDC_REMOVE: RemoveSelectedPhotos(); return 0;
            case IDC_BUILD: StartBuild(); return 0;
            default: break;
        }
    }
    LRESULT result = 0;
    if (win32::Dispatch(*this, kMessages, message, wParam, lParam, result)) return result;
    return ModalDialog::OnMessage(message, wParam, lParam);
}

LRESULT BuilderDialog::OnPaint(WPARAM, LPARAM) {
    win32::PaintDC dc(Handle());
    if (IsIconic(Handle())) {
        SendMessageW(Handle(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.Get()), 0);
        RECT client{};
        GetClientRect(Handle(), &client);
        // The added 1 rounds the margin up when the spare room is odd: a client 37 wide and an
        // icon of 32 give (37 - 32 + 1) / 2 = 3, while a client of 36 gives 2.
        const int cx = GetSystemMetrics(SM_CXICON);
        const int cy = GetSystemMetrics(SM_CYICON);
        DrawIcon(dc, (client.right - cx + 1) / 2, (client.bottom - cy + 1) / 2, icon_);
        return 0;
    }
    PaintWindow(dc);
    return 0;
}

void BuilderDialog::PaintWindow(HDC dc) {
    // The text lies directly on the skin, so its background must not be filled.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTextColor);
    {
        // The font is declared before the guard that selects it, so it is destroyed after the
        // guard: a font should not be deleted while a DC still has it selected.
        win32::Font underlined(MakeFontA(true));
        win32::SelectedObject selected(dc, underlined.Get());
        DrawLayoutText(dc, kLinkText, layout::kLink);
    }
    {
        win32::Font plain(MakeFontA(false));
        win32::SelectedObject selected(dc, plain.Get());
        // DT_NOPREFIX keeps an ampersand in the text visible; without it the ampersand would
        // vanish and underline the next letter. A notice too long for its line ends in an
        // ellipsis.
        DrawLayoutText(dc, notice_, layout::kNotice, DT_END_ELLIPSIS | DT_SINGLELINE | DT_NOPREFIX);
    }
    {
        win32::SelectedObject selected(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawLayoutText(dc, PlayTimeLabel(playSeconds_), layout::kPlayTimeLabel);
        DrawLayoutText(dc, kNameLabelText, layout::kNameLabel);
    }
    win32::Brush frame(CreateSolidBrush(kTextColor));
    Frame(dc, layout::kWorkspace, frame.Get());
    Frame(dc, layout::kNameEdit, frame.Get());
    // Import and build both write this percentage. When it gives no width, no bar is drawn and the
    // skin shows through.
    const LayoutRect fill = ProgressFillRect(progress_.load());
    if (fill.Width() > 0) {
        win32::Brush progress(CreateSolidBrush(kProgressColor));
        const RECT r = ToRect(fill);
        FillRect(dc, &r, progress.Get());
    }
}

LRESULT BuilderDialog::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(icon_); }

// Windows paints the background with the brush returned here, which is how the skin gets onto the
// window. The brush stays the dialog's and must live as long as the window is painted.
LRESULT BuilderDialog::OnControlColor(WPARAM wParam, LPARAM) {
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(backgroundBrush_.Get());
}

LRESULT BuilderDialog::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    // The casts to short keep the sign of a coordinate left of or above the client area.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    if (y < layout::kDragBandHeight) {
        // The window has no caption to drag, so a press in the top band is reported as one on a
        // caption, and Windows then moves the window itself.
        PostMessageW(Handle(), WM_NCLBUTTONDOWN, HTCAPTION, lParam);
    }
    if (layout::kLink.Contains(x, y)) {
        const std::string address = BuildLinkAddress();
        // An empty address opens nothing.
        if (!address.empty()) ShellExecuteA(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return ModalDialog::OnMessage(WM_LBUTTONDOWN, wParam, lParam);
}

LRESULT BuilderDialog::OnMouseMove(WPARAM, LPARAM lParam) {
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    // Windows sends WM_SETCURSOR ahead of a mouse move, and its handling can put the ordinary
    // cursor back, so the hand is set again on every move over the link.
    if (layout::kLink.Contains(x, y) && handCursor_) SetCursor(handCursor_);
    return 0;
}

LRESULT BuilderDialog::OnSliderPos(WPARAM, LPARAM lParam) {
    const int32_t seconds = PlaySecondsFromSliderPosition(static_cast<int32_t>(lParam));
    // A different play time means the last build no longer matches the settings, so its notice
    // goes and UpdateNotice falls back to the strip's own. A slider message that gives the same
    // seconds leaves the notice alone.
    if (seconds != playSeconds_) builtNotice_.clear();
    playSeconds_ = seconds;
    InvalidateLayoutRect(layout::kPlayTimeLabel);
    UpdateNotice();
    return 0;
}

LRESULT BuilderDialog::OnHelp(WPARAM, LPARAM) { return 0; }

void BuilderDialog::InvalidateLayoutRect(const LayoutRect& rect) {
    const RECT r = ToRect(rect);
    // The background has to be erased too: the text is drawn transparently, and new text would
    // otherwise lie over the old.
    InvalidateRect(Handle(), &r, TRUE);
}

void BuilderDialog::ImportPhotos() {
    // The photo list stays as it is while a build runs.
    if (Building() || closing_) return;
    std::string filter = kPhotoFilter;
    for (char& c : filter) {
        if (c == '|') c = '\0';
    }
    // The buffer starts with a zero, which tells the dialog that there is no file name to begin
    // with.
    std::vector<char> names(kFileDialogChars, '\0');
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = Handle();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = names.data();
    dialog.nMaxFile = kFileDialogChars;
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING;
    // A cancelled dialog and a failed one both end here, with the photo list unchanged.
    if (!GetOpenFileNameA(&dialog)) return;
    // The buffer's full size is passed because the selection contains zeros between its names.
    // ImportFiles tests the state again, since this window goes on receiving messages while the
    // file dialog is open.
    ImportFiles(ParseFileDialogSelection(names.data(), names.size()));
}

// A positive count from the services wins; otherwise the hardware decides. hardware_concurrency
// may answer 0 when it cannot tell, and WindowWorkerCount receives that as it is. Import and build
// both take their number of workers from here.
size_t BuilderDialog::WorkerCount() const {
    return services_.workers > 0 ? services_.workers : WindowWorkerCount(std::thread::hardware_concurrency());
}

void BuilderDialog::ImportFiles(const std::vector<std::string>& paths) {
    // The photo list stays as it is while a build runs.
    if (Building() || closing_ || paths.empty()) return;
    if (!importQueue_) {
        HWND window = Handle();
        // The queue exists only while an import runs. Its callback captures the window handle by
        // value and posts, so it touches nothing of this object whichever thread calls it.
        importQueue_ = std::make_unique<PhotoImportQueue>(
            WorkerCount(), services_.decodeThumbnail ? services_.decodeThumbnail : PhotoImportQueue::Decode(&MakeImportedThumbnail),
            [window] { PostMessageW(window, WM_IMPORTREADY, 0, 0); });
        // Cleared only when a new queue is made, so the failures of imports added meanwhile gather
        // into one message at the end.
        notImported_.clear();
        UpdateCommands();
        UpdateCursor();
    }
    // A further import while one runs goes behind it.
    importQueue_->Add(paths);
    // The bar counts all photos given so far, so it can go back: 3 of 8 taken is 37, and adding 4
    // more makes it 3 of 12, which is 25. The early return on empty `paths` keeps the divisor
    // above zero.
    progress_.store(static_cast<int32_t>(100 * importQueue_->Taken() / importQueue_->Given()));
    InvalidateLayoutRect(layout::kProgressBar);
}

LRESULT BuilderDialog::OnImportReady(WPARAM, LPARAM) {
    // One call may take the photos of several notices and finish the import, so a later notice can
    // find no queue left.
    if (!importQueue_ || closing_) return 0;
    bool added = false;
    for (ImportedThumbnail& photo : importQueue_->TakeReady()) {
        std::unique_ptr<GdiplusImage> image = photo.Imported() ? ThumbnailImage(photo.thumbnail) : nullptr;
        if (!image) {
            // The first reason that applies is given: a path that does not fit, then the decoder's
            // own message, then a general one. A thumbnail that cannot be made into an image gets
            // its reason the same way.
            notImported_.push_back({photo.path, photo.fits ? (photo.failure.empty() ? kCannotBeRead : photo.failure)
                                                           : "its path is too long"});
            continue;
        }
        // The three lists grow together, each by one, so the new photo has the same index in all
        // of them. It starts unselected.
        photos_.push_back(std::make_unique<PhotoEntry>(photo.entry));
        images_.push_back(std::move(image));
        workspace_.selection.push_back(0);
        added = true;
    }
    if (added) {
        builtNotice_.clear();
        workspace_.Refresh();  // draws at once
        UpdateNotice();
    }
    progress_.store(static_cast<int32_t>(100 * importQueue_->Taken() / importQueue_->Given()));
    InvalidateLayoutRect(layout::kProgressBar);
    if (importQueue_->Finished()) FinishImport();
    // WM_PAINT comes after posted messages in priority, so a steady run of notices could hold the
    // bar back; this paints it now.
    UpdateWindow(Handle());
    return 0;
}

void BuilderDialog::FinishImport() {
    // The queue goes before the updates below, which have to see the import as over.
    importQueue_.reset();  // the workers are idle: they end at once
    progress_.store(0);
    InvalidateLayoutRect(layout::kProgressBar);
    UpdateCommands();
    UpdateCursor();
    if (!notImported_.empty()) {
        // The text is built and the list emptied before the box opens, because messages are still
        // served while it is up.
        const std::string text = LeftOutMessage(notImported_, true);
        notImported_.clear();
        MessageBoxA(Handle(), text.c_str(), kMessageCaption, MB_ICONINFORMATION | MB_OK);
    }
}

// Has to run after each change of the import or build state. Import stays enabled, because a
// further import can join a running one. Remove stays enabled during a build, but
// RemoveSelectedPhotos refuses then.
void BuilderDialog::UpdateCommands() {
    const bool importing = Importing();
    const bool building = Building();
    EnableWindow(buildButton_.Handle(), !importing && !building);
    EnableWindow(removeButton_.Handle(), !importing);
    workspace_.SetBuilding(importing || building);
}

void BuilderDialog::UpdateNotice() {
    // The notice of the last build takes precedence until a changed play time or photo list clears
    // it. An unchanged text is not repainted, which avoids flicker.
    const std::string text = builtNotice_.empty() ? StripNotice(photos_.size(), playSeconds_) : builtNotice_;
    if (text == notice_) return;
    notice_ = text;
    InvalidateLayoutRect(layout::kNotice);
}

LRESULT BuilderDialog::OnSetCursor(WPARAM wParam, LPARAM lParam) {
    // During an import the busy cursor covers the controls as well, since their default handling
    // asks this window first and TRUE ends the search. Outside the client area the usual cursors
    // stay.
    if (Importing() && LOWORD(lParam) == HTCLIENT) {
        SetCursor(appStartingCursor_);
        return TRUE;
    }
    // A child asks first (its default handling does): it chooses its own cursor.
    if (reinterpret_cast<HWND>(wParam) != Handle()) return FALSE;
    return ModalDialog::OnMessage(WM_SETCURSOR, wParam, lParam);
}

// Windows picks a cursor only when the mouse moves, so a pointer at rest would keep the old one
// when an import starts or ends. This sends the window under the pointer the message a move would
// bring, provided it is this window or one of its children.
void BuilderDialog::UpdateCursor() {
    POINT point{};
    if (!GetCursorPos(&point)) return;
    HWND under = WindowFromPoint(point);
    if (!under || (under != Handle() && !IsChild(Handle(), under))) return;
    SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

LRESULT BuilderDialog::OnDropFiles(WPARAM wParam, LPARAM) {
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        if (length == 0) continue;
        // A path too long for a photo record is named with the photos not imported.
        std::string path(length + 1, '\0');
        // The reported length leaves out the closing zero: for a path of 8 characters the buffer
        // has 9, and the resize below cuts it back to 8.
        DragQueryFileA(drop, i, path.data(), length + 1);
        path.resize(length);
        paths.push_back(std::move(path));
    }
    // Frees the drop's memory, so it comes after the last path has been copied.
    DragFinish(drop);
    ImportFiles(paths);  // ignored while a build runs
    return 0;
}

void BuilderDialog::RemoveSelectedPhotos() {
    // The photo list stays as it is while a build or an import runs.
    if (Building() || Importing() || closing_) return;
    // The strip's own removal: the same walk over the three lists, then the scroll position is
    // kept within the shorter strip (without it, removing photos while scrolled to the end
    // leaves the strip scrolled past its last photo, blank on the right).
    workspace_.RemoveSelected();
    builtNotice_.clear();
    UpdateNotice();
}

// building_ is set by the last condition, so a start refused by an earlier one leaves it clear.
// From then until WM_BUILDFINISHED is handled, the request, its error text and the result belong
// to the build thread.
void BuilderDialog::StartBuild() {
    // Tested and set in one step on the window thread, the only thread that starts builds:
    // a second click while a build thread exists does nothing.
    if (closing_ || Importing() || busy_.IsSet() || building_.exchange(true)) return;
    // Releases the handle of the previous build's thread, which OnBuildFinished has already waited
    // for.
    buildThread_.Reset();

    char name[kPathBytes] = {};
    GetWindowTextA(nameEdit_, name, static_cast<int>(sizeof(name)));
    nameText_ = name;
    // The build reads this copy, so nothing the window does meanwhile changes what it builds;
    // Import, Remove, Delete, drag moves and drops are refused while it runs all the same.
    std::vector<PhotoEntry> photos;
    photos.reserve(photos_.size());
    for (const auto& p : photos_) photos.push_back(*p);
    requestError_.clear();
    if (!MakeWindowsBuildRequest(nameText_, photos, playSeconds_, pendingRequest_, &requestError_)) {
        // A request that cannot be made does not end here: the thread still starts and reports the
        // reason through WM_BUILDFINISHED, so this failure takes the same path as the others.
        pendingRequest_ = BuildRequest{};
    }
    // The photos are fitted and encoded on workers; the pauses, the stop checks and the
    // records stay on the build thread, so the file is the same as with one.
    pendingRequest_.jobs = static_cast<int32_t>(WorkerCount());
    UpdateCommands();
    DWORD id = 0;
    buildThread_.Reset(CreateThread(nullptr, 0, &BuilderDialog::BuildThreadMain, this, 0, &id));
    if (!buildThread_) {
        // Without this the window would count as building for good and refuse every later build
        // and import.
        building_.store(false);
        UpdateCommands();
        MessageBoxA(Handle(), "The build could not be started.", kMessageCaption, MB_ICONINFORMATION | MB_OK);
    }
}

// Thread entry that leads back to the object. The object outlives the thread because both
// CloseBuilder and the destructor wait for it.
DWORD WINAPI BuilderDialog::BuildThreadMain(void* self) {
    static_cast<BuilderDialog*>(self)->RunBuildOnThread();
    return 0;
}

void BuilderDialog::RunBuildOnThread() {
    GdiplusImagingBackend gdiplus;
    ResourcePlayerTemplate resource;
    WinExecInstaller winExec;
    Win32FileSystem files;
    ThreadSleeper sleeper;
    WindowProgress progress(Handle(), progress_);
    // A service given by the caller replaces the standard one made above. The standard ones live
    // on this stack and so last until RunBuild has returned.
    BuildPorts ports{services_.imaging ? *services_.imaging : gdiplus,
                     files,
                     services_.player ? *services_.player : resource,
                     sleeper,
                     &progress,
                     buildStopEvent_.get(),
                     services_.installer ? services_.installer : &winExec};
    if (!requestError_.empty()) {
        lastBuild_ = BuildResult{};
        lastBuild_.outcome = BuildOutcome::Failed;
        lastBuild_.message = "The screen saver could not be built: " + requestError_ + ".";
    } else {
        lastBuild_ = RunBuild(pendingRequest_, ports, busy_);
    }
    // Posted last, after the result is complete: the window thread reads lastBuild_ once this
    // message has come and the thread has ended.
    PostMessageW(Handle(), WM_BUILDFINISHED, 0, 0);
}

LRESULT BuilderDialog::OnBuildProgress(WPARAM, LPARAM) {
    // Paints the part SetProgress invalidated at once, without waiting for the queue to run empty.
    UpdateWindow(Handle());
    return 0;
}

LRESULT BuilderDialog::OnBuildFinished(WPARAM, LPARAM) {
    // A message that arrives after CloseBuilder has already cleared the flag is ignored.
    if (!building_.load()) return 0;
    // The thread only returns after posting this.
    if (buildThread_) WaitForSingleObject(buildThread_.Get(), INFINITE);
    building_.store(false);
    if (closing_) return 0;  // CloseBuilder ends the window
    UpdateCommands();
    InvalidateLayoutRect(layout::kProgressBar);
    switch (lastBuild_.outcome) {
        case BuildOutcome::Built: {
            // Uses the play time of the request, not the slider's: the slider may have been moved
            // while the build ran.
            builtNotice_ = BuiltNotice(lastBuild_.resultPath, lastBuild_.recordsWritten, pendingRequest_.playSeconds);
            UpdateNotice();
            // The installation dialog has been started; the photos left out are named after it.
            std::vector<LeftOutPhoto> leftOut;
            for (const SkippedPhoto& s : lastBuild_.skipped) leftOut.push_back({s.path, s.reason});
            if (!leftOut.empty()) {
                MessageBoxA(Handle(), LeftOutMessage(leftOut).c_str(), kMessageCaption, MB_ICONINFORMATION | MB_OK);
            }
            break;
        }
        case BuildOutcome::AlreadyBusy:
        // Neither outcome is reported to the user.
        case BuildOutcome::Stopped:
            break;
        default:
            MessageBoxA(Handle(), lastBuild_.message.c_str(), kMessageCaption, MB_ICONINFORMATION | MB_OK);
            break;
    }
    return 0;
}

// Returns when `done` answers true, or early on WM_QUIT, which is posted again so that the outer
// loop sees it too. The caller's state can change during the wait, because handlers run from here.
void BuilderDialog::WaitServingMessages(const std::function<bool()>& done) {
    while (!done()) {
        // No handle is waited for, just messages. The 50 ms limit makes sure `done` is asked again
        // even when none arrive, since a worker going idle need not send one.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        // The queue is emptied before the next wait, because the wait wakes for new input and not
        // for messages it has already reported.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Waits for the build thread while handlers keep running, so the window still paints and shows
// progress.
void BuilderDialog::WaitForBuildThread() {
    if (!buildThread_) return;
    HANDLE thread = buildThread_.Get();
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        // The thread is the only handle, so WAIT_OBJECT_0 means it has ended; a waiting message
        // gives WAIT_OBJECT_0 + 1 and leads into the loop below.
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                // Even when the program is quitting, this must not return while the thread still
                // uses the object. Waiting without serving messages cannot block the thread, as it
                // posts its reports and never sends them.
                WaitForSingleObject(thread, INFINITE);
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void BuilderDialog::CloseBuilder() {
    if (closing_) return;
    // Set before the waits below, which serve messages: a second close request, a drop or a click
    // on Build then returns at once.
    closing_ = true;
    if (importQueue_) {
        // The workers finish the photos under way and take no other; their photos are dropped.
        importQueue_->RequestStop();
        // The reference stays valid through the wait: OnImportReady returns early once closing_ is
        // set, so nothing else ends the queue.
        PhotoImportQueue& queue = *importQueue_;
        WaitServingMessages([&queue] { return queue.Idle(); });
        importQueue_.reset();
    }
    if (building_.load()) {
        // The build looks at the request at the start of each photo; outside the photo loop it
        // finishes normally first.
        buildStopEvent_->Request();
        stopRequested_.store(true);
        WaitForBuildThread();
        // OnBuildFinished may have cleared the flag during the wait; if its message has not been
        // served yet, it will find the flag clear and do nothing.
        building_.store(false);
    }
    // Reached only when no worker or build thread is left that could use the window.
    End(IDOK);
}

// Empties the three parallel lists together, so their indices never disagree. The destructor calls
// it after the build thread and the import workers have ended.
void BuilderDialog::ReleasePhotos() {
    images_.clear();
    photos_.clear();
    workspace_.selection.clear();
}

}  // namespace slide::builder
