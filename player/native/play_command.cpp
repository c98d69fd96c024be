/*
 * Carries out the play command from its arguments to its exit code. RunPlay settles where to play:
 * a host's window or the root window goes to PlayInHostWindow, anything else to an SDL window made
 * here. For the latter it probes the file, starts SDL, fixes the screen size and opens the show at
 * it. A worker thread then runs the render loop and leaves frames in a shared presenter, while the
 * calling thread handles events and uploads the frames under the frame lock. The worker is stopped
 * and joined before the objects it uses go.
 */
#include "player/native/play_command.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "player/engine/render_loop.h"
#include "player/engine/resample.h"
#include "player/engine/step_pool.h"
#include "player/native/command_line.h"
#include "player/native/host_window.h"
#include "player/native/real_time.h"
#include "player/native/sdl_screen.h"
#include "player/native/show_file.h"

namespace slide::native {

const char kPlayUsage[] =
    "usage: slideplayer play FILE [--window WxH | --fullscreen | --window-id ID | --root]\n"
    "\n"
    "Plays the screen saver FILE (a .scr built by slidesmith) as the player does, until a key\n"
    "is pressed, a mouse button is clicked or the window is closed.\n"
    "\n"
    "  --file FILE    the screen saver, as an option (for hosts that configure their savers\n"
    "                 through options only)\n"
    "  --window WxH   in a window of W x H pixels (default: a window of the size the photos\n"
    "                 were stored at, made smaller to fit the display's work area); the\n"
    "                 photos are fitted to it with their proportions kept, on black\n"
    "  --fullscreen   over the whole display the window is on, at that display's size\n"
    "  --window-id ID inside the existing X window ID (decimal or 0x hexadecimal), as the\n"
    "                 window of a screen-saver host: the show takes the window's size and\n"
    "                 follows it, input is left to the host, SIGTERM or SIGINT ends it\n"
    "  --root         the same inside the root window of the X display\n"
    "Without any of these, XSCREENSAVER_WINDOW (set by X screen-saver hosts) names the\n"
    "window to play in, as --window-id does.\n"
    "Inside a host's window the frames reach the X server through shared memory (MIT-SHM)\n"
    "when the server runs on this machine; SLIDEPLAYER_NO_XSHM=1 sends them through the\n"
    "connection instead.\n"
    "\n"
    "Exit status: 0 ended by the user (or the host), 1 no usable payload or no window,\n"
    "2 bad arguments.\n";

namespace {

// SDL's video system for the length of a run; the screen goes before it.
struct SdlVideo {
    ~SdlVideo() {
        if (started) SDL_Quit();
    }
    bool started = false;
};

}  // namespace

int RunPlay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Prints the message with the short usage and gives back 2, so that a caller can return its
    // result directly as the exit code.
    auto usageError = [&](const std::string& message) {
        err << "slideplayer play: " << message << "\n"
            << "usage: slideplayer play FILE [--window WxH | --fullscreen | --window-id ID | --root]\n";
        return 2;
    };
    ParsedArgs parsed;
    std::string error;
    // The flag beside each name marks the options whose value is read below: --window, --window-id
    // and --file.
    if (!ParseArgs(args,
                   {{"--window", true}, {"--fullscreen", false}, {"--window-id", true}, {"--root", false},
                    {"--file", true}},
                   parsed, error)) {
        return usageError(error);
    }
    // Answered before the checks on FILE, so asking for help needs no file and ends with 0.
    if (parsed.help) {
        out << kPlayUsage;
        return 0;
    }
    if (parsed.options.count("--file")) {
        if (!parsed.positional.empty()) return usageError("FILE and --file exclude each other");
        // Moved among the positional arguments, so the rest of the function finds the file in one
        // place, positional[0], however it was given.
        parsed.positional.push_back(parsed.options["--file"]);
    }
    if (parsed.positional.empty()) return usageError("missing FILE");
    if (parsed.positional.size() > 1) return usageError("unexpected argument '" + parsed.positional[1] + "'");
    auto& options = parsed.options;
    const bool fullscreen = options.count("--fullscreen") > 0;
    const char* const places[] = {"--window", "--fullscreen", "--window-id", "--root"};
    std::string chosen;
    // Allows one place at most. For "--root --window 800x600" the message names --window first, as
    // the pairs are found in the order of this list and not of the command line.
    for (const char* place : places) {
        if (!options.count(place)) continue;
        if (!chosen.empty()) return usageError(chosen + " and " + place + " exclude each other");
        chosen = place;
    }
    std::optional<uint32_t> hostWindow;
    if (options.count("--window-id")) {
        hostWindow = ParseWindowId(options["--window-id"]);
        if (!hostWindow) {
            return usageError("--window-id must be an X window id, decimal or 0x hexadecimal, not '" +
                              options["--window-id"] + "'");
        }
    }
    // Dealt with apart from the window ids, because an empty id means the root window to
    // PlayInHostWindow but "no host window" to the test on hostWindow further down.
    if (options.count("--root")) return PlayInHostWindow(parsed.positional[0], std::nullopt, err);
    if (chosen.empty()) {
        // Consulted when no option names a place, so an option wins over the environment. An empty
        // variable counts as unset; a malformed one gives 1 and not 2, since the arguments
        // themselves are not at fault.
        if (const char* host = std::getenv("XSCREENSAVER_WINDOW"); host != nullptr && *host != '\0') {
            hostWindow = ParseWindowId(host);
            if (!hostWindow) {
                err << "slideplayer play: XSCREENSAVER_WINDOW is not an X window id: '" << host << "'\n";
                return 1;
            }
        }
    }
    // Covers the id from the option and the one from the environment. It returns before SDL is
    // started, so a host's window is served without SDL's video system.
    if (hostWindow) return PlayInHostWindow(parsed.positional[0], hostWindow, err);
    std::optional<Size> size;
    if (options.count("--window")) {
        size = ParseSize(options["--window"], kMaxFrameSide);
        if (!size) {
            return usageError("--window must be WIDTHxHEIGHT with sides from 1 to " +
                              std::to_string(kMaxFrameSide) + ", not '" + options["--window"] + "'");
        }
        if (!ScreenSizeAllowed(size->width, size->height)) {
            return usageError("--window " + ScreenTooLarge(size->width, size->height));
        }
    }
    const std::string& file = parsed.positional[0];
    Size stored;  // the size the photos were stored at
    {
        // Reported before any window opens.
        std::string problem;
        // The 1 x 1 screen is a placeholder: the probe serves to check the payload and read the
        // stored frame size, and is gone at the end of this block. The show that plays is opened
        // further down, once its screen size is known.
        const std::unique_ptr<Show> probe = OpenShow(file, Size{1, 1}, problem);
        if (!probe) {
            err << "slideplayer play: " << problem << "\n";
            return 1;
        }
        stored = Size{probe->state.frameWidth, probe->state.frameHeight};
    }

    // Without a window system SDL falls back to drawing off screen, where nobody could see
    // the show or end it; that is only used when asked for through SDL_VIDEODRIVER.
    const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverChosen && std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        err << "slideplayer play: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
        return 1;
    }
    // Declared before the screen, and so destroyed after it on each return below. If SDL_Init
    // fails, started stays false and SDL_Quit is not called.
    SdlVideo sdl;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        err << "slideplayer play: cannot open the display: " << SDL_GetError() << "\n";
        return 1;
    }
    sdl.started = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    // DISPLAY can be set with no server answering, and SDL may then still start with one of its
    // windowless drivers. The driver's name therefore has to be looked at after SDL_Init, beyond
    // the test of the variables above.
    if (!driverChosen && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        err << "slideplayer play: cannot open the display: no window system answered\n";
        return 1;
    }
    const std::string title = "slideplayer: " + std::filesystem::path(file).filename().string();
    SdlScreen screen;
    if (fullscreen) {
        // The window covers the display it is made on (the first display, unless the window
        // system places it elsewhere), and the show takes that display's size.
        SDL_DisplayMode first;
        // This size is just a first request, with the stored size standing in when the display's
        // mode cannot be read. The show's size is taken after opening, from the display the window
        // is really on.
        const bool known = SDL_GetDesktopDisplayMode(0, &first) == 0;
        if (!screen.Open(title, known ? first.w : stored.width, known ? first.h : stored.height,
                         SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            err << "slideplayer play: cannot open a full-screen window: " << SDL_GetError() << "\n";
            return 1;
        }
        SDL_DisplayMode mode;
        const int display = screen.DisplayIndex();
        if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) {
            err << "slideplayer play: cannot read the display size: " << SDL_GetError() << "\n";
            return 1;
        }
        if (!ScreenSizeAllowed(mode.w, mode.h)) {
            err << "slideplayer play: a display of " << ScreenTooLarge(mode.w, mode.h) << "\n";
            return 1;
        }
        size = Size{mode.w, mode.h};
    } else if (!size) {
        // The default window has the stored size, fitted into the display's work area when it
        // is larger (proportions kept).
        SDL_Rect work;
        // When the photos fit, or the work area is unknown, size stays empty and OpenShow gets no
        // size. Otherwise photos of 4000 x 2000 in a work area of 1920 x 1040 give 1920 x 960, the
        // width being the tighter side.
        if (SDL_GetDisplayUsableBounds(0, &work) == 0 && work.w > 0 && work.h > 0 &&
            (stored.width > work.w || stored.height > work.h)) {
            const ScreenRect fit = FitOnScreen(stored.width, stored.height, work.w, work.h);
            size = Size{fit.width, fit.height};
        }
    }
    std::unique_ptr<Show> show = OpenShow(file, size, error);
    if (!show) {
        err << "slideplayer play: " << error << "\n";
        return 1;
    }
    PlayerState& state = show->state;
    // A window is opened after the show because its size comes from the show's state. The
    // full-screen one is open already, as its display had to be known before the show could be
    // opened.
    if (!fullscreen && !screen.Open(title, state.screenWidth, state.screenHeight, 0)) {
        err << "slideplayer play: cannot open a window of " << state.screenWidth << " x "
            << state.screenHeight << ": " << SDL_GetError() << "\n";
        return 1;
    }
    if (fullscreen) SDL_ShowCursor(SDL_DISABLE);
    screen.Clear();

    // The objects from here to the context are shared with the worker and live on this stack
    // frame, so they must stay until the join at the end.
    SteadyTicks ticks;
    SystemCalendar calendar;
    AtomicStop stop;
    MutexLock lock;
    SharedFramePresenter presenter;
    Schedule schedule;
    ResetSchedule(schedule);
    PayloadPhotoSource photos(state, show->opener, show->decoder);
    StepPool pool;  // one for the show: each step renders over the cores
    RenderContext context{state, schedule, photos, ticks, calendar, stop, lock, presenter, &pool};
    // From here to the join there must be no early return: destroying a thread that is still
    // joinable ends the program. The window calls of this function stay on the calling thread.
    std::thread worker([&context] { RenderLoop(context); });

    bool running = true;
    while (running) {
        SDL_Event event;
        // A finished frame raises no SDL event, so the wait is cut off after 10 ms to look for
        // one. The do loop handles the event this call has already taken from the queue before it
        // polls for more.
        if (SDL_WaitEventTimeout(&event, 10)) {
            do {
                if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN ||
                    event.type == SDL_MOUSEBUTTONDOWN) {
                    running = false;
                }
                if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    // An uncovered window shows again what it was last given; no new frame is
                    // needed, so the lock is not taken.
                    screen.Present();
                }
            } while (SDL_PollEvent(&event));
        }
        if (!running) break;
        bool fresh = false;
        {
            // The flag and the pixels are read under one hold of the lock, so the worker cannot
            // replace the frame between the two. Present comes after the release, to let the
            // worker go on meanwhile.
            std::lock_guard<std::mutex> guard(lock.Mutex());
            fresh = presenter.TakeFresh();
            if (fresh) screen.Upload(presenter);
        }
        if (fresh) screen.Present();
    }
    // The signal has to come before the join, which would otherwise wait for a render loop that
    // was not told to end.
    stop.Signal();
    worker.join();
    return 0;
}

}  // namespace slide::native
