// Early reflections: the pattern table, the tap computation, the crossfade on
// pattern and size changes, clearing and block-size independence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reverb/EarlyRefl.h"

namespace
{
// Deterministic white noise in [-1, 1).
std::vector<float> Noise(size_t n, uint32_t seed)
{
    std::vector<float> v(n);
    uint32_t s = seed;
    for (auto& x : v)
    {
        s = s * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, 0 to 16777215. Dividing by 2^23 and subtracting 1
        // gives -1 up to 1 - 2^-23, and a float holds each of these steps exactly, so nothing
        // rounds up to 1.
        x = (float)((double)(s >> 8) / 8388608.0 - 1.0);
    }
    return v;
}

// One buffer per side. size() looks at the left one alone, so code that fills l and r separately,
// as NoiseStereo does, must give both the same length.
struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

Stereo NoiseStereo(size_t n, uint32_t seed)
{
    Stereo s;
    s.l = Noise(n, seed);
    // The right side gets a different seed (11 gives 80), so that swapped sides or leakage from
    // one side into the other would show in a comparison.
    s.r = Noise(n, seed * 7u + 3u);
    return s;
}

// Runs samples [from, to) of `in` through the engine into `out`, in blocks of `block`.
void Feed(EarlyRefl* e, const Stereo& in, Stereo& out, size_t from, size_t to, size_t block)
{
    // The last block is cut to what remains, so the engine sees exactly to - from samples; with
    // from equal to to it is not called. A block of 0 would loop forever, since pos would not
    // advance.
    for (size_t pos = from; pos < to;)
    {
        const size_t m = std::min(block, to - pos);
        // The input arrives const but the pointer array needs plain float pointers. Tests compare
        // the output with the same input afterwards, so they rely on the engine leaving it
        // unchanged.
        float* ip[2] = {const_cast<float*>(in.l.data()) + pos, const_cast<float*>(in.r.data()) + pos};
        float* op[2] = {out.l.data() + pos, out.r.data() + pos};
        EarlyReflProcess(e, ip, op, m);
        pos += m;
    }
}

// Carries on from the engine's present ring content, write position and settings; nothing is reset
// here. Some tests use that to fill the ring first and drop the returned output.
Stereo RunAll(EarlyRefl* e, const Stereo& in, size_t block)
{
    Stereo out(in.size());
    Feed(e, in, out, 0, in.size(), block);
    return out;
}

// Lets unique_ptr release the engine through EarlyReflFree, the counterpart of EarlyReflNew, also
// when a failed ASSERT leaves the test early.
struct EarlyReflDeleter
{
    void operator()(EarlyRefl* e) const { EarlyReflFree(e); }
};
using EarlyReflPtr = std::unique_ptr<EarlyRefl, EarlyReflDeleter>;

// maxTime is the longest delay in seconds. The default 0.5 leaves room for the latest table time
// allowed, 0.3 s, at the largest size tested: 0.3 x 1.5 = 0.45 s.
EarlyReflPtr Make(float sampleRate, float maxTime = 0.5f)
{
    return EarlyReflPtr(EarlyReflNew(sampleRate, maxTime));
}

// Looks for an exact, case-sensitive match. A misspelt name gives nullptr, which the callers do
// not check before using it, so the strings in the case tables must equal the table's names.
const ReflPattern* Pattern(const char* name)
{
    for (const ReflPattern* p : ReflPatterns)
        if (std::strcmp(p->name, name) == 0)
            return p;
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// Pattern table

TEST(ReflPatternTable, NamesInOrder)
{
    // The position matters as well as the name: other tests reach patterns by number, such as 0
    // for "Anechoic" and 1 to 10 for the irregular ones.
    const char* names[kNumReflPatterns] = {"Anechoic", "Hall1",    "Hall2",  "Cathedral", "Nightclub",
                                           "Room1",    "Room2",    "Chamber1", "Chamber2", "Plate1",
                                           "Plate2",   "Echo",     "Ping-pong"};
    for (int i = 0; i < kNumReflPatterns; ++i)
    {
        ASSERT_NE(ReflPatterns[i], nullptr);
        EXPECT_STREQ(ReflPatterns[i]->name, names[i]) << i;
    }
}

// Three patterns are small enough to compare tap by tap. Times and gains must equal the float
// literals exactly, with no tolerance.
TEST(ReflPatternTable, ShortPatternsInFull)
{
    struct Tap
    {
        float t, g;
    };
    struct Case
    {
        int index;
        std::vector<Tap> left, right;
    };
    const Case cases[] = {
        {0, {{0.0f, 1.0f}}, {{0.0f, 1.0f}}},
        {11, {{0.15f, 1.0f}}, {{0.15f, 1.0f}}},
        {12, {{0.1f, 0.707f}, {0.2f, 0.353f}, {0.3f, 0.177f}}, {{0.05f, 1.0f}, {0.15f, 0.5f}, {0.25f, 0.25f}}},
    };
    for (const Case& c : cases)
    {
        const ReflPattern* p = ReflPatterns[c.index];
        const std::vector<Tap>* sides[2] = {&c.left, &c.right};
        for (int ch = 0; ch < 2; ++ch)
        {
            const ReflTapList& list = p->lists[ch];
            // Has to stop the test on a mismatch: the loop below runs to list.count and would
            // otherwise index past the end of the expected vector.
            ASSERT_EQ(list.count, (int)sides[ch]->size()) << p->name;
            for (int j = 0; j < list.count; ++j)
            {
                EXPECT_EQ(list.times[j], (*sides[ch])[j].t) << p->name << " ch " << ch << " tap " << j;
                EXPECT_EQ(list.gains[j], (*sides[ch])[j].g) << p->name << " ch " << ch << " tap " << j;
            }
        }
    }
}

// What is fixed for the irregular patterns 1-10: counts, the time range, the
// grid, the order, and each side's first three taps.
TEST(ReflPatternTable, IrregularPatternInvariants)
{
    // A tap as whole numbers: k is the time in samples at 44.1 kHz, g the gain in units of
    // 1/32768. Hall1's first left tap {627, 7160} is thus 627 / 44100 = 0.01422 s with gain 7160 /
    // 32768 = 0.2185.
    struct KG
    {
        int k, g;
    };
    struct Case
    {
        const char* name;
        int countL, countR;
        double minTime, maxTime, minTol; // first and last tap time in seconds; minTol is the first time's last digit
        KG firstL[3], firstR[3];
    };
    const Case cases[] = {
        {"Hall1", 43, 42, 0.0142, 0.1490, 5e-5, {{627, 7160}, {776, 2967}, {829, -5347}}, {{627, 6706}, {852, -3546}, {1104, -2988}}},
        {"Hall2", 40, 54, 0.0245, 0.1239, 5e-5, {{1082, 2916}, {1150, -4851}, {1159, -4778}}, {{1114, -2476}, {1149, -4324}, {1219, 3194}}},
        {"Cathedral", 53, 56, 0.0120, 0.0991, 5e-5, {{531, -3154}, {549, -3222}, {571, 5718}}, {{530, -3227}, {548, -3378}, {570, 5795}}},
        {"Nightclub", 63, 56, 0.0013, 0.1124, 5e-5, {{59, -2544}, {119, 3545}, {192, 3528}}, {{66, -3885}, {182, 4020}, {233, -4315}}},
        {"Room1", 29, 50, 0.0055, 0.1231, 5e-5, {{284, -4285}, {395, 6887}, {475, -3774}}, {{243, -4201}, {309, -6035}, {373, 3682}}},
        {"Room2", 60, 41, 0.00007, 0.0627, 5e-6, {{14, -9672}, {38, -4227}, {50, -3767}}, {{3, 4721}, {19, -11793}, {42, -5290}}},
        {"Chamber1", 26, 17, 0.0001, 0.0480, 5e-5, {{5, -2332}, {195, -1728}, {450, -1815}}, {{255, -2897}, {517, -2638}, {638, -21638}}},
        {"Chamber2", 31, 53, 0.0006, 0.0186, 5e-5, {{34, -7306}, {43, -5476}, {108, -2409}}, {{27, -5835}, {60, -6084}, {70, -3641}}},
        {"Plate1", 35, 37, 0.00009, 0.0186, 5e-6, {{5, -5383}, {41, -8099}, {78, 4055}}, {{4, -5313}, {57, -8001}, {110, 4003}}},
        {"Plate2", 24, 25, 0.0001, 0.0188, 5e-5, {{6, -9530}, {48, -11276}, {90, 6439}}, {{6, -9528}, {66, -11274}, {126, 6441}}},
    };
    for (int idx = 0; idx < 10; ++idx)
    {
        const Case& c = cases[idx];
        // The table of cases leaves out "Anechoic" at index 0, hence the offset of one; the name
        // check below catches a case that has slipped out of step.
        const ReflPattern* p = ReflPatterns[idx + 1];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(p->name, c.name);
        const int counts[2] = {c.countL, c.countR};
        const KG* firsts[2] = {c.firstL, c.firstR};
        // Both extremes run over the two sides together. For Room2 the first tap is the right one
        // at k = 3, 3 / 44100 = 0.000068 s, which matches 0.00007 within 5e-6; the left side
        // starts only at k = 14.
        double lo = 1e9, hi = -1e9;
        int negative = 0, total = 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            const ReflTapList& list = p->lists[ch];
            ASSERT_EQ(list.count, counts[ch]) << "ch " << ch;
            // Keeps the table under the engine's limit of 64 taps per side, so none of these
            // patterns is cut short.
            EXPECT_LE(list.count, 63);
            for (int j = 0; j < list.count; ++j)
            {
                // On the 44.1 kHz grid: exactly k / 44100 for a whole k.
                const long k = std::lround((double)list.times[j] * 44100.0);
                // Both operands are exact floats, so the stored time must be the rounded float
                // quotient itself; a decimal time that is merely close would fail.
                EXPECT_EQ(list.times[j], (float)k / 44100.0f) << "ch " << ch << " tap " << j;
                // Gains in steps of 1/32768, well below 1, never 0.
                const double g32 = (double)list.gains[j] * 32768.0;
                // Scaling by a power of two in double loses nothing, so a gain that is off the
                // grid keeps its fraction and differs from its rounded value.
                EXPECT_EQ(g32, std::round(g32)) << "ch " << ch << " tap " << j;
                EXPECT_LT(std::fabs(list.gains[j]), 0.7f);
                EXPECT_NE(list.gains[j], 0.0f);
                if (j > 0)
                {
                    // Strictly rising times also rule out two taps on the same sample within a
                    // side.
                    EXPECT_LT(list.times[j - 1], list.times[j]) << "ch " << ch << " tap " << j;
                }
                if (j < 3)
                {
                    EXPECT_EQ(k, firsts[ch][j].k) << "ch " << ch << " tap " << j;
                    // The cast drops any fraction, so this comparison means something only
                    // together with the whole-number check above.
                    EXPECT_EQ((long)g32, firsts[ch][j].g) << "ch " << ch << " tap " << j;
                }
                lo = std::min(lo, (double)list.times[j]);
                hi = std::max(hi, (double)list.times[j]);
                // The comparison adds 1 for a negative gain and 0 otherwise.
                negative += list.gains[j] < 0.0f;
                ++total;
            }
        }
        EXPECT_NEAR(lo, c.minTime, c.minTol);
        EXPECT_NEAR(hi, c.maxTime, 5e-5);
        EXPECT_LE(hi, 0.3);
        // About half the gains negative.
        EXPECT_GE(negative * 10, total * 4);
        EXPECT_LE(negative * 10, total * 6);
        // The two sides differ.
        const ReflTapList& l = p->lists[0];
        const ReflTapList& r = p->lists[1];
        bool differ = l.count != r.count;
        // Reading r up to l.count stays in bounds because the loop is entered only when both
        // counts are equal; with different counts, differ is already true.
        for (int j = 0; !differ && j < l.count; ++j)
            differ = l.times[j] != r.times[j] || l.gains[j] != r.gains[j];
        EXPECT_TRUE(differ);
    }
}

// ---------------------------------------------------------------------------
// Creation and taps

TEST(EarlyRefl, CreationSizes)
{
    struct Case
    {
        float rate;
        int maxDelay, ringSize, scratchLen;
    };
    // Worked from 0.5 s: 48000 x 0.5 = 24000 samples of delay, held in a ring of the next power of
    // two, 32768. The scratch length is 5 ms, 48000 x 0.005 = 240; at 44.1 kHz the 220.5 becomes
    // 220.
    const Case cases[] = {{44100.0f, 22050, 32768, 220}, {48000.0f, 24000, 32768, 240}, {192000.0f, 96000, 131072, 960}};
    for (const Case& c : cases)
    {
        auto e = Make(c.rate);
        EXPECT_EQ(e->numChannels, 2);
        EXPECT_EQ(e->maxDelay, c.maxDelay) << c.rate;
        EXPECT_EQ(e->ringSize, c.ringSize) << c.rate;
        // Masking with ringSize - 1 wraps an index correctly only because the ring size is a power
        // of two.
        EXPECT_EQ(e->mask, c.ringSize - 1) << c.rate;
        EXPECT_EQ(e->scratchLen, c.scratchLen) << c.rate;
        EXPECT_EQ(e->fadeLen, c.scratchLen) << c.rate;
        EXPECT_EQ(e->maxTaps, 64);
        // A new engine has no taps until a pattern is set, so the other tests choose one before
        // they look at taps or output.
        EXPECT_EQ(e->tapCount[0], 0);
        EXPECT_EQ(e->tapCount[1], 0);
        EXPECT_EQ(e->size, 1.0f);
        EXPECT_EQ(e->fadeState, 0);
    }
}

// The expected delay is time x size x rate: Ping-pong's last left tap at 192 kHz and size 1.5 is
// 0.3 x 1.5 x 192000 = 86400, still below the 96000 samples of maxDelay.
TEST(EarlyRefl, TapDelaysFromPatternAndSize)
{
    struct Case
    {
        const char* pattern;
        float rate, size;
        std::vector<int> left, right;
    };
    const Case cases[] = {
        {"Echo", 48000.0f, 1.0f, {7200}, {7200}},
        {"Echo", 48000.0f, 1.5f, {10800}, {10800}},
        {"Echo", 44100.0f, 1.0f, {6615}, {6615}},
        {"Ping-pong", 192000.0f, 1.5f, {28800, 57600, 86400}, {14400, 43200, 72000}},
        {"Ping-pong", 48000.0f, 0.5f, {2400, 4800, 7200}, {1200, 3600, 6000}},
        {"Anechoic", 48000.0f, 1.5f, {0}, {0}},
        {"Room2", 44100.0f, 1.0f, {14, 38, 50}, {3, 19, 42}},
        {"Hall1", 44100.0f, 1.0f, {627, 776, 829}, {627, 852, 1104}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.pattern) + " @" + std::to_string((int)c.rate) + " x" + std::to_string(c.size));
        auto e = Make(c.rate);
        EarlyReflSetPatternNow(e.get(), Pattern(c.pattern));
        EarlyReflSetSizeNow(e.get(), c.size);
        const std::vector<int>* want[2] = {&c.left, &c.right};
        const ReflPattern* p = Pattern(c.pattern);
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ(e->tapCount[ch], p->lists[ch].count);
            // The irregular patterns list only their first three delays, so the loop follows the
            // expected list, while the full tap count is checked against the pattern just above.
            for (size_t j = 0; j < want[ch]->size(); ++j)
            {
                EXPECT_EQ(e->tapDelay[ch][j], (*want[ch])[j]) << "ch " << ch << " tap " << j;
                EXPECT_EQ(e->tapGain[ch][j], p->lists[ch].gains[j]);
                EXPECT_LT(e->tapDelay[ch][j], e->maxDelay);
            }
        }
    }
}

// Every tap of every pattern lands on its own 44.1 kHz sample at size 1, and
// nothing is cut off at the largest size and rate.
TEST(EarlyRefl, AllPatternsFitAtEverySize)
{
    for (float rate : {44100.0f, 96000.0f, 192000.0f})
        for (float size : {0.5f, 1.0f, 1.5f})
        {
            auto e = Make(rate);
            for (const ReflPattern* p : ReflPatterns)
            {
                EarlyReflSetPatternNow(e.get(), p);
                EarlyReflSetSizeNow(e.get(), size);
                for (int ch = 0; ch < 2; ++ch)
                    for (int j = 0; j < e->tapCount[ch]; ++j)
                    {
                        // A tap pushed past the longest delay gets gain 0, and the table holds no
                        // zero gains, so an unchanged gain shows that the tap was not silenced.
                        EXPECT_EQ(e->tapGain[ch][j], p->lists[ch].gains[j]) << p->name;
                        EXPECT_LT(e->tapDelay[ch][j], e->maxDelay) << p->name;
                        // Only at this rate and size do the table times fall on whole samples;
                        // elsewhere the product is generally fractional.
                        if (rate == 44100.0f && size == 1.0f)
                        {
                            EXPECT_EQ(e->tapDelay[ch][j], std::lround(p->lists[ch].times[j] * 44100.0)) << p->name;
                        }
                    }
            }
        }
}

TEST(EarlyRefl, TapBeyondLongestDelayIsSilenced)
{
    // The engine keeps pointers to the pattern's arrays instead of copying them, so the data must
    // outlive it; static storage guarantees that here.
    static const float times[] = {0.1f, 0.4f};
    static const float gains[] = {0.5f, -0.25f};
    static const ReflTapList lists[2] = {{2, times, gains}, {2, times, gains}};
    static const ReflPattern far = {"far", lists};

    auto e = Make(48000.0f);
    EarlyReflSetPatternNow(e.get(), &far);
    // 0.4 s x 48000 = 19200, inside the 24000 samples available, so the gain is still the
    // pattern's own.
    EXPECT_EQ(e->tapDelay[0][1], 19200);
    EXPECT_EQ(e->tapGain[0][1], -0.25f);

    EarlyReflSetSizeNow(e.get(), 1.5f); // 0.6 s, beyond 0.5 s
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(e->tapCount[ch], 2); // kept, not dropped
        EXPECT_EQ(e->tapDelay[ch][0], 7200);
        EXPECT_EQ(e->tapGain[ch][0], 0.5f);
        // 0.6 s would be 28800 samples. The delay is held at 23999, so it stays a valid ring
        // offset, and the zero gain keeps the misplaced echo out of the sum.
        EXPECT_EQ(e->tapDelay[ch][1], e->maxDelay - 1);
        EXPECT_EQ(e->tapGain[ch][1], 0.0f);
    }
}

TEST(EarlyRefl, MoreThanMaxTapsUsesTheFirst64)
{
    // Taps at 1 to 70 ms with a different gain each, so taking the wrong 64 would show. The
    // vectors are declared before the engine and therefore destroyed after it, which the stored
    // pointers need.
    std::vector<float> times(70), gains(70);
    for (int j = 0; j < 70; ++j)
    {
        times[j] = (float)(j + 1) / 1000.0f;
        gains[j] = 0.01f * (float)(j + 1);
    }
    const ReflTapList lists[2] = {{70, times.data(), gains.data()}, {3, times.data(), gains.data()}};
    const ReflPattern many = {"many", lists};
    auto e = Make(48000.0f);
    EarlyReflSetPatternNow(e.get(), &many);
    EXPECT_EQ(e->tapCount[0], 64);
    // The other side keeps its 3 taps: the limit acts on each side separately.
    EXPECT_EQ(e->tapCount[1], 3);
    // The last tap kept is the one at 64 ms, and 1 ms is 48 samples at this rate.
    EXPECT_EQ(e->tapDelay[0][63], 64 * 48);
    EXPECT_EQ(e->tapGain[0][63], gains[63]);
}

// ---------------------------------------------------------------------------
// Processing

TEST(EarlyRefl, AnechoicIsTheIdentity)
{
    // The single tap has delay 0 and gain 1, and scaling a delay of 0 by any size leaves it 0. The
    // sum is then 1 x the current sample, so the comparison can be exact.
    for (float rate : {44100.0f, 48000.0f, 192000.0f})
        for (float size : {0.5f, 1.0f, 1.5f})
        {
            auto e = Make(rate);
            EarlyReflSetPatternNow(e.get(), ReflPatterns[0]);
            EarlyReflSetSizeNow(e.get(), size);
            const Stereo in = NoiseStereo(5000, 11);
            const Stereo out = RunAll(e.get(), in, 333);
            EXPECT_EQ(out.l, in.l) << rate << " x" << size;
            EXPECT_EQ(out.r, in.r) << rate << " x" << size;
        }
}

TEST(EarlyRefl, ImpulseResponsesMatchTheTaps)
{
    struct Case
    {
        const char* pattern;
        float rate, size;
    };
    const Case cases[] = {{"Echo", 48000.0f, 1.0f}, {"Ping-pong", 48000.0f, 1.5f}, {"Chamber1", 44100.0f, 1.0f},
                          {"Plate2", 96000.0f, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        auto e = Make(c.rate);
        EarlyReflSetPatternNow(e.get(), Pattern(c.pattern));
        EarlyReflSetSizeNow(e.get(), c.size);
        // A left impulse, and a right impulse one sample later.
        Stereo in((size_t)e->maxDelay + 10);
        in.l[0] = 1.0f;
        // The offset separates the sides: left input leaking into the right output would land one
        // sample too early. The input is maxDelay + 10 long, so even a tap at maxDelay - 1, moved
        // by this one sample, still fits.
        in.r[1] = 1.0f;
        const Stereo out = RunAll(e.get(), in, 1000);
        const std::vector<float>* outs[2] = {&out.l, &out.r};
        for (int ch = 0; ch < 2; ++ch)
        {
            // Builds the expected response from the taps the engine computed. For Echo at 48 kHz
            // and size 1 that is a single value at 7200 on the left and at 7201 on the right.
            // Adding instead of assigning also covers taps that share a sample.
            std::vector<float> want(in.size(), 0.0f);
            for (int j = 0; j < e->tapCount[ch]; ++j)
                want[(size_t)e->tapDelay[ch][j] + (size_t)ch] += e->tapGain[ch][j];
            EXPECT_EQ(*outs[ch], want) << "ch " << ch; // each side reads only its own input
        }
    }
}

namespace
{
// The plain tap sum of a pattern and size over a whole input, for reference.
Stereo Reference(const ReflPattern* p, float size, const Stereo& in, float rate = 48000.0f)
{
    // A separate engine, so the run neither disturbs nor depends on the one under test. Since it
    // hears the same input from sample 0, its output can be compared index by index.
    auto e = Make(rate);
    EarlyReflSetFadeLength(e.get(), 0);
    EarlyReflSetPatternNow(e.get(), p);
    EarlyReflSetSizeNow(e.get(), size);
    return RunAll(e.get(), in, 4096);
}
} // namespace

// The crossfade at 48 kHz with a fade length of 192: old taps fading out while
// the input fades in, the input alone at the midpoint, then the new taps fading
// in while the input fades out.
TEST(EarlyRefl, CrossfadeOnPatternAndSizeChanges)
{
    struct Case
    {
        const char* name;
        const char *fromPattern, *toPattern;
        float fromSize, toSize;
    };
    const Case cases[] = {
        {"pattern", "Room2", "Chamber2", 1.0f, 1.0f},
        {"size", "Nightclub", "Nightclub", 1.0f, 1.37f},
        {"pattern and size together", "Plate1", "Hall1", 0.5f, 1.5f},
        {"to anechoic", "Echo", "Anechoic", 1.0f, 1.0f},
    };
    // The warm-up is longer than Echo's 7200 samples of delay, so that pattern already sounds when
    // the fade begins. The input then has room for two phases of 192 samples and 192 more of plain
    // output.
    const size_t warm = 8000, fade = 192;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Stereo in = NoiseStereo(warm + 3 * fade, 5);
        const Stereo before = Reference(Pattern(c.fromPattern), c.fromSize, in);
        const Stereo after = Reference(Pattern(c.toPattern), c.toSize, in);

        auto e = Make(48000.0f);
        EarlyReflSetFadeLength(e.get(), (int)fade);
        EarlyReflSetPatternNow(e.get(), Pattern(c.fromPattern));
        EarlyReflSetSizeNow(e.get(), c.fromSize);
        Stereo out(in.size());
        Feed(e.get(), in, out, 0, warm, 512);
        // Both requests before the next block share one crossfade; nothing
        // changes until that block.
        const int delay0 = e->tapDelay[0][0];
        EarlyReflSetPattern(e.get(), Pattern(c.toPattern));
        EarlyReflSetSize(e.get(), c.toSize);
        EXPECT_EQ(e->changePending, 1);
        EXPECT_EQ(e->tapDelay[0][0], delay0);
        EXPECT_EQ(e->size, c.fromSize);
        // Blocks of 100 do not divide 192, so the switch between the phases falls inside a block
        // and not at its edge.
        Feed(e.get(), in, out, warm, in.size(), 100);
        EXPECT_EQ(e->fadeState, 0);
        EXPECT_EQ(e->changePending, 0);

        const std::vector<float>* o[2] = {&out.l, &out.r};
        const std::vector<float>* x[2] = {&in.l, &in.r};
        const std::vector<float>* b[2] = {&before.l, &before.r};
        const std::vector<float>* a[2] = {&after.l, &after.r};
        for (int ch = 0; ch < 2; ++ch)
        {
            for (size_t i = 0; i < warm; ++i)
                ASSERT_EQ((*o[ch])[i], (*b[ch])[i]) << "ch " << ch << " sample " << i;
            for (size_t k = 0; k < fade; ++k)
            {
                const size_t i = warm + k;
                // The input's share rises from 0: at k = 48 it is 0.25, with 0.75 left of the old
                // taps. The last step is 191 / 192; the full input is reached at the first sample
                // of the next phase.
                const float g = (float)k / (float)fade;
                const float want = (1.0f - g) * (*b[ch])[i] + g * (*x[ch])[i];
                ASSERT_NEAR((*o[ch])[i], want, 5e-5f) << "first phase, ch " << ch << " k " << k;
            }
            // The midpoint is the input itself.
            EXPECT_EQ((*o[ch])[warm + fade], (*x[ch])[warm + fade]) << "ch " << ch;
            for (size_t k = 0; k < fade; ++k)
            {
                const size_t i = warm + fade + k;
                const float g = (float)k / (float)fade;
                // The mirror image of the first phase: at k = 0 the input alone, at k = 96 half
                // input and half new taps. The new taps already read the input from before the
                // change, since the reference ran over the whole stream.
                const float want = g * (*a[ch])[i] + (1.0f - g) * (*x[ch])[i];
                ASSERT_NEAR((*o[ch])[i], want, 5e-5f) << "second phase, ch " << ch << " k " << k;
            }
            // Afterwards the plain new tap sum, exactly.
            for (size_t i = warm + 2 * fade; i < in.size(); ++i)
                ASSERT_EQ((*o[ch])[i], (*a[ch])[i]) << "ch " << ch << " sample " << i;
        }
        // The size field takes the requested value in the course of the crossfade; right after the
        // request it still held the old one.
        EXPECT_EQ(e->size, c.toSize);
    }
}

TEST(EarlyRefl, ChangeDuringCrossfadeStartsASecondOneAfterwards)
{
    auto e = Make(48000.0f);
    EarlyReflSetFadeLength(e.get(), 192);
    EarlyReflSetPatternNow(e.get(), Pattern("Room1"));
    const Stereo in = NoiseStereo(1200, 9);
    Stereo out(in.size());
    EarlyReflSetPattern(e.get(), Pattern("Hall2"));
    std::vector<int> states;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // By now samples 0 to 99 have been processed, well inside the first phase of 192. The
        // request has to wait and must not disturb the running fade.
        if (i == 100)
        {
            EarlyReflSetPattern(e.get(), Pattern("Echo")); // during phase 1
            EXPECT_EQ(e->fadeState, 1);
            EXPECT_EQ(e->changePending, 1);
        }
        Feed(e.get(), in, out, i, i + 1, 1);
        // The state is recorded after the sample has been processed, so a phase's last sample
        // already shows the state that follows it.
        states.push_back(e->fadeState);
    }
    // First crossfade over samples 0-383; the second starts with the next call.
    for (size_t i = 0; i < 191; ++i)
        EXPECT_EQ(states[i], 1) << i;
    // Sample 191 is the 192nd of the first phase, so the state reads 2 from there on; sample 383
    // completes the second phase and reads 0.
    for (size_t i = 191; i < 383; ++i)
        EXPECT_EQ(states[i], 2) << i;
    EXPECT_EQ(states[383], 0);
    // The waiting change starts at sample 384, and its states are those of the first crossfade
    // moved by 384: 384 + 191 = 575 and 384 + 383 = 767.
    for (size_t i = 384; i < 384 + 191; ++i)
        EXPECT_EQ(states[i], 1) << i;
    for (size_t i = 575; i < 767; ++i)
        EXPECT_EQ(states[i], 2) << i;
    EXPECT_EQ(states[767], 0);
    // Compares addresses, not values: the engine must be pointing at Echo's own array.
    EXPECT_EQ(e->taps[0].times, Pattern("Echo")->lists[0].times);
    EXPECT_EQ(e->tapDelay[0][0], 7200);
    EXPECT_EQ(out.l[384 + 192], in.l[384 + 192]); // midpoint of the second crossfade
}

// With no fade the ordinary setters work like their "Now" forms: the new delays (7200, then 7200 x
// 1.5 = 10800) are in place without a block being processed and nothing stays pending.
TEST(EarlyRefl, ZeroFadeLengthActsAtOnce)
{
    auto e = Make(48000.0f);
    EarlyReflSetFadeLength(e.get(), 0);
    EarlyReflSetPattern(e.get(), Pattern("Echo"));
    EXPECT_EQ(e->changePending, 0);
    EXPECT_EQ(e->tapDelay[0][0], 7200);
    EarlyReflSetSize(e.get(), 1.5f);
    EXPECT_EQ(e->changePending, 0);
    EXPECT_EQ(e->tapDelay[0][0], 10800);
    EXPECT_EQ(e->size, 1.5f);
}

// A change that waits while the fade length drops to 0 is applied at the next
// block and does not leave the engine stuck in a crossfade.
TEST(EarlyRefl, FadeLengthDroppedToZeroWhileAChangeWaits)
{
    auto e = Make(48000.0f);
    EarlyReflSetFadeLength(e.get(), 192);
    EarlyReflSetPatternNow(e.get(), Pattern("Anechoic"));
    EarlyReflSetPattern(e.get(), Pattern("Echo"));
    // The request above was stored while the length was still 192, so lowering it now leaves a
    // pending change behind; the next block has to pick it up.
    EarlyReflSetFadeLength(e.get(), 0);
    Stereo in = NoiseStereo(256, 2);
    RunAll(e.get(), in, 64);
    EXPECT_EQ(e->fadeState, 0);
    EXPECT_EQ(e->changePending, 0);
    EXPECT_EQ(e->tapDelay[0][0], 7200);

    // Dropped during the first phase: the second phase is skipped.
    EarlyReflSetFadeLength(e.get(), 192);
    EarlyReflSetPattern(e.get(), Pattern("Anechoic"));
    Stereo out(in.size());
    // 100 of the 192 samples, which leaves the engine in the middle of the first phase with the
    // old taps still in use.
    Feed(e.get(), in, out, 0, 100, 100);
    EXPECT_EQ(e->fadeState, 1);
    EarlyReflSetFadeLength(e.get(), 0);
    Feed(e.get(), in, out, 100, 256, 156);
    EXPECT_EQ(e->fadeState, 0);
    EXPECT_EQ(e->tapDelay[0][0], 0);
    EXPECT_EQ(out.l[255], in.l[255]); // anechoic from the midpoint on
    // The length is still 0, so this request acts at once, but only if the engine has really
    // returned to idle.
    EarlyReflSetPattern(e.get(), Pattern("Echo"));
    EXPECT_EQ(e->tapDelay[0][0], 7200);
}

TEST(EarlyRefl, ClearLeavesNoTrace)
{
    auto e = Make(48000.0f);
    EarlyReflSetPatternNow(e.get(), Pattern("Ping-pong"));
    EarlyReflSetSizeNow(e.get(), 1.5f);
    const Stereo loud = NoiseStereo(20000, 4);
    RunAll(e.get(), loud, 1024);
    const int writePos = e->writePos;
    EarlyReflClear(e.get());
    // Clearing empties the signal memory only; the write position and the taps stay, so the engine
    // can go on without being set up again.
    EXPECT_EQ(e->writePos, writePos);
    EXPECT_EQ(e->tapCount[1], 3);
    // The longest delay here is 0.3 x 1.5 x 48000 = 21600 samples, so 30000 samples of silence let
    // every tap pass over all the slots where old input could still be found.
    const Stereo silence(30000);
    const Stereo out = RunAll(e.get(), silence, 1024);
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_EQ(out.l[i], 0.0f) << i;
        ASSERT_EQ(out.r[i], 0.0f) << i;
    }
}

// The same stream with pattern and size changes at the same sample positions
// gives the same output whatever the block sizes. (A request made during a
// crossfade waits for the first block that starts idle, so that one case
// depends on the block boundaries by design and is left out here.)
TEST(EarlyRefl, BlockSizeIndependence)
{
    const size_t total = 6000;
    const Stereo in = NoiseStereo(total, 21);
    struct Change
    {
        size_t at;
        std::function<void(EarlyRefl*)> apply;
    };
    // Consecutive changes lie further apart than the 384 samples of a full crossfade, so each one
    // meets an idle engine: the fade begun at 1000 ends at 1384, before the change at 2000.
    const std::vector<Change> changes = {
        {0, [](EarlyRefl* e) { EarlyReflSetPatternNow(e, Pattern("Room2")); }},
        {1000, [](EarlyRefl* e) { EarlyReflSetPattern(e, Pattern("Plate1")); }},
        {2000, [](EarlyRefl* e) { EarlyReflSetSize(e, 0.7f); }},
        {3001, [](EarlyRefl* e) { EarlyReflSetSize(e, 1.5f); EarlyReflSetPattern(e, Pattern("Cathedral")); }},
        {5000, [](EarlyRefl* e) { EarlyReflClear(e); }},
    };
    auto render = [&](size_t block) {
        auto e = Make(48000.0f);
        EarlyReflSetFadeLength(e.get(), 192);
        Stereo out(total);
        size_t pos = 0;
        // One round more than there are changes: the last one renders the rest of the stream. Feed
        // stops exactly at each change, cutting the block short if necessary, so a change falls on
        // the same sample for every block size.
        for (size_t c = 0; c <= changes.size(); ++c)
        {
            const size_t end = c < changes.size() ? changes[c].at : total;
            Feed(e.get(), in, out, pos, end, block);
            pos = end;
            if (c < changes.size())
                changes[c].apply(e.get());
        }
        return out;
    };
    const Stereo ref = render(1);
    // 191 and 192 sit just below and at the fade length, and 6000 turns each stretch between
    // changes into a single call.
    for (size_t block : {7, 64, 191, 192, 1024, 6000})
    {
        const Stereo out = render(block);
        EXPECT_EQ(out.l, ref.l) << "block " << block;
        EXPECT_EQ(out.r, ref.r) << "block " << block;
    }
}

namespace
{
// The tap sum one sample at a time, straight from its definition: write the
// input sample into the ring, then add each tap's product in tap order.
Stereo SampleBySample(const EarlyRefl* e, const Stereo& in)
{
    Stereo out(in.size());
    // Works on copies of the ring and starts at the engine's write position, so the engine itself
    // is untouched. It must therefore be called before the engine processes the same input.
    std::vector<float> ring[2] = {std::vector<float>(e->ring[0], e->ring[0] + e->ringSize),
                                  std::vector<float>(e->ring[1], e->ring[1] + e->ringSize)};
    const std::vector<float>* x[2] = {&in.l, &in.r};
    std::vector<float>* y[2] = {&out.l, &out.r};
    for (int c = 0; c < 2; ++c)
    {
        int w = e->writePos;
        for (size_t i = 0; i < in.size(); ++i)
        {
            // Written before the taps are read, because a tap with delay 0 needs the current
            // sample.
            ring[c][(size_t)w] = (*x[c])[i];
            float sum = 0.0f;
            // The mask also wraps negative positions: with w = 5, a delay of 7200 and a mask of
            // 32767, -7195 becomes 25573. The order of the taps matters, since float sums depend
            // on the order of addition.
            for (int j = 0; j < e->tapCount[c]; ++j)
                sum += ring[c][(size_t)((w - e->tapDelay[c][j]) & e->mask)] * e->tapGain[c][j];
            (*y[c])[i] = sum;
            w = (w + 1) & e->mask;
        }
    }
    return out;
}

// Stricter than comparing the vectors with ==, which treats 0.0 and -0.0 as equal. The size test
// comes first so that memcmp never reads past the shorter vector.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

// The block-wise tap sum (taps added a stretch at a time, split where the ring
// wraps) gives bit for bit the sample-by-sample sum: every pattern, several
// sizes and rates, blocks of every kind of length, runs that wrap the ring
// more than once, and a ring no longer than the longest delay, where a block
// has to be taken one sample at a time.
TEST(EarlyRefl, TapSumMatchesTheSampleBySampleSum)
{
    struct Case
    {
        float rate, maxTime, size;
        size_t block;
    };
    const Case cases[] = {{48000.0f, 0.5f, 1.0f, 256},   {48000.0f, 0.5f, 1.5f, 1},   {44100.0f, 0.5f, 0.5f, 31},
                          {192000.0f, 0.5f, 1.37f, 1024}, {96000.0f, 0.5f, 1.0f, 6000}, {8000.0f, 0.5f, 1.5f, 333},
                          {20.0f, 0.5f, 1.0f, 7}}; // a ring shorter than a tile
    for (const Case& c : cases)
        for (const ReflPattern* p : ReflPatterns)
        {
            SCOPED_TRACE(std::string(p->name) + " at " + std::to_string(c.rate) + " size " + std::to_string(c.size) +
                         " block " + std::to_string(c.block));
            auto e = Make(c.rate, c.maxTime);
            EarlyReflSetFadeLength(e.get(), 0);
            EarlyReflSetPatternNow(e.get(), p);
            EarlyReflSetSizeNow(e.get(), c.size);
            // Start somewhere in the ring with earlier input in it.
            const Stereo before = NoiseStereo((size_t)e->ringSize / 3 + 17, 3);
            RunAll(e.get(), before, 4096);
            // Twice the ring and a little more, 66036 samples for a ring of 32768. The cap limits
            // the run at 192 kHz, where the ring has 131072 slots; 150000 samples still pass its
            // end.
            const Stereo in = NoiseStereo(std::min<size_t>((size_t)e->ringSize * 2 + 500, 150000), 8);
            // The order is essential: the reference reads the engine's ring and write position as
            // they are now, and the run on the next line changes both.
            const Stereo want = SampleBySample(e.get(), in);
            const Stereo got = RunAll(e.get(), in, c.block);
            ASSERT_TRUE(SameBits(got.l, want.l));
            ASSERT_TRUE(SameBits(got.r, want.r));
        }

    // A ring exactly as long as the longest delay (65536 Hz x 0.5 s), with a
    // tap on the oldest slot and one on the current input.
    const float times[3] = {0.0f, 0.25f, 32767.0f / 65536.0f};
    const float gains[3] = {0.5f, -0.25f, 0.125f};
    // The right side starts at the second entry, so it has the 0.25 s tap and the oldest slot but
    // no tap on the current input.
    const ReflTapList lists[2] = {{3, times, gains}, {2, times + 1, gains + 1}};
    const ReflPattern longest = {"longest", lists};
    auto e = Make(65536.0f, 0.5f);
    // The precondition of this case: 65536 x 0.5 = 32768 is already a power of two, so the ring
    // has no spare slots. Writing sample w + 1 overwrites sample w - 32767, just the one that the
    // longest tap needs for output w, so writing two samples ahead of the reads would give a wrong
    // sum.
    ASSERT_EQ(e->ringSize, e->maxDelay);
    EarlyReflSetFadeLength(e.get(), 0);
    EarlyReflSetPatternNow(e.get(), &longest);
    ASSERT_EQ(e->tapDelay[0][2], e->ringSize - 1);
    const Stereo in = NoiseStereo(3 * (size_t)e->ringSize + 5, 12);
    const Stereo want = SampleBySample(e.get(), in);
    const Stereo got = RunAll(e.get(), in, 1000);
    EXPECT_TRUE(SameBits(got.l, want.l));
    EXPECT_TRUE(SameBits(got.r, want.r));
}
