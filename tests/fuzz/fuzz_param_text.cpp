// libFuzzer harness: host and editor value texts through every parameter of
// the product (see ParamTextCheck.h).
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzMain.h"
#include "tests/fuzz/ParamTextCheck.h"

namespace
{
juce::AudioProcessor* gProcessor = nullptr;

std::string Check(const uint8_t* data, size_t size)
{
    return brfuzz::CheckParamTexts(*gProcessor, data, size);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    brfuzz::UseFreshHome();
    // Kept for the whole run; the process ends without tearing them down.
    static juce::ScopedJuceInitialiser_GUI* gui = new juce::ScopedJuceInitialiser_GUI();
    (void)gui;
    gProcessor = createPluginFilter();
    return 0;
}

BR_FUZZ_ENTRY(Check)
