// Parameter descriptors: plain/normalised mappings, the hand-over to the
// effect slot, the pick-up rule, unit texts, the library's formatters and
// parsers, the number scanner, and independence from the C locale.
#include <gtest/gtest.h>

#include "tests/common/TestLocale.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fxlib/Fx.h"
#include "fxlib/FxUIParam.h"
#include "fxlib/OvLog.h"
#include "fxlib/TextPreset.h"

namespace
{
// ---------------------------------------------------------------------------
// Helpers

// Captures log lines at a chosen level for the lifetime of the object.
struct LogCapture
{
    // Shared by every LogCapture, because Sink is handed over as a plain function pointer and has
    // no object to reach. Two captures alive at once would therefore mix their lines, and the
    // inner one would clear what the outer had collected.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Sink(FILE*, int, const char* line) { Lines().push_back(line); }

    // The logger's globals as they stood before the capture. The initialiser list reads them
    // before the constructor body overwrites them, so the order of those two steps matters.
    int savedLevel, savedDecor;
    OvLogSinkFn savedSink;

    explicit LogCapture(int level)
        : savedLevel(gOvLogLevel.load()), savedDecor(gOvLogDecor.load()), savedSink(gOvLogSink.load())
    {
        Lines().clear();
        gOvLogLevel = level;
        gOvLogDecor = 0; // the bare message
        gOvLogSink = &Sink;
    }
    // Puts the globals back even when an ASSERT leaves the test early, so a failing test can't
    // leave Sink or a changed level behind for the next one.
    ~LogCapture()
    {
        gOvLogSink = savedSink;
        gOvLogLevel = savedLevel;
        gOvLogDecor = savedDecor;
    }
};

// A slot without an owner, as the descriptor sees it.
struct Slot
{
    FxParam p;
    Slot(float min, float max) { FxParamInit(&p, nullptr, "slot", min, max, min, nullptr, false); }
    // Reading the flag also clears it. Each call therefore reports only a hand-over made since the
    // previous call, which is what lets a test check that a later set did not reach the slot.
    bool TakeDirty() { return p.dirty.exchange(0) == 1; }
    float Target() const { return p.target.load(); }
};

// Sets the mapping fields only. Name, format, slot, callback and pick-up state keep whatever the
// descriptor already holds.
void Configure(FxUIParam& p, int flags, float min, float max, float skew = 1.0f)
{
    p.flags = flags;
    p.min = min;
    p.max = max;
    p.skew = skew;
}

// Calls one formatter directly, without the composing step of FxUIFormatText. The size told to fn
// may be smaller than the real buffer, and the 'Z' fill makes characters behind a misplaced end
// visible. It must be at least 1, since the return reads up to the terminator fn has to write.
std::string Text(FxUIFormatTextFn fn, const FxUIFormat* fmt, float value, int size = 128)
{
    char out[256];
    std::memset(out, 'Z', sizeof out);
    fn(fmt, value, out, size);
    return out;
}

// Runs the whole composition, so the result holds the number together with its unit, unlike Text.
std::string UnitText(const FxUIFormat* fmt, float value)
{
    char out[128];
    FxUIFormatText(fmt, value, out);
    return out;
}

// The first three pointers differ in how much of the text they supply. The first replaces the unit
// after the number, the second gives the number alone and the unit is still appended, and the
// third gives the complete text. The fourth is the parser. FxFormatHz sits in the third place
// because it picks between Hz and kHz itself; in the second it would end in a doubled unit.
const FxUIFormat kUnitHz = {nullptr, nullptr, FxFormatHz, FxParseHz, nullptr, "Hz", "%.0f"};
const FxUIFormat kUnitMs = {nullptr, nullptr, nullptr, FxParseMs, nullptr, "ms", "%.0f"};
const FxUIFormat kUnitPercent = {nullptr, FxFormatPercent, nullptr, FxParsePercent, nullptr, "%", "%.0f"};
const FxUIFormat kUnitFactor = {nullptr, nullptr, FxFormatLabelFirst, nullptr, nullptr, "x", "%.2f"};
const FxUIFormat kUnitOnOff = {nullptr, FxFormatOnOff, nullptr, FxParseOnOff, nullptr, "", ""};
const FxUIFormat kUnitDb = {nullptr, nullptr, nullptr, nullptr, nullptr, "dB", "%.1f"};

// ---------------------------------------------------------------------------
// Mappings

struct MapCase
{
    const char* what;
    // In the rows below, 1 selects the logarithmic taper and 4 rounding to whole numbers; 0 is a
    // plain linear range.
    int flags;
    float min, max, skew;
    float plain;      // normalises to `normalised`
    float normalised; // denormalises to `back`
    float back;
    // False where clamping or rounding loses the input, as with 11 in 0..10, which comes back as
    // 10.
    bool roundTrip;   // Denormalize(Normalize(plain)) == plain
};

const MapCase kMapCases[] = {
    {"linear 0..1 quarter", 0, 0.0f, 1.0f, 1.0f, 0.25f, 0.25f, 0.25f, true},
    {"linear -60..12 middle", 0, -60.0f, 12.0f, 1.0f, -24.0f, 0.5f, -24.0f, true},
    {"linear ends", 0, -60.0f, 12.0f, 1.0f, 12.0f, 1.0f, 12.0f, true},
    {"linear above max", 0, 0.0f, 10.0f, 1.0f, 11.0f, 1.0f, 10.0f, false},
    {"linear below min", 0, 0.0f, 10.0f, 1.0f, -1.0f, 0.0f, 0.0f, false},
    {"linear empty range", 0, 5.0f, 5.0f, 1.0f, 5.0f, 0.0f, 5.0f, true},
    {"log 20..20000 middle", 1, 20.0f, 20000.0f, 1.0f, 632.456f, 0.5f, 632.456f, true},
    {"log third", 1, 20.0f, 20000.0f, 1.0f, 200.0f, 1.0f / 3.0f, 200.0f, true},
    {"log min", 1, 20.0f, 20000.0f, 1.0f, 20.0f, 0.0f, 20.0f, true},
    {"log max", 1, 20.0f, 20000.0f, 1.0f, 20000.0f, 1.0f, 20000.0f, true},
    {"log zero", 1, 20.0f, 20000.0f, 1.0f, 0.0f, 0.0f, 20.0f, false},
    {"log negative", 1, 20.0f, 20000.0f, 1.0f, -5.0f, 0.0f, 20.0f, false},
    {"log below min", 1, 20.0f, 20000.0f, 1.0f, 10.0f, 0.0f, 20.0f, false},
    {"log zero, skew 2", 1, 20.0f, 20000.0f, 2.0f, 0.0f, 0.0f, 20.0f, false},
    {"log below min, skew 0.5", 1, 20.0f, 20000.0f, 0.5f, 10.0f, 0.0f, 20.0f, false},
    {"log invalid range", 1, 0.0f, 100.0f, 1.0f, 50.0f, 0.0f, 0.0f, false},
    {"skew 2 linear", 0, 0.0f, 1.0f, 2.0f, 0.25f, 0.5f, 0.25f, true},
    {"skew 0.5 linear", 0, 0.0f, 100.0f, 0.5f, 25.0f, 0.0625f, 25.0f, true},
    {"log with skew 2", 1, 0.1f, 10.0f, 2.0f, 1.0f, std::sqrt(0.5f), 1.0f, true},
    {"integer 0..12 middle", 4, 0.0f, 12.0f, 1.0f, 6.0f, 0.5f, 6.0f, true},
    {"integer 0..12 at 0.54", 4, 0.0f, 12.0f, 1.0f, 6.48f, 0.54f, 6.0f, false},
    {"integer 0..12 at 0.55", 4, 0.0f, 12.0f, 1.0f, 6.6f, 0.55f, 7.0f, false},
    {"integer 2..10 halves round away from zero", 4, 2.0f, 10.0f, 1.0f, 3.0f, 0.125f, 3.0f, true},
    {"integer 2..10 just below a half", 4, 2.0f, 10.0f, 1.0f, 2.48f, 0.06f, 2.0f, false},
    {"integer 2..10 a half", 4, 2.0f, 10.0f, 1.0f, 2.5f, 0.0625f, 3.0f, false},
};

TEST(FxUIParamMapping, TableOfPlainAndNormalisedValues)
{
    for (const MapCase& c : kMapCases)
    {
        SCOPED_TRACE(c.what);
        FxUIParam p;
        Configure(p, c.flags, c.min, c.max, c.skew);
        // Relative for large values, since float error grows with the value: 20000 allows a
        // deviation of 2. Results below 1 fall back to an absolute 1e-4, otherwise an expected 0
        // would demand an exact match.
        const float tolerance = 1e-4f * std::max(1.0f, std::fabs(c.back));
        EXPECT_NEAR(FxUIParamNormalize(&p, c.plain), c.normalised, 1e-5f);
        EXPECT_NEAR(FxUIParamDenormalize(&p, c.normalised), c.back, tolerance);
        if (c.roundTrip)
        {
            EXPECT_NEAR(FxUIParamDenormalize(&p, FxUIParamNormalize(&p, c.plain)), c.plain, tolerance);
        }
    }
}

// Starts from the normalised side, the opposite direction to the round trip in the table, and
// covers taper and skew together. With 0..200 and skew 3, n = 0.5 becomes 200 * 0.125 = 25 and has
// to return to 0.5.
TEST(FxUIParamMapping, NormalisedSweepsRoundTrip)
{
    struct Shape
    {
        int flags;
        float min, max, skew;
    };
    const Shape shapes[] = {{0, -60.0f, 12.0f, 1.0f}, {1, 20.0f, 20000.0f, 1.0f}, {0, 0.0f, 1.0f, 2.0f},
                            {1, 0.1f, 30.0f, 0.4f}, {0, 0.0f, 200.0f, 3.0f}};
    for (const Shape& s : shapes)
    {
        FxUIParam p;
        Configure(p, s.flags, s.min, s.max, s.skew);
        for (int i = 0; i <= 100; ++i)
        {
            const float n = i / 100.0f;
            const float plain = FxUIParamDenormalize(&p, n);
            // The slack is a ten-thousandth of the range, because the power and logarithm steps
            // may overshoot an end by a rounding error.
            EXPECT_GE(plain, s.min - 1e-4f * (s.max - s.min));
            EXPECT_LE(plain, s.max + 1e-4f * (s.max - s.min));
            EXPECT_NEAR(FxUIParamNormalize(&p, plain), n, 2e-4f) << "flags " << s.flags << " skew " << s.skew;
        }
    }
}

TEST(FxUIParamMapping, IntegerStepsCoverEveryValueOnce)
{
    FxUIParam p;
    Configure(p, FxUIParamInteger, 0.0f, 12.0f);
    for (int k = 0; k <= 12; ++k)
    {
        // Exact comparison is possible because the rounding in Denormalize absorbs the float error
        // of k / 12.
        EXPECT_EQ(FxUIParamDenormalize(&p, FxUIParamNormalize(&p, float(k))), float(k));
        // An offset of 0.01 is 0.12 of a step, well below half, so the value stays on k. For k =
        // 12 the position passes 1 and is clamped to the maximum.
        EXPECT_EQ(std::floor(FxUIParamDenormalize(&p, k / 12.0f + 0.01f)), float(k)) << k;
    }
}

// The mapping functions turn NaN into the lower end and infinity into the upper one. The setters
// are stricter and drop such input altogether, see NonFiniteValuesAreIgnored.
TEST(FxUIParamMapping, OutOfRangeAndNaNNormalisedValuesAreClamped)
{
    FxUIParam p;
    Configure(p, FxUIParamLogTaper, 20.0f, 20000.0f);
    EXPECT_FLOAT_EQ(FxUIParamDenormalize(&p, 1.5f), 20000.0f);
    EXPECT_FLOAT_EQ(FxUIParamDenormalize(&p, -0.5f), 20.0f);
    EXPECT_FLOAT_EQ(FxUIParamDenormalize(&p, NAN), 20.0f);
    EXPECT_FLOAT_EQ(FxUIParamNormalize(&p, INFINITY), 1.0f);
    EXPECT_FLOAT_EQ(FxUIParamNormalize(&p, NAN), 0.0f);
}

TEST(FxUIParamMapping, ConstructedDescriptorDefaults)
{
    FxUIParam p;
    // 3 is the state in which incoming values are followed at once, so a fresh descriptor needs no
    // pick-up before it can be moved.
    EXPECT_EQ(p.pickup, 3);
    EXPECT_EQ(FxUIParamGetValue(&p), 0.0f);
    EXPECT_EQ(p.min, 0.0f);
    EXPECT_EQ(p.max, 1.0f);
    EXPECT_EQ(p.defaultValue, 0.0f);
    EXPECT_EQ(p.skew, 1.0f);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.name, nullptr);
    EXPECT_EQ(p.format, nullptr);
    // A descriptor without slot, callback, name or format is usable as it is: the pick-up test
    // sets values on one.
    EXPECT_EQ(p.param, nullptr);
    EXPECT_EQ(p.onChange, nullptr);
}

// ---------------------------------------------------------------------------
// Setting values

TEST(FxUIParamSet, ClampsHandsOverAndSkipsUnchangedValues)
{
    Slot slot(0.0f, 100.0f);
    FxUIParam p;
    Configure(p, 0, 0.0f, 100.0f);
    p.name = "Delay";
    p.format = &kUnitMs;
    p.param = &slot.p;
    int changes = 0;
    p.userData = &changes;
    // The lambda captures nothing, as it has to convert to a function pointer; the counter travels
    // through userData instead.
    p.onChange = [](FxUIParam* d, void* user, float v) {
        ++*static_cast<int*>(user);
        EXPECT_EQ(FxUIParamGetValue(d), v); // stored before the callback
    };

    LogCapture log(4);
    // 250 lies above the range, so the value stored, handed to the slot and passed to the callback
    // is the clamped 100.
    FxUIParamSetValue(&p, 250.0f);
    EXPECT_EQ(FxUIParamGetValue(&p), 100.0f);
    EXPECT_TRUE(slot.TakeDirty());
    EXPECT_EQ(slot.Target(), 100.0f);
    EXPECT_EQ(changes, 1);

    // The value in force again: nothing reaches the effect, but it is logged.
    FxUIParamSetValue(&p, 100.0f);
    // The TakeDirty above already consumed the first hand-over, so a set flag here could only come
    // from the repeated value.
    EXPECT_FALSE(slot.TakeDirty());
    EXPECT_EQ(changes, 1);
    // An ASSERT, since the next two lines index into the vector and must not run if a line is
    // missing.
    ASSERT_EQ(LogCapture::Lines().size(), 2u);
    EXPECT_EQ(LogCapture::Lines()[0], "Delay 100 ms\n");
    EXPECT_EQ(LogCapture::Lines()[1], "Delay 100 ms\n");

    FxUIParamSetValue(&p, -3.0f);
    EXPECT_EQ(FxUIParamGetValue(&p), 0.0f);
    EXPECT_TRUE(slot.TakeDirty());
    EXPECT_EQ(slot.Target(), 0.0f);
}

TEST(FxUIParamSet, NoLogLineBelowDebugLevel)
{
    FxUIParam p;
    p.name = "Mix";
    // One level below the 4 used in the test before, which pins the threshold: 4 logs a set value,
    // 3 does not.
    LogCapture log(3);
    FxUIParamSetValue(&p, 0.5f);
    EXPECT_TRUE(LogCapture::Lines().empty());
}

TEST(FxUIParamSet, NonFiniteValuesAreIgnored)
{
    Slot slot(-60.0f, 12.0f);
    FxUIParam p;
    Configure(p, 0, -60.0f, 12.0f);
    p.param = &slot.p;
    FxUIParamSetValue(&p, -6.0f);
    // Besides checking the first hand-over, this clears the flag, so the checks in the loop start
    // from a clean state.
    ASSERT_TRUE(slot.TakeDirty());
    for (float bad : {NAN, INFINITY, -INFINITY})
    {
        FxUIParamSetValue(&p, bad);
        // The non-finite check has to come before the mapping. Denormalize turns NaN into an end
        // of the range, and the parameter would jump there instead of keeping -6.
        FxUIParamSetNormalized(&p, bad);
        EXPECT_EQ(FxUIParamGetValue(&p), -6.0f);
        EXPECT_FALSE(slot.TakeDirty());
        EXPECT_EQ(slot.Target(), -6.0f);
    }
}

TEST(FxUIParamSet, NormalisedValuesGoThroughTheMapping)
{
    Slot slot(20.0f, 20000.0f);
    FxUIParam p;
    Configure(p, FxUIParamLogTaper, 20.0f, 20000.0f);
    p.param = &slot.p;
    FxUIParamSetNormalized(&p, 0.5f);
    EXPECT_NEAR(FxUIParamGetValue(&p), 632.456f, 0.01f);
    EXPECT_TRUE(slot.TakeDirty());
    EXPECT_NEAR(slot.Target(), 632.456f, 0.01f);
}

// After a preset change, say, a hardware control may stand far from the parameter. The pickup
// field runs from 0 (armed) to 1 or 2, which remember the side the control came from, and to 3
// once it has met the value. Until then the stored value doesn't move.
TEST(FxUIParamSet, PickupIgnoresValuesUntilTheControlReachesTheValue)
{
    FxUIParam p; // linear 0..1, so normalised equals plain
    FxUIParamSetValue(&p, 0.6f);

    p.pickup = 0; // armed
    FxUIParamSetNormalized(&p, 0.2f);
    // 0.2 lies below the stored 0.6, so the state records an approach from below and the value is
    // left alone.
    EXPECT_EQ(p.pickup, 1);
    EXPECT_FLOAT_EQ(FxUIParamGetValue(&p), 0.6f);
    FxUIParamSetNormalized(&p, 0.5f);
    EXPECT_FLOAT_EQ(FxUIParamGetValue(&p), 0.6f);
    // The distance is 0.6 - 0.597 = 0.003, less than 1/256 = 0.0039. The control need not hit the
    // value exactly, and the value that completes the pick-up is itself applied.
    FxUIParamSetNormalized(&p, 0.597f); // within 1/256 below
    EXPECT_EQ(p.pickup, 3);
    EXPECT_FLOAT_EQ(FxUIParamGetValue(&p), 0.597f);
    FxUIParamSetNormalized(&p, 0.1f); // following now
    EXPECT_FLOAT_EQ(FxUIParamGetValue(&p), 0.1f);

    p.pickup = 0; // from above
    FxUIParamSetNormalized(&p, 0.9f);
    // 0.9 lies above the stored 0.1, hence the other approach state. The catch at 0.103 is again
    // 0.003 away.
    EXPECT_EQ(p.pickup, 2);
    EXPECT_FLOAT_EQ(FxUIParamGetValue(&p), 0.1f);
    FxUIParamSetNormalized(&p, 0.103f);
    EXPECT_EQ(p.pickup, 3);
    EXPECT_FLOAT_EQ(FxUIParamGetValue(&p), 0.103f);
}

TEST(FxUIParamSet, OwnedNameIsReleasedThroughTheHook)
{
    // Static, because the hook is a plain function pointer and its lambda can't capture a local.
    static void* freed = nullptr;
    FxFreeHookFn savedHook = gFxFreeHook;
    gFxFreeHook = [](void* q) {
        freed = q;
        std::free(q);
    };
    char* name = FxStrDup("Decay");
    {
        // The inner scope makes the destructor run while the hook is still installed.
        // FxUIParamOwnsName hands the string to the descriptor, so the test must not free it as
        // well.
        FxUIParam p;
        p.name = name;
        p.flags = FxUIParamOwnsName;
    }
    gFxFreeHook = savedHook;
    // Only the addresses are compared; the memory behind both is already released.
    EXPECT_EQ(freed, name);
}

// ---------------------------------------------------------------------------
// Unit texts

TEST(FxUIFormatText, ComposesValueAndUnit)
{
    EXPECT_EQ(UnitText(&kUnitHz, 2500.0f), "2.50 kHz");
    EXPECT_EQ(UnitText(&kUnitPercent, 0.25f), "25 %");
    EXPECT_EQ(UnitText(&kUnitMs, 250.0f), "250 ms");
    EXPECT_EQ(UnitText(&kUnitFactor, 1.5f), "x1.50");
    EXPECT_EQ(UnitText(&kUnitOnOff, 1.0f), "On");
    EXPECT_EQ(UnitText(&kUnitDb, -6.0f), "-6.0 dB");

    const FxUIFormat bare = {nullptr, nullptr, nullptr, nullptr, nullptr, "", "%.3f"};
    EXPECT_EQ(UnitText(&bare, 0.5f), "0.500");
    // Stands in the first place of the descriptor, so its text takes the position of the label: "3
    // up", not "3 ignored".
    const FxUIFormat labelled = {[](const FxUIFormat*, float v, char* out, int size) {
                                     std::snprintf(out, size, "%s", v > 0 ? "up" : "down");
                                 },
                                 nullptr, nullptr, nullptr, nullptr, "ignored", "%.0f"};
    EXPECT_EQ(UnitText(&labelled, 3.0f), "3 up");
}

// The stock formats are addressed by position, so inserting or reordering entries shifts these
// units. Entries 6 and 9 show the same ratio from opposite sides. Entry 10 holds seconds but shows
// and reads milliseconds, and the parser of entry 2 makes "12" negative.
TEST(FxUIFormatText, StockUnits)
{
    EXPECT_EQ(UnitText(&FxStockFormats[0], 5.0f), "5.0 ms");
    EXPECT_EQ(UnitText(&FxStockFormats[1], 440.0f), "440 Hz");
    EXPECT_EQ(UnitText(&FxStockFormats[6], 4.0f), "1:4.0");
    EXPECT_EQ(UnitText(&FxStockFormats[9], 4.0f), "4.0:1");
    EXPECT_EQ(UnitText(&FxStockFormats[10], 0.25f), "250 ms");
    EXPECT_EQ(UnitText(&FxStockFormats[11], 50.0f), "50 %");
    EXPECT_EQ(UnitText(&FxStockFormats[13], 1234.5f), "1234.5 Hz");
    EXPECT_FLOAT_EQ(FxStockFormats[2].parse(&FxStockFormats[2], "12"), -12.0f);
    EXPECT_FLOAT_EQ(FxStockFormats[10].parse(&FxStockFormats[10], "250"), 0.25f);
}

TEST(FxUIFormatText, LongTextsAreCutToWholeCharacters)
{
    // 2 + 62 * 2 = 126 bytes of label; with "1" and the blank the text would be 128.
    std::string label = "ab";
    for (int i = 0; i < 62; ++i)
        label += "\xc3\xa4"; // a-umlaut, two bytes
    // Keeps only the pointer from c_str(), so label must not be changed or destroyed while fmt is
    // in use.
    const FxUIFormat fmt = {nullptr, nullptr, nullptr, nullptr, nullptr, label.c_str(), "%.0f"};
    const std::string text = UnitText(&fmt, 1.0f);
    EXPECT_LE(text.size(), 127u);
    // "1 ab" takes 4 bytes and 61 umlauts take 122, together 126. One byte is still free, but
    // filling it would leave half a UTF-8 sequence at the end.
    EXPECT_EQ(text.size(), 126u); // the last two-byte character does not fit
    EXPECT_EQ(text.compare(0, 4, "1 ab"), 0);

    // A label with a percent sign stays literal in the label-first formatter.
    const FxUIFormat pct = {nullptr, nullptr, FxFormatLabelFirst, nullptr, nullptr, "%", "%.0f"};
    EXPECT_EQ(UnitText(&pct, 12.0f), "%12");
}

// ---------------------------------------------------------------------------
// Formatters

struct FormatCase
{
    FxUIFormatTextFn fn;
    const FxUIFormat* fmt;
    float value;
    const char* expected;
};

// These are the bare formatters, so percent gives "25" without its sign. FxFormatOnOff switches at
// 0.5, and NaN fails that comparison and reads "Off". The digit formatters have to choose their
// decimals by the rounded value: 9.996 with two decimals would print as "10.00", so it has to
// become "10.0", and 99.96 likewise becomes "100".
TEST(FxFormatters, Table)
{
    const FxUIFormat pct = {nullptr, nullptr, nullptr, nullptr, nullptr, "%", "%.1f"};
    const FxUIFormat ms = {nullptr, nullptr, nullptr, nullptr, nullptr, "ms", "%.0f"};
    const FormatCase cases[] = {
        {FxFormatLabelFirst, &kUnitFactor, 1.5f, "x1.50"},
        {FxFormatPercent, &kUnitPercent, 0.25f, "25"},
        {FxFormatPercent, &pct, 0.123f, "12.3"},
        {FxFormatPercent, &kUnitPercent, 0.29f, "29"},
        {FxFormatSecAsMs, &ms, 0.25f, "250"},
        {FxFormatMs, nullptr, 0.5f, "0.50 ms"},
        {FxFormatMs, nullptr, 5.0f, "5.0 ms"},
        {FxFormatMs, nullptr, 10.0f, "10 ms"},
        {FxFormatMs, nullptr, 250.0f, "250 ms"},
        {FxFormatHz, nullptr, 20.0f, "20 Hz"},
        {FxFormatHz, nullptr, 999.0f, "999 Hz"},
        {FxFormatHz, nullptr, 1000.0f, "1.00 kHz"},
        {FxFormatHz, nullptr, 2500.0f, "2.50 kHz"},
        {FxFormatHz, nullptr, 12000.0f, "12.0 kHz"},
        {FxFormat3Digits, nullptr, 1.234f, "1.23"},
        {FxFormat3Digits, nullptr, 9.99f, "9.99"},
        {FxFormat3Digits, nullptr, 9.996f, "10.0"},
        {FxFormat3Digits, nullptr, 50.0f, "50.0"},
        {FxFormat3Digits, nullptr, 99.96f, "100"},
        {FxFormat5Digits, nullptr, 1.23456f, "1.2346"},
        {FxFormat5Digits, nullptr, 12.3456f, "12.346"},
        {FxFormat5Digits, nullptr, 123.456f, "123.46"},
        {FxFormat5Digits, nullptr, 1234.56f, "1234.6"},
        {FxFormat5Digits, nullptr, 12345.6f, "12346"},
        {FxFormatOnOff, nullptr, 0.5f, "On"},
        {FxFormatOnOff, nullptr, 0.49f, "Off"},
        {FxFormatOnOff, nullptr, NAN, "Off"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Text(c.fn, c.fmt, c.value), c.expected) << "value " << c.value;
}

TEST(FxFormatters, RespectTheCallersRoom)
{
    // The size includes the terminator: 4 leaves room for three characters of "250 ms", and 1 for
    // none.
    EXPECT_EQ(Text(FxFormatMs, nullptr, 250.0f, 4), "250");
    EXPECT_EQ(Text(FxFormatHz, nullptr, 2500.0f, 1), "");
    char out[4] = {'Q', 'Q', 'Q', 'Q'};
    FxFormatOnOff(nullptr, 1.0f, out, 0); // no room: nothing written
    EXPECT_EQ(out[0], 'Q');
}

// ---------------------------------------------------------------------------
// Parsers

struct ParseCase
{
    FxUIFormatParseFn fn;
    const char* text;
    float expected;
};

// Two stages shape the results. The scanner rejects an incomplete exponent, so "1e" gives 0, but
// it passes "--5" and "1..5" on, and FxAtof makes 0 and 1 of them. FxParseHz takes a bare number
// below 20 as kHz: "19" is 19000, "20" stays 20. FxParseRatio reads the number after the first
// colon, so "2:3:4" is 3. "1e38 s" fits a float until it is multiplied by 1000, so the limit must
// be applied after the scaling too.
TEST(FxParsers, Table)
{
    const ParseCase cases[] = {
        {FxParseOnOff, "on", 1.0f},
        {FxParseOnOff, "ON", 1.0f},
        {FxParseOnOff, "oN", 1.0f},
        {FxParseOnOff, " on", 0.0f},
        {FxParseOnOff, "on ", 0.0f},
        {FxParseOnOff, "off", 0.0f},
        {FxParseOnOff, "1", 0.0f},
        {FxParseOnOff, "", 0.0f},
        {FxParsePercent, "25", 0.25f},
        {FxParsePercent, " 25 %", 0.25f},
        {FxParsePercent, "", 0.0f},
        {FxParseMsAsSec, "250", 0.25f},
        {FxParseMsAsSec, "250 ms", 0.25f},
        {FxParseMs, "2s", 2000.0f},
        {FxParseMs, "2 sec", 2000.0f},
        {FxParseMs, "2S", 2000.0f},
        {FxParseMs, "2ms", 2.0f},
        {FxParseMs, "0.5 s", 500.0f},
        {FxParseMs, "12.5", 12.5f},
        {FxParseMs, ".5", 0.5f},
        {FxParseMs, "5.", 5.0f},
        {FxParseMs, "--5", 0.0f},
        {FxParseMs, "1..5", 1.0f},
        {FxParseMs, "1e", 0.0f},
        {FxParseMs, "1e+", 0.0f},
        {FxParseMs, "1e2", 100.0f},
        {FxParseMs, "1E-2", 0.01f},
        {FxParseMs, "1e999", FLT_MAX},
        {FxParseMs, "1e38 s", FLT_MAX},
        {FxParseMs, "-1e999", -FLT_MAX},
        {FxParseMs, "1e-999", 0.0f},
        {FxParseMs, "inf", 0.0f},
        {FxParseMs, "nan", 0.0f},
        {FxParseMs, "abc", 0.0f},
        {FxParseMs, "", 0.0f},
        {FxParseMs, "s", 0.0f},
        {FxParseHz, "19", 19000.0f},
        {FxParseHz, "20", 20.0f},
        {FxParseHz, "100", 100.0f},
        {FxParseHz, "2.5k", 2500.0f},
        {FxParseHz, "2.5 kHz", 2500.0f},
        {FxParseHz, "2.5", 2500.0f},
        {FxParseHz, "25K", 25000.0f},
        {FxParseHz, "1e999k", FLT_MAX},
        {FxParseHz, "", 0.0f},
        {FxParseRatio, "1:4", 4.0f},
        {FxParseRatio, "4", 4.0f},
        {FxParseRatio, "2:3:4", 3.0f},
        {FxParseRatio, "1:", 0.0f},
        {FxParseNegDb, "6", -6.0f},
        {FxParseNegDb, "-6", -6.0f},
        {FxParseNegDb, "0", 0.0f},
        {FxParseNegDb, "3.5 dB", -3.5f},
    };
    for (const ParseCase& c : cases)
    {
        const float v = c.fn(nullptr, c.text);
        // Needed besides the comparison: EXPECT_FLOAT_EQ accepts neighbouring floats, and infinity
        // is the direct neighbour of FLT_MAX.
        EXPECT_TRUE(std::isfinite(v)) << "'" << c.text << "'";
        EXPECT_FLOAT_EQ(v, c.expected) << "'" << c.text << "'";
    }
    // A null text is handled like one without a number, and none of these parsers may rely on the
    // descriptor being present.
    for (FxUIFormatParseFn fn :
         {FxParseOnOff, FxParsePercent, FxParseMsAsSec, FxParseMs, FxParseHz, FxParseRatio, FxParseNegDb})
        EXPECT_EQ(fn(nullptr, nullptr), 0.0f);
}

// Texts a host or a hand-edited file may hold: UTF-8 around or in place of
// the number, and texts far longer than any value text.
TEST(FxParsers, Utf8AndOverlongTexts)
{
    // Longer than the token buffer. The number is still found because leading blanks are skipped
    // and not stored.
    const std::string blanks300 = std::string(300, ' ') + "12";
    // What is left after the cut is 1 with 126 zeros, still far above the float range, so the
    // result is the same limit.
    const std::string digits = "1" + std::string(300, '0');                 // token cut to 127 characters
    const std::string tinyFraction = "0." + std::string(200, '0') + "1";    // the cut drops the 1
    // The 5 is cut off as well, but several minus signs in a row convert to 0 in any case.
    const std::string dashes = std::string(200, '-') + "5";
    const std::string tailAfterNumber = "7" + std::string(10000, 'x');
    // The entries point into the strings above, which therefore have to be named variables that
    // outlive the table.
    const ParseCase cases[] = {
        {FxParseHz, "ï¼.5k", 0.0f},         // full-width digit: no number
        {FxParseMs, "Â " "5 ms", 0.0f},         // no-break space is not a blank
        {FxParsePercent, "50â¯%", 0.5f},    // narrow no-break space after the number
        {FxParseMs, "2Â s", 2.0f},              // ... and before the unit: not seconds
        {FxParseOnOff, "Ãn", 0.0f},
        {FxParseRatio, "1ï¼" "4", 1.0f},    // full-width colon is no colon
        {FxParseMs, blanks300.c_str(), 12.0f},
        {FxParseMs, digits.c_str(), FLT_MAX},
        {FxParseMs, tinyFraction.c_str(), 0.0f},
        {FxParseHz, dashes.c_str(), 0.0f},
        {FxParsePercent, tailAfterNumber.c_str(), 0.07f},
    };
    for (const ParseCase& c : cases)
    {
        const float v = c.fn(nullptr, c.text);
        EXPECT_TRUE(std::isfinite(v)) << "'" << c.text << "'";
        EXPECT_FLOAT_EQ(v, c.expected) << "'" << std::string(c.text).substr(0, 40) << "'";
    }
}

TEST(FxParsers, TextWithoutNumberGivesZeroClampedIntoTheRange)
{
    FxUIParam p;
    Configure(p, FxUIParamLogTaper, 20.0f, 20000.0f);
    p.format = &kUnitHz;
    // Starts away from both ends, so that the move to 20 is a visible change.
    FxUIParamSetValue(&p, 1000.0f);
    FxUIParamSetValue(&p, p.format->parse(p.format, ""));
    EXPECT_EQ(FxUIParamGetValue(&p), 20.0f);
    // The parser returns FLT_MAX here, which the setter clamps to the maximum. An infinite result
    // would be ignored as non-finite and leave the value at 20.
    FxUIParamSetValue(&p, p.format->parse(p.format, "1e999"));
    EXPECT_EQ(FxUIParamGetValue(&p), 20000.0f);
}

TEST(FxParsers, FormattedTextsParseBack)
{
    for (float hz : {20.0f, 440.0f, 2500.0f, 12000.0f})
    {
        char text[128];
        FxUIFormatText(&kUnitHz, hz, text);
        // The text carries about three digits, so up to half a unit in the last one is lost: 0.005
        // of 1.00 kHz is the 0.5 % allowed. 20 Hz is the lowest value whose number is not taken as
        // kHz.
        EXPECT_NEAR(FxParseHz(nullptr, text), hz, hz * 0.005f) << text;
    }
    char text[128];
    FxUIFormatText(&kUnitPercent, 0.37f, text);
    EXPECT_FLOAT_EQ(FxParsePercent(nullptr, text), 0.37f);
    FxUIFormatText(&kUnitOnOff, 1.0f, text);
    EXPECT_EQ(FxParseOnOff(nullptr, text), 1.0f);
}

// ---------------------------------------------------------------------------
// Number scanner and conversion

struct ScanCase
{
    const char* text;
    int flags;
    int ok;
    const char* token; // when ok
    const char* rest;  // what the cursor is left on
};

// The scanner collects characters that can belong to a number and leaves the arithmetic sense to
// FxAtof, so "--5" is a valid token. A failed scan may still move the cursor: "1ex" stops on "x",
// while "+5" never starts and stays put. TextScanStrict also wants a blank or the end behind the
// number, so "5x" fails.
TEST(TextScanNumber, Table)
{
    const ScanCase cases[] = {
        {"  -12.5e3x", 0, 1, "-12.5e3", "x"},
        {"\t\r\n7", 0, 1, "7", ""},
        {".5", 0, 1, ".5", ""},
        {"5.", 0, 1, "5.", ""},
        {"--5", 0, 1, "--5", ""},
        {"1..5", 0, 1, "1..5", ""},
        {"1E-2", 0, 1, "1E-2", ""},
        {"1e+07 z", 0, 1, "1e+07", " z"},
        {"3 4", 0, 1, "3", " 4"},
        {"+5", 0, 0, nullptr, "+5"},
        {"e5", 0, 0, nullptr, "e5"},
        {"-", 0, 0, nullptr, ""},
        {".", 0, 0, nullptr, ""},
        {"-.x", 0, 0, nullptr, "x"},
        {"1e", 0, 0, nullptr, ""},
        {"1e+", 0, 0, nullptr, ""},
        {"1ex", 0, 0, nullptr, "x"},
        {"", 0, 0, nullptr, ""},
        {"   ", 0, 0, nullptr, ""},
        {"5x", TextScanStrict, 0, nullptr, "x"},
        {"5 x", TextScanStrict, 1, "5", " x"},
        {"5", TextScanStrict, 1, "5", ""},
    };
    for (const ScanCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextScan scan;
        ASSERT_TRUE(TextScanInit(&scan, 128, c.flags));
        const char* cursor = c.text;
        // A non-null start value, so that the null check after a failure proves the scanner wrote
        // the pointer itself.
        char* token = reinterpret_cast<char*>(1);
        EXPECT_EQ(TextScanNumber(&scan, &cursor, &token), c.ok);
        if (c.ok)
        {
            ASSERT_NE(token, nullptr);
            EXPECT_STREQ(token, c.token);
        }
        else
        {
            EXPECT_EQ(token, nullptr);
        }
        EXPECT_STREQ(cursor, c.rest);
        TextScanFree(&scan);
        EXPECT_EQ(scan.token, nullptr);
    }
}

TEST(TextScanNumber, ReadsNumbersOneAfterAnotherAndBoundsTheToken)
{
    TextScan scan;
    ASSERT_TRUE(TextScanInit(&scan));
    const char* cursor = "0.5 1 2.25";
    char* token;
    std::vector<float> values;
    // Each call skips the blanks before its number and moves the cursor behind it; at the end of
    // the text it returns 0, which ends the loop.
    while (TextScanNumber(&scan, &cursor, &token))
        values.push_back(FxAtof(token));
    EXPECT_EQ(values, (std::vector<float>{0.5f, 1.0f, 2.25f}));

    const std::string digits(300, '7');
    cursor = digits.c_str();
    ASSERT_EQ(TextScanNumber(&scan, &cursor, &token), 1);
    EXPECT_EQ(std::strlen(token), 127u);
    // All 300 digits are consumed although 127 are kept. Otherwise the next scan would read the
    // remainder as a second number.
    EXPECT_EQ(*cursor, '\0');
    TextScanFree(&scan);
}

TEST(TextScanSpan, CopiesTheRunWithinCapacity)
{
    TextScan scan;
    ASSERT_TRUE(TextScanInit(&scan, 4));
    const char* cursor = "aabab!";
    // Capacity 4 leaves three characters and the terminator. The cursor still passes the whole run
    // "aabab".
    EXPECT_STREQ(TextScanSpan(&scan, &cursor, "ab"), "aab"); // capacity - 1 characters kept
    EXPECT_STREQ(cursor, "!");
    // No matching character yields an empty string, not null, and the cursor stays on "!".
    EXPECT_STREQ(TextScanSpan(&scan, &cursor, "ab"), "");
    TextScanFree(&scan);
}

// More lenient than the scanner: a leading plus is accepted, and "1e" yields the 1 before the
// broken exponent. Unlike the C function, it doesn't know "inf", "nan" or hexadecimal, so "0x10"
// stops after the 0. 3.5e38 still fits a double but not a float, so the limit has to hold for the
// narrowing as well.
TEST(FxAtof, ConvertsLikeAtofButStaysFinite)
{
    struct
    {
        const char* text;
        float expected;
    } cases[] = {
        {"0.5", 0.5f}, {"  -2.25", -2.25f}, {"+3", 3.0f}, {"--5", 0.0f}, {"-+5", 0.0f}, {"1..5", 1.0f},
        {"1e", 1.0f}, {"1e+", 1.0f}, {"2e3x", 2000.0f}, {".5", 0.5f}, {"5.", 5.0f}, {".", 0.0f},
        {"1e999", FLT_MAX}, {"-1e999", -FLT_MAX}, {"3.5e38", FLT_MAX}, {"1e-999", 0.0f},
        {"0.000000000000000000000000000000000000000000000000001e-400", 0.0f},
        {"123456789012345678901234567890e300", FLT_MAX}, {"inf", 0.0f}, {"nan", 0.0f},
        {"0x10", 0.0f}, {"", 0.0f}, {"0,5", 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(FxAtof(c.text), c.expected) << "'" << c.text << "'";
    EXPECT_EQ(FxAtof(nullptr), 0.0f);
}

TEST(FxSnprintf, BoundedAndTerminated)
{
    char out[8];
    // Returns the length the full text would have, as snprintf does: 10, although only 7
    // characters fit. With a null buffer and size 0 it merely measures.
    EXPECT_EQ(FxSnprintf(out, sizeof out, "%s", "abcdefghij"), 10);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(FxSnprintf(nullptr, 0, "%d", 12345), 5);
    // 0.125 is exact in binary and lies midway between 0.12 and 0.13; the tie goes to the even
    // digit.
    EXPECT_EQ(FxSnprintf(out, sizeof out, "%.2f", 0.125), 4);
    EXPECT_STREQ(out, "0.12");
}

// ---------------------------------------------------------------------------
// Locale

TEST(FxUIParamLocale, DecimalCommaLocaleChangesNothing)
{
    // Declared first, so that the comma locale is in force for everything below, writing and
    // reading the preset included.
    brtest::ScopedCommaLocale comma;
    if (!comma.active)
        GTEST_SKIP() << "no decimal-comma locale installed";

    char out[64];
    FxSnprintf(out, sizeof out, "%.1f", 0.5);
    EXPECT_STREQ(out, "0.5");
    EXPECT_EQ(UnitText(&kUnitHz, 2500.0f), "2.50 kHz");
    // This unit has no formatter of its own, so it covers the number conversion inside
    // FxUIFormatText.
    EXPECT_EQ(UnitText(&kUnitDb, -0.5f), "-0.5 dB");
    EXPECT_EQ(Text(FxFormat5Digits, nullptr, 1.23456f), "1.2346");
    EXPECT_EQ(FxAtof("0.5"), 0.5f);
    EXPECT_EQ(FxParseMs(nullptr, "0.5 s"), 500.0f);
    EXPECT_EQ(FxParseHz(nullptr, "2.5k"), 2500.0f);

    // The preset file format too.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    TextPreset* p = TextPresetNew("Comma", "Demo", 1, 2);
    p->values[0] = 0.5f;
    p->values[1] = -2.25f;
    ASSERT_TRUE(TextPresetWrite(f, p));
    // C requires repositioning between writing and reading on the same stream.
    std::rewind(f);
    char line[128] = "";
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    // The second read replaces the header line; the values follow on the next one.
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "0.5 -2.25\n");
    // Back to the start again, as the reader needs the header line that fgets has already passed.
    std::rewind(f);
    TextPresetList list = {nullptr, nullptr};
    char error[256];
    EXPECT_EQ(TextPresetReadFile(f, &list, error), 1) << error;
    ASSERT_NE(list.head, nullptr);
    // Exact comparison holds because 0.5 and -2.25 have exact binary forms.
    EXPECT_EQ(list.head->values[0], 0.5f);
    EXPECT_EQ(list.head->values[1], -2.25f);
    TextPresetListFree(&list);
    // p was only written to the file and never joined the list, so freeing the list leaves it to
    // be released here.
    TextPresetFree(p);
    std::fclose(f);
}
} // namespace
