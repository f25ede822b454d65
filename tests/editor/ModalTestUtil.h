#pragma once
// Helpers of the tests that run modal dialogs, windows and menus on a display
// (Xvfb in CI): acting on the modal component once its loop runs, a guard that
// ends a loop a test forgot to end, and keys and clicks delivered through the
// window's peer as the windowing system delivers them.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "tests/common/ComponentSearch.h"

namespace brtest
{
// Runs `act` on the currently modal component after delayMs (a failure when
// there is none). Steps of a longer script schedule further calls.
inline void WhenModal(int delayMs, std::function<void(juce::Component&)> act)
{
    juce::Timer::callAfterDelay(delayMs, [act] {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr)
        {
            ADD_FAILURE() << "nothing modal";
            return;
        }
        act(*modal);
    });
}

// While it lives, a modal loop still running after timeoutMs is ended with
// -1 (and reported), so that a broken test fails instead of hanging. A timer
// of its own, stopped with it, so no callback outlives the test.
class ModalGuard : private juce::Timer
{
public:
    explicit ModalGuard(int timeoutMs = 8000) { startTimer(timeoutMs); }
    ~ModalGuard() override { stopTimer(); }

private:
    void timerCallback() override
    {
        stopTimer();
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            ADD_FAILURE() << "modal loop left running: " << modal->getName();
            modal->exitModalState(-1);
        }
        juce::PopupMenu::dismissAllActiveMenus();
    }
};

// A key as the windowing system delivers it to the window of `c`: to the
// focused component first, then up its parents.
inline bool PeerKey(juce::Component& c, const juce::KeyPress& key)
{
    auto* top = c.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    if (peer == nullptr)
    {
        ADD_FAILURE() << "no peer";
        return false;
    }
    return peer->handleKeyPress(key);
}

// Types the characters of text into whatever has the focus.
inline void PeerType(juce::Component& c, const juce::String& text)
{
    for (auto ch : text)
        PeerKey(c, juce::KeyPress((int)ch, juce::ModifierKeys(), ch));
}

// A left click (press and release) at a point of `target`, through its peer.
inline void PeerClick(juce::Component& target, juce::Point<int> local)
{
    auto* top = target.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    if (peer == nullptr)
    {
        ADD_FAILURE() << "no peer";
        return;
    }
    const auto pos = top->getLocalPoint(&target, local).toFloat();
    const auto t = juce::Time::currentTimeMillis();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos,
                           juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 10);
}
} // namespace brtest
