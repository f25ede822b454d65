/*
 * Checks how a processor's state is saved and restored as a blob of 27 little-endian 32-bit
 * floats, 108 bytes, where parameter i sits at byte 4 * i as its normalised value. The tests take
 * a blob from one processor, often alter it through the byte helpers, and feed it to the same or a
 * second processor. They then compare plain values, normalised values or raw bytes. Between them
 * they cover exact round trips, rejected sizes, bad floats, the link to the bypass parameter and
 * the snapping of stepped parameters.
 */
#include "tests/plugin/PluginTestUtil.h"

#include <cstring>
#include <limits>
#include <random>

using namespace brtest;

namespace
{
class State : public ProcessorFixture
{
};

// The caller must keep offset + 4 within the block, since nothing is checked here; the tests
// assert the size of 108 first.
float FloatAt(const juce::MemoryBlock& b, size_t offset)
{
    const auto* p = static_cast<const unsigned char*>(b.getData()) + offset;
    // Building the value from single bytes works at any alignment and on any host byte order. The
    // casts come before the shifts because a plain byte would promote to int, and a high byte
    // shifted by 24 could overflow it.
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void PutFloat(std::vector<unsigned char>& b, size_t offset, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int k = 0; k < 4; ++k)
        b[offset + size_t(k)] = static_cast<unsigned char>(bits >> (8 * k));
}

// Gives a snapshot that two processors, or two moments of one, can be compared by. The comparison
// is exact, and a NaN in it would never compare equal.
std::vector<float> PlainValues(Br6Processor& p)
{
    std::vector<float> v;
    for (int i = 0; i < 27; ++i)
        v.push_back(Param(p, i)->getPlainValue());
    return v;
}
} // namespace

TEST_F(State, NewInstanceBlobHoldsNormalisedValuesLittleEndian)
{
    auto p = MakeProcessor();
    juce::MemoryBlock blob;
    p->getStateInformation(blob);
    ASSERT_EQ(blob.getSize(), 108u);
    const auto* bytes = static_cast<const unsigned char*>(blob.getData());
    // 1.0f is 00 00 80 3f in little-endian order.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_EQ(bytes[3], 0x3f);
    // Byte 92 is parameter 23, as 92 / 4 = 23.
    EXPECT_EQ(FloatAt(blob, 92), 0.5f); // Wet Mix
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(FloatAt(blob, size_t(4 * i)), Param(*p, i)->getValue()) << i;
}

TEST_F(State, RoundTripIsBitExact)
{
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int trial = 0; trial < 20; ++trial)
    {
        auto a = MakeProcessor();
        for (int i = 0; i < 27; ++i)
            Param(*a, i)->setValue(u(rng));
        juce::MemoryBlock saved;
        a->getStateInformation(saved);

        auto b = MakeProcessor();
        b->setStateInformation(saved.getData(), int(saved.getSize()));
        juce::MemoryBlock again;
        b->getStateInformation(again);
        ASSERT_EQ(again.getSize(), saved.getSize());
        // Comparing bytes is stricter than comparing floats: it would also tell 0.0f from -0.0f.
        EXPECT_EQ(std::memcmp(again.getData(), saved.getData(), saved.getSize()), 0) << "trial " << trial;
        EXPECT_EQ(PlainValues(*a), PlainValues(*b)) << "trial " << trial;
    }
}

TEST_F(State, WrongSizesAreIgnored)
{
    auto p = MakeProcessor();
    // Moves one parameter off its default, so a reset to defaults would show up as well as a load
    // of the zeros.
    Param(*p, kBr6WetMix)->setValue(0.25f);
    const auto before = PlainValues(*p);
    std::vector<unsigned char> junk(200, 0);
    // Covers one byte and one float either side of 108. The largest size equals the junk buffer's
    // length, so none of these calls claims more bytes than exist.
    for (int size : { 0, 4, 104, 107, 109, 112, 200 })
    {
        SCOPED_TRACE(size);
        p->setStateInformation(junk.data(), size);
        EXPECT_EQ(PlainValues(*p), before);
    }
    // Here the size is right and only the pointer is bad.
    p->setStateInformation(nullptr, 108);
    EXPECT_EQ(PlainValues(*p), before);
}

TEST_F(State, UnalignedBlobAndNonFiniteValues)
{
    auto p = MakeProcessor();
    juce::MemoryBlock blob;
    p->getStateInformation(blob);

    // One spare byte in front pushes the blob to an odd address, which is why the offsets below
    // start at 1.
    std::vector<unsigned char> shifted(109);
    std::memcpy(shifted.data() + 1, blob.getData(), 108);
    PutFloat(shifted, 1 + 4 * kBr6WetMix, 0.75f);
    PutFloat(shifted, 1 + 4 * kBr6LateDecay, std::numeric_limits<float>::quiet_NaN());
    PutFloat(shifted, 1 + 4 * kBr6OutputGain, std::numeric_limits<float>::infinity());
    PutFloat(shifted, 1 + 4 * kBr6ReflSize, -std::numeric_limits<float>::infinity());

    p->setStateInformation(shifted.data() + 1, 108); // not 4-byte aligned
    EXPECT_FLOAT_EQ(Param(*p, kBr6WetMix)->getPlainValue(), 0.75f);
    // Values that are no numbers leave their parameters as they were.
    EXPECT_FLOAT_EQ(Param(*p, kBr6LateDecay)->getPlainValue(), 2.5f);
    EXPECT_FLOAT_EQ(Param(*p, kBr6OutputGain)->getPlainValue(), 0.0f);
    EXPECT_FLOAT_EQ(Param(*p, kBr6ReflSize)->getPlainValue(), 1.0f);

    // Out-of-range values are clamped by the descriptors.
    std::vector<unsigned char> wild(108);
    std::memcpy(wild.data(), blob.getData(), 108);
    PutFloat(wild, 4 * kBr6WetDelay, 7.0f);
    PutFloat(wild, 4 * kBr6DryDelay, -3.0f);
    p->setStateInformation(wild.data(), 108);
    EXPECT_FLOAT_EQ(Param(*p, kBr6WetDelay)->getPlainValue(), 500.0f);
    EXPECT_FLOAT_EQ(Param(*p, kBr6DryDelay)->getPlainValue(), 0.0f);
}

TEST_F(State, EnableOffInBlobBypasses)
{
    auto p = MakeProcessor();
    juce::MemoryBlock blob;
    p->getStateInformation(blob);
    std::vector<unsigned char> b(108);
    std::memcpy(b.data(), blob.getData(), 108);
    PutFloat(b, 0, 0.0f);
    p->setStateInformation(b.data(), 108);
    EXPECT_EQ(Param(*p, kBr6Enable)->getPlainValue(), 0.0f);
    // Bypass is the inverse of Enable, so 0 in the blob reads as 1 here.
    EXPECT_EQ(p->getBypassParameter()->getValue(), 1.0f);
}

// A host value between the steps of a stepped parameter is applied as its
// step, and the parameter reads back that step's own normalised value: right
// after the set, in the saved blob and after a restore into a new instance
// (a host checking its restored state compares against what it read before).
TEST_F(State, SteppedParametersReadBackTheirStep)
{
    struct Row
    {
        int index;
        float hostValue;
        float step; // plain value it lands on
    };
    // The rows sit near the rounding points. With 12 intervals, 0.9583 * 12 = 11.4996 lands on 11
    // and 0.999 * 12 = 11.988 on 12, so truncating would fail; an exact 0.5 on a switch goes up to
    // 1.
    const Row rows[] = {
        { kBr6Enable, 0.566963f, 1.0f },   { kBr6Enable, 0.3f, 0.0f },     { kBr6Enable, 0.5f, 1.0f },
        { kBr6LateAlg, 0.7f, 1.0f },       { kBr6LateAlg, 0.4999f, 0.0f }, { kBr6EnvEnable, 0.2f, 0.0f },
        { kBr6EnvEnable, 0.93f, 1.0f },    { kBr6ReflType, 0.37f, 4.0f },  { kBr6ReflType, 0.04f, 0.0f },
        { kBr6ReflType, 0.9583f, 11.0f },  { kBr6ReflType, 0.999f, 12.0f },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "index " << r.index << ", host value " << r.hostValue);
        auto a = MakeProcessor();
        OvParameter* pa = Param(*a, r.index);
        ASSERT_TRUE(pa->isDiscrete());
        const float expected = FxUIParamNormalize(pa->getDesc(), r.step);
        // The other parameters' values between their steps too, so the blob
        // carries more than one stepped value.
        for (int other : { kBr6Enable, kBr6ReflType, kBr6LateAlg, kBr6EnvEnable })
            if (other != r.index)
                Param(*a, other)->setValue(0.45f);
        pa->setValue(r.hostValue);
        EXPECT_EQ(pa->getPlainValue(), r.step);
        EXPECT_EQ(pa->getValue(), expected);

        juce::MemoryBlock saved;
        a->getStateInformation(saved);
        ASSERT_EQ(saved.getSize(), 108u);
        EXPECT_EQ(FloatAt(saved, size_t(4 * r.index)), expected);

        auto b = MakeProcessor();
        b->setStateInformation(saved.getData(), int(saved.getSize()));
        // The others were set to 0.45, also between steps (0.45 * 12 = 5.4 for the reflection
        // type), so this covers their snapped values too.
        for (int i : { kBr6Enable, kBr6ReflType, kBr6LateAlg, kBr6EnvEnable })
            EXPECT_EQ(Param(*b, i)->getValue(), Param(*a, i)->getValue()) << "index " << i;
        EXPECT_EQ(Param(*b, r.index)->getPlainValue(), r.step);
        // Restoring a second time changes nothing.
        juce::MemoryBlock again;
        b->getStateInformation(again);
        EXPECT_EQ(again, saved);
    }
}
