// libFuzzer harness: arbitrary bytes as the per-user preferences file, read
// by a new processor's initialisation and getters (see PrefsCheck.h).
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzMain.h"
#include "tests/fuzz/PrefsCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    brfuzz::UseFreshHome();
    // Kept for the whole run; the process ends without tearing it down.
    static juce::ScopedJuceInitialiser_GUI* gui = new juce::ScopedJuceInitialiser_GUI();
    (void)gui;
    return 0;
}

BR_FUZZ_ENTRY(brfuzz::CheckPrefsFile)
