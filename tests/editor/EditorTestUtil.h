#pragma once
// Helpers for the editor tests.

#include <juce_core/juce_core.h>

#include "plugin/OvFileLocations.h"

#ifndef BR_TEST_MACHINE_DIR
#error "BR_TEST_MACHINE_DIR names the staging folder br_genimages draws into (tests/CMakeLists.txt)"
#endif

namespace brtest
{
// Points the machine-wide folder at the build's staging copy, so GetGuiFile
// finds the images br_genimages drew (and the manual lies where the
// processor's configuration looks for it).
inline void UseGeneratedImages()
{
    SetCommonAppDataOverride(juce::File(BR_TEST_MACHINE_DIR));
}

// The folder UseGeneratedImages points at.
inline juce::File GeneratedMachineFolder()
{
    return juce::File(BR_TEST_MACHINE_DIR);
}
} // namespace brtest
