// JUCE's own X connection and its loaded Xlib functions (Linux); set before
// JUCE's header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/OvWindowFocus.h"

// XInput 2's header (libxi-dev); the library itself is loaded when present.
#if (JUCE_LINUX || JUCE_BSD) && __has_include(<X11/extensions/XInput2.h>)
#include <X11/extensions/XInput2.h>
#define OV_HAVE_XINPUT2 1
#else
#define OV_HAVE_XINPUT2 0
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
::Display* XDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

::Window WindowOf(juce::Component& c)
{
    auto* top = c.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    return peer != nullptr ? (::Window)(juce::pointer_sized_uint)peer->getNativeHandle() : 0;
}

// The window's parent, or 0 at the root (or on an error).
::Window ParentOf(::Display* display, ::Window w, ::Window* rootOut)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    auto* x = juce::X11Symbols::getInstance();
    if (x->xQueryTree(display, w, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        x->xFree(children);
    if (rootOut != nullptr)
        *rootOut = root;
    return parent;
}

bool IsManagedClient(::Display* display, ::Window w, ::Atom wmState)
{
    if (wmState == None)
        return false;
    ::Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = juce::X11Symbols::getInstance()->xGetWindowProperty(
        display, w, wmState, 0, 2, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data != nullptr)
        juce::X11Symbols::getInstance()->xFree(data);
    return status == Success && type != None;
}

// The top-level window of `w` as its application made it: the highest
// ancestor the window manager manages (it carries WM_STATE), or without a
// window manager the ancestor just below the root (w itself for a top-level
// window). A window manager's frame is never the answer.
::Window TopLevelOf(::Display* display, ::Window w)
{
    const ::Atom wmState = juce::XWindowSystemUtilities::Atoms::getIfExists(display, "WM_STATE");
    ::Window root = 0, managed = 0;
    for (int depth = 0; depth < 64 && w != 0; ++depth)
    {
        if (IsManagedClient(display, w, wmState))
            managed = w;
        const ::Window parent = ParentOf(display, w, &root);
        if (parent == 0 || parent == root)
            return managed != 0 ? managed : w;
        w = parent;
    }
    return managed != 0 ? managed : w;
}

bool HoldsFocus(::Display* display, ::Window w)
{
    ::Window focus = 0;
    int revert = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus(display, &focus, &revert);
    if (focus == 0 || focus == PointerRoot)
        return false;
    for (int depth = 0; depth < 64 && focus != 0; ++depth)
    {
        if (focus == w)
            return true;
        ::Window root = 0;
        const ::Window parent = ParentOf(display, focus, &root);
        if (parent == root)
            return false;
        focus = parent;
    }
    return false;
}

// The child of the root that holds `w`: its window manager's frame, or the
// window itself without one (0 on an error).
::Window FrameOf(::Display* display, ::Window w)
{
    for (int depth = 0; depth < 64 && w != 0; ++depth)
    {
        ::Window root = 0;
        const ::Window parent = ParentOf(display, w, &root);
        if (parent == 0)
            return 0;
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

// Whether `w` is stacked above `other` on the screen (true when either is
// gone or both share one frame).
bool StackedAbove(::Display* display, ::Window w, ::Window other)
{
    const ::Window a = FrameOf(display, w);
    const ::Window b = FrameOf(display, other);
    if (a == 0 || b == 0 || a == b)
        return true;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    auto* x = juce::X11Symbols::getInstance();
    if (x->xQueryTree(display, juce::X11Symbols::getInstance()->xDefaultRootWindow(display), &root, &parent, &children,
                      &count)
        == 0)
        return true;
    // Bottom to top.
    int ia = -1, ib = -1;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (children[i] == a)
            ia = (int)i;
        if (children[i] == b)
            ib = (int)i;
    }
    if (children != nullptr)
        x->xFree(children);
    return ia < 0 || ib < 0 || ia > ib;
}

// Whether the pointer lies over `w`; the buttons held down go to *buttons.
bool PointerIn(::Display* display, ::Window w, unsigned int* buttons = nullptr)
{
    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    const bool sameScreen = x->xQueryPointer(display, w, &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (buttons != nullptr)
        *buttons = mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
    if (!sameScreen)
        return false;
    XWindowAttributes atts{};
    if (x->xGetWindowAttributes(display, w, &atts) == 0)
        return false;
    return winX >= 0 && winY >= 0 && winX < atts.width && winY < atts.height;
}

bool IsMapped(::Display* display, ::Window w)
{
    XWindowAttributes atts{};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes(display, w, &atts) != 0
           && atts.map_state == IsViewable;
}

// Our requests wait for replies on JUCE's connection, and Xlib moves the
// events that came in meanwhile into its own queue, where JUCE's event loop
// (which waits for the connection to become readable) does not look. A
// message of no meaning to our own window makes it look again.
void WakeEventLoop(::Display* display, ::Window w)
{
    auto* x = juce::X11Symbols::getInstance();
    if (w == 0 || x->xPending(display) <= 0)
        return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = juce::XWindowSystemUtilities::Atoms::getCreating(display, "_ORVANT_WAKE");
    ev.xclient.format = 32;
    x->xSendEvent(display, w, False, NoEventMask, &ev);
    x->xFlush(display);
}

// Whether the window gets key events itself. A window that does not lets
// them pass to its parent: the host's window, when the pointer is over the
// plug-in (the server gives key events to the window under the pointer when
// that lies inside the focused window).
void SelectKeys(::Display* display, ::Window w, bool takes)
{
    XWindowAttributes atts{};
    auto* x = juce::X11Symbols::getInstance();
    if (x->xGetWindowAttributes(display, w, &atts) == 0)
        return;
    const long keys = KeyPressMask | KeyReleaseMask;
    const long mask = takes ? (atts.your_event_mask | keys) : (atts.your_event_mask & ~keys);
    if (mask != atts.your_event_mask)
        x->xSelectInput(display, w, mask);
}

// Calls fn(display, window) under JUCE's X lock when `c` has a window on
// JUCE's display and returns its result; `otherwise` when it has none.
template <typename Result, typename Fn>
Result WithXWindow(juce::Component& c, Result otherwise, Fn&& fn)
{
    ::Display* display = XDisplay();
    const ::Window w = WindowOf(c);
    if (display == nullptr || w == 0)
        return otherwise;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return fn(display, w);
}
#endif

// The first component of type T below `root` (root included), breadth
// first, for which found(T&) holds; null for none.
template <typename T, typename Found>
T* FindFirst(juce::Component& root, Found&& found)
{
    juce::Array<juce::Component*> pending{ &root };
    while (!pending.isEmpty())
    {
        juce::Component* c = pending.removeAndReturn(0);
        if (auto* t = dynamic_cast<T*>(c); t != nullptr && found(*t))
            return t;
        for (auto* child : c->getChildren())
            pending.add(child);
    }
    return nullptr;
}

// Where the keyboard goes in `window` when it opens, beyond JUCE's own
// choice: a file chooser's name field (JUCE gives the keyboard to the
// chooser's window itself, where typing, Tab and the arrows do nothing).
// Null for JUCE's choice.
juce::TextEditor* KeyboardTargetOf(juce::Component& window)
{
    auto* browser = FindFirst<juce::FileBrowserComponent>(window, [](auto&) { return true; });
    if (browser == nullptr)
        return nullptr;
    for (auto* child : browser->getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*>(child))
            if (field->isVisible() && !field->isReadOnly())
                return field;
    return nullptr;
}

// Clicks the button of `window` that Escape stands for (a chooser's
// Cancel), as Escape does while no text field takes it.
void PressEscapeButton(juce::Component& window)
{
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    if (auto* button = FindFirst<juce::Button>(
            window, [&escape](juce::Button& b) { return b.isRegisteredForShortcut(escape) && b.isEnabled(); }))
        button->triggerClick();
}

// Keeps one window over its owner until it is up, raised and focused. It
// deletes itself when done, or goes with JUCE's shutdown.
class FrontKeeper : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    // Without `transient` the window is not marked as the owner's transient
    // (a window manager would iconify the owner with it).
    FrontKeeper(juce::Component* window, juce::Component* owner, bool transient = true)
        : window(window), owner(owner), transient(transient)
    {
        if (window != nullptr)
            markTransient();
        startTimer(kPeriodMs);
    }

private:
    static constexpr int kPeriodMs = 20;
    static constexpr int kLifetimeMs = 3000;

    void markTransient()
    {
        transientSet = true;
        if (!transient)
            return;
#if JUCE_LINUX || JUCE_BSD
        ::Display* display = XDisplay();
        if (display == nullptr || window == nullptr || owner == nullptr)
            return;
        const ::Window w = WindowOf(*window);
        const ::Window o = WindowOf(*owner);
        if (w == 0 || o == 0 || w == o)
            return;
        const ::Window ownerTop = TopLevelOf(display, o);
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xChangeProperty(display, w, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                                                         PropModeReplace, (const unsigned char*)&ownerTop, 1);
        juce::X11Symbols::getInstance()->xFlush(display);
        WakeEventLoop(display, w);
#endif
    }

    bool isUpAndFocused()
    {
        auto* peer = window->getPeer();
        if (peer == nullptr)
            return false;
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const bool juceFocusInside = focused != nullptr && (focused == window.getComponent() || window->isParentOf(focused));
        if (auto* target = KeyboardTargetOf(*window); target != nullptr && !target->hasKeyboardFocus(true))
            return false;
        return peer->isFocused() && juceFocusInside;
    }

    bool isAboveOwner()
    {
#if JUCE_LINUX || JUCE_BSD
        ::Display* display = XDisplay();
        if (display == nullptr || owner == nullptr || window == nullptr)
            return true;
        const ::Window w = WindowOf(*window);
        const ::Window o = WindowOf(*owner);
        if (w == 0 || o == 0 || w == o)
            return true;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const bool above = StackedAbove(display, w, o);
        WakeEventLoop(display, w);
        return above;
#else
        return true;
#endif
    }

    void timerCallback() override
    {
        elapsedMs += kPeriodMs;
        if (elapsedMs > kLifetimeMs)
        {
            finish();
            return;
        }
        if (!transientSet)
        {
            // Waiting for the next modal window on the desktop.
            auto* modal = juce::Component::getCurrentlyModalComponent();
            if (modal == nullptr || !modal->isOnDesktop() || modal == owner.getComponent())
                return;
            window = modal;
            markTransient();
        }
        if (window == nullptr)
        {
            finish();
            return;
        }
        if (!targetPrepared)
            prepareKeyboardTarget();
        // A window opened over this one (a dialog of its own) has it now.
        if (window->isCurrentlyBlockedByAnotherModalComponent())
        {
            finish();
            return;
        }
        if (!window->isShowing() || window->getPeer() == nullptr)
            return;
        // Focused is not enough: a window manager may still restack the
        // owner over it (a raise for the click that opened it, handled
        // late), and then it stays hidden with the keyboard.
        if (isUpAndFocused() && isAboveOwner())
        {
            finish();
            return;
        }
#if JUCE_LINUX || JUCE_BSD
        ::Display* display = XDisplay();
        const ::Window w = WindowOf(*window);
        if (display == nullptr || w == 0)
            return;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            const bool mapped = IsMapped(display, w);
            // Raised on a server without a window manager; with one, JUCE's
            // activation request below raises the frame.
            if (mapped)
                juce::X11Symbols::getInstance()->xMapRaised(display, w);
            WakeEventLoop(display, w);
            if (!mapped)
                return; // the window manager has not mapped it yet
        }
#endif
        // Asks the window manager to activate it, and takes the X focus
        // (JUCE's request carries the window's last user time, which the
        // server ignores when another window took the focus since).
        window->toFront(true);
        auto* peer = window->getPeer();
        if (peer != nullptr && !peer->isFocused())
            OvTakeWindowFocus(*window);
        if (window->getPeer() != nullptr && window->getPeer()->isFocused())
            window->grabKeyboardFocus();
    }

    // A window whose keyboard belongs in one field (a file chooser's name)
    // is set up as the Save As dialog is: the window itself does not want
    // the keyboard, and the field comes first in its focus order, so that
    // JUCE hands the keyboard to the field whenever the window gets it
    // (also when the server's focus event comes after our own request).
    void prepareKeyboardTarget()
    {
        targetPrepared = true;
        auto* target = KeyboardTargetOf(*window);
        if (target == nullptr)
            return;
        window->setWantsKeyboardFocus(false);
        target->setExplicitFocusOrder(1);
        // The field takes every key: Escape there closes the chooser, as
        // it does with the keyboard on the window.
        if (!target->onEscapeKey)
            target->onEscapeKey = [w = juce::Component::SafePointer<juce::Component>(window)] {
                if (w != nullptr)
                    PressEscapeButton(*w);
            };
    }

    void finish()
    {
        stopTimer();
        delete this;
    }

    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Component> owner;
    bool transient = true;
    bool transientSet = false;
    bool targetPrepared = false;
    int elapsedMs = 0;
};
} // namespace

bool OvWindowHasKeyboard(juce::Component& c)
{
#if JUCE_LINUX || JUCE_BSD
    return WithXWindow(c, false, [](::Display* display, ::Window w) {
        const bool holds = HoldsFocus(display, w);
        WakeEventLoop(display, w);
        return holds;
    });
#else
    auto* top = c.getTopLevelComponent();
    return top != nullptr && top->getPeer() != nullptr && top->getPeer()->isFocused();
#endif
}

bool OvPointerInWindow(juce::Component& c)
{
#if JUCE_LINUX || JUCE_BSD
    return WithXWindow(c, false, [](::Display* display, ::Window w) {
        const bool in = PointerIn(display, w);
        WakeEventLoop(display, w);
        return in;
    });
#else
    return c.isShowing() && c.getTopLevelComponent()->getScreenBounds().contains(juce::Desktop::getMousePosition());
#endif
}

void OvReleaseWindowFocus(juce::Component& c)
{
#if JUCE_LINUX || JUCE_BSD
    WithXWindow(c, true, [](::Display* display, ::Window w) {
        const ::Window top = TopLevelOf(display, w);
        if (top == w)
            return true; // a window of its own: nowhere else to hand the keys
        // Keys typed with the pointer over the plug-in pass on to the host.
        SelectKeys(display, w, false);
        if (HoldsFocus(display, w) && IsMapped(display, top))
            juce::X11Symbols::getInstance()->xSetInputFocus(display, top, RevertToParent, CurrentTime);
        juce::X11Symbols::getInstance()->xFlush(display);
        WakeEventLoop(display, w);
        return true;
    });
#else
    juce::ignoreUnused(c);
#endif
}

void OvWindowTakesKeys(juce::Component& c)
{
#if JUCE_LINUX || JUCE_BSD
    WithXWindow(c, true, [](::Display* display, ::Window w) {
        SelectKeys(display, w, true);
        WakeEventLoop(display, w);
        return true;
    });
#else
    juce::ignoreUnused(c);
#endif
}

bool OvTakeWindowFocus(juce::Component& c)
{
#if JUCE_LINUX || JUCE_BSD
    return WithXWindow(c, false, [](::Display* display, ::Window w) {
        if (!IsMapped(display, w))
            return false;
        auto* x = juce::X11Symbols::getInstance();
        x->xSetInputFocus(display, w, RevertToParent, CurrentTime);
        x->xSync(display, False);
        const bool holds = HoldsFocus(display, w);
        WakeEventLoop(display, w);
        return holds;
    });
#else
    return OvWindowHasKeyboard(c);
#endif
}

namespace
{
// For a short while after a plug-in window took the keyboard for an edit: a
// window manager activating the host's window on the same click moves the
// keyboard focus to that window, after ours; the plug-in's window gets it
// back while the pointer is still over it. Focus that went to another
// application's window, or to the host by a click on it, is left alone.
// Deletes itself, or goes with JUCE's shutdown.
class KeyKeeper : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    KeyKeeper(juce::Component& c, int lifetimeMs, std::function<bool()> wanted)
        : window(&c), lifetimeMs(lifetimeMs), wanted(std::move(wanted))
    {
        startTimer(kPeriodMs);
    }

private:
    static constexpr int kPeriodMs = 10;

    void timerCallback() override
    {
        elapsedMs += kPeriodMs;
        if (window == nullptr || elapsedMs > lifetimeMs || !wanted())
        {
            stopTimer();
            delete this;
            return;
        }
#if JUCE_LINUX || JUCE_BSD
        ::Display* display = XDisplay();
        const ::Window w = WindowOf(*window);
        if (display == nullptr || w == 0)
            return;
        bool retake = false;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            ::Window focus = 0;
            int revert = 0;
            juce::X11Symbols::getInstance()->xGetInputFocus(display, &focus, &revert);
            retake = focus != w && focus == TopLevelOf(display, w) && PointerIn(display, w);
            WakeEventLoop(display, w);
        }
        if (retake)
            OvTakeWindowFocus(*window);
#endif
    }

    juce::Component::SafePointer<juce::Component> window;
    int lifetimeMs;
    std::function<bool()> wanted;
    int elapsedMs = 0;
};
} // namespace

namespace
{
#if OV_HAVE_XINPUT2
// The presses of the pointer's buttons 1 to 3 anywhere on the server, as
// XInput 2 reports them (raw events, which every client that asks gets,
// whatever window the press goes to and whoever grabbed the pointer). A
// click whose press and release come together (a touch screen, an
// accessibility tool) never shows in the buttons' state that a poll reads.
// The events come on a connection of its own, so that JUCE's event loop
// never sees them. The presses are asked for only while an edit is
// watched, so that nothing piles up on the connection between edits. Null
// when the server or the system has no XInput 2.
class RawPresses : private juce::DeletedAtShutdown
{
public:
    // The one that is open, without opening it.
    static RawPresses* current() { return instance; }

    static RawPresses* get()
    {
        if (!tried)
        {
            tried = true;
            auto* made = new RawPresses();
            if (made->display == nullptr)
                delete made;
        }
        return instance;
    }

    ~RawPresses() override
    {
        // JUCE shut down: a later start of it (the host opens the plug-in
        // again) opens the connection again.
        if (instance == this)
        {
            instance = nullptr;
            tried = false;
        }
        if (display != nullptr)
            juce::X11Symbols::getInstance()->xCloseDisplay(display);
    }

    // A watcher starts (true) or ends (false): the server sends presses while
    // at least one is watching.
    void watch(bool on)
    {
        if (on ? watchers++ == 0 : (watchers > 0 && --watchers == 0))
        {
            auto* x = juce::X11Symbols::getInstance();
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            if (on)
                XISetMask(bits, XI_RawButtonPress);
            XIEventMask mask{ XIAllMasterDevices, (int)sizeof bits, bits };
            select(display, x->xDefaultRootWindow(display), &mask, 1);
            x->xSync(display, False);
            if (!on)
                count(); // what came before the server stopped
        }
    }

    // How many presses came so far.
    juce::uint64 count()
    {
        auto* x = juce::X11Symbols::getInstance();
        while (x->xPending(display) > 0)
        {
            XEvent e;
            x->xNextEvent(display, &e);
            XGenericEventCookie* cookie = &e.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != opcode || !getEventData(display, cookie))
                continue;
            if (cookie->evtype == XI_RawButtonPress)
            {
                const int button = static_cast<XIRawEvent*>(cookie->data)->detail;
                if (button >= 1 && button <= 3)
                    ++presses;
            }
            freeEventData(display, cookie);
        }
        return presses;
    }

private:
    using SelectEvents = int (*)(::Display*, ::Window, XIEventMask*, int);
    using QueryVersion = int (*)(::Display*, int*, int*);
    using EventData = int (*)(::Display*, XGenericEventCookie*);
    using FreeEventData = void (*)(::Display*, XGenericEventCookie*);

    RawPresses()
    {
        ::Display* juceDisplay = XDisplay();
        if (juceDisplay == nullptr || !xi.open("libXi.so.6") || !xlib.open("libX11.so.6"))
            return;
        select = (SelectEvents)xi.getFunction("XISelectEvents");
        auto version = (QueryVersion)xi.getFunction("XIQueryVersion");
        getEventData = (EventData)xlib.getFunction("XGetEventData");
        freeEventData = (FreeEventData)xlib.getFunction("XFreeEventData");
        if (select == nullptr || version == nullptr || getEventData == nullptr || freeEventData == nullptr)
            return;
        auto* x = juce::X11Symbols::getInstance();
        ::Display* d = x->xOpenDisplay(DisplayString(juceDisplay));
        if (d == nullptr)
            return;
        int event = 0, error = 0;
        // 2.2 is asked for: from 2.1 on raw events come during grabs too.
        int major = 2, minor = 2;
        if (!x->xQueryExtension(d, "XInputExtension", &opcode, &event, &error) || version(d, &major, &minor) != Success
            || major < 2)
        {
            x->xCloseDisplay(d);
            return;
        }
        display = d;
        instance = this;
    }

    static inline RawPresses* instance = nullptr;
    static inline bool tried = false;
    juce::DynamicLibrary xi, xlib;
    SelectEvents select = nullptr;
    EventData getEventData = nullptr;
    FreeEventData freeEventData = nullptr;
    ::Display* display = nullptr;
    int opcode = 0;
    juce::uint64 presses = 0;
    int watchers = 0;
};
#endif

// Watches the pointer's buttons while an edit goes on: a button that goes
// down with the pointer outside the window is a press elsewhere. The press
// that started the edit is down already when the watch starts, and a drag
// out of the window keeps it down: only a new press counts. Presses seen as
// XInput 2 events count too, also those whose release came at once. Deletes
// itself, or goes with JUCE's shutdown.
class PressWatcher : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    PressWatcher(juce::Component& c, std::function<bool()> wanted, std::function<void()> pressed)
        : window(&c), wanted(std::move(wanted)), pressed(std::move(pressed))
    {
#if OV_HAVE_XINPUT2
        if (auto* raw = RawPresses::get())
        {
            raw->watch(true);
            watchingRaw = true;
        }
#endif
        poll();
        startTimer(kPeriodMs);
    }

    ~PressWatcher() override
    {
#if OV_HAVE_XINPUT2
        // Gone already when JUCE's shutdown took it first.
        if (watchingRaw && RawPresses::current() != nullptr)
            RawPresses::current()->watch(false);
#endif
    }

private:
    static constexpr int kPeriodMs = 15;

    // True when a button went down outside the window since the last poll.
    bool poll()
    {
#if JUCE_LINUX || JUCE_BSD
        if (window == nullptr)
            return false;
        unsigned int buttons = 0;
        bool inside = true;
        const bool known = WithXWindow(*window, false, [&](::Display* display, ::Window w) {
            inside = PointerIn(display, w, &buttons);
            WakeEventLoop(display, w);
            return true;
        });
        if (!known)
            return false;
        const unsigned int newlyDown = buttons & ~lastButtons;
        lastButtons = buttons;
        bool pressedSince = false;
#if OV_HAVE_XINPUT2
        if (auto* raw = watchingRaw ? RawPresses::current() : nullptr)
        {
            const juce::uint64 n = raw->count();
            pressedSince = started && n != lastPresses;
            lastPresses = n;
        }
#endif
        started = true;
        return (newlyDown != 0 || pressedSince) && !inside;
#else
        return false;
#endif
    }

    void timerCallback() override
    {
        if (window == nullptr || !wanted())
        {
            stopTimer();
            delete this;
            return;
        }
        if (poll())
        {
            stopTimer();
            auto call = std::move(pressed);
            delete this;
            call();
        }
    }

    juce::Component::SafePointer<juce::Component> window;
    std::function<bool()> wanted;
    std::function<void()> pressed;
    unsigned int lastButtons = 0;
    juce::uint64 lastPresses = 0;
    bool started = false;
    bool watchingRaw = false;
};
} // namespace

void OvWatchPressesElsewhere(juce::Component& c, std::function<bool()> stillEditing,
                             std::function<void()> pressedElsewhere)
{
    new PressWatcher(c, std::move(stillEditing), std::move(pressedElsewhere)); // deletes itself
}

void OvHoldKeysForEdit(juce::Component& c, std::function<bool()> stillEditing)
{
    new KeyKeeper(c, 600, std::move(stillEditing)); // deletes itself
}

void OvTakeKeysForMenu(juce::Component& c)
{
    if (!c.isShowing())
        return;
    OvWindowTakesKeys(c);
    if (!OvWindowHasKeyboard(c))
        OvTakeWindowFocus(c);

}

void OvShowModalOnTop(juce::Component& window, juce::Component* owner)
{
    new FrontKeeper(&window, owner); // deletes itself
}

void OvShowWindowOnTop(juce::Component& window, juce::Component* owner)
{
    new FrontKeeper(&window, owner, false); // deletes itself
}

void OvShowNextModalOnTop(juce::Component* owner)
{
    new FrontKeeper(nullptr, owner); // deletes itself
}
