// libFuzzer harness: arbitrary bytes as the plug-in state a host restores,
// then played blocks and a state save (see StateBlobCheck.h).
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

#include "tests/fuzz/FuzzMain.h"
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/StateBlobCheck.h"

namespace
{
brfuzz::StateBlobRig* gRig = nullptr;

std::string Check(const uint8_t* data, size_t size)
{
    return brfuzz::CheckStateBlob(*gRig, data, size);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    brfuzz::UseFreshHome();
    // Kept for the whole run; the process ends without tearing them down.
    static juce::ScopedJuceInitialiser_GUI* gui = new juce::ScopedJuceInitialiser_GUI();
    (void)gui;
    gRig = new brfuzz::StateBlobRig();
    return 0;
}

BR_FUZZ_ENTRY(Check)
