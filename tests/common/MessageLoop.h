#pragma once
// Waiting on the message loop by what has happened, not by the clock, so
// that a loaded machine makes a test slower, never wrong.

#include <juce_events/juce_events.h>

#include <functional>

namespace brtest
{
// Runs the message loop until `done` holds, at most timeoutMs; the result
// is `done` at the end.
inline bool RunMessagesUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Delivers every message posted so far (change messages, async updates):
// a marker posted now runs after them.
inline bool DeliverPendingMessages(int timeoutMs = 5000)
{
    auto delivered = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([delivered] { *delivered = true; });
    return RunMessagesUntil([delivered] { return *delivered; }, timeoutMs);
}
} // namespace brtest
