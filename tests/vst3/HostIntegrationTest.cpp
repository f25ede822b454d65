// Drives the built VST3 bundle through JUCE's VST3 hosting, as the render tool does.
#include <gtest/gtest.h>

#include "tests/common/TestDisplay.h"
#include "tools/render/PluginHost.h"

#include <cmath>

namespace
{
// Loads the built bundle the way a host would and checks what the host gets from it: parameters,
// state, error text, audio and the editor. HostedPlugin holds one JUCE GUI initialiser for the
// whole suite, while the test bodies load their own instances through Load, so a change made in
// one test does not reach the next. The audio tests build an input with Signal, pass it to
// brhost::Render with a block size, and judge the output buffer with AllFinite, Energy or a byte
// comparison. The instances are locals, so they are gone before TearDownTestSuite drops the
// initialiser they depend on.
const juce::File& Bundle()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const juce::File bundle(BR_VST3_BUNDLE);
    return bundle;
}

class HostedPlugin : public ::testing::Test
{
protected:
    // JUCE's message manager has to exist before a plug-in or window is created; one for the suite
    // avoids shutting JUCE down between tests.
    static void SetUpTestSuite() { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    // Reset here so that JUCE shuts down while main is still running, not during static
    // destruction.
    static void TearDownTestSuite() { gui.reset(); }

    // Null comes back after a failed load, so callers assert on the pointer before using it.
    std::unique_ptr<juce::AudioPluginInstance> Load(double rate, int block, int inputs = 2)
    {
        juce::String error;
        auto p = brhost::LoadVst3(Bundle(), rate, block, inputs, error);
        // EXPECT, because ASSERT returns without a value and would not compile in a function that
        // returns one.
        EXPECT_NE(p, nullptr) << error;
        return p;
    }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> HostedPlugin::gui;

juce::AudioBuffer<float> Signal(const char* kind, double rate, double seconds, int channels = 2)
{
    juce::AudioBuffer<float> b;
    juce::String error;
    EXPECT_TRUE(brhost::MakeSignal(kind, rate, seconds, channels, b, error)) << error;
    return b;
}

// Sum of squares over the channels for samples from up to, but not including, to. The range is not
// checked and the sum is not divided by its length, so compare windows of similar length. Two
// channels holding 0.5 and -0.5 give 4 x 0.25 = 1.0.
double Energy(const juce::AudioBuffer<float>& b, int from, int to)
{
    double e = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            e += double(b.getSample(ch, i)) * b.getSample(ch, i);
    return e;
}

// False at the first NaN or infinity; an empty buffer passes.
bool AllFinite(const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(ch, i)))
                return false;
    return true;
}
} // namespace

TEST_F(HostedPlugin, ParametersInProductOrderPlusBypass)
{
    auto p = Load(48000.0, 256);
    ASSERT_NE(p, nullptr);
    const char* const names[] = { "Enable",        "ReflType",      "ReflSize",      "EDamp LoFreq", "EDamp LoGain",
                                  "EDamp MidGain", "EDamp HiFreq",  "EDamp HiGain",  "Late Alg",     "Late Decay",
                                  "Late Size",     "LDamp LoFreq",  "LDamp LoScale", "LDamp MidScale", "LDamp HiFreq",
                                  "LDamp HiScale", "Env Enable",    "Env Thresh",    "Env Attack",   "Env Hold",
                                  "Env Release",   "Dry Delay",     "Wet Delay",     "Wet Mix",      "Late Mix",
                                  "Output Gain",   "Diffusion" };
    const auto params = brhost::AutomatableParameters(*p);
    // Fatal on a mismatch, since the loop below indexes 0 to 26.
    ASSERT_EQ(params.size(), 27);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(params[i]->getName(64), juce::String(names[i])) << "index " << i;
    ASSERT_NE(p->getBypassParameter(), nullptr);
    // The 27 named above plus the bypass parameter.
    EXPECT_EQ(p->getParameters().size(), 28);
    EXPECT_EQ(p->getLatencySamples(), 0);
    // The host is told of no tail, though ReverbTailAtEveryRate finds output long after the
    // impulse; a host relying on this figure would cut the reverb short.
    EXPECT_EQ(p->getTailLengthSeconds(), 0.0);
    EXPECT_EQ(p->getName(), "Brelmar 6");
}

TEST_F(HostedPlugin, StereoOutForMonoAndStereoIn)
{
    for (int inputs : { 1, 2 })
    {
        SCOPED_TRACE(inputs);
        auto p = Load(48000.0, 512, inputs);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getTotalNumInputChannels(), inputs);
        EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
        juce::AudioBuffer<float> out;
        brhost::Render(*p, Signal("impulse", 48000.0, 0.5, inputs), 512, 48000, out);
        EXPECT_TRUE(AllFinite(out));
        EXPECT_GT(Energy(out, 0, out.getNumSamples()), 0.0);
        // Both output channels carry the reverb.
        EXPECT_GT(out.getMagnitude(0, 4800, out.getNumSamples() - 4800), 0.0f);
        // The range starts at sample 4800, 0.1 s at 48 kHz, and its length is shortened by the
        // same amount so that it ends with the buffer.
        EXPECT_GT(out.getMagnitude(1, 4800, out.getNumSamples() - 4800), 0.0f);
    }
}

TEST_F(HostedPlugin, ReverbTailAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        auto p = Load(rate, 256);
        ASSERT_NE(p, nullptr);
        juce::AudioBuffer<float> out;
        const auto in = Signal("impulse", rate, 0.1, 2);
        brhost::Render(*p, in, 256, static_cast<int>(rate), out);
        // Fatal, because with a NaN the energy comparisons below would fail without showing the
        // cause.
        ASSERT_TRUE(AllFinite(out));
        // Energy well after the impulse: a tail, which decays.
        const int n = out.getNumSamples();
        // Both windows are about a quarter of the output, so the plain sums can be compared: n =
        // 48000 would set samples 12000 to 23999 against 36000 to 47999.
        const double mid = Energy(out, n / 4, n / 2), late = Energy(out, 3 * n / 4, n);
        EXPECT_GT(mid, 0.0);
        EXPECT_LT(late, mid);
    }
}

TEST_F(HostedPlugin, StateRestoredIntoSecondInstanceGivesIdenticalOutput)
{
    auto a = Load(48000.0, 256);
    auto b = Load(48000.0, 256);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    juce::String error;
    // The third argument chooses how the value is read: true as the parameter's text, false as a
    // normalised number from 0 to 1.
    ASSERT_TRUE(brhost::SetParameter(*a, "Late Alg=Plate", true, error)) << error;
    ASSERT_TRUE(brhost::SetParameter(*a, "Late Decay=0.3", false, error)) << error;
    // 0.5 falls exactly on step 6 of 0..12, so restoring it changes nothing and the exact
    // comparison below can hold. Values between steps have their own test.
    ASSERT_TRUE(brhost::SetParameter(*a, "ReflType=0.5", false, error)) << error;

    juce::MemoryBlock state;
    a->getStateInformation(state);
    b->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(a->getParameters()[i]->getValue(), b->getParameters()[i]->getValue()) << "index " << i;

    // Fresh instances with the same state play the same block stream.
    a->reset();
    b->reset();
    // One buffer feeds both renders, so a difference in output can't come from the noise.
    const auto in = Signal("noise", 48000.0, 1.0, 2);
    juce::AudioBuffer<float> outA, outB;
    brhost::Render(*a, in, 256, 24000, outA);
    brhost::Render(*b, in, 256, 24000, outB);
    // Fatal, as memcmp below reads outA's length from both buffers.
    ASSERT_EQ(outA.getNumSamples(), outB.getNumSamples());
    // Compares bytes, which is stricter than comparing floats: even 0.0 against -0.0 would fail.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(0, std::memcmp(outA.getReadPointer(ch), outB.getReadPointer(ch),
                                 sizeof(float) * size_t(outA.getNumSamples())))
            << "channel " << ch;
}

TEST_F(HostedPlugin, SteppedValuesBetweenStepsRestoreAsTheirSteps)
{
    auto a = Load(48000.0, 256);
    auto b = Load(48000.0, 256);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    juce::String error;
    // Between the two steps, and nearer to 1, which is On.
    ASSERT_TRUE(brhost::SetParameter(*a, "Enable=0.566963", false, error)) << error;
    // 0.37 x 12 = 4.44, nearest to step 4, whose normalised value is 4/12, about 0.333.
    ASSERT_TRUE(brhost::SetParameter(*a, "ReflType=0.37", false, error)) << error;

    juce::MemoryBlock state;
    a->getStateInformation(state);
    b->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The host reads the steps back: On, and pattern 4 of 0..12.
    EXPECT_EQ(brhost::FindParameter(*b, "Enable")->getValue(), 1.0f);
    EXPECT_EQ(brhost::FindParameter(*b, "ReflType")->getValue(), 4.0f / 12.0f);
    // The same when the state goes back into the instance it came from.
    a->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(brhost::FindParameter(*a, "Enable")->getValue(), 1.0f);
    EXPECT_EQ(brhost::FindParameter(*a, "ReflType")->getValue(), 4.0f / 12.0f);
}

TEST_F(HostedPlugin, ValueTextSetThroughHostReadsBack)
{
    auto p = Load(48000.0, 256);
    ASSERT_NE(p, nullptr);
    struct Row
    {
        const char* name;
        const char* text;
    };
    for (const Row& r : { Row { "Late Alg", "Plate" }, Row { "ReflType", "Nightclub" }, Row { "Enable", "Off" } })
    {
        SCOPED_TRACE(r.name);
        auto* param = brhost::FindParameter(*p, r.name);
        ASSERT_NE(param, nullptr);
        juce::String error;
        ASSERT_TRUE(brhost::SetParameter(*p, juce::String(r.name) + "=" + r.text, true, error)) << error;
        EXPECT_EQ(param->getCurrentValueAsText(), juce::String(r.text));
    }
}

TEST_F(HostedPlugin, ErrorsAreClear)
{
    juce::String error;
    EXPECT_EQ(brhost::LoadVst3(juce::File("/nonexistent/Brelmar6.vst3"), 48000.0, 256, 2, error), nullptr);
    EXPECT_TRUE(error.contains("not found"));
    auto p = Load(48000.0, 256);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(brhost::SetParameter(*p, "No Such Knob=0.5", false, error));
    EXPECT_TRUE(error.contains("unknown parameter"));
    // 1.5 lies outside the normalised range 0 to 1.
    EXPECT_FALSE(brhost::SetParameter(*p, "Wet Mix=1.5", false, error));
    // No equals sign, so there is no value to set.
    EXPECT_FALSE(brhost::SetParameter(*p, "Wet Mix", false, error));

    // Named values: a name in any case, or a number; any other text lists the names.
    auto* alg = brhost::FindParameter(*p, "Late Alg");
    ASSERT_NE(alg, nullptr);
    EXPECT_FALSE(brhost::SetParameter(*p, "Late Alg=Bogus", true, error));
    EXPECT_TRUE(error.contains("Hall, Plate")) << error;
    // The refused write left the parameter as it was.
    EXPECT_EQ(alg->getCurrentValueAsText(), "Hall");
    EXPECT_TRUE(brhost::SetParameter(*p, "Late Alg=plate", true, error)) << error;
    EXPECT_EQ(alg->getCurrentValueAsText(), "Plate");
    // The parameter is on Plate at this point, so reading Hall back shows that the number took
    // effect.
    EXPECT_TRUE(brhost::SetParameter(*p, "Late Alg=0", true, error)) << error;
    EXPECT_EQ(alg->getCurrentValueAsText(), "Hall");
    EXPECT_FALSE(brhost::SetParameter(*p, "ReflType=Ballroom", true, error));
    EXPECT_TRUE(error.contains("Nightclub")) << error;
}

TEST_F(HostedPlugin, EditorOpensInAHostWindow)
{
    if (!brtest::PrepareDisplay())
        GTEST_SKIP() << "no display";
    auto p = Load(48000.0, 256);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->hasEditor());
    // The caller owns the returned editor and has to delete it before the processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    // The host's window around the plug-in's view takes the view's size.
    juce::DocumentWindow window("host", juce::Colours::black, 0);
    // The window does not take ownership; true makes it resize to the editor.
    window.setContentNonOwned(editor.get(), true);
    window.addToDesktop(0);
    window.setVisible(true);
    // Window creation and sizing need the message loop, so it runs for 300 ms before the size is
    // read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(editor->getWidth(), 670);
    EXPECT_EQ(editor->getHeight(), 512);
    // The order matters: the window lets go of the editor before it is deleted, and the editor
    // goes before the processor it refers to.
    window.clearContentComponent();
    editor.reset();
    p.reset();
}
