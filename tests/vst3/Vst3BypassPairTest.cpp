// Enable and Bypass are one value behind two host parameters: whatever writes
// one of them, the host's copies of both follow the plug-in, and the host's
// next write of either takes effect. Through the built bundle, with the
// tests' own VST3 host.
#include <gtest/gtest.h>

#include "tests/vst3/BypassPairWrites.h"
#include "tests/vst3/Vst3TestHost.h"

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace vst3host;
using bypasspair::AllSequences;
using bypasspair::Describe;
using bypasspair::EnableAfter;
using bypasspair::TailSoundsAs;
using bypasspair::Write;

namespace
{
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

// The built bundle in the tests' own host, prepared for blocks of up to
// `longest` samples, and the ids of the pair.
class PairHost : public ::testing::Test
{
protected:
    explicit PairHost(int longest) : longestBlock(longest) {}

    void SetUp() override
    {
        ASSERT_TRUE(library.Factory() != nullptr) << library.Error();
        plugin = std::make_unique<Plugin>(library);
        ASSERT_TRUE(plugin->Ok()) << plugin->Error();
        ASSERT_TRUE(plugin->Prepare(kRate, longestBlock));
        enable = plugin->Id("Enable");
        bypass = plugin->BypassId();
        ASSERT_NE(enable, Steinberg::Vst::kNoParamId);
    }
    void TearDown() override { plugin.reset(); }

    // The host's copies and the controller agree, and say `enabled`.
    ::testing::AssertionResult Reads(double enabled)
    {
        const double e = plugin->HostValue(enable), b = plugin->HostValue(bypass);
        const double ce = plugin->controller->getParamNormalized(enable);
        const double cb = plugin->controller->getParamNormalized(bypass);
        if (e != enabled || b != 1.0 - enabled || ce != enabled || cb != 1.0 - enabled)
            return ::testing::AssertionFailure() << "host copies Enable " << e << " Bypass " << b
                                                 << ", controller Enable " << ce << " Bypass " << cb
                                                 << " for Enable " << enabled;
        return ::testing::AssertionSuccess();
    }

    const int longestBlock;
    Library library{ BR_VST3_LIBRARY };
    std::unique_ptr<Plugin> plugin;
    ParamID enable = Steinberg::Vst::kNoParamId, bypass = Steinberg::Vst::kNoParamId;
};

class BypassPair : public PairHost
{
protected:
    BypassPair() : PairHost(kBlock) {}

    void SetUp() override
    {
        PairHost::SetUp();
        if (HasFatalFailure())
            return;
        Blocks(4);
    }

    // n blocks of silence; the energy of their output.
    double Blocks(int n, bool impulse = false)
    {
        std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
        const float* in[2] = { in0.data(), in1.data() };
        float* out[2] = { out0.data(), out1.data() };
        double energy = 0.0;
        for (int b = 0; b < n; ++b)
        {
            in0.assign(kBlock, 0.0f);
            in1.assign(kBlock, 0.0f);
            if (impulse && b == 0)
                in0[0] = in1[0] = 1.0f;
            EXPECT_EQ(plugin->Process(in, out, kBlock), Steinberg::kResultOk);
            for (int i = 0; i < kBlock; ++i)
                energy += double(out0[i]) * out0[i] + double(out1[i]) * out1[i];
        }
        return energy;
    }

    // The reverb's tail: what comes out 30 ms to 300 ms after an impulse.
    double Tail()
    {
        Blocks(24); // any switch's fade has run out
        Blocks(3, true);
        return Blocks(25);
    }

    // Both host copies agree with the plug-in's Enable.
    ::testing::AssertionResult HostMatches(float enabled)
    {
        const float held = plugin->EnableInState();
        if (held != enabled)
            return ::testing::AssertionFailure() << "the plug-in holds Enable " << held << ", not " << enabled;
        return Reads(enabled);
    }
};
} // namespace

// The fault as found: the host's bypass on, then its Enable on; with the
// transport running, and stopped (where the controller passes the host's
// writes to the plug-in and dropped the second one as unchanged).
TEST_F(BypassPair, BypassOnThenEnableOnPlaysWet)
{
    const double wet = Tail();
    ASSERT_GT(wet, 1e-4);
    for (const bool processing : { true, false })
    {
        SCOPED_TRACE(processing ? "processing" : "stopped");
        plugin->playing = processing;
        Blocks(1);
        plugin->HostWrite(bypass, 1.0);
        if (processing)
            Blocks(1);
        EXPECT_TRUE(WaitFor([&] { return HostMatches(0.0f); }));
        EXPECT_TRUE(HostMatches(0.0f));
        EXPECT_LT(Tail(), wet * 1e-6) << "bypassed: no tail";

        plugin->HostWrite(enable, 1.0);
        if (processing)
            Blocks(1);
        EXPECT_TRUE(WaitFor([&] { return HostMatches(1.0f); }));
        EXPECT_TRUE(HostMatches(1.0f));
        EXPECT_GT(Tail(), wet * 0.5) << "enabled again: the tail is back";
    }
}

// The host hears the twin within its write, before any block: the
// controller answers with both values (performEdit). The block then plays
// what the write asked for, and nothing more comes back once the host has it.
TEST_F(BypassPair, TheHostHearsTheTwinWithinTheWrite)
{
    for (const bool processing : { true, false })
    {
        SCOPED_TRACE(processing ? "processing" : "stopped");
        plugin->playing = processing;
        Blocks(1);
        const size_t before = plugin->handler.Edits().size();
        plugin->HostWrite(bypass, 1.0);
        const auto edits = plugin->handler.Edits();
        ASSERT_EQ(edits.size(), before + 2);
        EXPECT_EQ(edits[before], std::make_pair(enable, 0.0));
        EXPECT_EQ(edits[before + 1], std::make_pair(bypass, 1.0));
        EXPECT_EQ(plugin->HostValue(enable), 0.0);
        EXPECT_EQ(plugin->controller->getParamNormalized(enable), 0.0);
        Blocks(1);
        EXPECT_TRUE(HostMatches(0.0f));
        // Quiet once the host has it: no output changes, no more edits.
        Blocks(1);
        const size_t settled = plugin->handler.Edits().size();
        Blocks(2);
        EXPECT_TRUE(plugin->LastOutputChanges().Points().empty());
        EXPECT_EQ(plugin->handler.Edits().size(), settled);

        plugin->HostWrite(enable, 1.0);
        Blocks(2);
        ASSERT_TRUE(HostMatches(1.0f));
    }
}

// Every write takes effect and the copies follow, whichever parameter and
// whichever way the host writes: with the transport running (the change
// comes with the next block) or stopped and not processing (the controller
// hands it to the plug-in at once, the answer comes from the plug-in's
// message thread).
TEST_F(BypassPair, EveryWriteTakesEffectAndTheHostFollows)
{
    const std::vector<std::vector<Write>> sequences = {
        { { true, 1.0 }, { false, 1.0 } },
        { { false, 0.0 }, { true, 0.0 } },
        { { true, 1.0 }, { true, 0.0 }, { false, 0.0 }, { true, 1.0 }, { false, 1.0 }, { false, 0.0 }, { true, 0.0 } },
        { { false, 0.0 }, { false, 1.0 }, { true, 1.0 }, { true, 1.0 }, { false, 0.0 }, { true, 0.0 } },
    };
    for (const bool processing : { true, false })
        for (size_t s = 0; s < sequences.size(); ++s)
        {
            SCOPED_TRACE(std::string(processing ? "processing" : "stopped") + ", sequence " + std::to_string(s));
            // A stopped host: one block tells the plug-in, then no more.
            plugin->playing = processing;
            Blocks(1);
            for (size_t w = 0; w < sequences[s].size(); ++w)
            {
                SCOPED_TRACE("write " + std::to_string(w));
                const Write& write = sequences[s][w];
                const float expected = float(EnableAfter(write));
                plugin->HostWrite(write.toBypass ? bypass : enable, write.value);
                if (processing)
                    Blocks(1);
                else
                    EXPECT_TRUE(WaitFor([&] { return HostMatches(expected); }));
                EXPECT_TRUE(HostMatches(expected));
            }
            // Back to the start for the next sequence.
            plugin->playing = true;
            plugin->HostWrite(enable, 1.0);
            Blocks(1);
            ASSERT_TRUE(HostMatches(1.0f));
        }
}

namespace
{
// Every sequence of two and of three writes over {Enable, Bypass} x {0, 1},
// sent with no block between them, then one block of an impulse long enough
// to hear the reverb's tail after any switch's fade (50 ms).
class BypassPairSequences : public PairHost
{
protected:
    static constexpr int kLong = 8192, kImpulseAt = 2400;

    BypassPairSequences() : PairHost(kLong) {}

    void SetUp() override
    {
        PairHost::SetUp();
        if (HasFatalFailure())
            return;
        Block(false);
        wet = Block(true);
        ASSERT_GT(wet, 1e-4);
    }

    // One block; with an impulse, the energy of its tail (from 1 ms after it).
    double Block(bool impulse)
    {
        std::vector<float> in0(kLong), in1(kLong), out0(kLong), out1(kLong);
        if (impulse)
            in0[kImpulseAt] = in1[kImpulseAt] = 1.0f;
        const float* in[2] = { in0.data(), in1.data() };
        float* out[2] = { out0.data(), out1.data() };
        EXPECT_EQ(plugin->Process(in, out, kLong), Steinberg::kResultOk);
        double energy = 0.0;
        for (int i = kImpulseAt + 48; i < kLong; ++i)
            energy += double(out0[i]) * out0[i] + double(out1[i]) * out1[i];
        return energy;
    }

    void Start(double enabled)
    {
        plugin->HostWrite(enable, enabled);
        Block(false);
        Block(false);
        ASSERT_TRUE(Reads(enabled));
        ASSERT_EQ(plugin->EnableInState(), float(enabled));
    }

    double wet = 0.0;
};
} // namespace

// The host's own thread writes: its copies and the controller read
// consistent right after every write, and the block sounds as the last
// write asked; with the transport running and stopped, from either state.
TEST_F(BypassPairSequences, TheLastWriteWins)
{
    for (const bool processing : { true, false })
        for (const double start : { 1.0, 0.0 })
            for (const auto& writes : AllSequences())
            {
                SCOPED_TRACE(std::string(processing ? "processing" : "stopped") + ", from Enable " +
                             std::to_string(int(start)) + ": " + Describe(writes));
                plugin->playing = processing;
                Start(start);
                for (size_t w = 0; w < writes.size(); ++w)
                {
                    plugin->HostWrite(writes[w].toBypass ? bypass : enable, writes[w].value);
                    EXPECT_TRUE(Reads(EnableAfter(writes[w]))) << "right after write " << w;
                }
                const double expected = EnableAfter(writes.back());
                const double tail = Block(true);
                EXPECT_TRUE(TailSoundsAs(expected, tail, wet))
                    << "tail " << tail << " against " << wet << " when enabled";
                EXPECT_TRUE(Reads(expected)) << "after the block";
                EXPECT_EQ(plugin->EnableInState(), float(expected));
            }
}

// Another thread of the host's writes; the host's copies, the controller
// and the plug-in agree after the next block, which sounds as the last
// write asked.
TEST_F(BypassPairSequences, WritesFromAnotherThreadHoldAfterTheNextBlock)
{
    for (const double start : { 1.0, 0.0 })
        for (const auto& writes : AllSequences())
        {
            SCOPED_TRACE("from Enable " + std::to_string(int(start)) + ": " + Describe(writes));
            Start(start);
            std::thread([&] {
                for (const Write& w : writes)
                    plugin->HostWrite(w.toBypass ? bypass : enable, w.value);
            }).join();
            const double expected = EnableAfter(writes.back());
            const double tail = Block(true);
            EXPECT_TRUE(TailSoundsAs(expected, tail, wet))
                << "tail " << tail << " against " << wet << " when enabled";
            EXPECT_TRUE(Reads(expected));
            EXPECT_EQ(plugin->EnableInState(), float(expected));
        }
}

// A block that brings both at once, in either order and contradicting each
// other or not (automation the host sends without its controller): the
// host's copies and the controller read what the plug-in ended with right
// after the block, and the next block sounds so.
TEST_F(BypassPairSequences, ABlockWithBothEndsAgreed)
{
    for (const double start : { 1.0, 0.0 })
        for (const double e : { 0.0, 1.0 })
            for (const double b : { 0.0, 1.0 })
                for (const bool bypassFirst : { false, true })
                {
                    SCOPED_TRACE("from Enable " + std::to_string(int(start)) + ": enable=" + std::to_string(int(e)) +
                                 " bypass=" + std::to_string(int(b)) + (bypassFirst ? ", bypass listed first" : ""));
                    Start(start);
                    ParamChanges both;
                    if (bypassFirst)
                        both.Add(bypass, 0, b);
                    both.Add(enable, 0, e);
                    if (!bypassFirst)
                        both.Add(bypass, 0, b);
                    std::vector<float> in0(kLong), in1(kLong), out0(kLong), out1(kLong);
                    const float* in[2] = { in0.data(), in1.data() };
                    float* out[2] = { out0.data(), out1.data() };
                    ASSERT_EQ(plugin->Process(in, out, kLong, &both), Steinberg::kResultOk);
                    const float held = plugin->EnableInState();
                    // The last one listed wins in the plug-in.
                    EXPECT_EQ(held, float(bypassFirst ? e : 1.0 - b));
                    EXPECT_TRUE(Reads(held));
                    const double tail = Block(true);
                    EXPECT_TRUE(TailSoundsAs(held, tail, wet)) << "tail " << tail;
                    EXPECT_TRUE(Reads(held));
                }
}
