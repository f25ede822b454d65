// Every input kept from fuzzing the effect library (the seed corpora and what
// the fuzzers found) runs through the same checks as the fuzz harnesses, in
// every build.
#include <gtest/gtest.h>

#include "tests/fuzz/FuzzFiles.h"
#include "tests/fuzz/TextPresetCheck.h"
#include "tests/fuzz/UnitParserCheck.h"

TEST(FuzzRegression, TextPresetFiles)
{
    EXPECT_GT(brfuzz::RunStoredInputs("text_preset", brfuzz::CheckTextPresetFile), 0u);
}

TEST(FuzzRegression, UnitParserTexts)
{
    EXPECT_GT(brfuzz::RunStoredInputs("unit_parsers", brfuzz::CheckUnitParsers), 0u);
}
