#include "tests/common/TestDisplay.h"
#include "tests/common/ChildProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brtest
{
namespace
{
std::atomic<int> gErrors{0};

// The leading fields of Xlib's XErrorEvent; only the codes are read.
struct XErrorFields
{
    int type;
    void* display;
    unsigned long resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};

int TolerantErrorHandler(void*, XErrorFields* e)
{
    gErrors.fetch_add(1, std::memory_order_relaxed);
    if (std::getenv("BR_TEST_X_ERRORS") != nullptr)
        std::fprintf(stderr, "X error %d on request %d (resource 0x%lx), ignored\n", (int)e->error_code,
                     (int)e->request_code, e->resourceid);
    return 0;
}

pid_t gServer = -1;

void StopOwnServer()
{
    StopHelperProcess(gServer);
}

// Starts an X server of this process's own (Xvfb picks a free display number
// and writes it to a pipe), so that windows, keyboard focus and menus of
// tests running in parallel never meet. False when there is no Xvfb.
bool StartOwnServer()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0)
    {
        // The server goes when the test process goes, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0)
        {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        const int out = dup(fds[1]); // without close-on-exec
        const std::string fd = std::to_string(out);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    for (;;)
    {
        pollfd p{ fds[0], POLLIN, 0 };
        if (poll(&p, 1, 10000) <= 0)
            break;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    gServer = pid;
    std::atexit(&StopOwnServer);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// No server listens on this display number (Xvfb -displayfd counts up from 0).
constexpr const char* kNoDisplay = ":65530";

bool Prepare()
{
    // BR_TEST_SHARED_DISPLAY keeps the display the tests were started with.
    if (std::getenv("BR_TEST_SHARED_DISPLAY") == nullptr && !StartOwnServer())
        setenv("DISPLAY", kNoDisplay, 1); // never someone else's server
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, kNoDisplay) == 0)
        return false;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return false;
    using InitThreadsFn = int (*)();
    using OpenFn = void* (*)(const char*);
    using InternFn = unsigned long (*)(void*, const char*, int);
    using HandlerFn = int (*)(void*, XErrorFields*);
    using SetHandlerFn = HandlerFn (*)(HandlerFn);
    auto initThreads = reinterpret_cast<InitThreadsFn>(dlsym(x11, "XInitThreads"));
    auto open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<InternFn>(dlsym(x11, "XInternAtom"));
    auto setHandler = reinterpret_cast<SetHandlerFn>(dlsym(x11, "XSetErrorHandler"));
    if (initThreads == nullptr || open == nullptr || intern == nullptr || setHandler == nullptr)
        return false;
    // Before any connection is opened, as Xlib asks.
    initThreads();
    setHandler(&TolerantErrorHandler);
    // Held in a static so that the leak checker sees the open connection as
    // kept; it also keeps the server from resetting and forgetting the atoms.
    static void* display = nullptr;
    display = open(nullptr);
    if (display == nullptr)
        return false;
    for (const char* atom :
         { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
           "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE",
           "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS",
           "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE",
           "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "XdndAware", "_NET_WM_ICON", "_NET_WM_PID",
           "_NET_WM_NAME", "UTF8_STRING" })
        intern(display, atom, 0); // only_if_exists = False: create it
    return true;
}
} // namespace

bool PrepareDisplay()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = Prepare(); });
    return ready;
}

void KeepOffDisplays()
{
    if (std::getenv("BR_TEST_SHARED_DISPLAY") == nullptr)
        setenv("DISPLAY", kNoDisplay, 1);
}

int DisplayErrorCount()
{
    return gErrors.load(std::memory_order_relaxed);
}
} // namespace brtest
