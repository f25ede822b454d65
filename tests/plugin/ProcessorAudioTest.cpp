#include "tests/plugin/PluginTestUtil.h"

#include <limits>

#include "fxlib/Fx.h"
#include "reverb/BrFx.h"

using namespace brtest;

namespace
{
class Audio : public ProcessorFixture
{
};

const OvfxContext* Ctx(Br6Processor& p)
{
    return p.GetOvfx()->GetContext();
}

juce::AudioProcessor::BusesLayout Layout(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add(in);
    l.outputBuses.add(out);
    return l;
}
} // namespace

// Every rate, mono and stereo in, blocks of awkward sizes: the reverb answers
// an impulse with a finite, decaying tail on both outputs.
TEST_F(Audio, PlaysAtEveryRateAndLayout)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int numIn : { 1, 2 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << numIn << " in");
            auto p = MakeProcessor();
            ASSERT_TRUE(Prepare(*p, rate, 512, numIn));
            const OvfxContext* ctx = Ctx(*p);
            ASSERT_NE(ctx, nullptr);
            EXPECT_EQ(ctx->sampRate, float(rate));
            EXPECT_EQ(ctx->numIn, numIn);
            EXPECT_EQ(ctx->numOut, 2);

            const auto out = Play(*p, Impulse(size_t(rate / 2)), { 1, 7, 64, 511, 512, 1000, 13, 4096 });
            ASSERT_EQ(out.size(), 2u);
            EXPECT_TRUE(AllFinite(out));
            for (const auto& ch : out)
                EXPECT_GT(Energy(ch, size_t(rate / 100)), 1e-6); // reverb after the first 10 ms
        }
}

TEST_F(Audio, SilenceInGivesSilenceOut)
{
    auto p = MakeProcessor();
    ASSERT_TRUE(Prepare(*p, 48000, 256));
    const auto out = Play(*p, std::vector<float>(48000, 0.0f), { 256, 100 });
    for (const auto& ch : out)
        EXPECT_EQ(Energy(ch), 0.0);
}

// A mono input feeds both reverb inputs: the result equals a stereo input
// carrying the same signal on both channels.
TEST_F(Audio, MonoInputMatchesDualMono)
{
    std::vector<float> sig(24000);
    for (size_t i = 0; i < sig.size(); ++i)
        sig[i] = 0.3f * std::sin(0.01f * float(i)) * (i < 4000 ? 1.0f : 0.0f);
    auto mono = MakeProcessor();
    auto stereo = MakeProcessor();
    ASSERT_TRUE(Prepare(*mono, 48000, 480, 1));
    ASSERT_TRUE(Prepare(*stereo, 48000, 480, 2));
    const auto a = Play(*mono, sig, { 480 });
    const auto b = Play(*stereo, sig, { 480 });
    ASSERT_EQ(a.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < sig.size(); ++i)
            ASSERT_FLOAT_EQ(a[c][i], b[c][i]) << "channel " << c << " sample " << i;
}

TEST_F(Audio, RebuildsOnlyWhenRateOrLayoutChanges)
{
    auto p = MakeProcessor();
    ASSERT_TRUE(Prepare(*p, 44100, 512));
    Fx* fx = p->GetOvfx()->GetEffect();
    Play(*p, Impulse(4410), { 512 });
    ASSERT_TRUE(fx->active);

    // The same context again: the running effect and its tail stay.
    ASSERT_TRUE(Prepare(*p, 44100, 256));
    EXPECT_EQ(p->GetOvfx()->GetEffect(), fx);
    EXPECT_TRUE(fx->active);
    const auto tail = Play(*p, std::vector<float>(4410, 0.0f), { 256 });
    EXPECT_GT(Energy(tail[0]), 1e-8);

    // Set values away from the defaults, then change the rate: a new effect,
    // the values carried over exactly.
    const std::pair<int, float> changes[] = { { kBr6LateAlg, 1.0f },   { kBr6LateDecay, 0.3f }, { kBr6WetMix, 0.8f },
                                              { kBr6EnvAttack, 0.7f }, { kBr6ReflType, 0.5f },  { kBr6Enable, 1.0f },
                                              { kBr6WetDelay, 0.123f } };
    for (const auto& c : changes)
        Param(*p, c.first)->setValue(c.second);
    std::vector<float> before;
    for (int i = 0; i < 27; ++i)
        before.push_back(Param(*p, i)->getValue());

    ASSERT_TRUE(Prepare(*p, 48000, 256));
    EXPECT_EQ(Ctx(*p)->sampRate, 48000.0f);
    EXPECT_FALSE(p->GetOvfx()->GetEffect()->active); // a fresh effect
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(Param(*p, i)->getValue(), before[size_t(i)]) << i;
    // The defaults are still factory preset 0's.
    EXPECT_FLOAT_EQ(Param(*p, kBr6EnvAttack)->getDefaultValue(), Param(*p, kBr6EnvAttack)->convertToNormalised(1.0f));

    // The new effect's slots take the carried values at its first block.
    Play(*p, std::vector<float>(256, 0.0f), { 256 });
    auto* reverb = Controller(*p)->GetReverb();
    ASSERT_NE(reverb, nullptr);
    EXPECT_FLOAT_EQ(reverb->wetMix.value, Param(*p, kBr6WetMix)->getPlainValue());
    EXPECT_FLOAT_EQ(reverb->envAttack.value, Param(*p, kBr6EnvAttack)->getPlainValue());
    EXPECT_FLOAT_EQ(reverb->wetDelayMs.value, Param(*p, kBr6WetDelay)->getPlainValue());

    // A layout change rebuilds too.
    Fx* stereoFx = p->GetOvfx()->GetEffect();
    ASSERT_TRUE(Prepare(*p, 48000, 256, 1));
    EXPECT_EQ(Ctx(*p)->numIn, 1);
    EXPECT_FALSE(p->GetOvfx()->GetEffect()->active);
    (void)stereoFx;
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(Param(*p, i)->getValue(), before[size_t(i)]) << i;
}

TEST_F(Audio, RefusedPreparationsKeepTheRunningEffect)
{
    auto p = MakeProcessor();
    ASSERT_TRUE(Prepare(*p, 96000, 512));
    Play(*p, Impulse(512), { 512 });
    Fx* fx = p->GetOvfx()->GetEffect();
    const double bad[] = { 384000.0, 192001.0, 4000.0, 7999.0, -48000.0,
                           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0 };
    for (double rate : bad)
    {
        SCOPED_TRACE(rate);
        p->prepareToPlay(rate, 512);
        EXPECT_EQ(p->GetOvfx()->GetEffect(), fx);
        EXPECT_TRUE(fx->active);
        EXPECT_EQ(Ctx(*p)->sampRate, 96000.0f);
    }
    p->prepareToPlay(48000, 0); // no block size: nothing changes either
    EXPECT_EQ(p->GetOvfx()->GetEffect(), fx);
    // The edges of the range are accepted.
    p->prepareToPlay(192000.0, 64);
    EXPECT_EQ(Ctx(*p)->sampRate, 192000.0f);
    p->prepareToPlay(8000.0, 64);
    EXPECT_EQ(Ctx(*p)->sampRate, 8000.0f);
}

TEST_F(Audio, BusLayoutsOnOffer)
{
    auto p = MakeProcessor();
    using S = juce::AudioChannelSet;
    struct Row
    {
        S in, out;
        bool ok;
    };
    const Row rows[] = { { S::mono(), S::stereo(), true },  { S::stereo(), S::stereo(), true },
                         { S::mono(), S::mono(), false },   { S::stereo(), S::mono(), false },
                         { S::create5point1(), S::stereo(), false }, { S::stereo(), S::create5point1(), false },
                         { S::disabled(), S::stereo(), false } };
    for (const auto& r : rows)
        EXPECT_EQ(p->isBusesLayoutSupported(Layout(r.in, r.out)), r.ok)
            << r.in.getDescription() << " -> " << r.out.getDescription();
}

TEST_F(Audio, EmptyBlocksAndStatistics)
{
    auto p = MakeProcessor();
    ASSERT_TRUE(Prepare(*p, 48000, 512));
    OvfxC* ctl = p->GetOvfx();
    HostBlock empty(2, 0);
    const int64_t overrunsBefore = ctl->GetOverruns();
    for (int i = 0; i < 100; ++i)
        p->processBlock(empty.buffer, empty.midi);
    EXPECT_EQ(ctl->GetOverruns(), overrunsBefore);
    EXPECT_EQ(ctl->GetBlockLengths().count, 100);
    EXPECT_EQ(ctl->GetBlockLengths().max, 0.0);

    // An empty block still hands parameter changes over (VST3 hosts flush
    // parameters that way).
    Param(*p, kBr6WetMix)->setValue(0.9f);
    p->processBlock(empty.buffer, empty.midi);
    EXPECT_FLOAT_EQ(Controller(*p)->GetReverb()->wetMix.value, 0.9f);

    Play(*p, std::vector<float>(1000, 0.0f), { 300 });
    EXPECT_EQ(ctl->GetBlockLengths().count, 105);
    EXPECT_EQ(ctl->GetBlockLengths().max, 300.0);
    EXPECT_EQ(ctl->GetBlockLengths().sum, 1000.0);
}

TEST_F(Audio, ReleaseResourcesClearsTheTail)
{
    auto p = MakeProcessor();
    ASSERT_TRUE(Prepare(*p, 48000, 512));
    Play(*p, Impulse(2048), { 512 });
    p->releaseResources();
    const auto out = Play(*p, std::vector<float>(4800, 0.0f), { 512 });
    EXPECT_EQ(Energy(out[0]) + Energy(out[1]), 0.0);
    // The values stay.
    EXPECT_FLOAT_EQ(Param(*p, kBr6WetMix)->getPlainValue(), 0.5f);
}

TEST_F(Audio, NarrowBufferIsLeftAlone)
{
    auto p = MakeProcessor();
    ASSERT_TRUE(Prepare(*p, 48000, 64));
    HostBlock b(1, 64); // the host hands fewer channels than the layout it prepared
    b.buffer.setSample(0, 0, 0.5f);
    p->processBlock(b.buffer, b.midi);
    EXPECT_EQ(b.buffer.getSample(0, 0), 0.5f);
}

// Switching the reverb off through the host's bypass passes the input through
// (after the crossfade).
TEST_F(Audio, BypassPassesInputThrough)
{
    auto p = MakeProcessor();
    ASSERT_TRUE(Prepare(*p, 48000, 256));
    p->getBypassParameter()->setValue(1.0f);
    EXPECT_EQ(Param(*p, kBr6Enable)->getPlainValue(), 0.0f);
    Play(*p, std::vector<float>(4800, 0.0f), { 256 });
    std::vector<float> sig(2048);
    for (size_t i = 0; i < sig.size(); ++i)
        sig[i] = 0.25f * std::sin(0.05f * float(i));
    const auto out = Play(*p, sig, { 256 });
    for (size_t i = 0; i < sig.size(); ++i)
    {
        ASSERT_NEAR(out[0][i], sig[i], 1e-6f) << i;
        ASSERT_NEAR(out[1][i], sig[i], 1e-6f) << i;
    }
}
