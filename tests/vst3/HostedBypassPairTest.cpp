// Enable and Bypass written one after the other, with no pause, through
// JUCE's own VST3 hosting (juce::VST3PluginFormat, as hosts built on JUCE
// use it) and the built bundle. JUCE's hosting keeps a copy of every value
// the host set and sends the copies flagged since the last block in index
// order (Enable before Bypass), whatever order they were written in; writes
// made off its message thread reach the controller only at its 60 Hz timer.
#include <gtest/gtest.h>

#include "tests/vst3/BypassPairWrites.h"
#include "tools/render/PluginHost.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 8192;
// The impulse comes after every switch's fade has run out (50 ms).
constexpr int kImpulseAt = 2400;

using bypasspair::AllSequences;
using bypasspair::Describe;
using bypasspair::EnableAfter;
using bypasspair::TailSoundsAs;
using bypasspair::Write;

class HostedBypassPair : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { gui.reset(); }

    void SetUp() override
    {
        juce::String error;
        plugin = brhost::LoadVst3(juce::File(BR_VST3_BUNDLE), kRate, kBlock, 2, error);
        ASSERT_NE(plugin, nullptr) << error;
        enable = brhost::FindParameter(*plugin, "Enable");
        bypass = plugin->getBypassParameter();
        ASSERT_NE(enable, nullptr);
        ASSERT_NE(bypass, nullptr);
        buffer.setSize(2, kBlock);
        wet = TailOfImpulse();
        ASSERT_GT(wet, 1e-4) << "the reverb's tail when enabled";
    }
    void TearDown() override { plugin.reset(); }

    // One block; from the message thread unless `onAudioThread`.
    void Block(bool impulse, bool onAudioThread = false)
    {
        buffer.clear();
        if (impulse)
            buffer.setSample(0, kImpulseAt, 1.0f), buffer.setSample(1, kImpulseAt, 1.0f);
        juce::MidiBuffer midi;
        if (onAudioThread)
            std::thread([&] { plugin->processBlock(buffer, midi); }).join();
        else
            plugin->processBlock(buffer, midi);
    }

    // The output's energy from 1 ms after the impulse to the end of its block.
    double TailOfImpulse(bool onAudioThread = false)
    {
        Block(true, onAudioThread);
        double e = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = kImpulseAt + 48; i < kBlock; ++i)
                e += double(buffer.getSample(ch, i)) * buffer.getSample(ch, i);
        return e;
    }

    // "Enable" as the plug-in holds it: the first value of the audio
    // module's state, which JUCE's hosting keeps in its own state as
    // base64 text. (Message thread; the hosting delivers what it holds to
    // the controller first.)
    float EnableInState()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
        juce::MemoryBlock component;
        if (xml == nullptr || xml->getChildByName("IComponent") == nullptr ||
            !component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()) || component.getSize() < 4)
            return -1.0f;
        float v;
        std::memcpy(&v, component.getData(), sizeof v);
        return v;
    }

    // The host's two copies say the same, and say `enabled`.
    ::testing::AssertionResult HostReads(float enabled)
    {
        const float e = enable->getValue(), b = bypass->getValue();
        if (e != enabled || b != 1.0f - enabled)
            return ::testing::AssertionFailure()
                   << "the host reads Enable " << e << " and Bypass " << b << ", not Enable " << enabled;
        return ::testing::AssertionSuccess();
    }
    bool HostConsistent() const { return enable->getValue() == 1.0f - bypass->getValue(); }

    // From the message thread: Enable set to `enabled`, the plug-in settled.
    void Start(float enabled)
    {
        enable->setValueNotifyingHost(enabled);
        for (int i = 0; i < 3; ++i)
            Block(false);
        ASSERT_TRUE(HostReads(enabled));
        ASSERT_EQ(EnableInState(), enabled);
    }

    static void Apply(juce::AudioProcessorParameter* enableParam, juce::AudioProcessorParameter* bypassParam,
                      const Write& w)
    {
        (w.toBypass ? bypassParam : enableParam)->setValueNotifyingHost(float(w.value));
    }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorParameter* enable = nullptr;
    juce::AudioProcessorParameter* bypass = nullptr;
    juce::AudioBuffer<float> buffer;
    double wet = 0.0;
};
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> HostedBypassPair::gui;
} // namespace

// From the message thread, as the host's controls and scripts write: the
// host reads both consistent right after every write, and one block of an
// impulse sounds as the last write asked, from either starting state.
TEST_F(HostedBypassPair, TheLastWriteWinsFromTheMessageThread)
{
    int wrong = 0;
    for (const float start : { 1.0f, 0.0f })
        for (const auto& writes : AllSequences())
        {
            SCOPED_TRACE("from Enable " + std::to_string(int(start)) + ": " + Describe(writes));
            Start(start);
            for (size_t w = 0; w < writes.size(); ++w)
            {
                Apply(enable, bypass, writes[w]);
                EXPECT_TRUE(HostReads(float(EnableAfter(writes[w])))) << "right after write " << w;
            }
            const float expected = float(EnableAfter(writes.back()));
            const double tail = TailOfImpulse();
            const bool soundRight = TailSoundsAs(expected, tail, wet);
            EXPECT_TRUE(soundRight) << "tail " << tail << " against " << wet << " when enabled";
            EXPECT_TRUE(HostReads(expected)) << "after the block";
            EXPECT_EQ(EnableInState(), expected);
            wrong += soundRight ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0) << "sequences with the wrong sound";
}

// From another thread (automation, a script's worker): JUCE's hosting
// passes those writes on as last values in index order, so the order
// between the two is not the host's; whatever the plug-in ends with, the
// host reads it, consistently, once the block and the host's delivery to
// the controller have run, and the next block sounds as the host reads.
TEST_F(HostedBypassPair, TheHostFollowsWritesFromAnotherThread)
{
    for (const float start : { 1.0f, 0.0f })
        for (const auto& writes : AllSequences())
        {
            SCOPED_TRACE("from Enable " + std::to_string(int(start)) + ": " + Describe(writes));
            Start(start);
            auto* e = enable;
            auto* b = bypass;
            std::thread([&] {
                for (const Write& w : writes)
                    Apply(e, b, w);
            }).join();
            Block(false, true);
            // The host's timer delivers the writes and what the block
            // reported to the controller; reading the plug-in's state
            // delivers whatever it still holds.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            const float inPlugin = EnableInState();
            EXPECT_TRUE(HostConsistent()) << "the host reads Enable " << enable->getValue() << " and Bypass "
                                          << bypass->getValue();
            const float held = enable->getValue();
            EXPECT_EQ(inPlugin, held) << "the plug-in holds what the host reads";
            const double tail = TailOfImpulse();
            EXPECT_TRUE(TailSoundsAs(held, tail, wet))
                << "tail " << tail << " against " << wet << " for Enable " << held;
            EXPECT_TRUE(HostReads(held)) << "after the next block";
        }
}
