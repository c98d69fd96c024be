// The builder's main window in this process, on real windows with real messages: the window
// runs on a thread of its own, as in the program, and the tests drive it from outside with
// messages, read its pixels back and check the files a build writes. One window serves every
// test (each destroyed window costs time under Wine); the last test closes it during a build.

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <shlobj.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <set>
#include <functional>
#include <mutex>
#include <thread>

#include "builder/app/builder_window_rules.h"
#include "builder/controls/control_messages.h"
#include "builder/res/resource_ids.h"
#include "builder/win32/builder_dialog.h"
#include "builder/win32/thumbnail_import.h"
#include "builder/win32/windows_build_setup.h"
#include "core/file_access.h"
#include "core/payload_reader.h"
#include "tests/win32/builder/win32_test_util.h"

namespace slide::builder {
namespace {

using namespace win32_test;

constexpr DWORD kWaitMs = 20000;

bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs = kWaitMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);  // bounded poll, no fixed sleep
    }
    return true;
}

// The build's imaging, with a gate: when armed, fitting photo `blockAt` signals `entered` and
// waits until the test opens the gate.
class GatedImaging final : public ImagingBackend {
public:
    GatedImaging() : entered_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), open_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}
    void Arm(int blockAt) {
        ResetEvent(entered_.Get());
        ResetEvent(open_.Get());
        fits_ = 0;
        blockAt_ = blockAt;
    }
    void Open() { SetEvent(open_.Get()); }
    bool WaitEntered() { return WaitForSingleObject(entered_.Get(), kWaitMs) == WAIT_OBJECT_0; }
    int Fits() const { return fits_.load(); }

    std::unique_ptr<DecodedPhoto> DecodeFile(const std::string& path, std::string* error) override {
        return real_.DecodeFile(path, error);
    }
    std::vector<EncoderInfo> Encoders() override { return real_.Encoders(); }
    bool FitPhotoFile(const std::string& path, FrameBuffer& frame, std::string* error) override {
        if (fits_++ == blockAt_) {
            SetEvent(entered_.Get());
            WaitForSingleObject(open_.Get(), 60000);
        }
        return real_.FitPhotoFile(path, frame, error);
    }
    ExportResult ExportFrame(const FrameBuffer& frame, const std::string& path, int32_t quality) override {
        return real_.ExportFrame(frame, path, quality);
    }

private:
    GdiplusImagingBackend real_;
    win32::UniqueHandle entered_;
    win32::UniqueHandle open_;
    std::atomic<int> fits_{0};
    std::atomic<int> blockAt_{-1};
};

// The import's decoding, with gates: a photo whose file name is held waits on its worker
// until the test releases it, so photos can be made ready in any order.
class GatedThumbnails {
public:
    void Hold(const std::vector<std::string>& names) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(names.begin(), names.end());
    }
    void HoldAll(bool on) {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAll_ = on;
        changed_.notify_all();
    }
    void Release(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.erase(name);
        changed_.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.clear();
        holdAll_ = false;
        changed_.notify_all();
    }
    int Started() const { return started_.load(); }
    int Finished() const { return finished_.load(); }

    // On an import worker.
    ImportedThumbnail Decode(const std::string& path) {
        ++started_;
        const std::string name = path.substr(path.find_last_of('\\') + 1);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(60000),
                              [&] { return !holdAll_ && held_.count(name) == 0; });
        }
        ImportedThumbnail photo = MakeImportedThumbnail(path);
        ++finished_;
        return photo;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    bool holdAll_ = false;
    std::atomic<int> started_{0};
    std::atomic<int> finished_{0};
};

// Stands in for rundll32's installation dialog, which would open a window of its own.
class RecordingInstaller final : public SaverInstaller {
public:
    void Install(const std::string& resultPath) override {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(resultPath);
        existedAtInstall_.push_back(Exists(resultPath));
    }
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }
    std::vector<bool> Existed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return existedAtInstall_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
    std::vector<bool> existedAtInstall_;
};

// The window's thread: runs the dialog modally, and runs test code on that thread on request
// through a message-only window, so the tests never touch the window's state from outside.
class WindowThread {
public:
    static constexpr UINT kRun = WM_APP + 77;

    WindowThread() {
        ready_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ended_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        thread_ = std::thread([this] { Main(); });
        WaitForSingleObject(ready_.Get(), kWaitMs);
        WaitFor([this] { return dialogWindow_.load() != nullptr && IsWindowVisible(dialogWindow_.load()); });
    }
    ~WindowThread() {
        if (!Ended()) PostMessageW(DialogWindow(), WM_COMMAND, MAKEWPARAM(IDC_CLOSE, BN_CLICKED), 0);
        if (thread_.joinable()) thread_.join();
    }

    HWND DialogWindow() const { return dialogWindow_.load(); }
    BuilderDialog& Dialog() { return *dialog_; }
    bool Ended() const { return WaitForSingleObject(ended_.Get(), 0) == WAIT_OBJECT_0; }
    bool WaitEnded(DWORD ms) { return WaitForSingleObject(ended_.Get(), ms) == WAIT_OBJECT_0; }

    // Runs `code` on the window thread and returns when it has run.
    void OnWindowThread(const std::function<void()>& code) {
        SendMessageW(runner_, kRun, 0, reinterpret_cast<LPARAM>(&code));
    }
    HWND Child(int id) const { return GetDlgItem(DialogWindow(), id); }
    void Click(int id) { SendMessageW(DialogWindow(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Child(id))); }

    GatedImaging imaging;
    GatedThumbnails thumbnails;
    RecordingInstaller installer;

private:
    static LRESULT CALLBACK RunnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kRun) {
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void Main() {
        EnsureGdiplus();
        WNDCLASSW runnerClass{};
        runnerClass.lpfnWndProc = &RunnerProcedure;
        runnerClass.hInstance = GetModuleHandleW(nullptr);
        runnerClass.lpszClassName = L"BuilderWindowTestRunner";
        RegisterClassW(&runnerClass);
        runner_ = CreateWindowExW(0, runnerClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  runnerClass.hInstance, nullptr);
        BuilderServices services;
        services.imaging = &imaging;
        services.installer = &installer;
        services.decodeThumbnail = [this](const std::string& path) { return thumbnails.Decode(path); };
        services.workers = 4;  // whatever the machine has, so photos can overtake each other
        dialog_ = std::make_unique<BuilderDialog>(services);
        SetEvent(ready_.Get());
        // The dialog's handle becomes known once its window exists.
        std::thread watcher([this] {
            WaitFor([this] { return dialog_->Handle() != nullptr; });
            dialogWindow_.store(dialog_->Handle());
        });
        dialog_->Run(nullptr);
        watcher.join();
        SetEvent(ended_.Get());
        DestroyWindow(runner_);
    }

    std::thread thread_;
    win32::UniqueHandle ready_;
    win32::UniqueHandle ended_;
    HWND runner_ = nullptr;
    std::atomic<HWND> dialogWindow_{nullptr};
    std::unique_ptr<BuilderDialog> dialog_;
};

// Solid-colour photo files in the test's folder, each its own colour, so stored records can be
// told apart.
struct PhotoSet {
    TempFolder folder;
    std::vector<std::string> paths;
    std::vector<COLORREF> colours;

    void Add(const std::string& name, COLORREF colour, int32_t w = 160, int32_t h = 120) {
        FrameBuffer frame(w, h);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = frame.Pixel(x, y);
                p[0] = GetBValue(colour);
                p[1] = GetGValue(colour);
                p[2] = GetRValue(colour);
            }
        }
        const std::string path = folder.Path() + name;
        ASSERT_EQ(ExportFrame(frame, path, 95), 0) << path;
        paths.push_back(path);
        colours.push_back(colour);
    }
};

// A drop from the file manager: the HDROP that the shell hands to WM_DROPFILES.
HGLOBAL MakeDrop(const std::vector<std::string>& paths) {
    size_t chars = 1;
    for (const auto& p : paths) chars += p.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    char* out = reinterpret_cast<char*>(drop + 1);
    for (const auto& p : paths) {
        std::memcpy(out, p.c_str(), p.size() + 1);
        out += p.size() + 1;
    }
    *out = '\0';
    GlobalUnlock(memory);
    return memory;
}

std::string OutputFolder() {
    char documents[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, FALSE);
    return std::string(documents) + "\\" + kProductFolderName + "\\" + kOutputFolderName + "\\";
}

RECT ChildRect(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The window's client area as drawn on the screen, 0x00RRGGBB per pixel, top row first.
std::vector<uint32_t> ClientPixels(HWND window, const LayoutRect& area) {
    std::vector<uint32_t> pixels;
    HDC dc = GetDC(window);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            pixels.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    }
    ReleaseDC(window, dc);
    return pixels;
}

struct BoxSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK FindOwnedBox(HWND w, LPARAM l) {
    auto* s = reinterpret_cast<BoxSearch*>(l);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(w) && GetWindow(w, GW_OWNER) == s->owner) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A message box of the window's thread owned by `owner`, or nullptr.
HWND FindMessageBox(HWND owner) {
    BoxSearch search{owner, nullptr};
    EnumThreadWindows(GetWindowThreadProcessId(owner, nullptr), &FindOwnedBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string WindowText(HWND w) {
    char text[512] = {};
    GetWindowTextA(w, text, sizeof(text));
    return text;
}

class BuilderWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureGdiplus();
        ui = new WindowThread();
    }
    static void TearDownTestSuite() {
        delete ui;
        ui = nullptr;
    }
    void SetUp() override { ASSERT_NE(ui->DialogWindow(), nullptr); }

    // Drops the files and, unless told not to, waits until the import has ended.
    // Drops the files and, unless told not to, waits until the import has ended. Without
    // waiting the drop is posted, as the shell does, so the test goes on even if the window
    // were busy with it.
    void Drop(const std::vector<std::string>& paths, bool wait = true) {
        if (!wait) {
            PostMessageW(ui->DialogWindow(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
            return;
        }
        SendMessageW(ui->DialogWindow(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
        ASSERT_TRUE(WaitFor([this] { return !Importing(); })) << "the import did not end";
    }
    // The window answers a message from another thread within `ms`.
    static bool Answers(DWORD ms) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(ui->DialogWindow(), WM_NULL, 0, 0, SMTO_NORMAL, ms, &result) != 0;
    }
    static size_t Count() {
        size_t n = 0;
        ui->OnWindowThread([&] { n = ui->Dialog().PhotoCount(); });
        return n;
    }
    static std::string Notice() {
        std::string text;
        ui->OnWindowThread([&] { text = ui->Dialog().Notice(); });
        return text;
    }
    static bool Importing() {
        bool importing = false;
        ui->OnWindowThread([&] { importing = ui->Dialog().Importing(); });
        return importing;
    }
    void SetName(const std::string& name) { SetWindowTextA(ui->Dialog().NameEdit(), name.c_str()); }
    void ClearPhotos() {
        ui->OnWindowThread([] {
            for (auto& flag : ui->Dialog().Workspace().selection) flag = 1;
        });
        ui->Click(IDC_REMOVE);
        ASSERT_EQ(ui->Dialog().PhotoCount(), 0u);
    }
    std::vector<std::string> PhotoPaths() {
        std::vector<std::string> paths;
        ui->OnWindowThread([&] {
            for (const auto& p : ui->Dialog().Photos()) paths.push_back(p->path);
        });
        return paths;
    }
    // Clicks OK on the message box the window shows and returns its text; fails when none
    // appears.
    std::string AnswerMessageBox() {
        HWND box = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (box = FindMessageBox(ui->DialogWindow())) != nullptr; }))
            << "no message box owned by the window";
        if (!box) return {};
        const std::string caption = WindowText(box);
        const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
        EXPECT_EQ(caption, kMessageCaption);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));
        return text;
    }

    static WindowThread* ui;
};
WindowThread* BuilderWindowTest::ui = nullptr;

TEST_F(BuilderWindowTest, IsTheSkinnedWindowWithEveryChildAtItsPlace) {
    HWND window = ui->DialogWindow();
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    EXPECT_EQ(outer.right - outer.left, 559);
    EXPECT_EQ(outer.bottom - outer.top, 273);
    // Centred on the primary display's work area.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(outer.left, work.left + (work.right - work.left - 559) / 2);
    EXPECT_EQ(outer.top, work.top + (work.bottom - work.top - 273) / 2);
    EXPECT_EQ(client.right, 559);  // no frame: the client area is the window
    EXPECT_EQ(client.bottom, 273);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_NE(GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZEBOX, 0);
    EXPECT_EQ(WindowText(window), kWindowTitle);

    const struct {
        HWND child;
        RECT expected;
    } children[] = {
        {ui->Child(IDC_CLOSE), {527, 6, 547, 22}},
        {ui->Child(IDC_MAXIMISE), {507, 6, 527, 22}},
        {ui->Child(IDC_MINIMISE), {487, 6, 507, 22}},
        {ui->Dialog().Slider().Handle(), {140, 45, 300, 56}},
        {ui->Dialog().NameEdit(), {420, 44, 530, 57}},
        {ui->Dialog().Workspace().Handle(), {28, 68, 530, 190}},
    };
    for (const auto& c : children) {
        const RECT r = ChildRect(window, c.child);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    // The command buttons at their places on the skin, whatever font the template has here,
    // each sized to its 106 x 23 face.
    const struct {
        int id;
        POINT topLeft;
    } commands[] = {{IDC_IMPORT, {51, 211}}, {IDC_REMOVE, {230, 211}}, {IDC_BUILD, {405, 211}}};
    for (const auto& c : commands) {
        const RECT r = ChildRect(window, ui->Child(c.id));
        EXPECT_EQ(r.left, c.topLeft.x) << c.id;
        EXPECT_EQ(r.top, c.topLeft.y) << c.id;
        EXPECT_EQ(r.right - r.left, 106) << c.id;
        EXPECT_EQ(r.bottom - r.top, 23) << c.id;
        EXPECT_TRUE(IsWindowEnabled(ui->Child(c.id))) << c.id;
    }
    const RECT title = ChildRect(window, ui->Child(IDC_TITLE));
    EXPECT_EQ(title.right - title.left, 249);
    EXPECT_EQ(title.bottom - title.top, 29);
    EXPECT_FALSE(IsWindowEnabled(ui->Child(IDC_MAXIMISE)));
    EXPECT_FALSE(IsWindowEnabled(ui->Child(IDC_TITLE)));
    EXPECT_EQ(ui->Dialog().PlaySeconds(), 5);
}

TEST_F(BuilderWindowTest, PlayTimeLabelFollowsTheSlider) {
    HWND window = ui->DialogWindow();
    const struct {
        int position;
        int seconds;
    } steps[] = {{0, 1}, {19, 1}, {20, 2}, {100, 10}};
    // The label's part left of the slider, which lies over its right end.
    LayoutRect label = layout::kPlayTimeLabel;
    label.right = layout::kSlider.left;
    std::vector<uint32_t> previous;
    for (size_t k = 0; k < std::size(steps); ++k) {
        const auto& s = steps[k];
        SCOPED_TRACE(s.position);
        // As the slider reports it: posted, never sent.
        PostMessageW(window, WM_SLIDERPOS, 0, s.position);
        ASSERT_TRUE(WaitFor([&] { return ui->Dialog().PlaySeconds() == s.seconds; }));
        // "1s" twice looks the same; each new number is drawn at once.
        const bool sameText = k > 0 && steps[k - 1].seconds == s.seconds;
        std::vector<uint32_t> now;
        EXPECT_TRUE(WaitFor([&] {
            ui->OnWindowThread([window] { UpdateWindow(window); });
            now = ClientPixels(window, label);
            return k == 0 || (now == previous) == sameText;
        }, 3000));
        previous = now;
    }
    PostMessageW(window, WM_SLIDERPOS, 0, 50);
    ASSERT_TRUE(WaitFor([&] { return ui->Dialog().PlaySeconds() == 5; }));
}

TEST_F(BuilderWindowTest, RefusesToBuildWithoutPhotosOrWithoutANameInBoxesItOwns) {
    ClearPhotos();
    SetName("");
    ui->Click(IDC_BUILD);
    EXPECT_EQ(AnswerMessageBox(), "Nothing on the workspace.");
    ASSERT_TRUE(WaitFor([] { return !ui->Dialog().Building(); }));
    EXPECT_TRUE(IsWindowEnabled(ui->Child(IDC_BUILD)));

    PhotoSet set;
    set.Add("one.png", RGB(200, 30, 30));
    Drop(set.paths);
    ASSERT_EQ(ui->Dialog().PhotoCount(), 1u);
    ui->Click(IDC_BUILD);
    EXPECT_EQ(AnswerMessageBox(), "Please enter screen saver's name.");
    ASSERT_TRUE(WaitFor([] { return !ui->Dialog().Building(); }));
    EXPECT_TRUE(IsWindowEnabled(ui->Child(IDC_BUILD)));
    EXPECT_TRUE(ui->installer.Paths().empty());
    ClearPhotos();
}

TEST_F(BuilderWindowTest, DropImportsInOrderAndRemoveTakesTwoNonAdjacentSelectedPhotos) {
    ClearPhotos();
    PhotoSet set;
    set.Add("a.png", RGB(10, 10, 10));
    set.Add("b.bmp", RGB(20, 20, 20));
    set.Add("c.png", RGB(30, 30, 30), 4000, 3000);
    set.Add("d.jpg", RGB(40, 40, 40));
    Drop({set.paths[0], set.paths[1]});
    Drop({set.paths[2], set.paths[3]});
    ASSERT_EQ(PhotoPaths(), set.paths);
    // The big photo keeps only a thumbnail inside its slot, and its record the full size.
    ui->OnWindowThread([] {
        auto& d = ui->Dialog();
        ASSERT_EQ(d.Images().size(), 4u);
        ASSERT_NE(d.Images()[2], nullptr);
        UINT w = 0, h = 0;
        ASSERT_EQ(int(Gdiplus::DllExports::GdipGetImageWidth(static_cast<Gdiplus::GpImage*>(d.Images()[2]->Native()), &w)), 0);
        ASSERT_EQ(int(Gdiplus::DllExports::GdipGetImageHeight(static_cast<Gdiplus::GpImage*>(d.Images()[2]->Native()), &h)), 0);
        EXPECT_EQ(w, 90u);
        EXPECT_EQ(h, 67u);
        EXPECT_EQ(d.Photos()[2]->width, 4000u);
        EXPECT_EQ(d.Photos()[2]->height, 3000u);
        EXPECT_EQ(d.Workspace().selection, (std::vector<uint32_t>{0, 0, 0, 0}));
        d.Workspace().selection[1] = 1;
        d.Workspace().selection[3] = 1;
    });
    ui->Click(IDC_REMOVE);
    EXPECT_EQ(PhotoPaths(), (std::vector<std::string>{set.paths[0], set.paths[2]}));
    ui->OnWindowThread([] {
        auto& d = ui->Dialog();
        EXPECT_EQ(d.Images().size(), 2u);
        EXPECT_EQ(d.Workspace().selection, (std::vector<uint32_t>{0, 0}));
    });
    ui->Click(IDC_REMOVE);  // nothing selected: nothing changes
    EXPECT_EQ(PhotoPaths().size(), 2u);
    ClearPhotos();
}

// Opens every gate when a test ends, passed or not, so the window thread never stays held.
struct ReleaseGates {
    GatedThumbnails& gates;
    ~ReleaseGates() { gates.ReleaseAll(); }
};

// The colour on the screen at the centre of the strip's slot `slot` (no scroll bar shown).
COLORREF SlotCentre(HWND workspace, int slot) {
    HDC dc = GetDC(workspace);
    const COLORREF c = GetPixel(dc, 100 * slot + 50, 50);
    ReleaseDC(workspace, dc);
    return c;
}

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 8 && std::abs(GetGValue(a) - GetGValue(b)) <= 8 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 8;
}

TEST_F(BuilderWindowTest, ImportAddsEachPhotoInDropOrderOnceItAndAllBeforeItAreReadyWhileTheWindowAnswers) {
    ClearPhotos();
    SetName("Import Meanwhile");
    PhotoSet set;
    const COLORREF colours[] = {RGB(200, 40, 40), RGB(40, 200, 40), RGB(40, 40, 200), RGB(200, 200, 40),
                                RGB(40, 200, 200)};
    for (int k = 0; k < 5; ++k) set.Add("p" + std::to_string(k) + ".png", colours[k]);
    PhotoSet later;
    later.Add("q0.png", RGB(120, 60, 160));
    ReleaseGates release{ui->thumbnails};
    // Photos 0 and 2 take longer than the others.
    ui->thumbnails.Hold({"p0.png", "p2.png"});
    const int before = ui->thumbnails.Finished();
    Drop(set.paths, false);
    ASSERT_TRUE(WaitFor([&] { return ui->thumbnails.Finished() == before + 3; }));
    // Photos 1, 3 and 4 are ready, but photo 0 is not: nothing is in the strip yet, and the
    // window answers, with Build Now and Remove disabled and the app-starting cursor.
    ASSERT_TRUE(Answers(1000)) << "the window does not answer during the import";
    EXPECT_EQ(Count(), 0u);
    EXPECT_TRUE(Importing());
    EXPECT_FALSE(IsWindowEnabled(ui->Child(IDC_BUILD)));
    EXPECT_FALSE(IsWindowEnabled(ui->Child(IDC_REMOVE)));
    EXPECT_TRUE(IsWindowEnabled(ui->Child(IDC_IMPORT)));
    HCURSOR overWindow = nullptr, overButton = nullptr, afterwards = nullptr;
    const HCURSOR appStarting = LoadCursorW(nullptr, IDC_APPSTARTING);
    ui->OnWindowThread([&] {
        HWND window = ui->DialogWindow();
        HWND build = ui->Child(IDC_BUILD);
        SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        overWindow = GetCursor();
        SetCursor(nullptr);
        SendMessageW(build, WM_SETCURSOR, reinterpret_cast<WPARAM>(build), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        overButton = GetCursor();
    });
    EXPECT_EQ(overWindow, appStarting);
    EXPECT_EQ(overButton, appStarting);
    // Build Now is disabled: a click that reaches the window all the same starts nothing.
    ui->Click(IDC_BUILD);
    EXPECT_FALSE(ui->Dialog().Building());
    // A further drop is queued behind the running import.
    Drop(later.paths, false);

    // Photo 0 ready: photos 0 and 1 come in at once and are drawn; photo 2 still holds the rest.
    ui->thumbnails.Release("p0.png");
    ASSERT_TRUE(WaitFor([] { return Count() == 2; }));
    EXPECT_EQ(PhotoPaths(), (std::vector<std::string>{set.paths[0], set.paths[1]}));
    EXPECT_EQ(ui->Dialog().Progress(), 100 * 2 / 6);
    HWND strip = ui->Dialog().Workspace().Handle();
    EXPECT_TRUE(WaitFor([&] { return Near(SlotCentre(strip, 0), colours[0]) && Near(SlotCentre(strip, 1), colours[1]); }, 3000))
        << "the first photos are not drawn before the import ends";
    EXPECT_EQ(Notice(), "2 photos, 10 s");
    EXPECT_TRUE(Importing());

    ui->thumbnails.Release("p2.png");
    ASSERT_TRUE(WaitFor([] { return !Importing(); }));
    std::vector<std::string> all = set.paths;
    all.push_back(later.paths[0]);
    EXPECT_EQ(PhotoPaths(), all);
    EXPECT_EQ(ui->Dialog().Progress(), 0);
    EXPECT_TRUE(IsWindowEnabled(ui->Child(IDC_BUILD)));
    EXPECT_TRUE(IsWindowEnabled(ui->Child(IDC_REMOVE)));
    EXPECT_EQ(Notice(), "6 photos, 30 s");
    ui->OnWindowThread([&] {
        HWND window = ui->DialogWindow();
        SetCursor(nullptr);
        SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        afterwards = GetCursor();
    });
    EXPECT_NE(afterwards, appStarting);
    EXPECT_EQ(FindMessageBox(ui->DialogWindow()), nullptr);  // every photo was imported
    ClearPhotos();
    EXPECT_EQ(Notice(), kNoticeText);
}

TEST_F(BuilderWindowTest, PhotosThatCannotBeImportedAreNamedInOneBoxAndLeaveNoSlot) {
    ClearPhotos();
    PhotoSet set;
    set.Add("good.png", RGB(10, 120, 10));
    const std::string broken = set.folder.Path() + "broken.jpg";
    WriteBytes(broken, std::vector<uint8_t>(300, 0x5A));
    const std::string text = set.folder.Path() + "notes.png";
    WriteBytes(text, {'n', 'o', 't', 'e', 's'});
    set.Add("fine.bmp", RGB(10, 10, 120));
    // A path longer than a photo record holds (it need not exist for that).
    const std::string deep = set.folder.Path() + std::string(260, 'd') + "\\deep.jpg";
    Drop({set.paths[0], broken, text, deep, set.paths[1]}, false);
    EXPECT_EQ(AnswerMessageBox(), "3 photos could not be imported: broken.jpg (cannot be read), notes.png (cannot be read), "
                                  "deep.jpg (its path is too long)");
    ASSERT_TRUE(WaitFor([] { return !Importing(); }));
    EXPECT_EQ(PhotoPaths(), set.paths);
    ui->OnWindowThread([] {
        for (const auto& image : ui->Dialog().Images()) EXPECT_NE(image, nullptr);
    });
    EXPECT_EQ(FindMessageBox(ui->DialogWindow()), nullptr);  // one box per import
    ClearPhotos();
}

TEST_F(BuilderWindowTest, BuildNowWritesTheSaverInStripOrderWhileTheWindowShowsProgress) {
    ClearPhotos();
    PhotoSet set;
    set.Add("red.png", RGB(220, 20, 20));
    set.Add("green.bmp", RGB(20, 200, 40));
    set.Add("blue.png", RGB(30, 40, 210));
    Drop(set.paths);
    const std::string name = "Window Build " + std::to_string(GetCurrentProcessId());
    SetName(name);
    const std::string scr = OutputFolder() + name + ".scr";
    DeleteFileA(scr.c_str());

    ui->imaging.Arm(0);  // hold the build while it fits photo 0 of 3
    ui->Click(IDC_BUILD);
    ASSERT_TRUE(ui->imaging.WaitEntered());
    EXPECT_TRUE(ui->Dialog().Building());
    // The photo is fitted on a worker; the build thread sets the share when it waits for it.
    EXPECT_TRUE(WaitFor([] { return ui->Dialog().Progress() == 33; })) << ui->Dialog().Progress();
    // The bar is painted from x 28 to 193 and no further.
    ASSERT_TRUE(WaitFor([&] {
        const auto row = ClientPixels(ui->DialogWindow(), {28, 195, 194, 196});
        return row[164] == 0x646464 && row[165] != 0x646464;
    })) << "progress bar not drawn at 33";
    const auto row = ClientPixels(ui->DialogWindow(), {20, 192, 540, 198});
    for (int y = 0; y < 6; ++y) {
        for (int x = 20; x < 540; ++x) {
            const bool filled = x >= 28 && x < 193;
            EXPECT_EQ(row[size_t(y) * 520 + size_t(x - 20)] == 0x646464, filled) << x << ", " << 192 + y;
        }
    }
    EXPECT_FALSE(IsWindowEnabled(ui->Child(IDC_BUILD)));

    // While it runs, a second Build Now, a drop and Remove change nothing.
    ui->Click(IDC_BUILD);
    Drop({set.paths[0]});
    ui->OnWindowThread([] { ui->Dialog().Workspace().selection[0] = 1; });
    ui->Click(IDC_REMOVE);
    EXPECT_EQ(PhotoPaths(), set.paths);
    ui->OnWindowThread([] { ui->Dialog().Workspace().selection[0] = 0; });

    ui->imaging.Open();
    ASSERT_TRUE(WaitFor([] { return !ui->Dialog().Building(); }));
    EXPECT_TRUE(IsWindowEnabled(ui->Child(IDC_BUILD)));
    EXPECT_EQ(ui->Dialog().Progress(), 0);
    // The finished build takes its bar off the window.
    EXPECT_TRUE(WaitFor([&] {
        ui->OnWindowThread([] { UpdateWindow(ui->DialogWindow()); });
        const auto bar = ClientPixels(ui->DialogWindow(), {28, 195, 194, 196});
        return std::count(bar.begin(), bar.end(), 0x646464u) == 0;
    }, 3000)) << "the progress bar is still drawn after the build";
    EXPECT_EQ(ui->imaging.Fits(), 3);  // one build, three photos
    EXPECT_EQ(ui->Dialog().LastBuild().outcome, BuildOutcome::Built) << ui->Dialog().LastBuild().message;
    EXPECT_EQ(ui->installer.Paths(), std::vector<std::string>{scr});
    EXPECT_EQ(ui->installer.Existed(), std::vector<bool>{true});

    const std::vector<uint8_t> file = ReadBytes(scr);
    const std::vector<uint8_t> player = PlayerResourceBytes();
    ASSERT_GT(file.size(), player.size());
    EXPECT_TRUE(std::equal(player.begin(), player.end(), file.begin()));
    MemoryFile reader(file);
    PlayerState state;
    const HeaderReadResult header = ReadHeaderFields(reader, state);
    ASSERT_TRUE(header.usable) << header.problem;
    EXPECT_EQ(header.saverName, name);
    EXPECT_EQ(state.imageCount, 3);
    EXPECT_EQ(state.playTime, 5.0);
    EXPECT_EQ(state.frameWidth, GetSystemMetrics(SM_CXSCREEN));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(set.paths[k]);
        const RecordLocation at = LocateRecord(reader, 3, k);
        ASSERT_TRUE(at.complete);
        const std::string stored = set.folder.Path() + "record" + std::to_string(k) + ".img";
        WriteBytes(stored, std::vector<uint8_t>(file.begin() + ptrdiff_t(at.dataOffset),
                                                file.begin() + ptrdiff_t(at.dataOffset + at.byteLength)));
        Decoded image;
        ASSERT_TRUE(DecodeWithLibrary(stored, image));
        const uint8_t* centre = image.At(image.width / 2, image.height / 2);  // B, G, R, A
        EXPECT_NEAR(centre[2], GetRValue(set.colours[k]), 6);
        EXPECT_NEAR(centre[1], GetGValue(set.colours[k]), 6);
        EXPECT_NEAR(centre[0], GetBValue(set.colours[k]), 6);
    }
    DeleteFileA(scr.c_str());
    ClearPhotos();
}

TEST_F(BuilderWindowTest, ABuildThatFailsSaysWhyInABoxAndEnablesBuildNowAgain) {
    ClearPhotos();
    PhotoSet set;
    set.Add("gone1.png", RGB(90, 90, 10));
    set.Add("gone2.png", RGB(10, 90, 90));
    Drop(set.paths);
    for (const std::string& path : set.paths) DeleteFileA(path.c_str());  // nothing left to store
    SetName("Window Fails " + std::to_string(GetCurrentProcessId()));
    const size_t installs = ui->installer.Paths().size();
    ui->Click(IDC_BUILD);
    const std::string text = AnswerMessageBox();
    EXPECT_EQ(text.rfind("The screen saver could not be built: none of the photos could be stored:", 0), 0u) << text;
    EXPECT_NE(text.find("gone1.png"), std::string::npos) << text;
    ASSERT_TRUE(WaitFor([] { return !ui->Dialog().Building(); }));
    EXPECT_TRUE(IsWindowEnabled(ui->Child(IDC_BUILD)));
    EXPECT_EQ(ui->Dialog().LastBuild().outcome, BuildOutcome::Failed);
    EXPECT_EQ(ui->installer.Paths().size(), installs);
    EXPECT_EQ(Notice(), "2 photos, 10 s");  // nothing was built
    ClearPhotos();
}

TEST_F(BuilderWindowTest, AfterABuildTheNoticeSaysWhatWasBuiltAndTheLeftOutPhotosAreNamedOnce) {
    ClearPhotos();
    HWND window = ui->DialogWindow();
    const auto noticePixels = [window] {
        ui->OnWindowThread([window] { UpdateWindow(window); });
        return ClientPixels(window, layout::kNotice);
    };
    const std::vector<uint32_t> empty = noticePixels();
    PhotoSet set;
    set.Add("first.png", RGB(200, 100, 0));
    set.Add("second.png", RGB(0, 100, 200));
    set.Add("third.bmp", RGB(100, 0, 200));
    Drop(set.paths);
    EXPECT_EQ(Notice(), "3 photos, 15 s");
    std::vector<uint32_t> counted;
    EXPECT_TRUE(WaitFor([&] { return (counted = noticePixels()) != empty; }, 3000)) << "the notice line was not redrawn";
    DeleteFileA(set.paths[1].c_str());  // gone before the build

    const std::string name = "Window Left Out " + std::to_string(GetCurrentProcessId());
    SetName(name);
    const std::string scr = OutputFolder() + name + ".scr";
    DeleteFileA(scr.c_str());
    const size_t installs = ui->installer.Paths().size();
    ui->Click(IDC_BUILD);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindMessageBox(window)) != nullptr; }));
    // The installation was started before the box appeared.
    EXPECT_EQ(ui->installer.Paths().size(), installs + 1);
    const std::string text = AnswerMessageBox();
    EXPECT_EQ(text.rfind("1 photo was left out: second.png (", 0), 0u) << text;
    EXPECT_EQ(FindMessageBox(window), nullptr);  // one box
    ASSERT_TRUE(WaitFor([] { return !ui->Dialog().Building(); }));
    EXPECT_EQ(ui->Dialog().LastBuild().recordsWritten, 2);
    EXPECT_EQ(Notice(), "Built " + name + ".scr: 2 photos, 5 s each");
    EXPECT_TRUE(WaitFor([&] { return noticePixels() != counted; }, 3000)) << "the notice line was not redrawn";
    // Until the strip or the play time changes.
    PostMessageW(window, WM_SLIDERPOS, 0, 70);
    ASSERT_TRUE(WaitFor([] { return ui->Dialog().PlaySeconds() == 7; }));
    EXPECT_EQ(Notice(), "3 photos, 21 s");
    PostMessageW(window, WM_SLIDERPOS, 0, 50);
    ASSERT_TRUE(WaitFor([] { return ui->Dialog().PlaySeconds() == 5; }));
    DeleteFileA(scr.c_str());
    ClearPhotos();
}

TEST_F(BuilderWindowTest, TheNameEditScrollsToTakeANameAsLongAsTheNameRulesAllow) {
    HWND edit = ui->Dialog().NameEdit();
    SetName("");
    // Typed, as the keyboard gives characters: far more than the 110-pixel edit shows.
    std::string typed;
    for (int i = 0; i < 300; ++i) typed += static_cast<char>('a' + i % 26);
    ui->OnWindowThread([&] {
        for (char c : typed) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
    });
    char text[512] = {};
    GetWindowTextA(edit, text, sizeof(text));
    // Up to the longest name a folder takes with ".scr" after it.
    EXPECT_EQ(std::string(text), typed.substr(0, kMaxNameBytes - 4));
    SetName("");
}

TEST_F(BuilderWindowTest, EnterAndEscapeLeaveTheWindowOpen) {
    HWND edit = ui->Dialog().NameEdit();
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
        PostMessageW(edit, WM_KEYDOWN, key, 1);
        PostMessageW(edit, WM_KEYUP, key, 0xC0000001);
    }
    // Posted messages are handled in order: once the play time has changed, the keys are done.
    PostMessageW(ui->DialogWindow(), WM_SLIDERPOS, 0, 70);
    ASSERT_TRUE(WaitFor([] { return ui->Dialog().PlaySeconds() == 7; }));
    EXPECT_FALSE(ui->Ended());
    EXPECT_TRUE(IsWindowVisible(ui->DialogWindow()));
    PostMessageW(ui->DialogWindow(), WM_SLIDERPOS, 0, 50);
    ASSERT_TRUE(WaitFor([] { return ui->Dialog().PlaySeconds() == 5; }));
}

TEST_F(BuilderWindowTest, HandCursorOverTheLinkDragFromTheTopBandAndMinimiseIconifies) {
    HWND window = ui->DialogWindow();
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR overLink = nullptr, elsewhere = nullptr;
    const LayoutRect& link = layout::kLink;
    ui->OnWindowThread([&] {
        SetCursor(arrow);
        SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM((link.left + link.right) / 2, (link.top + link.bottom) / 2));
        overLink = GetCursor();
        SetCursor(arrow);
        SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(link.left - 5, link.top - 5));
        elsewhere = GetCursor();
    });
    EXPECT_NE(overLink, arrow);
    EXPECT_NE(overLink, nullptr);
    EXPECT_EQ(elsewhere, arrow);

    // A press in the band along the top drags the window as its caption would: the caption
    // press is posted (and taken off the queue here, before a move loop starts).
    for (const int y : {0, layout::kDragBandHeight - 1, layout::kDragBandHeight, 100}) {
        SCOPED_TRACE(testing::Message() << "press at y " << y);
        bool posted = false;
        WPARAM hit = 0;
        ui->OnWindowThread([&] {
            SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, y));
            MSG msg{};
            posted = PeekMessageW(&msg, window, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE) != FALSE;
            hit = msg.wParam;
            SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(200, y));
        });
        EXPECT_EQ(posted, y < layout::kDragBandHeight);
        if (posted) {
            EXPECT_EQ(hit, WPARAM(HTCAPTION));
        }
    }

    ui->Click(IDC_MINIMISE);
    EXPECT_TRUE(IsIconic(window));
    ui->OnWindowThread([window] { ShowWindow(window, SW_RESTORE); });
    EXPECT_FALSE(IsIconic(window));
}

// Last: this closes the window.
TEST_F(BuilderWindowTest, ClosingDuringThePhotoLoopStopsTheBuildAndLeavesTheWorkingFile) {
    ClearPhotos();
    PhotoSet set;
    set.Add("x.png", RGB(90, 10, 10));
    set.Add("y.png", RGB(10, 90, 10));
    set.Add("z.png", RGB(10, 10, 90));
    Drop(set.paths);
    const std::string name = "Window Close " + std::to_string(GetCurrentProcessId());
    SetName(name);
    const std::string scr = OutputFolder() + name + ".scr";
    const std::string tmp = OutputFolder() + name + ".tmp";
    DeleteFileA(scr.c_str());
    DeleteFileA(tmp.c_str());
    const size_t installs = ui->installer.Paths().size();

    ui->imaging.Arm(0);
    ui->Click(IDC_BUILD);
    ASSERT_TRUE(ui->imaging.WaitEntered());
    // The build thread is past photo 0's stop check once it shows photo 0's share.
    ASSERT_TRUE(WaitFor([] { return ui->Dialog().Progress() == 33; }));
    // The close button, as the user clicks it: the window waits for the build while it keeps
    // serving messages, so the build's repaints cannot block it.
    PostMessageW(ui->DialogWindow(), WM_COMMAND, MAKEWPARAM(IDC_CLOSE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(ui->Child(IDC_CLOSE)));
    ASSERT_TRUE(WaitFor([] { return ui->Dialog().StopRequested(); }));
    EXPECT_FALSE(ui->Ended());
    ui->imaging.Open();
    ASSERT_TRUE(ui->WaitEnded(kWaitMs)) << "the window did not close";
    // The stop is seen before photo 1 is stored (the workers may have fitted it already): the
    // working file holds the header and photo 0's record, and nothing after it.
    ASSERT_TRUE(Exists(tmp));
    // Framed as in a screen saver (length, payload, length), so the reader finds it.
    const std::vector<uint8_t> payload = ReadBytes(tmp);
    const uint32_t length = static_cast<uint32_t>(payload.size());
    std::vector<uint8_t> framed(reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
    framed.insert(framed.end(), payload.begin(), payload.end());
    framed.insert(framed.end(), framed.begin(), framed.begin() + 4);
    MemoryFile reader(framed);
    PlayerState state;
    ASSERT_TRUE(ReadHeaderFields(reader, state).usable);
    const RecordLocation first = LocateRecord(reader, 3, 0);
    ASSERT_TRUE(first.complete);
    EXPECT_EQ(framed.size() - 4, first.dataOffset + first.byteLength);
    EXPECT_FALSE(Exists(scr));
    EXPECT_EQ(ui->installer.Paths().size(), installs);
    DeleteFileA(tmp.c_str());
}

// The threads of this process now.
size_t ThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    size_t n = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    }
    CloseHandle(snapshot);
    return n;
}

// A window of its own, closed during an import (the suite above keeps its window open).
TEST(BuilderWindowClosing, DuringAnImportItEndsOnceThePhotosUnderWayAreDoneAndLeavesNoWorker) {
    EnsureGdiplus();
    PhotoSet set;
    for (int k = 0; k < 12; ++k) set.Add("c" + std::to_string(k) + ".png", RGB(20 * k, 100, 200 - 10 * k));
    WindowThread window;
    ASSERT_NE(window.DialogWindow(), nullptr);
    ReleaseGates release{window.thumbnails};
    const size_t before = ThreadCount();
    ASSERT_GT(before, 0u);
    window.thumbnails.HoldAll(true);
    PostMessageW(window.DialogWindow(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(set.paths)), 0);
    ASSERT_TRUE(WaitFor([&] { return window.thumbnails.Started() == 4; }));  // one photo per worker
    EXPECT_GE(ThreadCount(), before + 4);

    // Alt+F4 (the system menu's Close): the close button's way is the other suite's last test.
    PostMessageW(window.DialogWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitFor([&] {
        bool closing = false;
        window.OnWindowThread([&] { closing = window.Dialog().Closing(); });
        return closing;
    }));
    // It waits for the four photos under way, answering messages meanwhile.
    EXPECT_FALSE(window.Ended());
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(window.DialogWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result), 0);
    window.thumbnails.ReleaseAll();
    EXPECT_TRUE(window.WaitEnded(5000)) << "the window did not close once the photos under way were done";
    EXPECT_EQ(window.thumbnails.Started(), 4) << "a worker started another photo after the close";
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() < before; }, 5000))
        << ThreadCount() << " threads; " << before << " before the import, the window's own among them";
}

}  // namespace
}  // namespace slide::builder
