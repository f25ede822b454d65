#pragma once
// The host's audio thread, marked for the Enable/Bypass pair's notifications
// (see OvProcessor.h). No JUCE here: the VST3 component includes it.

class OvProcessor;

// Marks the calling thread as the host's audio thread for the scope's
// lifetime (the VST3 component sets one up around each process call). A
// change of the Enable/Bypass pair made inside it takes nothing but atomics;
// the host hears of it when the scope's owner calls NotifyHost, on the same
// thread, at a point where JUCE passes notifications on. An owner that tells
// the host itself (the VST3 controller around a host's write of the pair)
// leaves the scope without calling NotifyHost: nothing is sent for it.
class OvAudioThreadScope
{
public:
    OvAudioThreadScope();
    ~OvAudioThreadScope();
    OvAudioThreadScope(const OvAudioThreadScope&) = delete;
    OvAudioThreadScope& operator=(const OvAudioThreadScope&) = delete;

    // Tells the host what the pair changes made inside the scope so far
    // require (OvProcessor::NotifyHostOfBypassPair of each processor noted).
    void NotifyHost();

    // The innermost scope of the calling thread, or null.
    static OvAudioThreadScope* Current();
    // Notes a processor whose pair changed inside the scope; false when the
    // scope has no room left for it.
    bool Note(OvProcessor* processor);

private:
    static constexpr int kMaxProcessors = 4;
    OvProcessor* noted[kMaxProcessors] = {};
    int count = 0;
    OvAudioThreadScope* outer;
};
