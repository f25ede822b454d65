// The converters of the two earlier products' preset records: the branches of
// the first product's damping and size mapping, and the converter table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fxlib/TextPreset.h"
#include "plugin/OvPluginInfo.h"

namespace
{
// The worked example's old values with some replaced.
TextPreset* OldRecord(float eDamp, float lDamp, float size)
{
    TextPreset* old = TextPresetNew("Old", "Brelmar", 100, 10);
    const float in[10] = { 1, 0.4f, -3, 2.2f, size, 0.03f, eDamp, lDamp, 1.2f, 0.7f };
    std::memcpy(old->values, in, sizeof in);
    return old;
}
} // namespace

TEST(PresetConverterBranches, DampingAndSizeTable)
{
    struct Case
    {
        float eDamp, lDamp, size;
        // new values: 3 LoFreq, 5 MidGain, 6 HiFreq, 7 HiGain, 10 Size,
        // 11 LDamp LoFreq, 13 MidScale, 14 HiFreq, 15 HiScale
        float loFreq, midGain, hiFreq, hiGain, lateSize, lLoFreq, lMid, lHiFreq, lHi;
    };
    const Case cases[] = {
        // both neutral
        { 20000, 20000, 0.6f, 200, 0, 2000, 0, 1, 200, 1, 2000, 1 },
        // 640 takes the low branch, 641 the high one
        { 640, 640, 0.6f, 640, -12, 2000, -24, 1, 640, 0.5f, 2000, 0.25f },
        { 641, 641, 0.6f, 200, 0, 641, -24, 1, 200, 1, 641, 0.25f },
        // a NaN frequency takes the low branch
        { NAN, 20000, 0.6f, NAN, -12, 2000, -24, 1, 200, 1, 2000, 1 },
        // size 0 is raised to 0.5, size 1 gives 1.5
        { 20000, 20000, 0.0f, 200, 0, 2000, 0, 0.5f, 200, 1, 2000, 1 },
        { 20000, 20000, 1.0f, 200, 0, 2000, 0, 1.5f, 200, 1, 2000, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.eDamp << " " << c.lDamp << " " << c.size);
        TextPreset* old = OldRecord(c.eDamp, c.lDamp, c.size);
        TextPreset* p = BrConvertFromBrelmar(old);
        ASSERT_NE(p, nullptr);
        if (std::isnan(c.loFreq))
            EXPECT_TRUE(std::isnan(p->values[3]));
        else
            EXPECT_EQ(p->values[3], c.loFreq);
        EXPECT_EQ(p->values[4], 0.0f);
        EXPECT_EQ(p->values[5], c.midGain);
        EXPECT_EQ(p->values[6], c.hiFreq);
        EXPECT_EQ(p->values[7], c.hiGain);
        EXPECT_FLOAT_EQ(p->values[10], c.lateSize);
        EXPECT_EQ(p->values[11], c.lLoFreq);
        EXPECT_EQ(p->values[12], 1.2f); // the old low scale replaces the neutral 1
        EXPECT_EQ(p->values[13], c.lMid);
        EXPECT_EQ(p->values[14], c.lHiFreq);
        EXPECT_EQ(p->values[15], c.lHi);
        TextPresetFree(p);
        TextPresetFree(old);
    }
}

TEST(PresetConverterBranches, TableAndShortRecords)
{
    const OvPluginInfo& info = kBr6PluginInfo;
    ASSERT_EQ(info.numConverters, 2);
    EXPECT_STREQ(info.converters[0].oldPlugName, "Brelmar");
    EXPECT_EQ(info.converters[0].convert, &BrConvertFromBrelmar);
    EXPECT_STREQ(info.converters[1].oldPlugName, "Brelmar 5");
    EXPECT_EQ(info.converters[1].convert, &BrConvertFromBrelmar5);

    // A first-product record with fewer than ten values reads the missing
    // ones as 0; a record without values converts too.
    TextPreset* shortOld = TextPresetNew("Short", "Brelmar", 100, 3);
    shortOld->values[0] = 1;
    shortOld->values[1] = 0.25f;
    shortOld->values[2] = -6;
    TextPreset* p = BrConvertFromBrelmar(shortOld);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->values[23], 0.25f);
    EXPECT_EQ(p->values[25], -6.0f);
    EXPECT_EQ(p->values[9], 0.0f);
    EXPECT_EQ(p->values[10], 0.5f);
    TextPresetFree(p);
    TextPresetFree(shortOld);

    TextPreset* empty = TextPresetNew("Empty", "Brelmar 5", 500, 0);
    p = BrConvertFromBrelmar5(empty);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->numparam, 27);
    EXPECT_STREQ(p->name, "Empty");
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(p->values[i], 0.0f);
    TextPresetFree(p);
    TextPresetFree(empty);
    EXPECT_EQ(BrConvertFromBrelmar(nullptr), nullptr);
    EXPECT_EQ(BrConvertFromBrelmar5(nullptr), nullptr);
}
