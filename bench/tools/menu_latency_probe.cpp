// How long a program's menu takes to open while the program works: on an
// X server (a bare Xvfb), finds the top-level window whose name holds the
// text given, then again and again presses Alt+<key> (the menu's mnemonic)
// through the XTEST extension and times until the menu's pop-up window is
// mapped, then closes it with Escape. Prints each time in milliseconds, the
// median and the longest; exits 1 when a menu took longer than the limit.
//
// Given the program's process id, it also tells what the program's main
// (user-interface) thread did during each wait, from the kernel's
// scheduler statistics: the time it ran on a processor and the time it was
// ready to run but waited for one. On a loaded machine the second part is
// the machine's, not the program's.
//
//   menu_latency_probe <window-name-part> <seconds> [limit-ms] [key] [pid]
//
// Used by menu_latency.sh, which starts the program on large files.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// libXtst's one call used here; its header is not needed for it.
extern "C" int XTestFakeKeyEvent(Display*, unsigned int, Bool, unsigned long);

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The main thread's time on a processor and its time ready but waiting for
// one, in milliseconds; false when the process is not there.
struct ThreadTimes {
    double runMs = 0;
    double waitMs = 0;
};

bool threadTimes(long pid, ThreadTimes& times)
{
    if (pid <= 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/task/%ld/schedstat", pid, pid);
    FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    unsigned long long run = 0, wait = 0;
    const bool read = std::fscanf(file, "%llu %llu", &run, &wait) == 2;
    std::fclose(file);
    times.runMs = double(run) / 1e6;
    times.waitMs = double(wait) / 1e6;
    return read;
}

bool nameHolds(Display* display, Window window, const std::string& part)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool holds = std::strstr(name, part.c_str()) != nullptr;
    XFree(name);
    return holds;
}

Window findWindow(Display* display, Window root, const std::string& part)
{
    Window parent = 0, rootReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        const bool viewable = XGetWindowAttributes(display, children[i], &attributes) &&
                              attributes.map_state == IsViewable;
        if (viewable && nameHolds(display, children[i], part))
            found = children[i];
        else
            found = findWindow(display, children[i], part);
    }
    if (children)
        XFree(children);
    return found;
}

void tap(Display* display, KeySym modifier, KeySym key)
{
    const unsigned int mod = modifier ? XKeysymToKeycode(display, modifier) : 0;
    const unsigned int code = XKeysymToKeycode(display, key);
    if (mod)
        XTestFakeKeyEvent(display, mod, True, 0);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    if (mod)
        XTestFakeKeyEvent(display, mod, False, 0);
    XFlush(display);
}

// Whether a pop-up mapped is the menu's: it opens under the menu bar, at the
// window's top left (a tooltip, a list's pop-up or another window's pop-up
// opening meanwhile is not counted).
bool isMenuPopup(Display* display, Window popup, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, popup, &attributes))
        return false;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    return attributes.x >= x - 8 && attributes.x <= x + 80 && attributes.y >= y && attributes.y <= y + 120;
}

// Waits for a map of the menu's pop-up (or the unmap of a window); false
// after the time-out.
bool waitForPopup(Display* display, bool mapped, double timeoutMs, Window window = 0)
{
    const Clock::time_point start = Clock::now();
    while (msSince(start) < timeoutMs) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (mapped && event.type == MapNotify && event.xmap.override_redirect &&
                isMenuPopup(display, event.xmap.window, window))
                return true;
            if (!mapped && event.type == UnmapNotify)
                return true;
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <window-name-part> <seconds> [limit-ms] [key] [pid]\n", argv[0]);
        return 2;
    }
    const std::string part = argv[1];
    const double seconds = std::atof(argv[2]);
    const double limit = argc > 3 ? std::atof(argv[3]) : 300.0;
    const KeySym key = XStringToKeysym(argc > 4 ? argv[4] : "f");
    const long pid = argc > 5 ? std::atol(argv[5]) : 0;
    // A window that goes while it is looked at is no failure of the probe.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const Clock::time_point begin = Clock::now();
    Window window = 0;
    while (!window && msSince(begin) < 120000.0) {
        window = findWindow(display, root, part);
        if (!window) {
            struct timespec pause = {0, 50000000};
            nanosleep(&pause, nullptr);
        }
    }
    if (!window) {
        std::fprintf(stderr, "no window named like \"%s\"\n", part.c_str());
        return 2;
    }
    XSelectInput(display, root, SubstructureNotifyMask);
    std::printf("window found after %.0f ms\n", msSince(begin));

    std::vector<double> times;
    double longestRun = 0, longestWait = 0;
    bool measured = false;
    const Clock::time_point first = Clock::now();
    while (msSince(first) < seconds * 1000.0) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        ThreadTimes before, after;
        const bool hadBefore = threadTimes(pid, before);
        const Clock::time_point asked = Clock::now();
        tap(display, XK_Alt_L, key);
        const bool opened = waitForPopup(display, true, 30000.0, window);
        const double took = msSince(asked);
        const bool thread = hadBefore && threadTimes(pid, after);
        const double run = thread ? after.runMs - before.runMs : 0;
        const double wait = thread ? after.waitMs - before.waitMs : 0;
        if (!opened || times.empty() || took > *std::max_element(times.begin(), times.end())) {
            longestRun = run;
            longestWait = wait;
            measured = thread;
        }
        times.push_back(opened ? took : 30000.0);
        if (thread)
            std::printf("%8.0f ms after start: menu %s in %.1f ms (UI thread ran %.1f ms, waited for a CPU %.1f ms)\n",
                        msSince(first), opened ? "opened" : "did not open", took, run, wait);
        else
            std::printf("%8.0f ms after start: menu %s in %.1f ms\n", msSince(first),
                        opened ? "opened" : "did not open", took);
        std::fflush(stdout);
        tap(display, 0, XK_Escape);
        waitForPopup(display, false, 2000.0);
        struct timespec pause = {0, 100000000};
        nanosleep(&pause, nullptr);
    }
    double longest = 0;
    for (double t : times)
        longest = t > longest ? t : longest;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    // The first opening of a menu also makes it: the longest of the others
    // tells the waits of a program that has made its menus.
    double longestLater = 0;
    for (size_t i = 1; i < times.size(); ++i)
        longestLater = std::max(longestLater, times[i]);
    std::printf("menus opened: %zu, median %.1f ms, longest %.1f ms, longest after the first %.1f ms (limit %.0f ms)\n",
                times.size(), median, longest, longestLater, limit);
    if (measured)
        std::printf("during the longest: UI thread ran %.1f ms, waited for a CPU %.1f ms\n", longestRun, longestWait);
    XCloseDisplay(display);
    return longest <= limit ? 0 : 1;
}
