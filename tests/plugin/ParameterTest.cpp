/*
 * Checks the processor's 27 parameters from the sides that use them: what a host reads, how text
 * turns into values, how bad numbers are turned away, and how edits are reported. The tests reach
 * a parameter by its index and move between plain units and the normalised values hosts use. In
 * the edit test two small recorders, one on the host side and one on the preset side, log what
 * arrives, so that the order and grouping of calls can be compared.
 */
#include "tests/plugin/PluginTestUtil.h"

#include <climits>
#include <limits>

#include "plugin/ParamEditIFace.h"

using namespace brtest;

namespace
{
class Parameters : public ProcessorFixture
{
};

struct Expected
{
    const char* name;
    const char* label;
    int steps; // 0: continuous
};

// The position in this table is the parameter's index, so the order must match the processor's.
// Index 23 is "Wet Mix" and index 25 "Output Gain", the numbers that appear in the recorder's
// expected strings.
const Expected kExpected[27] = {
    { "Enable", "", 2 },        { "ReflType", "", 13 },      { "ReflSize", "x", 0 },      { "EDamp LoFreq", "Hz", 0 },
    { "EDamp LoGain", "dB", 0 }, { "EDamp MidGain", "dB", 0 }, { "EDamp HiFreq", "Hz", 0 }, { "EDamp HiGain", "dB", 0 },
    { "Late Alg", "", 2 },      { "Late Decay", "sec", 0 },  { "Late Size", "x", 0 },     { "LDamp LoFreq", "Hz", 0 },
    { "LDamp LoScale", "x", 0 }, { "LDamp MidScale", "x", 0 }, { "LDamp HiFreq", "Hz", 0 }, { "LDamp HiScale", "x", 0 },
    { "Env Enable", "", 2 },    { "Env Thresh", "dB", 0 },   { "Env Attack", "ms", 0 },   { "Env Hold", "ms", 0 },
    { "Env Release", "ms", 0 }, { "Dry Delay", "ms", 0 },    { "Wet Delay", "ms", 0 },    { "Wet Mix", "%", 0 },
    { "Late Mix", "%", 0 },     { "Output Gain", "dB", 0 },  { "Diffusion", "%", 0 },
};

// Records what the processor reports, as the user-preset manager would.
struct Recorder : ParamEditIFace
{
    bool editing = false;
    juce::StringArray calls;
    void BeginEdit() override
    {
        editing = true;
        calls.add("begin");
    }
    void SetParam(int index, float plain, bool quiet) override
    {
        // Three decimals give texts that compare exactly: a wet mix of 0.25 is logged as "set 23
        // 0.250 quiet".
        calls.add("set " + juce::String(index) + " " + juce::String(plain, 3) + (quiet ? " quiet" : ""));
    }
    void EndEdit() override
    {
        editing = false;
        calls.add("end");
    }
    bool IsEditing() override { return editing; }
};

struct HostListener : juce::AudioProcessorListener
{
    // Indices are kept in order of arrival, so a test can check the order of the gestures and not
    // only their number.
    juce::Array<int> changed, gestureStarts, gestureEnds;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { changed.add(index); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        gestureStarts.add(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { gestureEnds.add(index); }
};
} // namespace

TEST_F(Parameters, NamesLabelsStepsByWrapper)
{
    // The wrapper type is fixed when the processor is made, so comparing two wrappers takes two
    // processors.
    auto vst3 = MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
    auto aax = MakeProcessor(juce::AudioProcessor::wrapperType_AAX);
    for (int i = 0; i < 27; ++i)
    {
        SCOPED_TRACE(i);
        const Expected& e = kExpected[i];
        auto* p = Param(*vst3, i);
        EXPECT_EQ(p->getName(128), e.name);
        EXPECT_EQ(vst3->getParamName(i), e.name);
        EXPECT_EQ(p->getLabel(), e.label);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_EQ(p->isDiscrete(), e.steps != 0);
        // Continuous parameters, marked 0 in the table, report INT_MAX steps under VST3 and 2048
        // under AAX; stepped ones report the same count under both.
        EXPECT_EQ(p->getNumSteps(), e.steps != 0 ? e.steps : INT_MAX);
        EXPECT_EQ(Param(*aax, i)->getNumSteps(), e.steps != 0 ? e.steps : 2048);
    }
    // The length limit cuts the name hard, here just after the space of "Late Decay". A limit of 0
    // gives an empty name, unlike getText, where 0 means no limit.
    EXPECT_EQ(Param(*vst3, kBr6LateDecay)->getName(5), "Late ");
    EXPECT_EQ(Param(*vst3, kBr6LateDecay)->getName(0), "");
}

TEST_F(Parameters, HostTexts)
{
    auto p = MakeProcessor();
    struct Row
    {
        int index;
        float plain;
        int maxLen;
        const char* text;
    };
    // Host texts carry no unit, and the wet mix shows its 0 to 1 value as a percentage, 0.5 giving
    // "50". A limit of 3 cuts "2000" to "200", while 0 leaves it whole.
    const Row rows[] = {
        { kBr6ReflType, 4, 128, "Nightclub" }, { kBr6ReflType, 12, 128, "Ping-pong" }, { kBr6ReflType, 0, 128, "Anechoic" },
        { kBr6LateAlg, 1, 128, "Plate" },      { kBr6LateAlg, 0, 128, "Hall" },        { kBr6Enable, 0, 128, "Off" },
        { kBr6Enable, 1, 128, "On" },          { kBr6EDampHiFreq, 2000, 128, "2000" }, { kBr6EDampHiFreq, 2000, 3, "200" },
        { kBr6EDampHiFreq, 2000, 0, "2000" },  { kBr6WetMix, 0.5f, 128, "50" },        { kBr6LateDecay, 2.5f, 128, "2.5" },
        { kBr6ReflSize, 1, 128, "1.00" },      { kBr6OutputGain, -3, 128, "-3.0" },    { kBr6EnvHold, 250, 128, "250" },
    };
    for (const auto& r : rows)
    {
        auto* op = Param(*p, r.index);
        // getText takes a normalised value, so the row's plain value is converted first.
        EXPECT_EQ(op->getText(op->convertToNormalised(r.plain), r.maxLen), r.text) << op->getName(64) << " " << r.plain;
    }
    // The editor's texts carry the unit.
    EXPECT_EQ(Param(*p, kBr6EDampHiFreq)->getDisplayText(Param(*p, kBr6EDampHiFreq)->convertToNormalised(2500)),
              "2.50 kHz");
    EXPECT_EQ(Param(*p, kBr6Diffusion)->getDisplayText(0.25f), "25 %");
    EXPECT_EQ(Param(*p, kBr6ReflSize)->getDisplayText(Param(*p, kBr6ReflSize)->convertToNormalised(1.5f)), "x1.50");
    // Nothing has been set on this processor, so this is the text of the default wet mix.
    EXPECT_EQ(p->getParamText(kBr6WetMix), "50");
    // Texts for values that are no numbers do not crash.
    EXPECT_FALSE(Param(*p, kBr6LateDecay)->getText(std::numeric_limits<float>::quiet_NaN(), 128).isEmpty());
}

TEST_F(Parameters, TextToValue)
{
    auto p = MakeProcessor();
    struct Row
    {
        int index;
        const char* text;
        float plain;
    };
    // The parser skips words before a number, accepts an exponent ("1e2" is 100) and scales by
    // suffix: "2 s" becomes 2000 ms and "2.5k" becomes 2500 Hz. Choices match by name without
    // regard to case, "on" standing for "On", or by number, "7" giving 7.
    const Row rows[] = {
        { kBr6EnvAttack, "12.5 ms", 12.5f },   { kBr6EnvAttack, "2 s", 2000.0f },   { kBr6OutputGain, "Gain -3dB", -3.0f },
        { kBr6EnvAttack, "fast", 1.0f },        // no number: 0, clamped to the minimum
        { kBr6EDampHiFreq, "2.5k", 2500.0f },  { kBr6EDampHiFreq, "800", 800.0f },  { kBr6WetMix, "50", 0.5f },
        { kBr6Enable, "on", 1.0f },            { kBr6Enable, "Off", 0.0f },         { kBr6LateDecay, "3.5 sec", 3.5f },
        { kBr6ReflType, "Nightclub", 4.0f },   { kBr6ReflType, "room2", 6.0f },     { kBr6ReflType, "7", 7.0f },
        { kBr6LateAlg, "Plate", 1.0f },        { kBr6ReflSize, "x1.25", 1.25f },    { kBr6DryDelay, "1e2", 100.0f },
    };
    for (const auto& r : rows)
    {
        auto* op = Param(*p, r.index);
        // Both sides are normalised, because getValueForText returns the value a host would set.
        EXPECT_FLOAT_EQ(op->getValueForText(r.text), op->convertToNormalised(r.plain)) << op->getName(64) << " '" << r.text
                                                                                      << "'";
    }
}

TEST_F(Parameters, NonFiniteValuesNeverReachTheDescriptor)
{
    auto p = MakeProcessor();
    // Prepared up front, so that the processor can play audio at the end with whatever the bad
    // values left behind.
    ASSERT_TRUE(Prepare(*p, 48000, 64));
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int i = 0; i < 27; ++i)
        for (float v : bad)
        {
            // Each value is tried through the parameter itself and through the processor's
            // notifying setter; either way the earlier plain value must survive.
            const float before = Param(*p, i)->getPlainValue();
            Param(*p, i)->setValue(v);
            p->setParamNormalisedNotifyingHost(i, v);
            EXPECT_EQ(Param(*p, i)->getPlainValue(), before) << i;
        }
    for (float v : bad)
        p->getBypassParameter()->setValue(v);
    // Enable still holds its default 1, so the bad bypass values did not switch the effect off.
    EXPECT_EQ(Param(*p, kBr6Enable)->getPlainValue(), 1.0f);
    // 4800 samples are 0.1 s at 48 kHz, played as 75 blocks of 64.
    EXPECT_TRUE(AllFinite(Play(*p, Impulse(4800), { 64 })));
}

TEST_F(Parameters, BypassInvertsEnable)
{
    auto p = MakeProcessor();
    auto* bypass = p->getBypassParameter();
    auto* enable = Param(*p, kBr6Enable);
    // The halfway value already counts as bypassed and reads back as a full 1, not as 0.5.
    bypass->setValue(0.5f);
    EXPECT_EQ(enable->getPlainValue(), 0.0f);
    EXPECT_EQ(bypass->getValue(), 1.0f);
    bypass->setValue(0.0f);
    EXPECT_EQ(enable->getPlainValue(), 1.0f);
    EXPECT_EQ(bypass->getValue(), 0.0f);
    // Setting only Enable moves the bypass reading too, so the two cannot disagree.
    enable->setValue(0.0f);
    EXPECT_EQ(bypass->getValue(), 1.0f);
    // The bypass parameter ignores length limits: a limit of 1 still gives "On", and a limit of 2
    // still gives "Bypass".
    EXPECT_EQ(bypass->getText(1.0f, 1), "On");
    EXPECT_EQ(bypass->getText(0.0f, 1), "Off");
    EXPECT_EQ(bypass->getText(std::numeric_limits<float>::quiet_NaN(), 5), "On");
    EXPECT_EQ(bypass->getName(2), "Bypass");
    EXPECT_EQ(bypass->getNumSteps(), 2);
    EXPECT_EQ(bypass->getDefaultValue(), 0.0f);
    EXPECT_EQ(enable->getDefaultValue(), 1.0f);
}

TEST_F(Parameters, EditsReachTheHostAndTheRecorder)
{
    auto p = MakeProcessor();
    HostListener host;
    p->addListener(&host);
    Recorder rec;
    p->SetParamEditIFace(&rec);

    // Outside a gesture one change is one undo step.
    p->setParamValueNotifyingHost(kBr6WetMix, 0.25f);
    EXPECT_FLOAT_EQ(p->getParamValue(kBr6WetMix), 0.25f);
    // The processor wraps a lone change in its own begin and end; index 23 is the wet mix.
    EXPECT_EQ(rec.calls, juce::StringArray({ "begin", "set 23 0.250 quiet", "end" }));
    EXPECT_EQ(host.changed, juce::Array<int>({ kBr6WetMix }));

    // Inside a gesture the changes join the gesture's step.
    rec.calls.clear();
    // Parameters are listed before BeginParamEdit, which opens a host gesture for each of them.
    p->AddEditParam(kBr6WetMix);
    p->AddEditParam(kBr6OutputGain);
    p->BeginParamEdit();
    p->setParamNormalisedNotifyingHost(kBr6OutputGain, 0.75f);
    p->setParamNormalisedNotifyingHost(kBr6WetMix, 1.0f);
    p->EndParamEdit();
    // One begin and end enclose both sets, which appear in the order they were made. The host's
    // gestures follow the order of the AddEditParam calls instead, wet mix first. The recorder
    // gets plain values: a normalised 0.75 of output gain is 9 dB.
    EXPECT_EQ(rec.calls, juce::StringArray({ "begin", "set 25 9.000 quiet", "set 23 1.000 quiet", "end" }));
    EXPECT_EQ(host.gestureStarts, juce::Array<int>({ kBr6WetMix, kBr6OutputGain }));
    EXPECT_EQ(host.gestureEnds, juce::Array<int>({ kBr6WetMix, kBr6OutputGain }));

    // An empty gesture only closes the edit.
    rec.calls.clear();
    p->EndParamEdit();
    EXPECT_EQ(rec.calls, juce::StringArray({ "end" }));

    // Quiet sets tell neither the host nor the recorder.
    rec.calls.clear();
    host.changed.clear();
    // One setter takes a normalised value and the other a plain one; both must store it in
    // silence.
    p->setParamNormalised(kBr6Diffusion, 0.1f);
    p->setParamValue(kBr6LateMix, 0.2f);
    EXPECT_FLOAT_EQ(p->getParamNormalised(kBr6Diffusion), 0.1f);
    EXPECT_FLOAT_EQ(p->getParamValue(kBr6LateMix), 0.2f);
    EXPECT_TRUE(rec.calls.isEmpty());
    EXPECT_TRUE(host.changed.isEmpty());

    // These calls pass straight to the recorder, with a plain value: 100 Hz for index 3, "EDamp
    // LoFreq".
    p->IFaceBeginEdit();
    p->IFaceSetParam(3, 100.0f);
    p->IFaceEndEdit();
    EXPECT_EQ(rec.calls, juce::StringArray({ "begin", "set 3 100.000 quiet", "end" }));

    // Once detached, the recorder must hear nothing, even from a notifying set.
    p->SetParamEditIFace(nullptr);
    rec.calls.clear();
    p->setParamValueNotifyingHost(kBr6WetMix, 0.5f);
    EXPECT_TRUE(rec.calls.isEmpty());
    // Valid indices run from 0 to 26; those just outside give null.
    EXPECT_EQ(p->GetParam(27), nullptr);
    EXPECT_EQ(p->GetParam(-1), nullptr);
    EXPECT_EQ(p->getParamDesc(27), nullptr);
    // The listener is a local destroyed before the processor, so it has to be unregistered first.
    p->removeListener(&host);
}
