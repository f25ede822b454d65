// JUCE's own X connection and its loaded Xlib functions (Linux); set before
// JUCE's header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/OvWindowFocus.h"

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

// The ancestor of `w` just below the root (w itself for a top-level window).
::Window TopLevelOf(::Display* display, ::Window w)
{
    ::Window root = 0;
    for (int depth = 0; depth < 64 && w != 0; ++depth)
    {
        const ::Window parent = ParentOf(display, w, &root);
        if (parent == 0 || parent == root)
            return w;
        w = parent;
    }
    return w;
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

bool IsMapped(::Display* display, ::Window w)
{
    XWindowAttributes atts{};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes(display, w, &atts) != 0
           && atts.map_state == IsViewable;
}
#endif

// Keeps one window over its owner until it is up, raised and focused.
class FrontKeeper : private juce::Timer
{
public:
    FrontKeeper(juce::Component* window, juce::Component* owner) : window(window), owner(owner)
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
#endif
    }

    bool isUpAndFocused()
    {
        auto* peer = window->getPeer();
        if (peer == nullptr)
            return false;
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const bool juceFocusInside = focused != nullptr && (focused == window.getComponent() || window->isParentOf(focused));
        return peer->isFocused() && juceFocusInside;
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
        if (!window->isShowing() || window->getPeer() == nullptr)
            return;
        if (isUpAndFocused())
        {
            finish();
            return;
        }
#if JUCE_LINUX || JUCE_BSD
        ::Display* display = XDisplay();
        const ::Window w = WindowOf(*window);
        if (display == nullptr || w == 0 || !IsMapped(display, w))
            return; // the window manager has not mapped it yet
        {
            // Raised on a server without a window manager; with one, JUCE's
            // activation request below raises the frame.
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xMapRaised(display, w);
        }
#endif
        // Asks the window manager to activate it and takes the X focus.
        window->toFront(true);
        if (window->getPeer() != nullptr && window->getPeer()->isFocused())
            window->grabKeyboardFocus();
    }

    void finish()
    {
        stopTimer();
        delete this;
    }

    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Component> owner;
    bool transientSet = false;
    int elapsedMs = 0;
};
} // namespace

bool OvWindowHasKeyboard(juce::Component& c)
{
#if JUCE_LINUX || JUCE_BSD
    ::Display* display = XDisplay();
    const ::Window w = WindowOf(c);
    if (display == nullptr || w == 0)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return HoldsFocus(display, w);
#else
    auto* top = c.getTopLevelComponent();
    return top != nullptr && top->getPeer() != nullptr && top->getPeer()->isFocused();
#endif
}

void OvReleaseWindowFocus(juce::Component& c)
{
#if JUCE_LINUX || JUCE_BSD
    ::Display* display = XDisplay();
    const ::Window w = WindowOf(c);
    if (display == nullptr || w == 0)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (!HoldsFocus(display, w))
        return;
    const ::Window top = TopLevelOf(display, w);
    if (top == w || !IsMapped(display, top))
        return; // a window of its own: nowhere else to hand the keys
    juce::X11Symbols::getInstance()->xSetInputFocus(display, top, RevertToParent, CurrentTime);
    juce::X11Symbols::getInstance()->xFlush(display);
#else
    juce::ignoreUnused(c);
#endif
}

void OvShowModalOnTop(juce::Component& window, juce::Component* owner)
{
    new FrontKeeper(&window, owner); // deletes itself
}

void OvShowNextModalOnTop(juce::Component* owner)
{
    new FrontKeeper(nullptr, owner); // deletes itself
}
