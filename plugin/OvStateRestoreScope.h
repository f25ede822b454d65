#pragma once
// A host's state restore, marked on the calling thread, so that the caller
// learns whether the processor took the state or refused it (a refusal is
// only logged). No JUCE here: the VST3 component includes it.

class OvStateRestoreScope
{
public:
    OvStateRestoreScope();
    ~OvStateRestoreScope();
    OvStateRestoreScope(const OvStateRestoreScope&) = delete;
    OvStateRestoreScope& operator=(const OvStateRestoreScope&) = delete;

    // Whether a processor took a state inside the scope.
    bool Taken() const { return taken; }
    // Called by the processor when it has taken a state: notes it in the
    // calling thread's innermost scope, if there is one.
    static void NoteTaken();

private:
    bool taken = false;
    OvStateRestoreScope* outer;
};
