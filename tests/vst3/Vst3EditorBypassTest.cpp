// The editor's BYPASS button, clicked with real X events in the plug-in's
// window inside a host window, reaches the host as both Bypass on and Enable
// off (and back). The tests' VST3 host embeds the view as a Linux host does:
// an X window of its own as the parent, and a run loop of its own that
// dispatches the plug-in's file descriptors and timers on the host's thread.
#include <gtest/gtest.h>

#include "tests/common/TestDisplay.h"
#include "tests/vst3/Vst3TestHost.h"

#include "pluginterfaces/gui/iplugview.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace vst3host;

namespace
{
// The few Xlib and XTest calls the host needs, bound at run time (the test
// links neither library; the plug-in's JUCE loads libX11 the same way).
struct X
{
    // Null until Load fills them. decltype takes the signatures from the Xlib header without
    // referring to the functions at link time.
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XDefaultRootWindow) defaultRoot = nullptr;
    decltype(&::XCreateSimpleWindow) createWindow = nullptr;
    decltype(&::XDestroyWindow) destroyWindow = nullptr;
    decltype(&::XMapWindow) mapWindow = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XTranslateCoordinates) translate = nullptr;
    decltype(&::XQueryTree) queryTree = nullptr;
    decltype(&::XGetWindowAttributes) attributes = nullptr;
    decltype(&::XFree) free = nullptr;
    // Written out by hand, as no XTest header is included.
    int (*fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(Display*, unsigned int, Bool, unsigned long) = nullptr;

    // The pointers may be called only after this returns true. The library handles are not closed,
    // so the functions stay loaded until the program ends.
    bool Load()
    {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr || xtst == nullptr)
            return false;
        Bind(x11, openDisplay, "XOpenDisplay");
        Bind(x11, closeDisplay, "XCloseDisplay");
        Bind(x11, defaultRoot, "XDefaultRootWindow");
        Bind(x11, createWindow, "XCreateSimpleWindow");
        Bind(x11, destroyWindow, "XDestroyWindow");
        Bind(x11, mapWindow, "XMapWindow");
        Bind(x11, sync, "XSync");
        Bind(x11, translate, "XTranslateCoordinates");
        Bind(x11, queryTree, "XQueryTree");
        Bind(x11, attributes, "XGetWindowAttributes");
        Bind(x11, free, "XFree");
        Bind(xtst, fakeMotion, "XTestFakeMotionEvent");
        Bind(xtst, fakeButton, "XTestFakeButtonEvent");
        // dlsym gives null for a missing symbol, so one check here covers the whole set.
        return openDisplay && closeDisplay && defaultRoot && createWindow && destroyWindow && mapWindow && sync &&
               translate && queryTree && attributes && free && fakeMotion && fakeButton;
    }

    // Whether a window inside `parent` (the plug-in's) is on screen.
    bool ChildShown(Display* display, ::Window parent) const
    {
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned int n = 0;
        if (queryTree(display, parent, &root, &up, &children, &n) == 0)
            return false;
        bool shown = false;
        for (unsigned int i = 0; i < n && !shown; ++i)
        {
            XWindowAttributes a;
            // IsViewable needs the window and its ancestors to be mapped, so the host's parent
            // window has to be mapped first.
            shown = attributes(display, children[i], &a) != 0 && a.map_state == IsViewable;
        }
        // Xlib allocated the list, so it goes back through XFree; free here is the member, not the
        // C function. The list is null when there are no children.
        if (children != nullptr)
            free(children);
        return shown;
    }
    // The type to cast to is deduced from the pointer being filled.
    template <typename F>
    static void Bind(void* lib, F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(lib, name));
    }
};

// The host's frame around the view, with the host's run loop.
class HostFrame final : public IPlugFrame, public Linux::IRunLoop
{
    struct Fd
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    // last starts at the time of registration, so the first tick comes a full period later.
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point last;
    };

public:
    // Accepts the requested size by passing it straight back to the view; the parent X window
    // keeps its own size.
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize(newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back({ handler, fd });
        return kResultTrue;
    }
    // Drops every descriptor registered for this handler; an unknown handler is not an error.
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [&](const Fd& f) { return f.handler == handler; }),
                       handlers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back({ handler, std::chrono::milliseconds(ms), std::chrono::steady_clock::now() });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; }),
                     timers.end());
        return kResultTrue;
    }

    // The plug-in gets the run loop by asking the frame for it. The casts matter: the two bases
    // sit at different addresses, and both derive from FUnknown, so that request is answered
    // through IPlugFrame to have one definite pointer.
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*>(this);
        else if (FUnknownPrivate::iidEqual(queried, IPlugFrame::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid))
            *obj = static_cast<IPlugFrame*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    // The frame lives on the test's stack, so references are not counted and release deletes
    // nothing.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Runs the loop until `done` holds or `ms` have passed.
    bool PumpUntil(const std::function<bool()>& done, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The condition is tested before the clock, so one that already holds returns true without
        // dispatching. A condition that is never true makes this a plain timed wait with the loop
        // running.
        while (!done())
        {
            const auto now = std::chrono::steady_clock::now();
            if (now > until)
                return false;
            PumpOnce(10);
        }
        return true;
    }

private:
    // One round on the calling thread: wait for descriptors, serve the ready ones, then fire the
    // timers that are due.
    void PumpOnce(int timeoutMs)
    {
        // Handlers may come and go from inside their callbacks: work on copies.
        const std::vector<Fd> fds = handlers;
        std::vector<pollfd> polled;
        for (const Fd& f : fds)
            polled.push_back({ f.fd, POLLIN, 0 });
        // With no descriptors this just sleeps for the timeout, so timers are still looked at
        // about every 10 ms. If poll fails, revents stays zero and no descriptor handler runs.
        poll(polled.data(), polled.size(), timeoutMs);
        // polled was filled from fds in order, so the same index fits both. Registered is asked
        // again because an earlier callback in this round may have removed the handler.
        for (size_t i = 0; i < polled.size(); ++i)
            if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && Registered(fds[i]))
                fds[i].handler->onFDIsSet(fds[i].fd);
        // Copied after the descriptor callbacks, so it includes timers they added and leaves out
        // those they removed.
        const std::vector<Timer> due = timers;
        const auto now = std::chrono::steady_clock::now();
        for (const Timer& t : due)
            if (now - t.last >= t.period)
                for (Timer& live : timers)
                    if (live.handler == t.handler)
                    {
                        // The time is stored before the call, and the loop is left right after it,
                        // because onTimer may change timers and leave live dangling. Missed ticks
                        // are not made up: a 10 ms timer that is 35 ms late fires once. A timer
                        // removed earlier in the round is not found here, so it does not fire.
                        live.last = now;
                        live.handler->onTimer();
                        break;
                    }
    }
    bool Registered(const Fd& f) const
    {
        return std::any_of(handlers.begin(), handlers.end(),
                           [&](const Fd& h) { return h.handler == f.handler && h.fd == f.fd; });
    }

    std::vector<Fd> handlers;
    std::vector<Timer> timers;
};

// Searches the whole list of edits, not just the latest. Exact comparison works because the values
// looked for are 0 and 1.
bool SawEdit(const Plugin& plugin, ParamID id, double value)
{
    for (const auto& e : plugin.handler.Edits())
        if (e.first == id && e.second == value)
            return true;
    return false;
}
} // namespace

TEST(EditorBypass, TheButtonReachesTheHostAsBypassAndEnable)
{
    if (!brtest::PrepareDisplay())
        GTEST_SKIP() << "no display";
    X x;
    ASSERT_TRUE(x.Load()) << "libX11 and libXtst";
    Display* display = x.openDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    Library library(BR_VST3_LIBRARY);
    ASSERT_NE(library.Factory(), nullptr) << library.Error();
    // Held by pointer so that the test can destroy it before the X window and the display
    // connection.
    auto plugin = std::make_unique<Plugin>(library);
    ASSERT_TRUE(plugin->Ok()) << plugin->Error();
    const ParamID enable = plugin->Id("Enable"), bypass = plugin->BypassId();

    IPlugView* view = plugin->controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    ViewRect size {};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    const ::Window parent = x.createWindow(display, x.defaultRoot(display), 40, 30, unsigned(size.getWidth()),
                                          unsigned(size.getHeight()), 0, 0, 0);
    x.mapWindow(display, parent);
    // The plug-in may use an X connection of its own, so the server must have processed the
    // window's creation before the id is handed over.
    x.sync(display, False);

    HostFrame frame;
    // Set before attached, so the view can already reach the run loop while it attaches.
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    // The window id itself travels in the pointer argument; it is not the address of a variable.
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultTrue);
    // The plug-in's window maps inside the host's, then gets its first paint.
    ASSERT_TRUE(frame.PumpUntil([&] { return x.ChildShown(display, parent); }, 10000));
    frame.PumpUntil([] { return false; }, 300);

    // The button sits in the top left corner of the menu bar.
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // Asks where the parent really is on the screen, as a window manager may have moved it from
    // 40, 30. The fake events need root coordinates.
    x.translate(display, parent, x.defaultRoot(display), 0, 0, &rootX, &rootY, &child);
    const auto click = [&] {
        // Screen -1 means the one the pointer is on, and the last argument is a delay of zero.
        x.fakeMotion(display, -1, rootX + 20, rootY + 15, 0);
        x.fakeButton(display, 1, True, 0);
        x.fakeButton(display, 1, False, 0);
        x.sync(display, False);
    };

    // The button toggles, so the first click should give Bypass 1 and Enable 0, the second the
    // reverse. The two rounds wait for opposite values, so edits from the first can't satisfy the
    // second.
    for (const double lit : { 1.0, 0.0 })
    {
        SCOPED_TRACE(lit == 1.0 ? "bypass on" : "bypass off");
        click();
        EXPECT_TRUE(frame.PumpUntil([&] { return SawEdit(*plugin, enable, 1.0 - lit) && SawEdit(*plugin, bypass, lit); },
                                    5000))
            << "the host heard " << plugin->handler.Edits().size() << " edits";
        // Hearing the edits is not enough: the host's copies, the controller and the plug-in's
        // saved state have to agree as well.
        EXPECT_EQ(plugin->HostValue(enable), 1.0 - lit);
        EXPECT_EQ(plugin->HostValue(bypass), lit);
        EXPECT_EQ(plugin->controller->getParamNormalized(bypass), lit);
        EXPECT_EQ(plugin->EnableInState(), float(1.0 - lit));
    }

    // The view is detached from the window and the frame before its release. The short pump then
    // lets leftover callbacks run while the plug-in is still there. The parent window and the
    // connection go last.
    view->removed();
    view->setFrame(nullptr);
    view->release();
    frame.PumpUntil([] { return false; }, 100);
    plugin.reset();
    x.destroyWindow(display, parent);
    x.closeDisplay(display);
}
