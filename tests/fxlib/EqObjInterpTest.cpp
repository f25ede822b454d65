#include "fxlib/EqObjInterp.h"

#include "fxlib/OvLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

EqObjSpec Spec(float f, float gainDb, float q = 0.7071f)
{
    return EqObjSpec{48000.0f, f, q, gainDb, 1.0f};
}

EqObjCoefs Designed(int type, const EqObjSpec& s)
{
    EqObjCoefs c;
    EqObjDesign(&c, type, &s);
    return c;
}

void ExpectCoefsEq(const EqObjCoefs& a, const EqObjCoefs& b)
{
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.b2, b.b2);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

// A stereo stream (right channel = -0.5 x left) through an EqObjInterp.
struct EqRun
{
    EqObjInterp* eq;
    uint64_t t = 0;
    std::vector<float> left, right;
    std::vector<int> running; // EqObjInterpProcess results, one per call

    bool lowOnly = false; // only the low sine

    explicit EqRun(int type, uint64_t interpLen = 192) : eq(EqObjInterpNew(type))
    {
        EqObjInterpSetInterpLength(eq, interpLen);
    }
    ~EqRun() { EqObjInterpFree(eq); }

    static float Input(uint64_t i, bool lowOnly = false)
    {
        if (lowOnly)
            return static_cast<float>(0.5 * std::sin(2.0 * kPi * 110.0 * i / 48000.0));
        // Two sines, low and high, so that both ends of a shelf are heard.
        return static_cast<float>(0.5 * std::sin(2.0 * kPi * 110.0 * i / 48000.0) +
                                  0.3 * std::sin(2.0 * kPi * 7000.0 * i / 48000.0));
    }

    void Run(uint64_t n)
    {
        std::vector<float> a(n), b(n);
        for (uint64_t i = 0; i < n; ++i)
        {
            a[i] = Input(t + i, lowOnly);
            b[i] = -0.5f * a[i];
        }
        float* io[2] = {a.data(), b.data()};
        running.push_back(EqObjInterpProcess(eq, io, io, n));
        left.insert(left.end(), a.begin(), a.end());
        right.insert(right.end(), b.begin(), b.end());
        t += n;
    }
};

// Reference: the same stream through a fixed direct-form-II biquad.
std::vector<float> Filtered(const EqObjCoefs& c, uint64_t n, bool lowOnly = false)
{
    std::vector<float> y(n);
    double w1 = 0, w2 = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        const double w = EqRun::Input(i, lowOnly) - c.a1 * w1 - c.a2 * w2;
        y[i] = static_cast<float>(c.b0 * w + c.b1 * w1 + c.b2 * w2);
        w2 = w1;
        w1 = w;
    }
    return y;
}

// Largest second difference: small for a low sine, large at any kink or jump.
float LargestKink(const std::vector<float>& y, uint64_t from, uint64_t to)
{
    float m = 0;
    for (uint64_t i = from + 2; i < to; ++i)
        m = std::max(m, std::fabs(y[i] - 2.0f * y[i - 1] + y[i - 2]));
    return m;
}

// Collects log lines while alive, at the Detailed level.
struct LogCapture
{
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Sink(FILE*, int, const char* line) { Lines().push_back(line); }

    OvLogSinkFn oldSink;
    int oldLevel;
    LogCapture() : oldSink(gOvLogSink.load()), oldLevel(gOvLogLevel.load())
    {
        Lines().clear();
        gOvLogSink = &Sink;
        gOvLogLevel = 5;
    }
    ~LogCapture()
    {
        gOvLogSink = oldSink;
        gOvLogLevel = oldLevel;
    }
    int Count(const char* text) const
    {
        int n = 0;
        for (const std::string& l : Lines())
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};
} // namespace

TEST(EqObjInterp, NewFilterIsSilentUntilSet)
{
    EqRun r(kEqObjLowShelf);
    EXPECT_EQ(r.eq->channels, 2);
    EXPECT_EQ(r.eq->type, kEqObjLowShelf);
    EXPECT_EQ(r.eq->newType, kEqObjLowShelf);
    r.Run(64);
    for (uint64_t i = 0; i < 64; ++i)
        ASSERT_EQ(r.left[i], 0.0f);
    EXPECT_EQ(r.running.back(), 0);
}

TEST(EqObjInterp, SetWithoutInterpolationFiltersLikeAPlainBiquad)
{
    struct Case
    {
        int type;
        EqObjSpec spec;
        bool interpolate;
        uint64_t interpLen;
    };
    // At once: without interpolation, or with it while the length is 0.
    const Case cases[] = {
        {kEqObjLowShelf, Spec(1000, 6), false, 192},
        {kEqObjHighShelf, Spec(4000, -9), false, 192},
        {kEqObjHighShelf, Spec(4000, -9), true, 0},
    };
    for (const Case& c : cases)
    {
        EqRun r(c.type, c.interpLen);
        EqObjInterpSetSpec(r.eq, &c.spec, c.interpolate);
        EXPECT_EQ(r.eq->interpCount, 0u);
        ExpectCoefsEq(r.eq->coefs, Designed(c.type, c.spec));
        r.Run(100);
        r.Run(333);
        const std::vector<float> want = Filtered(Designed(c.type, c.spec), r.t);
        for (uint64_t i = 0; i < r.t; ++i)
        {
            ASSERT_EQ(r.left[i], want[i]) << i;
            ASSERT_FLOAT_EQ(r.right[i], -0.5f * want[i]) << i;
        }
    }
}

TEST(EqObjInterp, SmallChangesRampAndLargeOnesCrossfade)
{
    struct Case
    {
        int newType;
        EqObjSpec to;
        bool crossfade;
    };
    const EqObjSpec from = Spec(1000, 0, 1.0f);
    const Case cases[] = {
        {kEqObjLowShelf, Spec(1900, 0, 1.0f), false},
        {kEqObjLowShelf, Spec(2100, 0, 1.0f), true},
        {kEqObjLowShelf, Spec(500, 0, 1.0f), false},  // ratio exactly 2
        {kEqObjLowShelf, Spec(490, 0, 1.0f), true},
        {kEqObjLowShelf, Spec(1000, 12, 1.0f), false},
        {kEqObjLowShelf, Spec(1000, -12.5f, 1.0f), true},
        {kEqObjLowShelf, Spec(1000, 0, 1.5f), false}, // q differs by exactly 0.5
        {kEqObjLowShelf, Spec(1000, 0, 1.75f), true},
        {kEqObjHighShelf, Spec(1000, 0, 1.0f), true}, // another type
        {kEqObjLowShelf, Spec(0, 12.5f, 1.0f), false}, // a zero frequency skips the large-change tests
    };
    for (const Case& c : cases)
    {
        EqRun r(kEqObjLowShelf);
        EqObjInterpSet(r.eq, &from, kEqObjLowShelf, false);
        EqObjInterpSet(r.eq, &c.to, c.newType, true);
        EXPECT_EQ(r.eq->interpCount, 192u);
        EXPECT_EQ((r.eq->flags & kEqObjInterpCrossfade) != 0, c.crossfade)
            << "f " << c.to.freq << " dB " << c.to.gainDb << " q " << c.to.q << " type " << c.newType;
        // The change lands exactly on the new design, on either road.
        r.Run(100);
        EXPECT_EQ(r.running.back(), 1);
        r.Run(100);
        EXPECT_EQ(r.running.back(), 0);
        EXPECT_EQ(r.eq->interpCount, 0u);
        EXPECT_EQ(r.eq->type, c.newType);
        EXPECT_EQ(r.eq->spec.freq, c.to.freq);
        ExpectCoefsEq(r.eq->coefs, Designed(c.newType, c.to));
    }
}

TEST(EqObjInterp, ChangesAreClickFree)
{
    // Both roads against the same change done abruptly, on a low sine, by the
    // largest second difference around the change. A linear move from the old
    // output to the new one over 192 samples may kink by no more than the
    // largest difference of the two outputs over 192, plus the kink of the
    // steady signals; an abrupt switch kinks far beyond that.
    struct Case
    {
        EqObjSpec from, to;
        bool crossfade;
    };
    const Case cases[] = {
        {Spec(300, 12), Spec(500, 3), false},   // ramp
        {Spec(300, 12), Spec(3000, -12), true}, // crossfade
        {Spec(200, -15), Spec(200, 15), true},  // crossfade by gain
    };
    for (const Case& c : cases)
    {
        const uint64_t at = 4801; // settled, and away from a zero crossing
        const std::vector<float> oldOut = Filtered(Designed(kEqObjLowShelf, c.from), 2 * at, true);
        const std::vector<float> newOut = Filtered(Designed(kEqObjLowShelf, c.to), 2 * at, true);
        float diff = 0;
        for (uint64_t i = at; i < at + 400; ++i)
            diff = std::max(diff, std::fabs(oldOut[i] - newOut[i]));
        const float steady = std::max(LargestKink(oldOut, at, 2 * at), LargestKink(newOut, at, 2 * at));
        const float bound = 2.0f * steady + diff / 192.0f;

        float kinks[2];
        for (int abrupt = 0; abrupt < 2; ++abrupt)
        {
            EqRun r(kEqObjLowShelf);
            r.lowOnly = true;
            EqObjInterpSetSpec(r.eq, &c.from, false);
            r.Run(at);
            EqObjInterpSetSpec(r.eq, &c.to, abrupt == 0);
            EXPECT_EQ((r.eq->flags & kEqObjInterpCrossfade) != 0, abrupt == 0 && c.crossfade);
            r.Run(at);
            kinks[abrupt] = LargestKink(r.left, at - 8, at + 400);
            // Long after the change the output is the new filter's.
            for (uint64_t i = r.t - 100; i < r.t; ++i)
                ASSERT_NEAR(r.left[i], newOut[i], 1e-4f) << i;
        }
        EXPECT_LT(kinks[0], bound) << c.to.freq << " " << c.to.gainDb;
        EXPECT_GT(kinks[1], 10.0f * bound) << "an abrupt switch must click for the comparison to hold";
    }
}

TEST(EqObjInterp, SpecDuringAChangeWaitsForItsEnd)
{
    LogCapture log;
    EqRun r(kEqObjLowShelf);
    const EqObjSpec a = Spec(1000, 0), b = Spec(1200, 2), c = Spec(1400, 4), d = Spec(1500, 5);
    EqObjInterpSetSpec(r.eq, &a, false);
    EqObjInterpSetSpec(r.eq, &b, true);
    r.Run(50); // ramp to b half done
    EqObjInterpSetSpec(r.eq, &c, true);
    EqObjInterpSetSpec(r.eq, &d, true); // replaces c
    EXPECT_EQ(r.eq->pendingSpecSet, 1);
    EXPECT_EQ(r.eq->pendingSpec.freq, 1500.0f);
    EXPECT_EQ(r.eq->newSpec.freq, 1200.0f);
    r.Run(142); // ends exactly with the running change
    ExpectCoefsEq(r.eq->coefs, Designed(kEqObjLowShelf, b));
    EXPECT_EQ(r.eq->pendingSpecSet, 1) << "taken up by the next call";
    r.Run(10);
    EXPECT_EQ(r.eq->pendingSpecSet, 0);
    EXPECT_EQ(r.eq->newSpec.freq, 1500.0f);
    EXPECT_EQ(r.eq->interpCount, 182u) << "its own full ramp";
    r.Run(182);
    ExpectCoefsEq(r.eq->coefs, Designed(kEqObjLowShelf, d));
    EXPECT_EQ(log.Count("unexpected interpCount"), 0);

    // A set-up change that has not started yet is replaced, not queued.
    const EqObjSpec e = Spec(1600, 5), f = Spec(1700, 5);
    EqObjInterpSetSpec(r.eq, &e, true);
    EqObjInterpSetSpec(r.eq, &f, true);
    EXPECT_EQ(r.eq->pendingSpecSet, 0);
    EXPECT_EQ(r.eq->newSpec.freq, 1700.0f);
    r.Run(192);
    ExpectCoefsEq(r.eq->coefs, Designed(kEqObjLowShelf, f));

    // Setting directly in the middle of a change is the unexpected road.
    EqObjInterpSetSpec(r.eq, &e, true);
    r.Run(10);
    EqObjInterpSet(r.eq, &f, kEqObjLowShelf, true);
    EXPECT_EQ(log.Count("unexpected interpCount 182"), 1);
}

TEST(EqObjInterp, SetAtOnceDuringAChangeWins)
{
    // Without interpolation a new filter setting in the middle of a ramp is in
    // force at once, and neither the end of the abandoned ramp nor an older
    // waiting filter setting brings older coefficients back.
    EqRun r(kEqObjLowShelf);
    const EqObjSpec a = Spec(1000, 0), b = Spec(1200, 3), c = Spec(1300, 4), d = Spec(800, -3);
    EqObjInterpSetSpec(r.eq, &a, false);
    EqObjInterpSetSpec(r.eq, &b, true);
    r.Run(50);
    EqObjInterpSetSpec(r.eq, &c, true); // waits
    EqObjInterpSetSpec(r.eq, &d, false);
    EXPECT_EQ(r.eq->interpCount, 0u);
    EXPECT_EQ(r.eq->pendingSpecSet, 0);
    ExpectCoefsEq(r.eq->coefs, Designed(kEqObjLowShelf, d));
    EqObjInterpReset(r.eq);
    ExpectCoefsEq(r.eq->coefs, Designed(kEqObjLowShelf, d));
    r.Run(300);
    ExpectCoefsEq(r.eq->coefs, Designed(kEqObjLowShelf, d));
    EXPECT_EQ(r.eq->spec.freq, 800.0f);
}

TEST(EqObjInterp, ResetEndsTheChangeAndClearsTheMemory)
{
    struct Case
    {
        EqObjSpec to;
        bool crossfade;
    };
    const Case cases[] = {{Spec(4000, 6), true}, {Spec(1500, 6), false}};
    for (const Case& c : cases)
    {
        EqRun r(kEqObjLowShelf);
        const EqObjSpec from = Spec(1000, 6);
        EqObjInterpSetSpec(r.eq, &from, false);
        r.Run(500);
        EqObjInterpSetSpec(r.eq, &c.to, true);
        EXPECT_EQ((r.eq->flags & kEqObjInterpCrossfade) != 0, c.crossfade);
        r.Run(96);
        const EqObjSpec waiting = Spec(1100, 3);
        EqObjInterpSetSpec(r.eq, &waiting, true);
        EXPECT_EQ(r.eq->pendingSpecSet, 1);

        EqObjInterpReset(r.eq);
        EXPECT_EQ(r.eq->interpCount, 0u);
        EXPECT_EQ(r.eq->pendingSpecSet, 0);
        // The waiting filter setting is applied after the change has ended.
        ExpectCoefsEq(r.eq->coefs, Designed(kEqObjLowShelf, waiting));
        for (int i = 0; i < 2 * kEqObjInterpMaxChannels; ++i)
        {
            ASSERT_EQ(r.eq->state[i], 0.0);
            ASSERT_EQ(r.eq->newState[i], 0.0);
        }
    }

    // In the middle of a crossfade without anything waiting: the new filter is
    // in force, its memory cleared, so the output is that of a fresh filter.
    EqRun r(kEqObjLowShelf);
    const EqObjSpec from = Spec(1000, 6), to = Spec(4000, -6);
    EqObjInterpSetSpec(r.eq, &from, false);
    r.Run(500);
    EqObjInterpSetSpec(r.eq, &to, true);
    r.Run(96);
    EqObjInterpReset(r.eq);
    ExpectCoefsEq(r.eq->coefs, Designed(kEqObjLowShelf, to));
    r.t = 0;
    r.left.clear();
    r.Run(256);
    const std::vector<float> want = Filtered(Designed(kEqObjLowShelf, to), 256);
    for (uint64_t i = 0; i < 256; ++i)
        ASSERT_EQ(r.left[i], want[i]) << i;
}
