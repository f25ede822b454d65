// Every input kept from fuzzing the processor (the seed corpora and what the
// fuzzers found) runs through the same checks as the fuzz harnesses, in every
// build: state blobs through the set-state operation, preferences files
// through a new processor, value texts through every parameter.
#include "tests/plugin/PluginTestUtil.h"

#include "tests/fuzz/FuzzFiles.h"
#include "tests/fuzz/ParamTextCheck.h"
#include "tests/fuzz/PrefsCheck.h"
#include "tests/fuzz/StateBlobCheck.h"

namespace
{
class FuzzRegression : public brtest::ProcessorFixture
{
};
} // namespace

TEST_F(FuzzRegression, StateBlobs)
{
    brfuzz::StateBlobRig rig;
    EXPECT_GT(brfuzz::RunStoredInputs("state_blob", [&](const uint8_t* data, size_t size) {
                  return brfuzz::CheckStateBlob(rig, data, size);
              }),
              0u);
}

TEST_F(FuzzRegression, PreferencesFiles)
{
    // The test's own HOME (a temporary folder); the file is removed afterwards
    // so that later tests start without preferences.
    EXPECT_GT(brfuzz::RunStoredInputs("prefs", brfuzz::CheckPrefsFile), 0u);
    brfuzz::PrefsFile().deleteFile();
    brfuzz::PrefsFolder().getChildFile("Brelmar 6 log.txt").deleteFile();
}

TEST_F(FuzzRegression, ParameterTexts)
{
    auto p = brtest::MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
    EXPECT_GT(brfuzz::RunStoredInputs("param_text", [&](const uint8_t* data, size_t size) {
                  return brfuzz::CheckParamTexts(*p, data, size);
              }),
              0u);
}
