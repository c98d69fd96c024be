/*
 * Turns a standard button into one drawn from bitmaps and a caption. On subclassing the control is
 * made owner-drawn and its font is copied; from then on the WM_DRAWITEM reflected back from the
 * parent leads to DrawItem, which paints the bitmap for the current state and then the text.
 * Pressed and disabled come with each draw request, while hover is tracked here from mouse and
 * focus messages. The setters store a value and, if asked, invalidate the window so that the next
 * draw shows it. The button owns its bitmaps, cursor and font.
 */
#include "builder/controls/skin_button.h"

#include <windowsx.h>

#include <cwchar>
#include <string>

#include "builder/app/skin_button_model.h"

namespace slide::builder {
namespace {

ControlRect ToControl(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRect(const ControlRect& r) { return {r.left, r.top, r.right, r.bottom}; }

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One place more than the text for the terminator, which GetWindowTextW counts in its size:
    // "OK" needs 3 and 2 are copied. The reported length may be more than the real one, so the
    // string is cut to what was copied.
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

// DT_CALCRECT only adjusts the rectangle and draws nothing. The other flags must stay the same as
// in kDrawFormat, or the measured lines would break differently from the drawn ones.
constexpr UINT kMeasureFormat = DT_CALCRECT | DT_WORDBREAK | DT_CENTER;
constexpr UINT kDrawFormat = DT_WORDBREAK | DT_CENTER;

}  // namespace

SkinButton::SkinButton() = default;

SkinButton::~SkinButton() {
    DeleteBitmaps();
    if (cursor_) DestroyCursor(cursor_);
}

void SkinButton::DeleteBitmaps() {
    for (size_t i = 0; i < bitmaps_.size(); ++i) {
        bool shared = false;  // the same handle stored twice is deleted once
        for (size_t j = 0; j < i; ++j) shared = shared || bitmaps_[j].handle == bitmaps_[i].handle;
        // With A, B, A and an empty entry, the third is skipped because the first had the same
        // handle. The entries are cleared only after the loop, since later ones are compared with
        // those already deleted.
        if (bitmaps_[i].handle && !shared) DeleteObject(bitmaps_[i].handle);
    }
    bitmaps_ = {};
}

// An id of 0 means no bitmap for that state and is passed on as a null handle.
bool SkinButton::SetBitmaps(int normalId, int pressedId, int hoverId, int disabledId) {
    auto load = [](int id) { return id != 0 ? win32::LoadBitmapResource(id) : nullptr; };
    return SetBitmapHandles(load(normalId), load(pressedId), load(hoverId), load(disabledId));
}

// Takes ownership of all the handles, also of those it does not keep: they are deleted here, so
// the caller must not use or delete them afterwards.
bool SkinButton::SetBitmapHandles(HBITMAP normal, HBITMAP pressed, HBITMAP hover, HBITMAP disabled) {
    const std::array<HBITMAP, 4> given = {normal, pressed, hover, disabled};
    // A handle given again stays alive for its new entry.
    for (StateBitmap& held : bitmaps_) {
        for (HBITMAP handle : given) {
            if (held.handle == handle) held.handle = nullptr;
        }
    }
    // Only handles that were not given again are still in the entries, so this deletes just the
    // ones being replaced.
    DeleteBitmaps();

    std::array<bool, 4> present{};
    std::array<bool, 4> readable{};
    std::array<StateBitmap, 4> sized{};
    for (size_t i = 0; i < given.size(); ++i) {
        present[i] = given[i] != nullptr;
        sized[i].handle = given[i];
        // The size is asked only for a handle that is there, so the plan can tell a missing bitmap
        // from one that cannot be read.
        readable[i] = present[i] && win32::BitmapSize(given[i], sized[i].width, sized[i].height);
    }
    const BitmapKeepPlan plan = PlanBitmapKeep(present, readable);
    for (size_t i = 0; i < given.size(); ++i) {
        if (plan.keep[i]) {
            bitmaps_[i] = sized[i];
        } else if (given[i]) {
            bool kept = false;  // the same handle may be kept in another entry
            for (size_t j = 0; j < given.size(); ++j) kept = kept || (plan.keep[j] && given[j] == given[i]);
            bool seen = false;
            for (size_t j = 0; j < i; ++j) seen = seen || (!plan.keep[j] && given[j] == given[i]);
            // Deletes a rejected handle once. If A, B, B are given and only A is kept, B goes at
            // its first place and is skipped at the second; if one of the B entries were kept,
            // neither would delete it.
            if (!kept && !seen) DeleteObject(given[i]);
        }
    }
    if (plan.repaint) Redraw(true);
    return plan.result;
}

void SkinButton::SizeToBitmap() {
    const StateBitmap& normal = bitmaps_[kButtonNormal];
    if (!normal.handle) return;
    // Only the size is applied; SWP_NOMOVE makes the zero position have no effect. The control is
    // not redrawn here.
    SetWindowPos(Handle(), nullptr, 0, 0, normal.width, normal.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

bool SkinButton::SetTextColors(COLORREF normal, COLORREF pressed, COLORREF hover, bool redraw) {
    // The order must match the indexes that DrawCaption uses: 0 normal, 1 pressed, 2 hover.
    textColor_ = {normal, pressed, hover};
    Redraw(redraw);
    return true;
}

bool SkinButton::SetCursorId(int cursorId, bool redraw) {
    if (cursor_) DestroyCursor(cursor_);
    cursor_ = nullptr;
    // Without a cursor of its own the button leaves the choice to the parent and the default
    // processing in OnSetCursor.
    if (cursorId == 0) return true;
    // Loaded without LR_SHARED, so the handle belongs to this button and has to be destroyed by
    // it.
    cursor_ = static_cast<HCURSOR>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(cursorId),
                                              IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_DEFAULTCOLOR));
    Redraw(redraw);
    return cursor_ != nullptr;
}

SkinButton& SkinButton::ShowText(bool show, bool redraw) {
    showText_ = show;
    Redraw(redraw);
    return *this;
}

SkinButton& SkinButton::SetBold(bool bold, bool redraw) {
    // The font setters all work this way: change one part of logFont_, then build the font anew,
    // because a GDI font cannot be altered once made.
    logFont_.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    RebuildFont();
    Redraw(redraw);
    return *this;
}

SkinButton& SkinButton::SetFontName(const wchar_t* faceName, BYTE charSet, bool redraw) {
    logFont_.lfCharSet = charSet;
    // wcsncpy writes no terminator when the name fills the space, so the last place is set by
    // hand. Longer names are cut to LF_FACESIZE - 1 characters.
    wcsncpy(logFont_.lfFaceName, faceName ? faceName : L"", LF_FACESIZE - 1);
    logFont_.lfFaceName[LF_FACESIZE - 1] = L'\0';
    RebuildFont();
    Redraw(redraw);
    return *this;
}

SkinButton& SkinButton::SetUnderline(bool on, bool redraw) {
    logFont_.lfUnderline = on ? 1 : 0;
    RebuildFont();
    Redraw(redraw);
    return *this;
}

SkinButton& SkinButton::SetItalic(bool on, bool redraw) {
    logFont_.lfItalic = on ? 1 : 0;
    RebuildFont();
    Redraw(redraw);
    return *this;
}

SkinButton& SkinButton::SetFontSize(int points, bool redraw) {
    HDC screen = GetDC(nullptr);
    // 96 is the usual screen resolution, used if no screen DC can be had.
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    logFont_.lfHeight = FontHeightForPoints(dpi, points);
    // A width of 0 lets GDI choose one that suits the new height; an old width would distort the
    // letters.
    logFont_.lfWidth = 0;
    RebuildFont();
    Redraw(redraw);
    return *this;
}

SkinButton& SkinButton::SetLogFont(LOGFONTW logFont, bool redraw) {
    logFont_ = logFont;
    RebuildFont();
    Redraw(redraw);
    return *this;
}

SkinButton& SkinButton::SetShadow(bool on, int dx, int dy, bool redraw) {
    shadow_ = on;
    shadowDx_ = dx;
    shadowDy_ = dy;
    Redraw(redraw);
    return *this;
}

SkinButton& SkinButton::SetShadowColor(COLORREF colour, bool redraw) {
    shadowColor_ = colour;
    Redraw(redraw);
    return *this;
}

SkinButton& SkinButton::SetEmbossDisabled(bool on, bool redraw) {
    embossDisabled_ = on;
    Redraw(redraw);
    return *this;
}

void SkinButton::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    // Kept in members because DrawCaption reads them from there.
    pressed_ = (item.itemState & ODS_SELECTED) != 0;
    disabled_ = (item.itemState & ODS_DISABLED) != 0;
    SetBkMode(dc, TRANSPARENT);
    const std::wstring caption = WindowText(Handle());
    RECT captionRect = item.rcItem;
    // The bitmap is drawn first so that the caption lies on top. Without a normal bitmap none is
    // drawn, even if other states have one.
    if (bitmaps_[kButtonNormal].handle) DrawBitmap(dc, item.rcItem, pressed_, disabled_);
    if (!caption.empty() && showText_) DrawCaption(dc, caption.c_str(), captionRect);
    // No focus rectangle: the rest keeps the background the parent gives buttons.
}

void SkinButton::DrawBitmap(HDC dc, const RECT& item, bool pressed, bool disabled) {
    const std::array<bool, 4> held = {bitmaps_[0].handle != nullptr, bitmaps_[1].handle != nullptr,
                                      bitmaps_[2].handle != nullptr, bitmaps_[3].handle != nullptr};
    // The order of `held` is that of bitmaps_, so the chosen index fits both.
    const StateBitmap& chosen = bitmaps_[ChooseButtonBitmap({pressed, disabled, hover_}, held)];
    if (!chosen.handle) return;
    win32::MemoryDC scratch(dc);
    if (!scratch.Get()) return;
    // Declared after the scratch DC and so destroyed before it.
    win32::SelectedObject selected(scratch.Get(), chosen.handle);
    // Copied at its own size from the top left corner, not stretched to the item.
    BitBlt(dc, item.left, item.top, chosen.width, chosen.height, scratch.Get(), 0, 0, SRCCOPY);
}

void SkinButton::DrawCaption(HDC dc, const wchar_t* caption, RECT& rect) {
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText = GetTextColor(dc);
    const COLORREF oldBack = GetBkColor(dc);
    const HGDIOBJ oldFont = font_ ? SelectObject(dc, font_.Get()) : nullptr;

    // The measuring call changes `rect`, and the layout needs the full area as well as the
    // measured text.
    const RECT area = rect;
    DrawTextW(dc, caption, -1, &rect, kMeasureFormat);
    CaptionStyle style;
    style.shadow = shadow_;
    style.shadowDx = shadowDx_;
    style.shadowDy = shadowDy_;
    style.embossDisabled = embossDisabled_;
    const CaptionLayout layout =
        LayoutCaption(ToControl(area), ToControl(rect), {pressed_, disabled_, hover_}, style);
    const auto colourOf = [this](CaptionColour which) {
        switch (which) {
        case CaptionColour::Normal: return textColor_[0];
        case CaptionColour::Pressed: return textColor_[1];
        case CaptionColour::Hover: return textColor_[2];
        case CaptionColour::Highlight: return GetSysColor(COLOR_BTNHIGHLIGHT);
        case CaptionColour::Shadow: return shadowColor_;
        case CaptionColour::Disabled: return kDisabledCaptionColour;
        }
        return textColor_[0];
    };
    // The shadow goes first so that the caption covers it where they overlap.
    if (layout.drawShadow) {
        RECT shadowRect = ToRect(layout.shadowRect);
        SetTextColor(dc, colourOf(layout.shadowColour));
        DrawTextW(dc, caption, -1, &shadowRect, kDrawFormat);
    }
    const COLORREF colour = colourOf(layout.colour);
    SetTextColor(dc, colour);
    SetBkColor(dc, colour);
    rect = ToRect(layout.text);
    DrawTextW(dc, caption, -1, &rect, kDrawFormat);

    // The DC is lent by the draw request, so its mode, font and colours are put back. oldFont is
    // null if no font was selected.
    SetBkMode(dc, oldMode);
    if (oldFont) SelectObject(dc, oldFont);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

LRESULT SkinButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    static constexpr win32::MessageHandler<SkinButton> kMessages[] = {
        {WM_MOUSEMOVE, &SkinButton::OnMouseMove},
        {WM_MOUSELEAVE, &SkinButton::OnMouseLeave},
        {WM_KILLFOCUS, &SkinButton::OnKillFocus},
        {WM_SETCURSOR, &SkinButton::OnSetCursor},
    };
    LRESULT result = 0;
    if (win32::Dispatch(*this, kMessages, message, wParam, lParam, result)) return result;
    return Default(message, wParam, lParam);
}

void SkinButton::OnSubclassing() {
    HWND window = Handle();
    const auto style = static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE));
    if (const std::optional<uint32_t> ownerDraw = OwnerDrawStyle(style)) {
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(*ownerDraw));
        // A changed style may not take effect until SetWindowPos is called with SWP_FRAMECHANGED;
        // size, place and order stay as they are.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    // A control answers WM_GETFONT with null when it uses the system font.
    if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    // Only the description is copied and a font of our own is made from it, so the control's font
    // is never deleted here. This overwrites logFont_: font settings made before this point are
    // lost.
    GetObjectW(font, sizeof(logFont_), &logFont_);
    RebuildFont();
}

// Handles notifications that were addressed to the parent. Returning true ends the handling with
// `result`; false lets the parent go on with the message.
bool SkinButton::OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_DRAWITEM) {
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        SetFocus(Handle());
        return false;  // the parent acts on the click too
    }
    return false;
}

LRESULT SkinButton::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = Default(WM_MOUSEMOVE, wParam, lParam);
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(Handle(), &point);
    // WindowFromPoint takes screen coordinates, hence the conversion. A pressed button captures
    // the mouse and gets moves from outside too, so the pointer need not be over it.
    const bool over = WindowFromPoint(point) == Handle();
    switch (HoverOnMove(hover_, (wParam & MK_LBUTTON) != 0, over)) {
    case HoverChange::None:
        break;
    case HoverChange::Start:
        hover_ = true;
        InvalidateRect(Handle(), nullptr, TRUE);
        // A leave message comes once for each request, so it is asked for again whenever hovering
        // starts; without it the hover look would stay after the pointer has gone.
        win32::RequestMouseLeave(Handle());
        break;
    case HoverChange::Cancel:
        CancelHover();
        break;
    }
    return result;
}

LRESULT SkinButton::OnMouseLeave(WPARAM, LPARAM) {
    CancelHover();
    return 0;
}

LRESULT SkinButton::OnKillFocus(WPARAM wParam, LPARAM lParam) {
    // The default processing runs first, then the hover look is dropped even if the pointer is
    // still over the button.
    const LRESULT result = Default(WM_KILLFOCUS, wParam, lParam);
    CancelHover();
    return result;
}

LRESULT SkinButton::OnSetCursor(WPARAM wParam, LPARAM lParam) {
    // The parent decides first, as for any child window (a busy window shows its own cursor).
    HWND parent = GetParent(Handle());
    if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
    if (cursor_) {
        SetCursor(cursor_);
        return TRUE;
    }
    return Default(WM_SETCURSOR, wParam, lParam);
}

void SkinButton::CancelHover() {
    // Nothing to undo means no repaint, so the leave, focus and move handlers may call this
    // freely.
    if (!hover_) return;
    hover_ = false;
    InvalidateRect(Handle(), nullptr, TRUE);
}

// Has to follow every change of logFont_. If no font can be made, font_ is empty and DrawCaption
// uses the one already in the DC.
void SkinButton::RebuildFont() { font_.Reset(CreateFontIndirectW(&logFont_)); }

void SkinButton::Redraw(bool redraw) {
    // The handle is tested because a setter may be called before there is a window; the stored
    // value then waits for the first draw.
    if (redraw && Handle()) InvalidateRect(Handle(), nullptr, TRUE);
}

}  // namespace slide::builder
