// Every factory preset rendered through the processor and measured (see
// PresetMeasure.h): each row of the table below says what the preset's name
// promises, and the measurements must keep the promise.
#include "tests/plugin/PluginTestUtil.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/plugin/PresetMeasure.h"

using namespace brtest;
namespace pm = presetmeasure;

namespace
{
// What the names promise, in numbers.
constexpr double kSmallT60 = 1.5;       // s: small rooms and booths ring shorter
constexpr double kBigT60 = 2.5;         // s: cathedrals, caves, huge halls ring longer
constexpr double kStandsOutDb = 10.0;   // an echo stands this far above the 4..30 ms around it
constexpr double kAloneDb = 10.0;       // ...and any other distinct event is this far below it
constexpr double kToneDb = 3.0;         // "Bright" / "Warm", "Dark", "Muffled": tilt against the sibling
constexpr double kKinLevelDb = 4.0;     // a darker or filtered variant's wet level near its sibling's
constexpr double kBuildMs = 150.0;      // a bloom is loudest this long after its onset, or later
constexpr double kEarlyDensityDb = -20.0; // an ambience fills its first 80 ms to this, against its loudest
// A gate cuts: once its envelope's attack and hold have run out the wet sound
// is 30 dB down within this (a release of at most about 50 ms), where a long
// release only fades it.
constexpr double kCutMs = 180.0;
constexpr double kMediumT60 = 2.0; // s: a medium room rings longer than a small one, shorter than a hall
// A larger space than its sibling: its first reflections arrive this much later...
constexpr double kLaterMs = 10.0;
// ...or it rings longer: T60 and early decay at least these times the sibling's.
constexpr double kLongerT60 = 1.15;
constexpr double kLongerEarlyDecay = 1.25;
// Switching presets should not jump in level: a change of 3 dB is plainly
// heard as louder or softer, so every preset stays within 3 dB of the median.
constexpr double kLevelSpreadDb = 3.0;
// Two rows within a hair of each other on every one of these sound alike.
constexpr double kHairT60 = 0.10;   // relative
constexpr double kHairMs = 5.0;     // pre-delay and loudest event
constexpr double kHairDb = 1.5;     // tilt and wet-to-dry

enum class Tone
{
    Level,    // only the wet level is compared with the sibling's
    Brighter,
    Darker
};

struct Promise
{
    int row;
    const char* name;
    double maxT60 = 0, minT60 = 0;   // s, 0 = not promised
    double echoFrom = 0, echoTo = 0; // ms: one distinct echo in this window
    bool echoAlone = true;           // nothing else in the response as loud as the echo
    bool gate = false;               // cuts: 30 dB down within kCutMs of the hold's end
    double closesMs = 0;             // falls 30 dB within this after the burst: the hold plus
                                     // 3.45 releases (the envelope's own 30 dB) the row states
    bool builds = false;             // the wet sound swells before it decays
    bool earlyDensity = false;
    int sibling = -1;
    Tone tone = Tone::Level;
    int drierThan = -1;  // shorter and less wet than that row
    int laterThan = -1;  // a larger space than that row: its reflections arrive later
    int longerThan = -1; // a larger space than that row: it rings longer, early and late

    Promise(int r, const char* n) : row(r), name(n) {}
    Promise Small() const { Promise p = *this; p.maxT60 = kSmallT60; return p; }
    Promise Big() const { Promise p = *this; p.minT60 = kBigT60; return p; }
    Promise Echo(double fromMs, double toMs, bool alone = true) const
    {
        Promise p = *this;
        p.echoFrom = fromMs;
        p.echoTo = toMs;
        p.echoAlone = alone;
        return p;
    }
    Promise Slap() const { return Echo(80, 180); }
    Promise Medium() const { Promise p = *this; p.maxT60 = kMediumT60; return p; }
    // A padded room rings no longer than a small one, however large it is.
    Promise Dead() const { return Small(); }
    Promise Gate() const { Promise p = *this; p.gate = true; return p; }
    Promise Closes(double ms) const { Promise p = *this; p.closesMs = ms; return p; }
    Promise Builds() const { Promise p = *this; p.builds = true; return p; }
    Promise Ambience() const { Promise p = *this; p.earlyDensity = true; return p; }
    Promise Brighter(int s) const { return Sibling(s, Tone::Brighter); }
    Promise Darker(int s) const { return Sibling(s, Tone::Darker); }
    Promise Kin(int s) const { return Sibling(s, Tone::Level); }
    Promise Drier(int r) const { Promise p = *this; p.drierThan = r; return p; }
    Promise LaterThan(int r) const { Promise p = *this; p.laterThan = r; return p; }
    Promise LongerThan(int r) const { Promise p = *this; p.longerThan = r; return p; }

private:
    Promise Sibling(int s, Tone t) const
    {
        Promise p = *this;
        p.sibling = s;
        p.tone = t;
        return p;
    }
};

const std::vector<Promise>& Promises()
{
    static const std::vector<Promise> table = {
        Promise(0, "Default"),
        Promise(1, "Warm Booth").Small().Darker(60),
        Promise(2, "Bright Slapback").Slap().Brighter(68),
        Promise(3, "Vocal Doubler").Echo(15, 40),
        Promise(4, "Room").Small(),
        Promise(5, "Lead Vocal Room").Small(),
        Promise(6, "Small Bright Room").Small().Brighter(60),
        Promise(7, "Brassy Bright Room").Small().Brighter(4),
        // Huge: its reflections come late, as in a big space; padded: dead and dark.
        Promise(8, "Huge Padded Room").LaterThan(4).Dead().Drier(4).Darker(4),
        Promise(9, "Chamber"),
        Promise(10, "Bright Guitar Chamber").Brighter(9),
        Promise(11, "Big Drum Chamber"),
        Promise(12, "Vocal Stage"),
        Promise(13, "Choir Loft").Big(),
        Promise(14, "Space for Metal Guitar"),
        Promise(15, "Small Dark Church").Big().Darker(65),
        Promise(16, "Concert Hall"),
        Promise(17, "Small Hall"),
        Promise(18, "Bloom Hall").Builds(),
        Promise(19, "Opera Hall").Drier(16),
        Promise(20, "Drum plate"),
        Promise(21, "Tame Plate"),
        Promise(22, "Vocal Plate"),
        Promise(23, "80's Big Hair Snare").Gate(),
        Promise(24, "Tight Gated Toms").Gate(),
        // A short snare ambience whose envelope closes, not a gate.
        Promise(25, "Shotgun Snare").Closes(440),
        Promise(26, "Gated plate").Gate(),
        Promise(27, "Reverse Plate").Builds().Gate(),
        Promise(28, "In the Cave").Big(),
        Promise(29, "Ghostly Ending"),
        Promise(30, "Gigantic").Big(),
        Promise(31, "Trailing into the Mist"),
        Promise(32, "Pad Generation"),
        Promise(33, "Echo-verb"),
        Promise(34, "Trippy Echoes"),
        Promise(35, "Vox Splatter-Delay"),
        Promise(36, "Filtered SlapDelay").Slap().Kin(68),
        Promise(37, "Tiny Room, Bright v4").Small(),
        Promise(38, "Tiny Room, Muffled v4").Small().Darker(37),
        Promise(39, "Studio v4").Small(),
        Promise(40, "Studio, bright v4").Small().Brighter(39),
        Promise(41, "Studio, warm v4").Small().Darker(39),
        Promise(42, "Nightclub v4"),
        Promise(43, "Nightclub, bright v4").Brighter(42),
        Promise(44, "Nightclub, warm v4").Darker(42),
        Promise(45, "Concert hall v4"),
        Promise(46, "Concert hall, bright v4").Brighter(45),
        Promise(47, "Concert hall, warm v4").Darker(45),
        Promise(48, "Cathedral v4").Big(),
        Promise(49, "Cathedral, bright v4").Big().Brighter(48),
        // A distant reflection over an ambience that is there from the start.
        Promise(50, "Outdoor ambience v4").Echo(150, 400, false).Ambience(),
        Promise(51, "Small resonant space v4").Small(),
        Promise(52, "PA System v4"),
        Promise(53, "Scatter Verb v4"),
        Promise(54, "Thud Verb v4").Darker(66),
        Promise(55, "Menace Verb v4"),
        Promise(56, "Large Concert v4").Big(),
        Promise(57, "Live Hall v4"),
        Promise(58, "Grand Hall v4").Big(),
        Promise(59, "Gymnasium v4"),
        Promise(60, "Small room v4").Small(),
        Promise(61, "Bathroom v4").Small(),
        Promise(62, "Oil Drum v4"),
        Promise(63, "Delay Verb v4"),
        Promise(64, "Dark Room v4").Small().Darker(66),
        Promise(65, "Church v4").Big(),
        Promise(66, "Medium Room v4").Medium().LongerThan(39),
        Promise(67, "Richochet v4"),
        Promise(68, "Slapback Echo v4").Slap(),
    };
    return table;
}

// Only as long as the row's checks need: a small room's tail is 60 dB down
// by 1.5 s; 2.5 s shows a long one's slope; the burst's first 0.5 s give the
// level, and a gate needs its whole fall (and some more, to show a slow one).
pm::Lengths LengthsFor(const Promise& p, const float* values)
{
    pm::Lengths len;
    len.impulse = p.minT60 > 0 ? 2.5 : 1.5;
    len.burst = 0.5;
    if (p.gate)
        len.burst = std::max(len.burst, 0.3 + double(values[kBr6EnvAttack] + values[kBr6EnvHold]) / 1000.0 +
                                            2.0 * kCutMs / 1000.0);
    if (p.closesMs > 0)
        len.burst = std::max(len.burst, 0.2 + p.closesMs / 1000.0);
    return len;
}

std::string Name(int row)
{
    return std::to_string(row) + " " + kBr6FactoryPresets[row].name;
}

class FactoryPresetSound : public ProcessorFixture
{
};
} // namespace

TEST_F(FactoryPresetSound, EveryRowKeepsWhatItsNamePromises)
{
    const std::vector<Promise>& table = Promises();
    ASSERT_EQ(int(table.size()), kBr6NumFactoryPresets);
    std::vector<pm::Measures> m(table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        ASSERT_EQ(table[i].row, int(i));
        ASSERT_STREQ(kBr6FactoryPresets[i].name, table[i].name);
        m[i] = pm::Measure(kBr6FactoryPresets[i].values, LengthsFor(table[i], kBr6FactoryPresets[i].values));
    }

    std::vector<double> levels;
    for (const Promise& p : table)
    {
        const pm::Measures& r = m[size_t(p.row)];
        SCOPED_TRACE(Name(p.row));
        levels.push_back(r.outputLevel);
        if (p.maxT60 > 0)
        {
            EXPECT_LT(r.decay.t60, p.maxT60);
        }
        if (p.minT60 > 0)
        {
            EXPECT_GT(r.decay.t60, p.minT60);
        }
        if (p.echoTo > 0)
        {
            EXPECT_GE(r.echo.time * 1e3, p.echoFrom);
            EXPECT_LE(r.echo.time * 1e3, p.echoTo);
            EXPECT_GE(r.echo.prominence, kStandsOutDb);
            if (p.echoAlone)
            {
                EXPECT_LE(r.echo.nextLevel, -kAloneDb) << "next event at " << r.echo.nextTime * 1e3 << " ms";
            }
        }
        if (p.gate)
        {
            EXPECT_GT(r.gateHold, 0.0) << "envelope off";
            EXPECT_LE(r.gateCut * 1e3, kCutMs) << "falls at " << r.gateRate << " dB/s after its hold";
        }
        if (p.closesMs > 0)
        {
            EXPECT_LE(r.gateFall * 1e3, p.closesMs);
        }
        if (p.builds)
        {
            EXPECT_GE((r.loudest - r.preDelay) * 1e3, kBuildMs);
        }
        if (p.earlyDensity)
        {
            EXPECT_GE(r.early, kEarlyDensityDb);
        }
        if (p.sibling >= 0)
        {
            const pm::Measures& s = m[size_t(p.sibling)];
            SCOPED_TRACE("sibling " + Name(p.sibling));
            if (p.tone == Tone::Brighter)
            {
                EXPECT_GE(r.tilt - s.tilt, kToneDb);
            }
            if (p.tone == Tone::Darker)
            {
                EXPECT_LE(r.tilt - s.tilt, -kToneDb);
            }
            if (p.tone != Tone::Brighter)
            {
                EXPECT_LE(std::fabs(r.wetToDry - s.wetToDry), kKinLevelDb);
            }
        }
        if (p.drierThan >= 0)
        {
            SCOPED_TRACE("drier than " + Name(p.drierThan));
            EXPECT_LT(r.decay.t60, m[size_t(p.drierThan)].decay.t60);
            EXPECT_LT(r.wetToDry, m[size_t(p.drierThan)].wetToDry);
        }
        if (p.laterThan >= 0)
        {
            const pm::Measures& s = m[size_t(p.laterThan)];
            SCOPED_TRACE("later than " + Name(p.laterThan));
            EXPECT_GE((r.preDelay - s.preDelay) * 1e3, kLaterMs);
            EXPECT_GE((r.echo.time - s.echo.time) * 1e3, kLaterMs) << "loudest reflection";
        }
        if (p.longerThan >= 0)
        {
            const pm::Measures& s = m[size_t(p.longerThan)];
            SCOPED_TRACE("longer than " + Name(p.longerThan));
            EXPECT_GE(r.decay.t60, kLongerT60 * s.decay.t60);
            EXPECT_GE(r.earlyDecay, kLongerEarlyDecay * s.earlyDecay);
            EXPECT_GE(r.preDelay, s.preDelay);
        }
    }

    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i], median, kLevelSpreadDb) << Name(int(i));

    for (size_t a = 0; a < m.size(); ++a)
        for (size_t b = a + 1; b < m.size(); ++b)
        {
            const pm::Measures &x = m[a], &y = m[b];
            const bool alike =
                std::fabs(std::log(std::max(x.decay.t60, 0.05) / std::max(y.decay.t60, 0.05))) < kHairT60 &&
                std::fabs(x.preDelay - y.preDelay) * 1e3 < kHairMs &&
                std::fabs(x.echo.time - y.echo.time) * 1e3 < kHairMs && std::fabs(x.tilt - y.tilt) < kHairDb &&
                std::fabs(x.wetToDry - y.wetToDry) < kHairDb;
            EXPECT_FALSE(alike) << Name(int(a)) << " sounds like " << Name(int(b));
        }
}

// The measurements themselves, on signals whose answers are known: decaying
// noise of a given T60 (also one that outlasts the render, where the tail past
// the end is estimated; its early decay is the same), a lone echo over a quiet
// floor, white noise's tilt (its energy splits as the band widths do: 20 kHz
// against 500 Hz, 16 dB), and noise held after the burst's end, then falling
// at a known rate, as a gate shapes it.
TEST(PresetMeasures, KnownSignals)
{
    uint32_t seed = 1;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(double(seed >> 8) / double(1u << 24)) * 2.0f - 1.0f;
    };
    for (const auto& c : { std::pair<double, double>{ 1.2, 1.5 }, { 3.0, 2.5 }, { 6.0, 2.5 } })
    {
        const double t60 = c.first;
        pm::Stereo s;
        for (size_t i = 0; i < size_t(c.second * pm::kRate); ++i)
        {
            const float g = float(std::pow(10.0, -3.0 * double(i) / pm::kRate / t60));
            s.l.push_back(g * noise());
            s.r.push_back(g * noise());
        }
        EXPECT_NEAR(pm::T60(pm::EnergyOf(s)).t60, t60, 0.08 * t60) << t60;
        EXPECT_NEAR(pm::EarlyDecay(pm::EnergyOf(s), 0.0), t60, 0.08 * t60) << t60;
    }

    pm::Stereo echo;
    for (size_t i = 0; i < size_t(0.5 * pm::kRate); ++i)
    {
        echo.l.push_back(0.001f * noise());
        echo.r.push_back(0.001f * noise());
    }
    echo.l[5760] = echo.r[5760] = 0.5f; // 120 ms
    const pm::Echo e = pm::Echoes(pm::EnergyOf(echo));
    EXPECT_NEAR(e.time, 0.120, 1e-6);
    EXPECT_GT(e.prominence, 30.0);
    EXPECT_LT(e.nextLevel, -30.0);
    EXPECT_NEAR(pm::PreDelay(pm::EnergyOf(echo)), 0.120, 1e-6);

    pm::Stereo white;
    for (int i = 0; i < 1 << 16; ++i)
    {
        white.l.push_back(noise());
        white.r.push_back(noise());
    }
    EXPECT_NEAR(pm::Tilt(white), 10.0 * std::log10(20000.0 / 500.0), 0.5);

    for (const auto& c : { std::pair<double, double>{ 0.2, 200.0 }, { 0.35, 80.0 } })
    {
        const double hold = c.first, rate = c.second; // s after the burst, dB/s
        pm::Stereo gated;
        for (size_t i = 0; i < size_t(1.2 * pm::kRate); ++i)
        {
            const double t = double(i) / pm::kRate - pm::kBurstSeconds - hold;
            const float g = t > 0 ? float(std::pow(10.0, -rate * t / 20.0)) : 1.0f;
            gated.l.push_back(0.25f * g * noise());
            gated.r.push_back(0.25f * g * noise());
        }
        const std::vector<double> e = pm::EnergyOf(gated);
        const double fall = pm::GateFall(e);
        EXPECT_NEAR(fall, hold + 30.0 / rate, 0.01) << rate;
        EXPECT_NEAR(pm::GateRate(e, hold, fall), rate, 0.1 * rate) << rate;
    }
}
