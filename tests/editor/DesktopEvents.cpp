/*
 * Drives tests with real X input and reads back what the X server says about windows, focus and
 * stacking. The desk functions share one private connection, opened on first use, and fake the
 * mouse and keyboard through the XTest extension, so events reach JUCE from the server as a user's
 * would. DesktopScript runs a list of steps from a 10 ms timer: it waits until a step is ready,
 * then acts, which also works while a menu or dialog runs its own loop. Built without XTest, the
 * desk functions that talk to X become stubs that report no display.
 */
#include "tests/editor/DesktopEvents.h"
#include "tests/common/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/common/MessageLoop.h"
#include "tests/common/TestDisplay.h"

#if BR_TEST_HAVE_XTEST
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#endif

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brtest
{
namespace desk
{
#if BR_TEST_HAVE_XTEST
namespace
{
// This helper's own connection to the process's server.
Display* Dpy()
{
    // Runs once per process, and a failure is kept as well: later calls get the same null.
    // PrepareDisplay has to come first, since it sets the DISPLAY that XOpenDisplay(nullptr)
    // reads.
    static Display* display = [] {
        if (!PrepareDisplay())
            return (Display*)nullptr;
        Display* d = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        // A server without the XTest extension cannot take fake input, so it counts as no display
        // at all.
        if (d != nullptr && !XTestQueryExtension(d, &event, &error, &major, &minor))
        {
            XCloseDisplay(d);
            d = nullptr;
        }
        return d;
    }();
    return display;
}

// The window manager started by this process, or -1 while there is none, a value StopHelperProcess
// ignores.
pid_t gWm = -1;

void StopWindowManager()
{
    StopHelperProcess(gWm);
}

// Needs an open connection: DefaultRootWindow reads through the Display pointer, so callers check
// Available() first.
Window Root()
{
    return DefaultRootWindow(Dpy());
}

// Reads a property that holds window ids. A missing property, a failed request or another data
// format gives an empty list.
std::vector<Window> WindowListProperty(Window w, const char* name)
{
    std::vector<Window> out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // With only_if_exists True an unknown name gives None, and then no window can carry the
    // property.
    const Atom atom = XInternAtom(Dpy(), name, True);
    if (atom == None)
        return out;
    // The length is counted in 32-bit units, so at most 4096 windows are read.
    if (XGetWindowProperty(Dpy(), w, atom, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && data != nullptr)
    {
        // Xlib hands out format 32 data as an array of unsigned long, 8 bytes each on 64-bit
        // Linux, so reading it as 32-bit integers would split the ids.
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                out.push_back((Window)((unsigned long*)data)[i]);
        XFree(data);
    }
    return out;
}

// Gives 0 when the query fails, and for the root, which has no parent; loops that climb the tree
// end on that.
Window ParentOf(Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(Dpy(), w, &root, &parent, &children, &n))
        return 0;
    if (children != nullptr)
        XFree(children);
    return parent;
}

// The window itself or its ancestor that is a managed client (with a window
// manager) or a child of the root (without).
Window TopLevelOf(Window w)
{
    const std::vector<Window> clients = WindowListProperty(Root(), "_NET_CLIENT_LIST");
    // The depth bound ends the climb even if windows are reparented meanwhile. With a window
    // manager, a focused child climbs to the client in the list, not on to the frame around it.
    for (int depth = 0; depth < 64 && w != 0 && w != Root(); ++depth)
    {
        if (std::find(clients.begin(), clients.end(), w) != clients.end())
            return w;
        const Window parent = ParentOf(w);
        // Directly below the root and not in a non-empty client list means a frame or an unmanaged
        // window, hence 0. An empty list is taken as no window manager, and the child of the root
        // is itself the top level.
        if (parent == Root())
            return clients.empty() ? w : 0;
        w = parent;
    }
    return 0;
}

void Send()
{
    // Waits until the server has processed the requests, not until JUCE or the window manager has
    // reacted. False keeps queued events, which FocusLog reads later.
    XSync(Dpy(), False);
}
} // namespace

bool Available()
{
    return Dpy() != nullptr;
}

bool WindowManagerRunning()
{
    if (!Available())
        return false;
    // A window manager following the EWMH convention sets this property on the root to a window of
    // its own.
    const auto check = WindowListProperty(Root(), "_NET_SUPPORTING_WM_CHECK");
    return !check.empty() && check[0] != 0;
}

// One that already runs is used as it is. Otherwise openbox is started, and true means it has
// announced itself on the root window.
bool StartWindowManager()
{
    if (!Available())
        return false;
    if (WindowManagerRunning())
        return true;
    // The child inherits the DISPLAY set up through Available(), so openbox manages the same
    // server the tests use.
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        // Covers a test process that crashes and never gets to its exit handlers. The setting
        // survives the exec; the signal is sent when the thread that forked ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0)
        {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        // The package's own configuration: click to focus, new windows focused.
        execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
        // Reached only when the exec failed. _exit skips the exit handlers copied from the parent,
        // one of which may stop the X server the tests still need.
        _exit(127);
    }
    gWm = pid;
    // Exit handlers run in reverse order of registration, so openbox is stopped before an X server
    // that PrepareDisplay started.
    std::atexit(&StopWindowManager);
    // Up to 500 waits of 10 ms, about 5 seconds.
    for (int i = 0; i < 500; ++i)
    {
        if (WindowManagerRunning())
            return true;
        // An openbox that is not installed ends at once with 127. The child is reaped here, so the
        // pid is forgotten too; it could later belong to another process.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
        {
            gWm = -1;
            return false;
        }
        usleep(10000);
    }
    // Still running but silent: gWm keeps the pid, so the process is ended at exit.
    return false;
}

// For a child component this is the window of its top-level component; 0 when that is not on the
// desktop.
unsigned long WindowOf(juce::Component& c)
{
    auto* top = c.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    return peer != nullptr ? (unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle() : 0;
}

// Gives JUCE's own X connection something to read, so that its message loop turns and looks at its
// events.
void WakeJuce()
{
    if (!Available())
        return;
    static const Atom wake = XInternAtom(Dpy(), "_BR_TEST_WAKE", False);
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = (Window)(juce::pointer_sized_uint)juce::ComponentPeer::getPeer(i)->getNativeHandle();
        ev.xclient.message_type = wake;
        ev.xclient.format = 32;
        // With an empty event mask the server delivers to the client that created the window, here
        // JUCE's connection, whatever events that client selected.
        XSendEvent(Dpy(), ev.xclient.window, False, NoEventMask, &ev);
    }
    // Only a flush: this runs on each timer tick of a script, and no answer is needed.
    XFlush(Dpy());
}

bool IsMapped(juce::Component& c)
{
    const Window w = (Window)WindowOf(c);
    XWindowAttributes a{};
    // IsViewable also requires the ancestors to be mapped, so an editor inside an unmapped host
    // gives false.
    return Available() && w != 0 && XGetWindowAttributes(Dpy(), w, &a) && a.map_state == IsViewable;
}

// False without a window manager, and for an editor embedded in a host window, since the list
// names the host.
bool IsManaged(juce::Component& c)
{
    const Window w = (Window)WindowOf(c);
    if (!Available() || w == 0)
        return false;
    const std::vector<Window> clients = WindowListProperty(Root(), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), w) != clients.end();
}

namespace
{
// The pointer to a point of `c`; false (with a failure) when `c` has no
// window.
bool PointAt(juce::Component& c, juce::Point<int> local)
{
    auto* top = c.getTopLevelComponent();
    const Window w = (Window)WindowOf(c);
    if (!Available() || top == nullptr || w == 0)
    {
        ADD_FAILURE() << "nothing to click";
        return false;
    }
    // Two conversions: component to window, then window to root. For a component at (30, 20) in a
    // window at (100, 100), local (5, 5) becomes (35, 25) and then (135, 125).
    const auto inWindow = top->getLocalPoint(&c, local);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(Dpy(), w, Root(), inWindow.x, inWindow.y, &x, &y, &child);
    XTestFakeMotionEvent(Dpy(), DefaultScreen(Dpy()), x, y, CurrentTime);
    Send();
    return true;
}
} // namespace

// Leaves the button down in the server, also for later events, until Release() is called.
void Press(juce::Component& c, juce::Point<int> local)
{
    if (!PointAt(c, local))
        return;
    XTestFakeButtonEvent(Dpy(), 1, True, CurrentTime);
    Send();
}

// Takes no position: the button goes up wherever the pointer is.
void Release()
{
    if (!Available())
        return;
    XTestFakeButtonEvent(Dpy(), 1, False, CurrentTime);
    Send();
}

void Click(juce::Component& c, juce::Point<int> local, int clicks)
{
    if (!PointAt(c, local))
        return;

    // The pairs follow each other without a pause at one spot, so 2 gives press, release, press,
    // release, as in a double click. With 0 only the pointer moves.
    for (int i = 0; i < clicks; ++i)
    {
        XTestFakeButtonEvent(Dpy(), 1, True, CurrentTime);
        XTestFakeButtonEvent(Dpy(), 1, False, CurrentTime);
        Send();
    }
}

void ClickCentre(juce::Component& c, int clicks)
{
    Click(c, c.getLocalBounds().getCentre(), clicks);
}

// A plain window to compete with the ones under test. It gets no focus here, and stays until
// CloseForeignWindow or the end of the connection.
unsigned long OpenOtherWindow()
{
    if (!Available())
        return 0;
    const Window w = XCreateSimpleWindow(Dpy(), Root(), 40, 40, 200, 100, 0, 0, 0);
    XMapWindow(Dpy(), w);
    Send();
    return w;
}

void FocusOn(unsigned long w)
{
    // The server refuses focus for a window that is not viewable (BadMatch). The check also covers
    // id 0 and a missing display.
    if (!IsWindowMapped(w))
        return;
    XSetInputFocus(Dpy(), (Window)w, RevertToParent, CurrentTime);
    Send();
}

// Takes an X keysym name such as "Return" or "a". The name only selects a physical key, so "A"
// without shift still types a small letter.
void Key(const char* keysym, bool shift)
{
    if (!Available())
        return;
    const KeyCode code = XKeysymToKeycode(Dpy(), XStringToKeysym(keysym));
    // An unknown name, or a key the server's keyboard lacks, ends up as key code 0.
    if (code == 0)
    {
        ADD_FAILURE() << "no key for " << keysym;
        return;
    }
    const KeyCode shiftCode = XKeysymToKeycode(Dpy(), XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(Dpy(), shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(Dpy(), code, True, CurrentTime);
    XTestFakeKeyEvent(Dpy(), code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(Dpy(), shiftCode, False, CurrentTime);
    Send();
}

// Letters and digits are their own keysym names; minus, period and space need the words. "A-1"
// becomes Shift+A, minus, 1. Other punctuation, such as '+', has no one-character name and fails
// the test in Key.
void Type(const std::string& text)
{
    for (char ch : text)
    {
        const std::string one(1, ch);
        if (ch == '-')
            Key("minus");
        else if (ch == '.')
            Key("period");
        else if (ch == ' ')
            Key("space");
        else if (ch >= 'A' && ch <= 'Z')
            Key(one.c_str(), true);
        else
            Key(one.c_str());
    }
}

unsigned long FocusedTopLevel()
{
    if (!Available())
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(Dpy(), &focus, &revert);
    // These two are special values, not windows, so there is no tree to climb from them.
    if (focus == None || focus == PointerRoot)
        return 0;
    return TopLevelOf(focus);
}

// Event masks are kept per client, so JUCE's own selection on the window is untouched. The events
// queue up on this connection until FocusLog reads them.
void WatchFocus(juce::Component& c)
{
    if (Available() && WindowOf(c) != 0)
        XSelectInput(Dpy(), (Window)WindowOf(c), FocusChangeMask);
}

// Empties the queue: each event is reported once, and events of other kinds are dropped.
std::string FocusLog()
{
    std::string out;
    if (!Available())
        return out;
    // Indexed by the detail field, in the order of X's Notify constants: 0 is Ancestor, 3 is
    // Nonlinear, 7 is None.
    static const char* const details[] = { "Ancestor", "Virtual", "Inferior", "Nonlinear", "NonlinearVirtual",
                                           "Pointer", "PointerRoot", "None" };
    while (XPending(Dpy()) > 0)
    {
        XEvent e;
        XNextEvent(Dpy(), &e);
        if (e.type != FocusIn && e.type != FocusOut)
            continue;
        char line[96];
        std::snprintf(line, sizeof line, "%s 0x%lx %s mode %d; ", e.type == FocusIn ? "in" : "out", e.xfocus.window,
                      e.xfocus.detail >= 0 && e.xfocus.detail < 8 ? details[e.xfocus.detail] : "?", e.xfocus.mode);
        out += line;
    }
    return out;
}

unsigned long WindowUnderPointer()
{
    if (!Available())
        return 0;
    Window w = Root(), found = 0;
    // Goes down from the root, one child containing the pointer at a time, to the innermost
    // window. Over the bare root the result stays 0.
    for (int depth = 0; depth < 64 && w != 0; ++depth)
    {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(Dpy(), w, &root, &child, &rx, &ry, &wx, &wy, &mask) || child == 0)
            break;
        found = w = child;
    }
    return found;
}

// The raw answer of the server, which may be 0 (None) or 1 (PointerRoot), unlike FocusedTopLevel.
unsigned long FocusWindow()
{
    if (!Available())
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(Dpy(), &focus, &revert);
    return focus;
}

bool HasKeyboard(juce::Component& c)
{
    if (!Available())
        return false;
    const Window w = (Window)WindowOf(c);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(Dpy(), &focus, &revert);
    // Climbs from the focused window, so focus in a window inside the component's counts, but
    // focus on a host around it does not. Without a window w is 0, which the loop never compares.
    for (int depth = 0; depth < 64 && focus != 0 && focus != PointerRoot && focus != Root(); ++depth)
    {
        if (focus == w)
            return true;
        focus = ParentOf(focus);
    }
    return false;
}

// Ordered from bottom to top in both branches, which TopWindow relies on.
std::vector<unsigned long> StackingOrder()
{
    std::vector<unsigned long> out;
    if (!Available())
        return out;
    // Under a window manager the root's children may be frames, so its own stacking list is used
    // to get client ids.
    if (WindowManagerRunning())
    {
        for (Window w : WindowListProperty(Root(), "_NET_CLIENT_LIST_STACKING"))
            out.push_back(w);
        return out;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(Dpy(), Root(), &root, &parent, &children, &n))
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            XWindowAttributes a{};
            // Override-redirect windows, the kind used for menus and tooltips, are left out, as a
            // window manager would not list them.
            if (XGetWindowAttributes(Dpy(), children[i], &a) && a.map_state == IsViewable && !a.override_redirect)
                out.push_back(children[i]);
        }
        if (children != nullptr)
            XFree(children);
    }
    return out;
}

unsigned long TopWindow()
{
    const auto order = StackingOrder();
    return order.empty() ? 0 : order.back();
}

int WmState(juce::Component& c)
{
    return WmStateOf(WindowOf(c));
}

void Iconify(juce::Component& c)
{
    const Window w = (Window)WindowOf(c);
    if (!Available() || w == 0)
        return;
    // Only sends a request to the window manager. Without one nothing happens, and with one the
    // state changes some time later.
    XIconifyWindow(Dpy(), w, DefaultScreen(Dpy()));
    Send();
}

unsigned long OpenForeignWindow(const char* title, int w, int h)
{
    if (!Available())
        return 0;
    const int screen = DefaultScreen(Dpy());
    // Centred: 400 wide on a 1280 wide screen gives x = 440.
    const int x = (DisplayWidth(Dpy(), screen) - w) / 2;
    const int y = (DisplayHeight(Dpy(), screen) - h) / 2;
    const Window win = XCreateSimpleWindow(Dpy(), Root(), x, y, (unsigned)w, (unsigned)h, 0,
                                           BlackPixel(Dpy(), screen), BlackPixel(Dpy(), screen));
    if (win == 0)
        return 0;
    XStoreName(Dpy(), win, title);
    // The hints are set before mapping, because a window manager reads them when it takes the
    // window on.
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(Dpy(), win, &hints);
    XSizeHints size{};
    size.flags = PPosition | PSize;
    size.x = x;
    size.y = y;
    size.width = w;
    size.height = h;
    XSetWMNormalHints(Dpy(), win, &size);
    XMapRaised(Dpy(), win);
    // Without a window manager nobody else gives it the keyboard.
    if (!WindowManagerRunning())
    {
        XSync(Dpy(), False);
        // Up to 200 waits of 5 ms, about a second, since focus may only go to a viewable window.
        for (int i = 0; i < 200; ++i)
        {
            XWindowAttributes a{};
            if (XGetWindowAttributes(Dpy(), win, &a) && a.map_state == IsViewable)
                break;
            usleep(5000);
        }
        XSetInputFocus(Dpy(), win, RevertToParent, CurrentTime);
    }
    Send();
    // Under a window manager the window may not be managed or mapped yet; OpenForeignHost waits
    // for both.
    return win;
}

// The server destroys the windows inside it too, so an embedded editor loses its window as well.
void CloseForeignWindow(unsigned long window)
{
    if (!Available() || window == 0)
        return;
    XDestroyWindow(Dpy(), (Window)window);
    Send();
}

// For a window already destroyed the request fails, the handler from PrepareDisplay counts the
// error, and the result is false.
bool IsWindowMapped(unsigned long window)
{
    XWindowAttributes a{};
    return Available() && window != 0 && XGetWindowAttributes(Dpy(), (Window)window, &a) && a.map_state == IsViewable;
}

bool IsWindowManaged(unsigned long window)
{
    if (!Available() || window == 0)
        return false;
    const std::vector<Window> clients = WindowListProperty(Root(), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), (Window)window) != clients.end();
}

// The state number from WM_STATE, which the window manager writes: 0 withdrawn, 1 normal, 3
// iconic. -1 means no such property could be read.
int WmStateOf(unsigned long window)
{
    const Atom wmState = Available() ? XInternAtom(Dpy(), "WM_STATE", True) : None;
    if (window == 0 || wmState == None)
        return -1;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int state = -1;
    if (XGetWindowProperty(Dpy(), (Window)window, wmState, 0, 2, False, AnyPropertyType, &type, &format, &count,
                           &after, &data)
            == Success
        && data != nullptr)
    {
        if (format == 32 && count >= 1)
            state = (int)((unsigned long*)data)[0];
        XFree(data);
    }
    return state;
}
namespace
{
// Like PointAt, but takes pixels of the X window itself, so it also works for windows without a
// JUCE component.
bool PointIn(unsigned long window, juce::Point<int> pixel)
{
    if (!Available() || window == 0)
    {
        ADD_FAILURE() << "no window to click";
        return false;
    }
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(Dpy(), (Window)window, Root(), pixel.x, pixel.y, &x, &y, &child);
    XTestFakeMotionEvent(Dpy(), DefaultScreen(Dpy()), x, y, CurrentTime);
    Send();
    return true;
}
} // namespace

void PressIn(unsigned long window, juce::Point<int> pixel)
{
    if (!PointIn(window, pixel))
        return;
    XTestFakeButtonEvent(Dpy(), 1, True, CurrentTime);
    Send();
}

void ClickIn(unsigned long window, juce::Point<int> pixel, int clicks)
{
    if (!PointIn(window, pixel))
        return;
    for (int i = 0; i < clicks; ++i)
    {
        XTestFakeButtonEvent(Dpy(), 1, True, CurrentTime);
        XTestFakeButtonEvent(Dpy(), 1, False, CurrentTime);
        Send();
    }
}

void WatchFocusOf(unsigned long window)
{
    if (Available() && window != 0)
        XSelectInput(Dpy(), (Window)window, FocusChangeMask);
}
#else
// These give the answers of a process without a display: false, 0, empty, or -1 for a window
// state. OpenForeignHost below is shared by both builds and then reports "no host window".
bool Available() { return false; }
bool StartWindowManager() { return false; }
bool WindowManagerRunning() { return false; }
void Click(juce::Component&, juce::Point<int>, int) {}
void ClickCentre(juce::Component&, int) {}
void Press(juce::Component&, juce::Point<int>) {}
void Release() {}
unsigned long OpenOtherWindow() { return 0; }
void FocusOn(unsigned long) {}
void Key(const char*, bool) {}
void Type(const std::string&) {}
unsigned long WindowOf(juce::Component&) { return 0; }
unsigned long FocusedTopLevel() { return 0; }
bool HasKeyboard(juce::Component&) { return false; }
void WakeJuce() {}
void WatchFocus(juce::Component&) {}
std::string FocusLog() { return {}; }
unsigned long WindowUnderPointer() { return 0; }
unsigned long FocusWindow() { return 0; }
bool IsMapped(juce::Component&) { return false; }
bool IsManaged(juce::Component&) { return false; }
std::vector<unsigned long> StackingOrder() { return {}; }
unsigned long TopWindow() { return 0; }
int WmState(juce::Component&) { return -1; }
void Iconify(juce::Component&) {}
unsigned long OpenForeignWindow(const char*, int, int) { return 0; }
void CloseForeignWindow(unsigned long) {}
bool IsWindowMapped(unsigned long) { return false; }
bool IsWindowManaged(unsigned long) { return false; }
int WmStateOf(unsigned long) { return -1; }
void PressIn(unsigned long, juce::Point<int>) {}
void ClickIn(unsigned long, juce::Point<int>, int) {}
void WatchFocusOf(unsigned long) {}
#endif

unsigned long OpenForeignHost(juce::Component& editor, bool withWindowManager, int margin)
{
    const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // JUCE sizes become X pixels: at scale 1.5, a 400 x 300 editor with margin 20 gets a host
        // of 600 x 480.
        const unsigned long host = OpenForeignWindow("Host", juce::roundToInt(editor.getWidth() * scale),
                                                     juce::roundToInt((editor.getHeight() + margin) * scale));
        if (host == 0)
        {
            ADD_FAILURE() << "no host window";
            return 0;
        }
        // Without a window manager the window is used at once. With one, a window not managed and
        // mapped within 2.5 seconds is closed and a new one tried, three in all.
        if (!withWindowManager
            || RunMessagesUntil([host] { return IsWindowManaged(host) && IsWindowMapped(host); }, 2500))
        {
            editor.setTopLeftPosition(0, 0);
            // Passing the host's id makes the editor's window a child of it, the way a plug-in is
            // embedded. The returned host is the caller's to close.
            editor.addToDesktop(0, (void*)(juce::pointer_sized_uint)host);
            editor.setVisible(true);
            return host;
        }
        CloseForeignWindow(host);
    }
    ADD_FAILURE() << "the window manager never took the host window on";
    return 0;
}
} // namespace desk

namespace
{
bool AnyModal()
{
    return juce::Component::getCurrentlyModalComponent() != nullptr;
}
} // namespace

// Resets the state first, so a script can be run again. No steps at all counts as success.
bool DesktopScript::run(int timeoutMs)
{
    stepTimeoutMs = timeoutMs;
    next = 0;
    stuck = false;
    failure.clear();
    stepStart = juce::Time::getMillisecondCounter();
    startTimer(10);
    // The outer bound, for when the timer's own limit per step does not end the run: 3 steps at
    // 5000 ms give 20000 ms.
    const int total = timeoutMs * (int)(steps.size() + 1);
    // After a failure the loop goes on until the timer has closed what is still modal, so that
    // nothing stays open for the next test.
    RunMessagesUntil([this] { return (stuck && !AnyModal()) || next >= steps.size(); }, total);
    stopTimer();
    if (!stuck && next < steps.size())
    {
        stuck = true;
        failure = "timed out at: " + steps[next].what;
    }
    return !stuck;
}

void DesktopScript::timerCallback()
{
    if (stuck)
    {
        // Whatever is open is closed, one loop after the other, so that the
        // test ends.
        juce::PopupMenu::dismissAllActiveMenus();
        // One modal component per tick, as closing one may uncover another. When none is left the
        // timer stops.
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState(0);
        else
            stopTimer();
        return;
    }
    if (next >= steps.size())
    {
        stopTimer();
        return;
    }
    desk::WakeJuce();
    Step& s = steps[next];
    if (s.ready && !s.ready())
    {
        // Unsigned subtraction stays right when the millisecond counter wraps round to 0.
        if (juce::Time::getMillisecondCounter() - stepStart > (juce::uint32)stepTimeoutMs)
        {
            stuck = true;
            failure = "timed out waiting for: " + s.what;
            if (describe)
                failure += " (" + describe() + ")";
        }
        return;
    }
    // Moved on before acting, because act may open a menu or dialog that runs its own loop and
    // returns only when closed. The timer fires inside that loop and must find the following step,
    // not this one again. The time limit of that step therefore counts from the start of this act.
    ++next;
    stepStart = juce::Time::getMillisecondCounter();
    if (s.act)
        s.act();
}
} // namespace brtest
