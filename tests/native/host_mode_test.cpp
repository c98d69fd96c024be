// `slideplayer play` as the saver of an X screen-saver host, on an X server of the test's own
// (Xvfb): a window made here with plain Xlib, the player drawing into it through --window-id,
// XSCREENSAVER_WINDOW or --root; the window's pixels read back with XGetImage must be the
// first photo resampled to the window's size by the engine, and follow the window when it
// changes size; input on the display does not end the show, SIGTERM and SIGINT end it with
// exit status 0.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imaging/png_codec.h"
#include "imaging/rgb_image.h"
#include "core/frame_buffer.h"
#include "core/payload_format.h"
#include "player/engine/resample.h"
#include "tests/native/own_x_server.h"

namespace slide {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kFrameWidth = 64, kFrameHeight = 48;
constexpr int32_t kScreenWidth = 320, kScreenHeight = 240;

FrameBuffer Noise(uint32_t seed) {
    FrameBuffer frame(kFrameWidth, kFrameHeight);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < frame.ByteSize(); ++i) frame.Data()[i] = static_cast<uint8_t>(rng());
    return frame;
}

// The photo as the player puts it on a screen of width x height: drawn on the frame-size
// surface (bottom-up rows padded to 4 bytes), then fitted to the screen by the engine.
FrameBuffer OnScreen(const FrameBuffer& photo, int32_t width, int32_t height) {
    std::vector<uint8_t> surface(PaddedRowBytes(photo.Width()) * size_t(photo.Height()));
    for (int32_t y = 0; y < photo.Height(); ++y) {
        std::memcpy(surface.data() + size_t(y) * PaddedRowBytes(photo.Width()), photo.Row(y), photo.RowBytes());
    }
    FrameBuffer screen(width, height);
    screen.Clear();
    FitFrameToScreen(screen, surface.data(), PaddedRowBytes(photo.Width()), photo.Width(), photo.Height());
    return screen;
}

class HostMode : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new OwnXServer(kScreenWidth, kScreenHeight);
        // A request that fails (a window of the wrong size or gone) fails the test that made
        // it; Xlib's own handler would end the process and leave the player and server running.
        XSetErrorHandler([](Display*, XErrorEvent* event) {
            ADD_FAILURE() << "X error " << int(event->error_code) << " on request " << int(event->request_code);
            return 0;
        });
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (server_->Name().empty()) GTEST_SKIP() << "Xvfb could not be started";
        display_ = XOpenDisplay(server_->Name().c_str());
        ASSERT_NE(display_, nullptr);
        dir_ = fs::path(TEST_WORK_DIR) / "host" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Photo 0 is held for 8.5 s: every check below runs inside that hold.
        show_ = WriteShow({photo0_, Noise(2)}, 10.0);
    }
    void TearDown() override {
        if (player_ > 0) {
            kill(player_, SIGKILL);
            waitpid(player_, nullptr, 0);
        }
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    std::string WriteShow(const std::vector<FrameBuffer>& photos, double playTime) {
        PayloadHeader header;
        header.effectNumbers = {5};
        header.imageCount = static_cast<int32_t>(photos.size());
        header.frameWidth = kFrameWidth;
        header.frameHeight = kFrameHeight;
        header.playTime = playTime;
        VectorSink payload;
        PayloadWriter writer(payload);
        EXPECT_TRUE(writer.WriteHeader(header));
        for (const FrameBuffer& photo : photos) {
            std::vector<uint8_t> png;
            EXPECT_TRUE(EncodePng(FrameToImage(photo), png, nullptr));
            EXPECT_TRUE(writer.WriteRecord(png));
        }
        VectorSink file;
        EXPECT_TRUE(WriteScreenSaverFile(file, {'M', 'Z', 0, 1}, payload.Bytes()));
        const std::string path = (dir_ / "host.scr").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.Bytes().data()), std::streamsize(file.Bytes().size()));
        return path;
    }

    Window MakeHostWindow(int32_t width, int32_t height) {
        const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, unsigned(width),
                                             unsigned(height), 0, 0, 0x808080);
        XMapWindow(display_, w);
        XSync(display_, False);
        return w;
    }

    // Starts slideplayer play with DISPLAY on our server and `hostVariable` as
    // XSCREENSAVER_WINDOW (unset when empty); with shared memory (MIT-SHM) unless
    // withoutSharedMemory_.
    void StartPlayer(const std::vector<std::string>& options, const std::string& hostVariable = "") {
        player_ = fork();
        if (player_ == 0) {
            setenv("DISPLAY", server_->Name().c_str(), 1);
            if (hostVariable.empty()) unsetenv("XSCREENSAVER_WINDOW");
            else setenv("XSCREENSAVER_WINDOW", hostVariable.c_str(), 1);
            if (withoutSharedMemory_) setenv("SLIDEPLAYER_NO_XSHM", "1", 1);
            else unsetenv("SLIDEPLAYER_NO_XSHM");
            const std::string log = (dir_ / "player.log").string();
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<std::string> args = {SLIDEPLAYER_PATH, "play", show_};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(SLIDEPLAYER_PATH, argv.data());
            _exit(127);
        }
        ASSERT_GT(player_, 0);
    }

    std::string Log() const {
        std::ifstream in(dir_ / "player.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Pixels of `window` that differ from `expected` (the whole window; 0 when identical).
    size_t Differences(Window window, const FrameBuffer& expected) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes) || attributes.width < expected.Width() ||
            attributes.height < expected.Height()) {
            return size_t(-1);  // the picture cannot be there (and XGetImage would fail)
        }
        XImage* image = XGetImage(display_, window, 0, 0, unsigned(expected.Width()), unsigned(expected.Height()),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return size_t(-1);
        size_t differing = 0;
        for (int32_t y = 0; y < expected.Height(); ++y) {
            for (int32_t x = 0; x < expected.Width(); ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const uint8_t* want = expected.Pixel(x, expected.Height() - 1 - y);  // bottom-up
                if (((pixel >> 16) & 0xFF) != want[2] || ((pixel >> 8) & 0xFF) != want[1] || (pixel & 0xFF) != want[0]) {
                    ++differing;
                }
            }
        }
        XDestroyImage(image);
        return differing;
    }

    // Waits (at most 10 s) until `window` shows `expected` exactly; the last difference count.
    size_t WaitForPicture(Window window, const FrameBuffer& expected) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        size_t differing = 0;
        while (Clock::now() < deadline) {
            differing = Differences(window, expected);
            if (differing == 0) return 0;
            int status = 0;
            if (waitpid(player_, &status, WNOHANG) == player_) {
                player_ = -1;
                ADD_FAILURE() << "the player ended early: " << Log();
                return differing;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return differing;
    }

    // Waits (at most 10 s) for the player to end: its exit status, -1 when it did not end
    // normally, -2 when it did not end.
    int WaitForEnd() {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(player_, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (done != player_) return -2;
        player_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Sends `signal` and waits for the player to end; its exit status as WaitForEnd gives it.
    int EndWith(int signal) {
        const auto sent = Clock::now();
        kill(player_, signal);
        const int code = WaitForEnd();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
        std::printf("ended %lld ms after signal %d\n", static_cast<long long>(ms), signal);
        return code;
    }

    void DrawsAtTheWindowsSizeAndFollowsIt();

    static OwnXServer* server_;
    Display* display_ = nullptr;
    fs::path dir_;
    FrameBuffer photo0_ = Noise(1);
    std::string show_;
    pid_t player_ = -1;
    bool withoutSharedMemory_ = false;
};

OwnXServer* HostMode::server_ = nullptr;

// The window at two sizes, seen by another client of the server: the player's uploads have
// reached the server (whether through shared memory or the connection).
void HostMode::DrawsAtTheWindowsSizeAndFollowsIt() {
    const Window host = MakeHostWindow(200, 150);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", host);
    StartPlayer({"--window-id", id});
    EXPECT_EQ(WaitForPicture(host, OnScreen(photo0_, 200, 150)), 0u) << Log();

    // The host owns input: the player asks for none of it on the window.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display_, host, &attributes));
    EXPECT_EQ(attributes.all_event_masks & (KeyPressMask | ButtonPressMask | PointerMotionMask), 0);
    EXPECT_NE(attributes.all_event_masks & StructureNotifyMask, 0);

    // A key press and a click on the display do not end the show.
    if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
        const std::string input = "DISPLAY=" + server_->Name() + " xdotool mousemove 50 50 click 1 key space";
        EXPECT_EQ(std::system(input.c_str()), 0);
        XSync(display_, False);
    }

    XResizeWindow(display_, host, 131, 97);
    XSync(display_, False);
    EXPECT_EQ(WaitForPicture(host, OnScreen(photo0_, 131, 97)), 0u) << Log();
    XResizeWindow(display_, host, 131, 60);  // one side only
    XSync(display_, False);
    EXPECT_EQ(WaitForPicture(host, OnScreen(photo0_, 131, 60)), 0u) << Log();
    EXPECT_EQ(EndWith(SIGTERM), 0) << Log();
}

TEST_F(HostMode, DrawsIntoTheGivenWindowAtItsSizeAndFollowsItAndEndsOnSigterm) { DrawsAtTheWindowsSizeAndFollowsIt(); }

// The same through plain XPutImage, as on an X server without MIT-SHM or on another machine.
TEST_F(HostMode, WithoutSharedMemoryTheSamePicturesArrive) {
    withoutSharedMemory_ = true;
    DrawsAtTheWindowsSizeAndFollowsIt();
}

TEST_F(HostMode, DecimalIdsAndTheHostsVariableReachTheSameWindowAndSigintEndsIt) {
    struct Case {
        std::string label;
        bool throughVariable;
        bool hex;
        int signal;
    };
    const Case cases[] = {
        {"--window-id in decimal", false, false, SIGINT},
        {"XSCREENSAVER_WINDOW in hexadecimal", true, true, SIGTERM},
        {"XSCREENSAVER_WINDOW in decimal", true, false, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Window host = MakeHostWindow(90, 70);
        char id[32];
        std::snprintf(id, sizeof id, c.hex ? "0x%lX" : "%lu", host);
        if (c.throughVariable) StartPlayer({}, id);
        else StartPlayer({"--window-id", id});
        EXPECT_EQ(WaitForPicture(host, OnScreen(photo0_, 90, 70)), 0u) << Log();
        EXPECT_EQ(EndWith(c.signal), 0) << Log();
        XDestroyWindow(display_, host);
    }
}

// Photo 0 is presented once for its hold: what the server loses of the window (cleared here,
// with an Expose) is put back from the last frame, and the show ends when the host destroys
// its window.
TEST_F(HostMode, RepaintsWhatWasExposedAndEndsWithTheWindow) {
    const Window host = MakeHostWindow(80, 60);
    char id[32];
    std::snprintf(id, sizeof id, "%lu", host);
    StartPlayer({"--window-id", id});
    const FrameBuffer expected = OnScreen(photo0_, 80, 60);
    ASSERT_EQ(WaitForPicture(host, expected), 0u) << Log();
    XClearArea(display_, host, 0, 0, 0, 0, True);
    XSync(display_, False);
    EXPECT_EQ(WaitForPicture(host, expected), 0u) << Log();
    XDestroyWindow(display_, host);
    XSync(display_, False);
    EXPECT_EQ(WaitForEnd(), 0) << Log();
}

TEST_F(HostMode, RootDrawsOverTheWholeScreen) {
    StartPlayer({"--root"}, "12345");  // --root wins over the variable
    EXPECT_EQ(WaitForPicture(DefaultRootWindow(display_), OnScreen(photo0_, kScreenWidth, kScreenHeight)), 0u)
        << Log();
    EXPECT_EQ(EndWith(SIGTERM), 0) << Log();
}

// --window and --fullscreen are the user's own choice: the player opens a window of its own
// even when a host's XSCREENSAVER_WINDOW is in the environment, and the host's window is left
// alone. The player's own window shows its frame again after it was drawn over and exposed.
TEST_F(HostMode, AnExplicitWindowOrFullScreenWinsOverTheHostsVariableAndIsRepaintedWhenExposed) {
    struct Case {
        std::vector<std::string> options;
        int32_t width, height;
    };
    const Case cases[] = {
        {{"--window", "100x80"}, 100, 80},
        {{"--fullscreen"}, kScreenWidth, kScreenHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0]);
        const Window host = MakeHostWindow(90, 70);
        const FrameBuffer grey = [] {
            FrameBuffer frame(90, 70);
            std::fill(frame.Data(), frame.Data() + frame.ByteSize(), uint8_t(0x80));
            return frame;
        }();
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", host);
        StartPlayer(c.options, id);
        // The player's own window: a viewable top-level window other than the host's.
        Window own = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (own == 0 && Clock::now() < deadline) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count; ++i) {
                    XWindowAttributes a{};
                    if (children[i] != host && XGetWindowAttributes(display_, children[i], &a) &&
                        a.map_state == IsViewable && a.c_class == InputOutput) {
                        own = children[i];
                    }
                }
                XFree(children);
            }
            if (own == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(own, 0u) << "no window of the player's own; " << Log();
        EXPECT_EQ(WaitForPicture(own, OnScreen(photo0_, c.width, c.height)), 0u) << Log();
        // Drawn over by someone else and exposed: the player puts its frame back.
        GC gc = XCreateGC(display_, own, 0, nullptr);
        XSetForeground(display_, gc, 0x808080);
        XFillRectangle(display_, own, gc, 0, 0, unsigned(c.width), unsigned(c.height));
        XFreeGC(display_, gc);
        XClearArea(display_, own, 0, 0, 0, 0, True);
        XSync(display_, False);
        EXPECT_EQ(WaitForPicture(own, OnScreen(photo0_, c.width, c.height)), 0u) << "not repainted; " << Log();
        if (c.width < kScreenWidth) {
            EXPECT_EQ(Differences(host, grey), 0u) << "the host's window was drawn into";
        }
        EXPECT_EQ(EndWith(SIGTERM), 0) << Log();
        XDestroyWindow(display_, host);
        XSync(display_, False);
    }
}

TEST_F(HostMode, WindowsThatCannotBeUsedAreRefused) {
    struct Case {
        std::vector<std::string> options;
        std::string variable;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"--window-id", "0x7fffff0"}, "", 1, "the window 0x7fffff0 does not exist on this display"},
        {{}, "0x7fffff1", 1, "the window 0x7fffff1 does not exist"},
        {{}, "screen", 1, "XSCREENSAVER_WINDOW is not an X window id: 'screen'"},
        {{"--window-id", "0"}, "", 2, "--window-id must be an X window id"},
        {{"--window-id", "-5"}, "", 2, "--window-id must be an X window id"},
        {{"--window-id", "0x"}, "", 2, "--window-id must be an X window id"},
        {{"--window-id", "12abc"}, "", 2, "--window-id must be an X window id"},
        {{"--window-id", "0x100000000"}, "", 2, "--window-id must be an X window id"},
        {{"--window-id", "5", "--root"}, "", 2, "--window-id and --root exclude each other"},
        {{"--root", "--fullscreen"}, "", 2, "--fullscreen and --root exclude each other"},
        {{"--window", "20x20", "--window-id", "7"}, "", 2, "--window and --window-id exclude each other"},
        {{"--root=yes"}, "", 2, "--root takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        StartPlayer(c.options, c.variable);
        EXPECT_EQ(WaitForEnd(), c.exitCode) << Log();
        EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
    }
}

}  // namespace
}  // namespace slide
