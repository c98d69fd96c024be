// Sizes asked for on a command line or by a host's window go through the limit of stored
// frames before anything is allocated for them: one past it is refused with one message and
// within a small peak memory, a host window past it shows black and the player keeps running,
// and a size at the limit that the machine cannot hold ends in a message, never an abort. The
// default window of play is never larger than the display's work area.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/decode_budget.h"
#include "core/payload_reader.h"
#include "imaging/bmp_codec.h"
#include "tests/hostile/hostile_files.h"
#include "tests/hostile/peak_memory.h"
#include "tests/native/own_x_server.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace slide {
namespace {

namespace fs = std::filesystem;
using namespace hostile;

constexpr const char* kRefusal = "pixels is more than the player shows (at most 134217728 pixels";

fs::path WorkDir() {
    const fs::path dir = fs::path(TEST_WORK_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// A show of one red photo of width x height, held for 10 s.
fs::path WriteSmallShow(const fs::path& dir, int32_t width = 64, int32_t height = 48) {
    FrameBuffer photo(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = photo.Pixel(x, y);
            p[0] = 20, p[1] = 30, p[2] = 220;
        }
    }
    std::vector<uint8_t> bmp;
    EXPECT_TRUE(EncodeBmp(photo, bmp, nullptr));
    const std::vector<uint8_t> file = ShowFile(width, height, {bmp});
    const fs::path path = dir / "small.scr";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

// Starts slideplayer with ARGS in a child whose address space is capped at `cap` bytes (0: the
// usual cap), output and errors into `output`.
pid_t StartPlayer(const std::vector<std::string>& args, const fs::path& output, uint64_t cap,
                  const std::string& display = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        if (cap == 0) {
            CapChild();
        } else {
            rlimit limit{cap, cap};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        unsetenv("XSCREENSAVER_WINDOW");
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv{const_cast<char*>(SLIDEPLAYER_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SLIDEPLAYER_PATH, argv.data());
        _exit(127);
    }
    return pid;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ChildResult Finish(pid_t pid, const fs::path& output) {
    ChildResult r;
    Await(pid, r);
    r.text = ReadText(output);
    return r;
}

TEST(ScreenSizeLimit, SidesAndPixelsOfTheLimit) {
    struct Case {
        int64_t w, h;
        bool allowed;
    } cases[] = {
        {16384, 8192, true},  {16385, 8192, false}, {16384, 8193, false}, {32768, 4096, true},
        {32769, 1, false},    {32768, 4097, false}, {1, 1, true},         {0, 10, false},
        {10, -1, false},      {20000, 20000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ScreenSizeAllowed(c.w, c.h), c.allowed) << c.w << " x " << c.h;
    EXPECT_EQ(ScreenTooLarge(16385, 8192),
              "16385 x 8192 pixels is more than the player shows (at most 134217728 pixels, such as 16384 x 8192)");
}

TEST(ScreenSizeLimit, RenderAndPlaySizesPastTheLimitAreRefusedBeforeAnythingIsAllocated) {
    const fs::path dir = WorkDir();
    const fs::path show = WriteSmallShow(dir);
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"render", show.string(), "--out", (dir / "frames").string(), "--size", "16385x8192"}, "--size 16385 x 8192 "},
        {{"render", show.string(), "--out", (dir / "frames").string(), "--size", "20000x20000"}, "--size 20000 x 20000 "},
        {{"render", show.string(), "--out", (dir / "frames").string(), "--size", "32768x4097"}, "--size 32768 x 4097 "},
        {{"play", show.string(), "--window", "16384x8193"}, "--window 16384 x 8193 "},
        {{"play", show.string(), "--window", "20000x20000"}, "--window 20000 x 20000 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const fs::path output = dir / "output.txt";
        const ChildResult r = Finish(StartPlayer(c.args, output, 0), output);
        ASSERT_TRUE(r.exited) << r.text;
        EXPECT_EQ(r.exitCode, 2) << r.text;
        EXPECT_NE(r.text.find(c.said + kRefusal), std::string::npos) << r.text;
        EXPECT_LT(r.peakBytes, kPeakLimitBytes) << MiB(r.peakBytes);
    }
    EXPECT_FALSE(fs::exists(dir / "frames" / "frame_00000.png"));
}

TEST(ScreenSizeLimit, RenderAtTheLimitWithoutTheMemoryForItEndsWithAMessage) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the cap";
    const fs::path dir = WorkDir();
    const fs::path show = WriteSmallShow(dir);
    const fs::path output = dir / "output.txt";
    // 16384 x 8192 is taken by the limit; three frames of it (1.2 GB) do not fit in 1 GB.
    constexpr uint64_t kCap = uint64_t{1} << 30;
    const ChildResult r = Finish(StartPlayer({"render", show.string(), "--out", (dir / "frames").string(), "--size",
                                              "16384x8192", "--seconds", "0.1"},
                                             output, kCap),
                                 output);
    ASSERT_TRUE(r.exited) << "ended by a signal: " << r.text;
    EXPECT_EQ(r.exitCode, 1) << r.text;
    EXPECT_EQ(r.text.find(kRefusal), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("16384 x 8192"), std::string::npos) << r.text;
    EXPECT_LT(r.peakBytes, kCap) << MiB(r.peakBytes);
}

// The host's window of the player, in an X server of the test's own.
class OnOwnDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new OwnXServer(320, 240); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_->Name().empty()) GTEST_SKIP() << "Xvfb could not be started";
        display_ = XOpenDisplay(server_->Name().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }
    Window MakeWindow(unsigned w, unsigned h) {
        // A grey background, so that black is the player's doing.
        const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, w, h, 0, 0, 0x808080);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }
    uint32_t PixelAt(Window window, int x, int y) {
        XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0xFFFFFFFF;
        const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    bool WaitForPixel(Window window, int x, int y, uint32_t pixel) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (PixelAt(window, x, y) == pixel) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    static OwnXServer* server_;
    Display* display_ = nullptr;
};
OwnXServer* OnOwnDisplay::server_ = nullptr;

TEST_F(OnOwnDisplay, AWindowPastTheLimitStaysBlackAndThePlayerGoesOnAtTheNextSize) {
    const fs::path dir = WorkDir();
    const fs::path show = WriteSmallShow(dir);
    struct Case {
        unsigned w, h;
        uint64_t cap;  // 0: the usual cap
        const char* said;
    } cases[] = {
        {12000, 12000, 0, kRefusal},                                    // 144 million pixels
        {16385, 8192, 0, kRefusal},                                     // one column past the limit
        {16384, 8192, uint64_t{1} << 30, "cannot be set up; the window stays black"},  // at it, without the memory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        if (c.cap != 0 && kSanitized) continue;
        const Window window = MakeWindow(c.w, c.h);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window);
        const fs::path output = dir / "output.txt";
        const pid_t pid = StartPlayer({"play", show.string(), "--window-id", id}, output, c.cap, server_->Name());
        // The part of the window on the 320 x 240 screen.
        EXPECT_TRUE(WaitForPixel(window, 100, 100, 0)) << ReadText(output);
        EXPECT_EQ(PixelAt(window, 0, 0), 0u);
        EXPECT_EQ(PixelAt(window, 319, 239), 0u);
        // Still running; at a size that fits it shows the photo.
        XResizeWindow(display_, window, 64, 48);
        XSync(display_, False);
        EXPECT_TRUE(WaitForPixel(window, 32, 24, 0xDC1E14)) << ReadText(output);
        kill(pid, SIGTERM);
        const ChildResult r = Finish(pid, output);
        ASSERT_TRUE(r.exited) << r.text;
        EXPECT_EQ(r.exitCode, 0) << r.text;
        EXPECT_NE(r.text.find(c.said), std::string::npos) << r.text;
        if (c.cap == 0) EXPECT_LT(r.peakBytes, kPeakLimitBytes) << MiB(r.peakBytes);
        else EXPECT_LT(r.peakBytes, c.cap) << MiB(r.peakBytes);
        XDestroyWindow(display_, window);
        XSync(display_, False);
    }
}

// The default window has the stored size, fitted into the display's work area when larger.
TEST_F(OnOwnDisplay, TheDefaultWindowFitsTheWorkArea) {
    const fs::path dir = WorkDir();
    struct Case {
        int32_t w, h;                 // stored
        unsigned windowW, windowH;    // on the 320 x 240 display
    } cases[] = {{640, 400, 320, 200}, {200, 150, 200, 150}, {300, 600, 120, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const fs::path show = WriteSmallShow(dir, c.w, c.h);
        const fs::path output = dir / "output.txt";
        const pid_t pid = StartPlayer({"play", show.string()}, output, 0, server_->Name());
        unsigned w = 0, h = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (w == 0 && std::chrono::steady_clock::now() < deadline) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count; ++i) {
                    XWindowAttributes a{};
                    if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
                        a.c_class == InputOutput) {
                        w = unsigned(a.width);
                        h = unsigned(a.height);
                    }
                }
                XFree(children);
            }
            if (w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(w, c.windowW) << ReadText(output);
        EXPECT_EQ(h, c.windowH) << ReadText(output);
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

}  // namespace
}  // namespace slide
