// Starts a program and measures, from the moment before it is started, how
// long it takes to map its first window and to paint it, seen from the X
// server: the program needs no change and no environment of its own. Painted
// means that the window shows something other than the screen's black
// background (run the server with a black root, e.g. `Xvfb -br`): a window
// whose background is not drawn by the server keeps the black beneath it
// until the program draws into it. Then the program is ended (SIGTERM).
//   first_paint [--timeout SECONDS] [--verbose] PROGRAM [ARGS...]
// Prints "map_ms paint_ms cpu_ms" on one line, cpu_ms the program's CPU time
// (user + system, all threads) until it was ended just after its first paint:
// a figure that moves less with other work on the machine than the wall
// clock does. Exits 1 if nothing was painted in time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A window can be unmapped or destroyed between two requests: ignore the error.
bool xError = false;
int onXError(Display*, XErrorEvent*) {
    xError = true;
    return 0;
}

long windowPid(Display* display, Window window) {
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", True);
    if (netWmPid == None) return -1;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && items == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data != nullptr) XFree(data);
    return pid;
}

// True when some pixel of three rows across the window is not black. One
// request per row keeps the sampling light beside the program being measured.
bool painted(Display* display, Window window) {
    XWindowAttributes a{};
    xError = false;
    if (!XGetWindowAttributes(display, window, &a) || xError || a.map_state != IsViewable)
        return false;
    for (int row = 1; row <= 3; ++row) {
        XImage* image = XGetImage(display, window, 0, a.height * row / 4,
                                  static_cast<unsigned>(a.width), 1, AllPlanes, ZPixmap);
        XSync(display, False);
        if (image == nullptr || xError) return false;
        bool drawn = false;
        for (int x = 0; x < a.width && !drawn; ++x)
            drawn = (XGetPixel(image, x, 0) & 0xffffff) != 0;
        XDestroyImage(image);
        if (drawn) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    double timeoutMs = 30000.0;
    bool verbose = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) {
            timeoutMs = std::atof(argv[++first]) * 1000.0;
        } else if (std::strcmp(argv[first], "--verbose") == 0) {
            verbose = true;
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--timeout SECONDS] [--verbose] PROGRAM [ARGS...]\n",
                     argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    for (int retry = 0; display == nullptr && retry < 20; ++retry) {  // a server that is resetting
        usleep(50000);
        display = XOpenDisplay(nullptr);
    }
    if (display == nullptr) {
        std::fprintf(stderr, "first_paint: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(onXError);
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);  // not for the program
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "first_paint: cannot start %s: %s\n", argv[first],
                     std::strerror(errno));
        _exit(127);
    }

    Window window = None;
    double mapMs = -1.0, paintMs = -1.0;
    while (paintMs < 0.0 && nowMs() - start < timeoutMs) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || window != None || event.xmap.override_redirect) continue;
            const long pid = windowPid(display, event.xmap.window);
            if (pid >= 0 && pid != child) continue;  // someone else's window
            window = event.xmap.window;
            mapMs = nowMs() - start;
        }
        if (window != None && painted(display, window)) {
            paintMs = nowMs() - start;
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "first_paint: %s ended before painting\n", argv[first]);
            return 1;
        }
        // Wait for the next event, or a millisecond once there is a window to look at.
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, window == None ? 5 : 1);
    }

    if (verbose) std::fprintf(stderr, "started at %.3f ms (monotonic)\n", start);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    const double cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    XCloseDisplay(display);
    if (paintMs < 0.0) {
        std::fprintf(stderr, "first_paint: no painted window within %.0f s\n", timeoutMs / 1000.0);
        return 1;
    }
    std::printf("%.1f %.1f %.1f\n", mapMs, paintMs, cpuMs);
    return 0;
}
