// Test entry point shared by every test executable.
//
// Before anything else runs, HOME is pointed at a fresh temporary folder so that
// JUCE's per-user folder (~/.config) and everything written there by the code
// under test (log, preferences, user presets) stays out of the real user's files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/common/TestHome.h"

int main(int argc, char** argv)
{
    brtest::InstallTemporaryHome();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    brtest::RemoveTemporaryHome();
    return rc;
}
