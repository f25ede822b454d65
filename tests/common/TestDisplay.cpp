#include "tests/common/TestDisplay.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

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

bool Prepare()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0')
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

int DisplayErrorCount()
{
    return gErrors.load(std::memory_order_relaxed);
}
} // namespace brtest
