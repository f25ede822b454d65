/*
 * Checks the OvBRC controller from two sides. The ControllerContext tests drive it directly: they
 * build contexts by hand, create and drop effects, play raw buffers and turn selector values into
 * text. The Controller tests go through a prepared processor instead, setting parameters and
 * playing blocks, then reading back the meter, reflection, damping and decay data and opening the
 * editor window. Several read-outs clear what they report, so the order of plays and reads within
 * a test matters.
 */
#include "tests/plugin/PluginTestUtil.h"

#include <cstring>
#include <limits>

#include "editor/OvEditor.h"
#include "fxlib/Fx.h"
#include "reverb/BrFx.h"
#include "reverb/BrLateFx.h"

using namespace brtest;

namespace
{
// Inside its tests this class name hides the helper function Controller from brtest, which is why
// the helper is called with its namespace spelled out.
class Controller : public ProcessorFixture
{
};
} // namespace

TEST(ControllerContext, SupportedContextsAndEquality)
{
    OvBRC ctl;
    struct Row
    {
        float rate;
        int in, out;
        bool ok;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rows sit on both sides of each limit: 8000 and 192000 pass while 7999 and 192001 fail,
    // and each direction needs one or two channels. NaN and infinity must be refused as well.
    const Row rows[] = { { 192000, 2, 2, true },  { 192001, 2, 2, false }, { 48000, 3, 2, false }, { 48000, 2, 3, false },
                         { 48000, 1, 1, true },   { 48000, 0, 2, false },  { 48000, 2, 0, false }, { 8000, 2, 2, true },
                         { 7999, 2, 2, false },   { 0, 2, 2, false },      { -48000, 2, 2, false }, { nan, 2, 2, false },
                         { inf, 2, 2, false } };
    for (const auto& r : rows)
    {
        OvfxContext c(r.rate, r.in, 0, r.out);
        EXPECT_EQ(ctl.IsContextSupported(&c), r.ok) << r.rate << " " << r.in << " " << r.out;
    }

    OvfxContext a, b;
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(nullptr));
    b.numSc = 1;
    EXPECT_FALSE(a.Equals(&b));
    // Both contexts are built alike, yet must differ because NaN never equals itself; a bytewise
    // comparison would fail here.
    OvfxContext n1(nan, 2, 0, 2), n2(nan, 2, 0, 2);
    EXPECT_FALSE(n1.Equals(&n2));
    EXPECT_TRUE(ctl.ContextChanged(&a)); // no context held yet

    OvfxContext* held = ctl.NewContext();
    EXPECT_EQ(held->sampRate, 48000.0f);
    ASSERT_TRUE(ctl.CreateEffect(held));
    // The default-built context a counts as unchanged, so NewContext has to hand out the same
    // defaults.
    EXPECT_FALSE(ctl.ContextChanged(&a));
    OvfxContext other(44100, 2, 0, 2);
    EXPECT_TRUE(ctl.ContextChanged(&other));
    EXPECT_EQ(ctl.GetNumParams(), 27);
    EXPECT_EQ(ctl.GetBypassParamIndex(), 0);
    EXPECT_EQ(ctl.GetLatency(), 0);
    EXPECT_EQ(ctl.GetParamDesc(27), nullptr);
    EXPECT_EQ(ctl.GetParamDesc(-1), nullptr);

    // A refused context changes nothing.
    OvfxContext* tooFast = new OvfxContext(384000, 2, 0, 2);
    // Dropping the working effect first makes the null checks meaningful: nothing of the refused
    // context may be kept. The caller still owns a refused context and deletes it, whereas one
    // that was accepted is left to the controller.
    ctl.DeleteEffect();
    EXPECT_FALSE(ctl.CreateEffect(tooFast));
    EXPECT_EQ(ctl.GetEffect(), nullptr);
    EXPECT_EQ(ctl.GetContext(), nullptr);
    delete tooFast;
    // Without an effect the descriptors no longer reach any slot.
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(ctl.GetParamDesc(i)->param, nullptr);
    float buf[2][16] = {};
    buf[0][0] = 0.5f;
    float* ptrs[2] = { buf[0], buf[1] };
    // Input and output share the same buffers, so with no effect the sample must come through
    // untouched and no block is counted.
    ctl.Process(ptrs, ptrs, 16);
    EXPECT_EQ(buf[0][0], 0.5f);
    EXPECT_EQ(ctl.GetBlockLengths().count, 0);
}

TEST(ControllerContext, MonoOutputMixesBothOutputs)
{
    OvBRC mono, stereo;
    ASSERT_TRUE(mono.CreateEffect(new OvfxContext(48000, 1, 0, 1)));
    ASSERT_TRUE(stereo.CreateEffect(new OvfxContext(48000, 1, 0, 2)));
    EXPECT_EQ(mono.GetScratchCapacity(), 1024u);
    const size_t n = 4096;
    // The second mono channel is filled with 7 as a marker; with one output, that pointer must
    // never be written.
    std::vector<float> inM(n, 0.0f), inS(n, 0.0f), outS1(n, 0.0f), never(n, 7.0f);
    inM[0] = inS[0] = 0.5f;
    float* pm[2] = { inM.data(), never.data() };
    mono.Process(pm, pm, n);
    // A block of 4096 frames exceeds the initial 1024, so the scratch space has to grow to the
    // block's size.
    EXPECT_EQ(mono.GetScratchCapacity(), n);
    float* ps[2] = { inS.data(), outS1.data() };
    stereo.Process(ps, ps, n);
    for (size_t i = 0; i < n; ++i)
    {
        ASSERT_FLOAT_EQ(inM[i], (inS[i] + outS1[i]) * 0.5f) << i;
        ASSERT_EQ(never[i], 7.0f) << i;
    }
}

TEST(ControllerContext, SelectorTextsAndCopy)
{
    char buf[64];
    struct Row
    {
        float v;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values truncate toward zero, so 12.9 reads as entry 12 and -0.5 as entry 0. NaN and 1e30
    // must be caught before any conversion to int, which would be undefined for them.
    const Row refl[] = { { 4, "Nightclub" }, { 12.9f, "Ping-pong" }, { 0.99f, "Anechoic" }, { 11.6f, "Echo" },
                         { 13, "" },         { -1, "" },             { -0.5f, "Anechoic" }, { nan, "" },
                         { 1e30f, "" } };
    for (const auto& r : refl)
    {
        OvBRC::ReflTypeToText(&UnitReflType, r.v, buf, sizeof buf);
        EXPECT_STREQ(buf, r.text) << r.v;
    }
    const Row alg[] = { { 0, "Hall" }, { 1, "Plate" }, { 1.5f, "Plate" }, { 2, "" }, { -1, "" }, { nan, "" } };
    for (const auto& r : alg)
    {
        OvBRC::LateAlgToText(&UnitLateAlg, r.v, buf, sizeof buf);
        EXPECT_STREQ(buf, r.text) << r.v;
    }
    char small[4];
    OvBRC::LateAlgToText(&UnitLateAlg, 1, small, 4);
    // Comparing four bytes includes the terminator, so the text must be cut to three characters.
    EXPECT_EQ(std::memcmp(small, "Pla", 4), 0);

    char pad[8];
    // Filling with x first exposes any byte after the text that the copy fails to zero.
    std::memset(pad, 'x', sizeof pad);
    OvfxStrCopy(pad, "ab", 8);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(pad[i], '\0') << i;
}

TEST_F(Controller, ReadOutsForTheEditor)
{
    auto p = MakeProcessor();
    ASSERT_TRUE(Prepare(*p, 48000, 512));
    OvBRC* ctl = brtest::Controller(*p);
    // Held for the whole test; the JUCE lock is re-entrant, so calls on this thread may take it
    // again.
    const juce::ScopedLock sl(p->GetLock());

    float l = 0, r = 0;
    EXPECT_FALSE(ctl->GetOutputLevels(&l, &r)); // nothing played yet
    Play(*p, Impulse(2048), { 512 });
    EXPECT_TRUE(ctl->GetOutputLevels(&l, &r));
    EXPECT_GT(l, -144.0f);
    EXPECT_FALSE(ctl->GetOutputLevels(&l, &r)); // the count was cleared

    // New audio is needed because the reads above used up the earlier levels. Command 101 then
    // reports a flag in bytes 8 to 11, which is 1 on the first call and 0 on the next.
    Play(*p, Impulse(512), { 512 });
    unsigned char data[12];
    EXPECT_EQ(ctl->Command(101, 0, 0, data), 0);
    int32_t fresh;
    std::memcpy(&fresh, data + 8, 4);
    EXPECT_EQ(fresh, 1);
    ctl->Command(101, 0, 0, data);
    std::memcpy(&fresh, data + 8, 4);
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(ctl->Command(5, 0, 0, data), 0);

    float in, env;
    // This first read discards what the played blocks left behind, so the second finds nothing new
    // and gives the floor of -144.
    ctl->GetEnvLevels(&in, &env);
    EXPECT_FALSE(ctl->GetEnvLevels(&in, &env));
    EXPECT_EQ(in, -144.0f);
    EXPECT_EQ(env, -144.0f);

    // The read-outs follow the descriptors at once, before any block.
    Param(*p, kBr6ReflType)->setPlainValue(12);
    Param(*p, kBr6ReflSize)->setPlainValue(1.0f);
    float times[128], gains[128];
    // Type 12 is the Ping-pong entry of the selector table, which yields six reflections here.
    ASSERT_EQ(ctl->GetReflectionData(times, gains), 6);
    EXPECT_NEAR(times[0], 0.1f, 1e-6f);

    float e[7];
    Param(*p, kBr6EDampHiFreq)->setPlainValue(5000);
    ctl->GetEarlyDampSpec(e);
    EXPECT_EQ(e[3], 5000.0f);
    EXPECT_EQ(e[5], 0.0f);
    LateDampSpec ls;
    Param(*p, kBr6LateDecay)->setPlainValue(4.0f);
    ctl->GetLateDampSpec(&ls);
    EXPECT_EQ(ls.decay, 4.0f);
    EXPECT_EQ(ls.hiFreq, 2000.0f);

    std::vector<std::complex<float>> grid(32);
    EqObjFreqGrid(grid.data(), 48000.0f, 20.0f, 20000.0f, grid.size());
    // The preset 5 makes any point the response leaves unwritten fail the 0 dB check.
    std::vector<float> resp(32, 5.0f);
    // Flat early damping at 0 dB everywhere.
    Param(*p, kBr6EDampHiFreq)->setPlainValue(2000);
    ctl->GetEarlyEqResponse(resp.data(), grid.data(), 32);
    for (float v : resp)
        EXPECT_NEAR(v, 0.0f, 1e-3f);
    float levels[10], decays[10];
    ctl->GetEdrData(levels, decays);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE(std::isfinite(levels[i]));
        // The late decay set to 4 above must show in all ten bands.
        EXPECT_NEAR(decays[i], 4.0f, 0.05f);
    }
}

TEST_F(Controller, EditorIsCreatedForTheProcessor)
{
    auto p = MakeProcessor();
    // Declared after the processor, so the editor is destroyed before the processor it refers to.
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    ASSERT_NE(editor, nullptr);
    // The product's own window at its unscaled size.
    auto* own = dynamic_cast<OvEditor*>(editor.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getProcessor(), p.get());
    EXPECT_EQ(editor->getAudioProcessor(), p.get());
    EXPECT_EQ(editor->getWidth(), 670);
    EXPECT_EQ(editor->getHeight(), 512);
}
