#pragma once
// Helpers for the editor tests.

#include <juce_gui_basics/juce_gui_basics.h>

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

// Paints a component as the editor would, into a transparent image.
inline juce::Image Snapshot(juce::Component& c)
{
    juce::Image img(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(img);
    c.paintEntireComponent(g, false);
    return img;
}

// The folder UseGeneratedImages points at.
inline juce::File GeneratedMachineFolder()
{
    return juce::File(BR_TEST_MACHINE_DIR);
}
} // namespace brtest
