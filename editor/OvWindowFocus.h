#pragma once
// Keyboard focus and stacking of the editor's windows on a desktop with a
// window manager. JUCE's Linux windows take the X keyboard focus on every
// mouse press and keep it; a plug-in window lives inside the host's window,
// so while it keeps the keyboard the host gets no keys. And a window manager
// stacks and focuses a new window by its own rules: a dialog opened from
// another always-on-top window may land behind it, without the keyboard.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// When the window of `c` sits inside another window (a plug-in window in its
// host): hands the keyboard focus, if the window holds it, to that window's
// top-level window, as if the user had clicked the host, and lets keys typed
// with the pointer over the window pass on to the host. Nothing for a
// top-level window of its own.
void OvReleaseWindowFocus(juce::Component& c);
// The window of `c` gets key events again (an edit starts).
void OvWindowTakesKeys(juce::Component& c);
// Gives the window of `c` the X keyboard focus now. JUCE asks with the
// window's last user time, which the server ignores when another window took
// the focus later (a dialog that just closed); a click must still give the
// keyboard to the field clicked. True when the window holds the focus then.
bool OvTakeWindowFocus(juce::Component& c);

// Whether the window of `c` holds the X keyboard focus (false without a
// window).
bool OvWindowHasKeyboard(juce::Component& c);

// Whether the pointer lies over the window of `c` (false without a window).
// A window manager that activates the host's window for a press in the
// plug-in's window takes the keyboard from it before the window hears the
// press; a press elsewhere leaves the pointer elsewhere.
bool OvPointerInWindow(juce::Component& c);

// A menu is about to open from the window of `c`: the window takes key
// events and the keyboard focus again, so that the menu hears its keys
// (Escape, the arrows, Return) and not the host.
void OvTakeKeysForMenu(juce::Component& c);

// An edit has just taken the keyboard in the window of `c`: for a short
// while, as long as stillEditing() holds, the keyboard comes back when the
// window manager hands it to the host's window for the same click (the
// pointer still over the window: a click on the host keeps its keys).
void OvHoldKeysForEdit(juce::Component& c, std::function<bool()> stillEditing);

// While an edit goes on in the window of `c` (as long as stillEditing()
// holds): a mouse button pressed with the pointer outside that window calls
// pressedElsewhere() once. A click on the host's window ends the edit even
// where nothing moves the keyboard away from the plug-in (no window manager,
// or a host that leaves the focus in its child window).
void OvWatchPressesElsewhere(juce::Component& c, std::function<bool()> stillEditing,
                             std::function<void()> pressedElsewhere);

// Opens `window` (on the desktop already) over the window of `owner`: marked
// as its transient, so the window manager keeps it above its owner and
// treats it as the owner's dialog; and, once the window is mapped, raised and
// given the keyboard, with JUCE's focus on its default control. Goes on
// trying for a short while (the window manager maps and focuses windows in its
// own time) while the window lives, so call it just before the modal loop.
void OvShowModalOnTop(juce::Component& window, juce::Component* owner);

// The same for a window of its own that can be minimised (the preset
// manager), without marking it as the owner's transient: a window manager
// iconifies a window's transient-for owner with it, and the host's window
// would go from the screen with it. It stays above its owner by being
// always on top.
void OvShowWindowOnTop(juce::Component& window, juce::Component* owner);

// OvShowModalOnTop for the next modal window that appears within the next
// seconds (windows JUCE creates inside one call, such as a file chooser's).
void OvShowNextModalOnTop(juce::Component* owner);
