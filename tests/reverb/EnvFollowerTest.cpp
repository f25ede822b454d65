// Envelope follower: coefficients, the opening and closing phases, the level
// reads and their hand-over to another thread, block-size independence.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "reverb/EnvFollower.h"

namespace
{
// Drives an envelope follower through its free functions and checks envelope, coefficients and
// level reads against worked-out values or a reference run. Make hands out a configured follower,
// Feed pushes samples through it in blocks, and the tests then look at the returned envelope or
// straight at the follower's fields. The follower keeps its state between Feed calls, so a second
// call continues where the first one ended. The cross-thread test calls the processing itself
// while a second thread reads the levels.
struct EnvFollowerDeleter
{
    void operator()(EnvFollower* e) const { EnvFollowerFree(e); }
};
using EnvPtr = std::unique_ptr<EnvFollower, EnvFollowerDeleter>;

EnvPtr Make(float rate, float thresholdDb, float attack, float hold, float release)
{
    EnvPtr e(EnvFollowerNew(rate));
    EnvFollowerSetThresholdDb(e.get(), thresholdDb);
    EnvFollowerSetAttack(e.get(), attack);
    // Attack and hold together give reload, the length of the opening phase in samples, so both
    // have to be set before a test relies on it.
    EnvFollowerSetHold(e.get(), hold);
    EnvFollowerSetRelease(e.get(), release);
    return e;
}

// Runs a stereo input (left and right given) in blocks; returns the envelope.
std::vector<float> Feed(EnvFollower* e, const std::vector<float>& l, const std::vector<float>& r, size_t block)
{
    // The tests expect 0 or a positive envelope, so a sample left unwritten stands out as -1.
    std::vector<float> env(l.size(), -1.0f);
    for (size_t pos = 0; pos < l.size(); pos += block)
    {
        // The last block is cut to what is left: 1000 samples in blocks of 512 run as 512 and 488.
        // Both sides need the same length, and a block of 0 would never advance pos.
        const size_t m = std::min(block, l.size() - pos);
        float* in[2] = {const_cast<float*>(l.data()) + pos, const_cast<float*>(r.data()) + pos};
        EnvFollowerProcess(e, in, env.data() + pos, m);
    }
    return env;
}

// The right side is silent here, so the level comes from the given samples alone.
std::vector<float> Feed(EnvFollower* e, const std::vector<float>& mono, size_t block = 512)
{
    return Feed(e, mono, std::vector<float>(mono.size(), 0.0f), block);
}
} // namespace

TEST(EnvFollower, StartingValues)
{
    EnvPtr e(EnvFollowerNew(48000.0f));
    EXPECT_EQ(e->numChannels, 2);
    EXPECT_EQ(e->attackCoef, 1.0f);
    EXPECT_EQ(e->releaseCoef, 1.0f);
    EXPECT_EQ(e->reload, 0);
    EXPECT_EQ(e->envelope, 0.0f);
    EXPECT_EQ(e->threshold, 0.0f);
    // The audio thread must not wait on a lock held by the thread that reads the levels.
    EXPECT_TRUE(e->maxInput.is_lock_free());
    EXPECT_TRUE(e->samples.is_lock_free());
}

TEST(EnvFollower, Coefficients)
{
    struct Case
    {
        float rate, attack, hold, release;
        float attackCoef, releaseCoef;
        int reload;
    };
    // First row: 100 ms at 48 kHz are 4800 samples, so both coefficients are 1/4800, and attack
    // plus hold, 200 ms, give 9600. In the second row 2 ms at 44.1 kHz are 88.2 samples, stored as
    // 88.
    const Case cases[] = {
        {48000.0f, 100.0f, 100.0f, 100.0f, 1.0f / 4800.0f, 1.0f / 4800.0f, 9600},
        {44100.0f, 1.0f, 1.0f, 2000.0f, 1.0f / 44.1f, 1.0f / 88200.0f, 88},
        {192000.0f, 2000.0f, 2000.0f, 1.0f, 1.0f / 384000.0f, 1.0f / 192.0f, 768000},
        // Shorter than a sample: coefficient 1.
        {48000.0f, 0.01f, 0.0f, 0.02f, 1.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        auto e = Make(c.rate, -20.0f, c.attack, c.hold, c.release);
        EXPECT_FLOAT_EQ(e->attackCoef, c.attackCoef) << c.rate << " " << c.attack;
        EXPECT_FLOAT_EQ(e->releaseCoef, c.releaseCoef) << c.rate << " " << c.release;
        EXPECT_EQ(e->reload, c.reload) << c.rate << " " << c.attack << " " << c.hold;
    }
    auto e = Make(48000.0f, -36.0f, 100.0f, 100.0f, 100.0f);
    EXPECT_EQ(e->threshold, (float)std::pow(10.0, -36.0 / 20.0));
    EnvFollowerSetHold(e.get(), 50.0f); // reload follows the hold with the current attack
    // 100 ms attack plus 50 ms hold are 150 ms, which is 7200 samples at 48 kHz.
    EXPECT_EQ(e->reload, 7200);
}

TEST(EnvFollower, InputAtTheThresholdDoesNotOpen)
{
    auto e = Make(48000.0f, -12.0f, 1.0f, 1.0f, 10.0f);
    const float t = e->threshold;
    std::vector<float> at(1000, t);
    std::vector<float> negativeAt(1000, -t);
    for (float v : Feed(e.get(), at))
        ASSERT_EQ(v, 0.0f);
    // Both sides sit at the threshold's magnitude with opposite signs. A follower that added the
    // magnitudes would see twice the threshold and open.
    for (float v : Feed(e.get(), at, negativeAt, 100))
        ASSERT_EQ(v, 0.0f);
    // The next float above the threshold is the smallest input that may open it, which pins the
    // comparison as strictly greater.
    std::vector<float> above(1, std::nextafter(t, 1.0f));
    EXPECT_GT(Feed(e.get(), above)[0], 0.0f);
}

// One sample above the threshold at 48 kHz, attack and hold 100 ms: 9600
// samples of opening from 0 to 1 - (1 - 1/4800)^9600, then the decay.
TEST(EnvFollower, SingleSampleOpensForAttackPlusHold)
{
    auto e = Make(48000.0f, -40.0f, 100.0f, 100.0f, 100.0f);
    std::vector<float> in(20000, 0.0f);
    in[0] = 0.5f;
    const std::vector<float> env = Feed(e.get(), in, 1000);
    // The opening covers indices 0 to 9599, so index 9600 is the first sample of the decay.
    for (size_t i = 1; i < 9600; ++i)
        ASSERT_GT(env[i], env[i - 1]) << i;
    const double expected = 1.0 - std::pow(1.0 - 1.0 / 4800.0, 9600.0);
    EXPECT_NEAR(env[9599], expected, 1e-4);
    EXPECT_NEAR(env[9599], 0.865, 1e-3);
    EXPECT_LT(env[9600], env[9599]);
    // One release step multiplies the envelope by 1 - releaseCoef, heading straight for 0.
    EXPECT_FLOAT_EQ(env[9600], env[9599] * (1.0f - e->releaseCoef));
    EXPECT_EQ(e->attacking, 0);

    // With release 100 ms the envelope falls to about 37 % after 4800 samples.
    EXPECT_NEAR(env[9599 + 4800] / env[9599], std::exp(-1.0), 2e-4);
}

TEST(EnvFollower, LaterSamplesAboveRestartTheOpening)
{
    auto e = Make(48000.0f, -40.0f, 10.0f, 10.0f, 10.0f); // reload 960
    // Without a restart the envelope would turn at index 960. The sample at 500 starts the 960
    // anew, so the last rising index is 500 + 960 - 1 = 1459. In blocks of 64 the restart falls
    // inside a block and the count runs across many.
    std::vector<float> in(3000, 0.0f);
    in[0] = in[500] = 0.5f;
    const std::vector<float> env = Feed(e.get(), in, 64);
    for (size_t i = 1; i < 1460; ++i)
        ASSERT_GT(env[i], env[i - 1]) << i;
    EXPECT_LT(env[1460], env[1459]);
}

TEST(EnvFollower, SubSampleTimesJumpInOneSample)
{
    // 0.01 ms is 0.48 samples, so both coefficients are 1 and reload is 0. The sample above the
    // threshold still gets its attack step to 1, and the next one falls to 0 at once.
    auto e = Make(48000.0f, -40.0f, 0.01f, 0.0f, 0.01f);
    std::vector<float> in = {0.5f, 0.0f, 0.0f};
    const std::vector<float> env = Feed(e.get(), in);
    EXPECT_EQ(env[0], 1.0f);
    EXPECT_EQ(env[1], 0.0f);
    EXPECT_EQ(env[2], 0.0f);
    EXPECT_EQ(e->attacking, 0); // an opening phase of no samples ends at once
}

TEST(EnvFollower, ReadLevels)
{
    auto e = Make(48000.0f, -40.0f, 0.01f, 5.0f, 100.0f);
    float inDb = 0.0f, envDb = 0.0f;
    // Nothing has been processed yet: the return value 0 says so, and both levels are the -144 dB
    // floor.
    EXPECT_EQ(EnvFollowerReadLevels(e.get(), &inDb, &envDb), 0);
    EXPECT_EQ(inDb, -144.0f);
    EXPECT_EQ(envDb, -144.0f);

    std::vector<float> l(100, 0.0f), r(100, 0.0f);
    l[10] = 0.25f;
    r[20] = -0.5f;
    // The larger magnitude of the two sides counts, here the negative 0.5 on the right, about -6
    // dB.
    Feed(e.get(), l, r, 100);
    EXPECT_EQ(EnvFollowerReadLevels(e.get(), &inDb, &envDb), 1);
    EXPECT_NEAR(inDb, 20.0 * std::log10(0.5), 1e-5);
    EXPECT_NEAR(envDb, 0.0f, 1e-5); // opened to 1 in one sample

    // A second read with nothing processed in between.
    EXPECT_EQ(EnvFollowerReadLevels(e.get(), &inDb, &envDb), 0);
    EXPECT_EQ(inDb, -144.0f);
    EXPECT_EQ(envDb, -144.0f);

    // The largest values over all blocks since the read, not the last block's.
    std::vector<float> loud(64, 0.0f), soft(64, 0.0f), none(64, 0.0f);
    loud[3] = 0.8f;
    soft[3] = 0.1f;
    Feed(e.get(), loud, none, 64);
    // The quieter second block, at -20 dB, must not replace the maximum of the first.
    Feed(e.get(), soft, none, 64);
    EXPECT_EQ(EnvFollowerReadLevels(e.get(), &inDb, &envDb), 1);
    EXPECT_NEAR(inDb, 20.0 * std::log10(0.8), 1e-5);
    EXPECT_NEAR(envDb, 0.0f, 1e-5);
}

TEST(EnvFollower, SilenceAfterResetReadsMinus144)
{
    auto e = Make(48000.0f, -40.0f, 10.0f, 10.0f, 100.0f);
    std::vector<float> loud(1000, 0.9f);
    Feed(e.get(), loud);
    EXPECT_GT(e->envelope, 0.0f);
    const int counter = e->counter;
    EnvFollowerReset(e.get());
    EXPECT_EQ(e->envelope, 0.0f);
    EXPECT_EQ(e->attacking, 0);
    // The reset ends the opening through attacking and leaves counter as it was. The silent run
    // below shows that the leftover count does not reopen the envelope.
    EXPECT_EQ(e->counter, counter);
    EXPECT_EQ(e->samples.load(), 0);

    std::vector<float> silence(1000, 0.0f);
    for (float v : Feed(e.get(), silence))
        ASSERT_EQ(v, 0.0f);
    // Silence cannot lower a maximum, so a 0 here means the reset cleared the one left by the loud
    // run.
    EXPECT_EQ(e->maxEnvelope.load(), 0.0f);
    float inDb = 0.0f, envDb = 0.0f;
    EXPECT_EQ(EnvFollowerReadLevels(e.get(), &inDb, &envDb), 1);
    EXPECT_EQ(inDb, -144.0f);
    EXPECT_EQ(envDb, -144.0f);
}

TEST(EnvFollower, BlockSizeIndependence)
{
    std::vector<float> l(30000), r(30000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Bursts of a tone every 7000 samples, the right side louder in alternate bursts.
        const bool burst = (i % 7000) < 1500;
        const float s = burst ? 0.3f * std::sin(0.05f * (float)i) : 0.001f;
        l[i] = s;
        r[i] = ((i / 7000) % 2) ? 1.5f * s : 0.5f * s;
    }
    // Threshold -24 dB is about 0.063: the bursts peak well above it and the 0.001 floor between
    // them stays below, so the run goes through opening and closing several times.
    auto ref = Make(44100.0f, -24.0f, 5.0f, 20.0f, 50.0f);
    // One sample per call is the reference; the comparisons below are exact, not within a
    // tolerance.
    const std::vector<float> want = Feed(ref.get(), l, r, 1);
    for (size_t block : {3, 64, 1024, 30000})
    {
        auto e = Make(44100.0f, -24.0f, 5.0f, 20.0f, 50.0f);
        EXPECT_EQ(Feed(e.get(), l, r, block), want) << block;
        EXPECT_EQ(e->envelope, ref->envelope);
        EXPECT_EQ(e->maxEnvelope.load(), ref->maxEnvelope.load());
        EXPECT_EQ(e->samples.load(), ref->samples.load());
    }
}

// The editor's thread reads and clears the maxima while the audio thread
// writes them: no maximum is lost, and every read reports only what was seen.
TEST(EnvFollower, LevelsReadFromAnotherThread)
{
    auto e = Make(48000.0f, -60.0f, 1.0f, 1.0f, 1.0f);
    const int blocks = 4000;
    std::atomic<bool> done{false};
    // The reader thread alone writes this until the join, so it needs no atomic.
    float bestRead = -1000.0f;
    int reads = 0;
    std::thread reader([&] {
        float inDb, envDb;
        while (!done.load())
        {
            if (EnvFollowerReadLevels(e.get(), &inDb, &envDb))
            {
                ++reads;
                bestRead = std::max(bestRead, inDb);
            }
        }
        // Picks up what was processed between the loop's last read and done being set.
        if (EnvFollowerReadLevels(e.get(), &inDb, &envDb))
            bestRead = std::max(bestRead, inDb);
    });
    std::vector<float> l(64), r(64), env(64);
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 64; ++i)
        {
            // This ramp stays below 0.5, about -6 dB. Losing the single 0.999 peak would therefore
            // leave bestRead some 6 dB too low.
            l[i] = 0.5f * (float)((b * 64 + i) % 97) / 97.0f;
            r[i] = 0.0f;
        }
        if (b == 1234)
            l[17] = 0.999f; // one clear peak somewhere in the stream
        peak = std::max(peak, *std::max_element(l.begin(), l.end()));
        float* in[2] = {l.data(), r.data()};
        EnvFollowerProcess(e.get(), in, env.data(), 64);
    }
    // Set after the last block, so the reader's final read covers the whole stream.
    done.store(true);
    reader.join();
    EXPECT_FLOAT_EQ(bestRead, (float)(20.0 * std::log10((double)peak)));
}
