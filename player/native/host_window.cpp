/*
 * Plays a show inside an X window that belongs to another program, or in the root window.
 * PlayInHostWindow checks the file, the window and its visual, then runs an event loop while a
 * HostShow renders on a worker thread. The worker's frames pass through HostPresenter into a
 * HostImage under the frame lock; the loop takes the same lock to put that image into the window.
 * A change of size ends the running show and image and builds new ones. The signal handler merely
 * sets a flag, which the loop tests on each round.
 */
#include "player/native/host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "player/engine/render_loop.h"
#include "player/engine/step_pool.h"
#include "player/native/host_image.h"
#include "player/native/real_time.h"
#include "player/native/show_file.h"

namespace slide::native {

namespace {

// A handler may interrupt the program at nearly any point, so it does no more than store to this
// flag, the one kind of object the language lets it write freely.
volatile sig_atomic_t gEndRequested = 0;
void RequestEnd(int) { gEndRequested = 1; }

// A call on a window that has gone away must not end the program: the error is noted instead.
int gLastXError = 0;
// Xlib's default handler exits the process. Requests are buffered and their errors arrive later,
// so a caller clears gLastXError first and makes a round trip to the server before reading it.
int NoteXError(Display*, XErrorEvent* event) {
    gLastXError = event->error_code;
    return 0;
}

// Converts each frame the worker presents (with the frame lock held) into the host image.
class HostPresenter final : public FramePresenter {
public:
    explicit HostPresenter(HostImage& image) : image_(image) {}
    void PresentFrame(const FrameBuffer& buffer) override {
        image_.Convert(buffer);
        fresh_ = true;
    }
    // Reads and clears the flag in one go, so a frame is reported once. The flag is a plain bool
    // written by the worker in PresentFrame, hence the caller must hold the frame lock.
    bool TakeFresh() {
        const bool fresh = fresh_;
        fresh_ = false;
        return fresh;
    }

private:
    HostImage& image_;
    bool fresh_ = false;
};

// One run of the render loop at one window size, on its own worker thread.
struct HostShow {
    HostShow(std::unique_ptr<Show> opened, HostImage& image) : show(std::move(opened)), presenter(image) {
        ResetSchedule(schedule);
    }
    void Start() { worker = std::thread([this] { RenderLoop(context); }); }
    // The worker uses the members through context, so it has to be joined before they are
    // destroyed. joinable() covers a HostShow whose Start was not reached.
    ~HostShow() {
        stop.Signal();
        if (worker.joinable()) worker.join();
    }
    // The order of the members matters: photos is built from show, and context from show and the
    // members between them, so each must be declared after what it refers to.
    std::unique_ptr<Show> show;
    SteadyTicks ticks;
    SystemCalendar calendar;
    AtomicStop stop;
    MutexLock lock;
    HostPresenter presenter;
    Schedule schedule;
    PayloadPhotoSource photos{show->state, show->opener, show->decoder};
    StepPool pool;
    RenderContext context{show->state, schedule, photos, ticks, calendar, stop, lock, presenter, &pool};
    std::thread worker;
};

std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

}  // namespace

// Strips the prefix, checks each character, then converts: "0x1A" becomes "1A" in base 16 and
// gives 26. A bare "0x" is too short to count as a prefix, stays decimal and is refused at the
// 'x'.
std::optional<uint32_t> ParseWindowId(const std::string& text) {
    std::string digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    // Ten digits are enough for 4294967295. Ten hexadecimal digits can exceed 32 bits but still
    // fit unsigned long long, so strtoull cannot overflow and the range test below decides.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    for (char c : digits) {
        const bool ok = base == 10 ? (c >= '0' && c <= '9')
                                   : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
        if (!ok) return std::nullopt;
    }
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, base);
    if (value < 1 || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<uint32_t>(value);
}

int PlayInHostWindow(const std::string& file, std::optional<uint32_t> windowId, std::ostream& err) {
    {
        std::string problem;
        // Opened at 1 x 1 just to learn whether the file is usable, and dropped at once;
        // startAtSize opens it again at the window's size.
        if (!OpenShow(file, Size{1, 1}, problem)) {
            err << "slideplayer play: " << problem << "\n";
            return 1;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        err << "slideplayer play: cannot open the X display '" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
            << "'\n";
        return 1;
    }
    // Declared ahead of the graphics context, the image and the show, so that on return the
    // connection closes after they are gone.
    std::unique_ptr<Display, int (*)(Display*)> closeDisplay(display, XCloseDisplay);
    XSetErrorHandler(NoteXError);
    const Window window = windowId ? Window(*windowId) : DefaultRootWindow(display);
    const std::string name = windowId ? "the window " + Hex(*windowId) : std::string("the root window");

    gLastXError = 0;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || gLastXError != 0) {
        err << "slideplayer play: " << name << " does not exist on this display\n";
        return 1;
    }
    if (attributes.visual == nullptr || attributes.visual->c_class != TrueColor || attributes.depth < 15) {
        err << "slideplayer play: " << name << " has no true-colour visual to draw the photos in\n";
        return 1;
    }
    // Size changes and exposure only: key presses, clicks and pointer moves stay with the host.
    XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    struct GcHolder {
        Display* display;
        GC gc;
        ~GcHolder() { XFreeGC(display, gc); }
    } gcHolder{display, XCreateGC(display, window, 0, nullptr)};
    GC gc = gcHolder.gc;
    // Selecting input and creating the context wait in the buffer until now. XSync sends them and
    // waits for the server, so an error of either is in gLastXError when it is tested.
    XSync(display, False);
    if (gLastXError != 0) {
        err << "slideplayer play: " << name << " cannot be drawn into\n";
        return 1;
    }

    struct sigaction action{};
    action.sa_handler = RequestEnd;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    int32_t width = attributes.width, height = attributes.height;
    // The show holds a reference to the image; declared after it, the show is destroyed first.
    std::unique_ptr<HostImage> image;
    std::unique_ptr<HostShow> show;
    // The show at the window's size. A size beyond the frame limit, or one whose frames this
    // machine cannot hold, is said once and shows black: the host keeps its window and the
    // show starts again when the window changes to a size that can be drawn.
    auto startAtSize = [&]() {
        show.reset();  // the worker ends before its image goes
        image.reset();
        std::string problem;
        std::unique_ptr<Show> opened = OpenShow(file, Size{width, height}, problem);
        if (opened) {
            image = std::make_unique<HostImage>(display, attributes.visual, attributes.depth, width, height);
            // A failed image is treated like a failed open: dropping opened sends both cases to
            // the one report below, with show left null.
            if (!image->Ok()) {
                problem = "no image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels can be made";
                image.reset();
                opened.reset();
            }
        }
        if (!opened) {
            err << "slideplayer play: " << problem << "; the window stays black\n";
            return;
        }
        show = std::make_unique<HostShow>(std::move(opened), *image);
        show->Start();
    };
    startAtSize();

    bool painted = false;
    bool blackened = false;  // the window has been painted black since the show was stopped
    while (gEndRequested == 0) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // A new frame does not wake poll, so the 10 ms limit sets how long one may wait here. The
        // result is not needed: XPending looks for events after a timeout or an interrupting
        // signal too.
        poll(&fd, 1, 10);
        bool repaint = false;
        int32_t newWidth = width, newHeight = height;
        bool destroyed = false;
        // Draining the queue first lets the last size win: 800 x 600 followed by 900 x 700 in one
        // batch restarts the show once, at 900 x 700.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ConfigureNotify && event.xconfigure.window == window) {
                newWidth = event.xconfigure.width;
                newHeight = event.xconfigure.height;
            } else if (event.type == Expose && event.xexpose.count == 0) {
                // The count tells how many Expose events of the same series follow, so waiting for
                // 0 gives one repaint of the whole window instead of one for each uncovered
                // rectangle.
                repaint = true;
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
                destroyed = true;
            }
        }
        if (destroyed) break;
        if ((newWidth != width || newHeight != height) && newWidth > 0 && newHeight > 0) {
            width = newWidth;
            height = newHeight;
            startAtSize();
            // The new image has no frame in it yet; until the first one arrives, an Expose must
            // not draw it.
            painted = false;
            blackened = false;
        }
        if (!show) {
            if (repaint || !blackened) {
                XSetForeground(display, gc, 0);  // black in every true-colour visual
                XFillRectangle(display, window, gc, 0, 0, unsigned(width), unsigned(height));
                XFlush(display);
                blackened = true;
            }
            continue;
        }
        {
            // The worker converts into the image under this lock, so Put cannot read a
            // half-converted frame. With no fresh frame, an exposure draws the last one again.
            std::lock_guard<std::mutex> guard(show->lock.Mutex());
            if (show->presenter.TakeFresh()) {
                painted = true;
                repaint = true;
            }
            if (repaint && painted) {
                image->Put(window, gc, unsigned(width), unsigned(height));
            }
        }
    }
    show.reset();
    return 0;
}

}  // namespace slide::native
