// Test entry point shared by every test executable.
//
// Before anything else runs, HOME is pointed at a fresh temporary folder so that
// JUCE's per-user folder (~/.config) and everything written there by the code
// under test (log, preferences, user presets) stays out of the real user's files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/common/TestDisplay.h"
#include "tests/common/TestHome.h"

int main(int argc, char** argv)
{
    brtest::InstallTemporaryHome();
    // JUCE connects to $DISPLAY, or to ":0.0" when it is empty, the first time
    // anything asks for the desktop, and keeps that connection. Executables
    // that open windows get their own server now, before any test runs; the
    // others get a display name no server answers, so that they never meet
    // another process's windows, focus or server shutdown.
#if defined(BR_TEST_OWN_DISPLAY) && BR_TEST_OWN_DISPLAY
    brtest::PrepareDisplay();
#else
    brtest::KeepOffDisplays();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    brtest::RemoveTemporaryHome();
    return rc;
}
