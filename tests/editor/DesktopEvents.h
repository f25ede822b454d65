#pragma once
// Window tests as a user meets the editor: a window manager on the test's own
// X server (openbox, click-to-focus like a desktop), and real pointer and key
// events sent through the XTest extension, which the server delivers to
// whatever window has the pointer or the keyboard focus; JUCE is not called
// to click or type. The helpers keep their own X connection, apart from
// JUCE's; every event goes out at once.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace brtest
{
namespace desk
{
// XTest is there and the process has its own display (PrepareDisplay).
bool Available();
// Starts openbox on this process's server and waits until it manages
// windows; stopped when the process ends. False when it cannot be started.
bool StartWindowManager();
bool WindowManagerRunning();
// The desktop a window test needs: XTest on the process's own server and,
// when asked, openbox managing it. False with the reason to skip otherwise.
inline bool Ready(bool withWindowManager, std::string& skipReason)
{
    if (!Available())
    {
        skipReason = "no X server with XTest";
        return false;
    }
    if (withWindowManager && !StartWindowManager())
    {
        skipReason = "openbox cannot be started";
        return false;
    }
    return true;
}

// A press and release of the left button at a point of `c` (its local
// coordinates); clicks = 2 gives a double click.
void Click(juce::Component& c, juce::Point<int> local, int clicks = 1);
// At the centre of `c`.
void ClickCentre(juce::Component& c, int clicks = 1);
// The pointer moved to a point of `c` and the left button pressed there;
// Release lets it go. A person's click holds the button about 80 ms: a test
// releases it from a later step, with the message loop running between.
void Press(juce::Component& c, juce::Point<int> local);
void Release();
// A top-level window of another client (this helper's own connection),
// mapped; 0 when none could be made. CloseForeignWindow takes it away.
unsigned long OpenOtherWindow();
// Gives the keyboard focus to a viewable window, as a program does that
// raises itself.
void FocusOn(unsigned long w);

// A press and release of the key named by its X keysym ("Return", "Escape",
// "Tab", "Down", "BackSpace", "a", "7", "minus", "period").
void Key(const char* keysym, bool shift = false);
// Each character as its key.
void Type(const std::string& text);

// Sends a message of no meaning to every JUCE window of the process. JUCE's
// event loop waits for its X connection to become readable, but its own
// round trips outside the loop (the pointer position its timers ask for)
// can move events that came meanwhile into Xlib's queue, where they wait
// for the next event; on a desktop the next pointer motion brings them, in
// a test nothing else comes. The script does this on every tick.
void WakeJuce();
// The window of `c` is mapped and viewable on the server.
bool IsMapped(juce::Component& c);
// The window manager has taken the top-level window of `c` on (it is in
// the manager's _NET_CLIENT_LIST).
bool IsManaged(juce::Component& c);
// The X window of the top-level component of `c` (0 without a peer).
unsigned long WindowOf(juce::Component& c);
// The top-level window (a child of the root, or the window manager's client)
// that holds the X keyboard focus, 0 for none.
unsigned long FocusedTopLevel();
// Starts recording focus changes of the window of `c` (for failure
// messages); FocusLog returns what came since.
void WatchFocus(juce::Component& c);
std::string FocusLog();
// The deepest window under the pointer (0 for none).
unsigned long WindowUnderPointer();
// The window that holds the X keyboard focus as the server says (None is 0,
// PointerRoot 1).
unsigned long FocusWindow();
// Whether the keyboard focus lies in the window of `c` or a child of it.
bool HasKeyboard(juce::Component& c);
// The managed top-level windows from bottom to top: the window manager's
// _NET_CLIENT_LIST_STACKING, or without one the mapped children of the root.
std::vector<unsigned long> StackingOrder();
// The topmost window of StackingOrder (0 for none).
unsigned long TopWindow();
// The ICCCM state the window manager gives the top-level window of `c`
// (its WM_STATE): 1 NormalState, 3 IconicState, 0 WithdrawnState; -1 when
// the window has none (no window manager, or not managed).
int WmState(juce::Component& c);
// What a taskbar or a title bar's minimise does: asks the window manager
// to iconify the top-level window of `c` (XIconifyWindow, a WM_CHANGE_STATE
// message to the root window).
void Iconify(juce::Component& c);

// A host whose toolkit is not this process's JUCE (a plug-in brings its own
// copy of JUCE, so to it the host's window is a stranger's): a top-level
// window of this helper's own connection, w x h pixels, centred on the
// screen and mapped; 0 when it cannot be made. It takes the keyboard when
// the window manager hands it over and ignores its events.
unsigned long OpenForeignWindow(const char* title, int w, int h);
void CloseForeignWindow(unsigned long window);
// The same questions as above, of a window by its id (mapped: viewable, by
// the window manager when there is one).
bool IsWindowMapped(unsigned long window);
bool IsWindowManaged(unsigned long window);
int WmStateOf(unsigned long window);
// Press, release (Release above) and click at a point of a window by its
// id, in its own pixels.
void PressIn(unsigned long window, juce::Point<int> pixel);
void ClickIn(unsigned long window, juce::Point<int> pixel, int clicks = 1);
// Records the focus changes of a window by its id (see WatchFocus).
void WatchFocusOf(unsigned long window);

// A foreign host's window (OpenForeignWindow) big enough for `editor` at
// the desktop's scale plus `margin` rows of its own below it, with the
// editor embedded as a plug-in's view (a child window of the host's), not
// yet waited for. Under a window manager the window is first taken on:
// openbox announces itself before it has finished starting, and a window
// mapped in that moment may never be, so it is made again (three times at
// most). 0 after a test failure when no host could be had.
unsigned long OpenForeignHost(juce::Component& editor, bool withWindowManager, int margin = 0);
} // namespace desk

// A list of steps driven by a timer, so that it goes on inside the modal
// loops of menus and dialogs. Each step waits until its condition holds (at
// most timeoutMs), then acts.
class DesktopScript : private juce::Timer
{
public:
    ~DesktopScript() override { stopTimer(); }

    DesktopScript& then(std::string what, std::function<bool()> ready, std::function<void()> act = {})
    {
        steps.push_back({ std::move(what), std::move(ready), std::move(act) });
        return *this;
    }
    DesktopScript& act(std::string what, std::function<void()> a)
    {
        return then(std::move(what), [] { return true; }, std::move(a));
    }

    // Runs the message loop until every step has run; false (with the stuck
    // step in `failure`) when one timed out.
    bool run(int timeoutMs = 5000);
    std::string failure;
    // What the failure message adds about the state at the time-out.
    std::function<std::string()> describe;

private:
    struct Step
    {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void timerCallback() override;

    std::vector<Step> steps;
    size_t next = 0;
    juce::uint32 stepStart = 0;
    int stepTimeoutMs = 5000;
    bool stuck = false;
};
} // namespace brtest
