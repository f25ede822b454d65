// Effect objects: parameter hand-over, fixed internal blocks, segments and
// queued commands, reset, interpolated values, the ring list and the hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "fxlib/Fx.h"
#include "fxlib/OvLog.h"

namespace
{
// Events of the objects under test, in the order they happen.
std::vector<std::string> gEvents;

void Event(const std::string& e) { gEvents.push_back(e); }

std::string Joined()
{
    std::string s;
    for (const auto& e : gEvents)
        s += (s.empty() ? "" : " ") + e;
    return s;
}

// A plain effect that records its block calls and the offset of each block's
// first input and output pointer from the host buffers.
class BlockFx : public Fx
{
public:
    float* inBase = nullptr;
    float* outBase = nullptr;

    BlockFx() : Fx(48000.0f, "block") {}
    ~BlockFx() override = default;

    void ProcessBlock(float** in, float** out, uint64_t n) override
    {
        std::string e = "P" + std::to_string(n);
        // The offsets come from in[0] and out[1], one channel of each array, so both pointer sets
        // are seen to advance. Without inBase or without samples the pointers are not read, which
        // lets tests pass null arrays.
        if (inBase != nullptr && n != 0)
            e += "@" + std::to_string(in[0] - inBase) + "/" + std::to_string(out[1] - outBase);
        Event(e);
    }
    void StartBlock() override { Event("SB"); }
    void Activate(bool on) override { Event(on ? "A1" : "A0"); }
};

// An interpolating effect with two recorded values.
class TabFx : public InterpTabFx
{
public:
    InterpValue gain{};
    InterpValue mix{};
    std::vector<float> gainTrace; // gain.current after each interpolated sample

    // 0.004 s at 48000 Hz makes a segment of 192 samples, the length behind the I192 events and
    // the sample counts below.
    explicit TabFx(int maxValues = 4) : InterpTabFx(48000.0f, "tab", maxValues) { SetInterpTime(0.004); }
    ~TabFx() override = default;

    void ProcessInterp(float**, float**, uint64_t n) override
    {
        Event("I" + std::to_string(n));
        for (uint64_t i = 0; i < n; ++i)
        {
            StepValues();
            gainTrace.push_back(gain.current);
        }
    }
    void ProcessSteady(float**, float**, uint64_t n) override { Event("S" + std::to_string(n)); }
    // Records the event and then hands on to the base class, whose own handling of the segment
    // must not be lost; EndInterp does the same.
    void BeginInterp() override
    {
        Event("B");
        InterpTabFx::BeginInterp();
    }
    void EndInterp() override
    {
        Event("E");
        InterpTabFx::EndInterp();
    }
    void Activate(bool on) override { Event(on ? "A1" : "A0"); }
    void Clear() override { Event("C"); }
};

// Read when CmdGlide runs and not when it is queued, so a test that changes it between two
// RunCommand calls affects the glides still waiting.
float gNextGain = 1.0f;

// A setter that glides the gain to gNextGain over one segment.
void CmdGlide(InterpFx* fx)
{
    TabFx* t = static_cast<TabFx*>(fx);
    // The suffix marks a run with interpolation switched off, which is how Reset works off the
    // queue.
    Event(std::string("glide") + (t->interpEnabled ? "" : "(now)"));
    // In an inactive owner, or with interpolation off, the value jumps to the target here and
    // StartSegment starts nothing, so the same setter serves for immediate and gliding changes.
    InterpValueSet(&t->gain, gNextGain, t);
    t->StartSegment();
}
// These markers start no segment, so the queue runs on through them within one call until it meets
// a command that does.
void CmdA(InterpFx*) { Event("a"); }
void CmdB(InterpFx*) { Event("b"); }
void CmdC(InterpFx*) { Event("c"); }
void CmdD(InterpFx*) { Event("d"); }
void CmdE(InterpFx*) { Event("e"); }

// Hundredths as an integer keep the text free of float digits: a value of 0.5 is recorded as
// gain=50.
void ApplyRecord(FxParam* p, Fx*) { Event(std::string(p->name) + "=" + std::to_string((int)std::lround(p->value * 100))); }

// The value travels through gNextGain because a command receives the object alone and no argument.
// The owner must be a TabFx, since CmdGlide casts to it.
void ApplyGlide(FxParam* p, Fx* owner)
{
    Event(std::string("apply ") + p->name);
    gNextGain = p->value;
    static_cast<InterpFx*>(owner)->RunCommand(&CmdGlide);
}

class FxTest : public ::testing::Test
{
protected:
    void SetUp() override { gEvents.clear(); }
};

// Runs a segment-free first call so that the object is active.
void Activate(Fx& fx)
{
    // No samples are passed, so null buffers do; the events of this call are then dropped so that
    // a test sees just what follows.
    fx.Process(nullptr, nullptr, 0);
    gEvents.clear();
}
} // namespace

// ---------------------------------------------------------------------------
// Fixed internal blocks

TEST_F(FxTest, FixedBlocksKeepTheirPhaseAcrossHostBlocks)
{
    BlockFx fx;
    fx.SetFixedBlockLength(1024);
    std::vector<float> in(300), out(300);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    fx.inBase = in.data();
    fx.outBase = out.data();
    for (int i = 0; i < 5; ++i)
        fx.Process(ins, outs, 300);
    // Three calls use 900 samples of the first block. The fourth finds 124 left, finishes the
    // block, calls StartBlock and continues with 176 samples at offset 124; the fifth brings the
    // position to 176 + 300 = 476.
    EXPECT_EQ(Joined(), "A1 SB P300@0/0 P300@0/0 P300@0/0 P124@0/0 SB P176@124/124 P300@0/0");
    EXPECT_EQ(fx.blockPos, 476u);
    // The host's pointer arrays are left alone.
    EXPECT_EQ(ins[0], in.data());
    EXPECT_EQ(outs[1], out.data());
}

TEST_F(FxTest, BlockCuttingModes)
{
    struct Case
    {
        const char* what;
        bool fixed;
        // With the block hook off the cutting does not carry over between calls: 300 samples give
        // 256 + 44 twice, where a kept phase would give 212 + 88 the second time.
        bool noHook;
        uint64_t len;
        std::vector<uint64_t> hostBlocks;
        const char* events;
    };
    const Case cases[] = {
        {"whole blocks", false, false, 0, {300, 0, 7}, "A1 P300 P0 P7"},
        {"fixed, zero samples", true, false, 1024, {0, 0}, "A1"},
        {"fixed, block of 1", true, false, 1, {3}, "A1 SB P1 SB P1 SB P1"},
        {"fixed, length 0 taken as 1", true, false, 0, {2}, "A1 SB P1 SB P1"},
        {"fixed, exact multiple", true, false, 256, {512, 256}, "A1 SB P256 SB P256 SB P256"},
        {"no block hook", true, true, 256, {300, 300}, "A1 P256 P44 P256 P44"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gEvents.clear();
        BlockFx fx;
        if (c.fixed)
        {
            fx.SetFixedBlockLength(c.len);
            fx.noBlockHook = c.noHook;
        }
        std::vector<float> buf(1024);
        float* ptrs[4] = {buf.data(), buf.data(), buf.data(), buf.data()};
        for (uint64_t n : c.hostBlocks)
            fx.Process(ptrs, ptrs, n);
        EXPECT_EQ(Joined(), c.events);
    }
}

TEST_F(FxTest, SideChainPointersAdvanceWithTheMainOnes)
{
    class SideFx : public Fx
    {
    public:
        std::vector<std::vector<float*>> seen;
        SideFx() : Fx(48000.0f, nullptr) {}
        void ProcessBlock(float** in, float**, uint64_t) override { seen.push_back({in[0], in[1], in[2], in[3]}); }
    } fx;
    EXPECT_STREQ(fx.name, "");
    fx.numSide = 2;
    fx.SetFixedBlockLength(10);
    float a[20], b[20], c[20], d[20], o[20];
    float* ins[4] = {a, b, c, d};
    float* outs[2] = {o, o};
    // The 15 samples are cut into 10 and 5. Two side-chain channels follow the two main ones in
    // the input array, and in the second block all four pointers must be 10 further on.
    fx.Process(ins, outs, 15);
    ASSERT_EQ(fx.seen.size(), 2u);
    EXPECT_EQ(fx.seen[1], (std::vector<float*>{a + 10, b + 10, c + 10, d + 10}));
}

// ---------------------------------------------------------------------------
// Parameter hand-over

TEST_F(FxTest, TargetsAreClampedAndEqualValuesAreDropped)
{
    struct Case
    {
        float target;
        const char* events; // apply calls of the first Process
        float value;
    };
    const Case cases[] = {
        {0.5f, "gain=50", 0.5f},
        {7.0f, "gain=100", 1.0f},  // above max
        {-3.0f, "gain=-50", -0.5f}, // below min
        {0.25f, "", 0.25f},         // the value in force: nothing applied
        {1.0f, "gain=100", 1.0f},
        {NAN, "", 0.25f},           // not a value: the one in force stays
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        BlockFx fx;
        FxParam p;
        FxParamInit(&p, &fx, "gain", -0.5f, 1.0f, 0.25f, &ApplyRecord, false);
        Activate(fx);
        FxParamSetTarget(&p, c.target);
        gEvents.clear();
        fx.Process(nullptr, nullptr, 0);
        gEvents.erase(std::remove(gEvents.begin(), gEvents.end(), std::string("P0")), gEvents.end());
        EXPECT_EQ(Joined(), c.events);
        EXPECT_EQ(p.value, c.value);
        // The flag is cleared even when the target was dropped as equal or NaN, otherwise the slot
        // would still count as changed in the next call.
        EXPECT_EQ(p.dirty.load(), 0);
    }
}

TEST_F(FxTest, SlotInitRegistersInOrderAndGrowsTheList)
{
    BlockFx fx;
    // Sized once, because the object keeps pointers to the slots and a growing vector would move
    // them.
    std::vector<FxParam> slots(40);
    for (size_t i = 0; i < slots.size(); ++i)
        FxParamInit(&slots[i], &fx, nullptr, 0.0f, 1.0f, 0.5f, nullptr, false);
    ASSERT_EQ(fx.numParams, 40);
    EXPECT_EQ(fx.paramCapacity, 64);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(fx.params[i], &slots[(size_t)i]);
    for (int i = 40; i < 64; ++i)
        EXPECT_EQ(fx.params[i], nullptr);
    EXPECT_STREQ(slots[0].name, "");
    EXPECT_EQ(slots[0].value, 0.5f);
    EXPECT_EQ(slots[0].target.load(), 0.5f);

    // applyNow applies the default at once; an ownerless slot is not registered.
    FxParam own;
    FxParamInit(&own, nullptr, "mix", 0.0f, 1.0f, 0.3f, &ApplyRecord, true);
    EXPECT_EQ(Joined(), "mix=30");
    EXPECT_EQ(own.owner, nullptr);
}

TEST_F(FxTest, FirstCallAppliesWithoutInterpolationThenActivates)
{
    TabFx fx;
    FxParam p;
    FxParamInit(&p, &fx, "gain", 0.0f, 2.0f, 1.0f, &ApplyGlide, false);
    fx.gain.current = 1.0f;
    FxParamSetTarget(&p, 0.5f);
    // The overrides in TabFx ignore the buffer pointers, so null arrays can stand for any number
    // of samples.
    fx.Process(nullptr, nullptr, 64);
    // The setter acts at once: no segment, no queue.
    EXPECT_EQ(Joined(), "apply gain glide A1 S64");
    EXPECT_EQ(fx.gain.current, 0.5f);
    EXPECT_EQ(fx.moving.count, 0);
    EXPECT_TRUE(fx.active);
}

TEST_F(FxTest, DirtySlotsWaitUntilTheOwnerIsSettled)
{
    TabFx fx;
    FxParam p1, p2, p3;
    FxParamInit(&p1, &fx, "one", 0.0f, 1.0f, 0.0f, &ApplyRecord, false);
    FxParamInit(&p2, &fx, "two", 0.0f, 1.0f, 0.0f, &ApplyRecord, false);
    FxParamInit(&p3, &fx, "three", 0.0f, 1.0f, 0.0f, &ApplyRecord, false);
    Activate(fx);
    gNextGain = 1.0f;
    fx.RunCommand(&CmdGlide);
    fx.Process(nullptr, nullptr, 100); // 92 segment samples left
    EXPECT_FALSE(fx.IsSettled());

    // Set in the order three, one, two; a second target replaces the first.
    FxParamSetTarget(&p3, 0.3f);
    FxParamSetTarget(&p1, 0.9f);
    FxParamSetTarget(&p1, 0.1f);
    FxParamSetTarget(&p2, 0.2f);
    gEvents.clear();
    fx.Process(nullptr, nullptr, 100); // the segment ends inside this call
    // The slots stay dirty although the segment ends here with 8 samples to spare: whether they
    // may be applied is decided at the start of a call, when the object was still unsettled.
    EXPECT_EQ(Joined(), "I92 E S8");
    EXPECT_EQ(p1.dirty.load() + p2.dirty.load() + p3.dirty.load(), 3);
    EXPECT_TRUE(fx.IsSettled());

    gEvents.clear();
    fx.Process(nullptr, nullptr, 10);
    EXPECT_EQ(Joined(), "one=10 two=20 three=30 S10"); // registration order
    EXPECT_EQ(p1.dirty.load() + p2.dirty.load() + p3.dirty.load(), 0);
}

TEST_F(FxTest, QueuedCommandsWaitBehindTheSegment)
{
    TabFx fx;
    FxParam p;
    FxParamInit(&p, &fx, "p", 0.0f, 1.0f, 0.0f, &ApplyRecord, false);
    Activate(fx);
    ASSERT_EQ(fx.interpLen, 192u);
    gNextGain = 0.0f;
    fx.RunCommand(&CmdGlide);
    fx.RunCommand(&CmdA);
    fx.RunCommand(&CmdB);
    EXPECT_TRUE(gEvents.empty()); // nothing runs before samples come
    EXPECT_FALSE(fx.IsSettled());
    FxParamSetTarget(&p, 0.5f);
    fx.Process(nullptr, nullptr, 0); // queued commands wait for samples
    EXPECT_EQ(fx.commands.count, 3u);
    EXPECT_EQ(p.dirty.load(), 1);

    fx.Process(nullptr, nullptr, 512);
    // 512 samples cover the 192 of the glide and leave 320. There is no p event, because the
    // object was unsettled when the call began; the slot waits for a later call.
    EXPECT_EQ(Joined(), "glide B I192 E a b S320");
    EXPECT_TRUE(fx.IsSettled());
}

TEST_F(FxTest, SegmentEndingWithTheCallLeavesTheNextCommandForTheNextCall)
{
    TabFx fx;
    Activate(fx);
    fx.RunCommand(&CmdGlide);
    fx.RunCommand(&CmdA);
    fx.Process(nullptr, nullptr, 192);
    // The segment uses up the last sample, and a queued command runs just when samples follow it,
    // so a stays in the queue.
    EXPECT_EQ(Joined(), "glide B I192 E");
    EXPECT_EQ(fx.commands.count, 1u);
    gEvents.clear();
    fx.Process(nullptr, nullptr, 8);
    EXPECT_EQ(Joined(), "a S8");
}

TEST_F(FxTest, FifthCommandDoublesTheQueueInOrder)
{
    TabFx fx;
    Activate(fx);
    const InterpFxCommand cmds[] = {&CmdA, &CmdB, &CmdC, &CmdD, &CmdE};
    for (InterpFxCommand c : cmds)
        fx.RunCommand(c);
    EXPECT_EQ(fx.commands.capacity, 8u);
    EXPECT_EQ(fx.commands.count, 5u);
    // None of the five starts a segment, so a single sample is enough to drain the queue, and the
    // order must survive the move to the larger storage.
    fx.Process(nullptr, nullptr, 1);
    EXPECT_EQ(Joined(), "a b c d e S1");
}

TEST_F(FxTest, ResetWithARunningSegmentRunsEverythingAtOnce)
{
    TabFx fx;
    Activate(fx);
    fx.gain.current = 0.0f;
    gNextGain = 1.0f;
    fx.RunCommand(&CmdGlide);
    fx.Process(nullptr, nullptr, 96); // halfway
    EXPECT_NEAR(fx.gain.current, 0.5f, 1e-4f);
    // The running glide already has its target and step; the new number reaches the second glide,
    // which is still to be queued.
    gNextGain = 0.25f;
    fx.RunCommand(&CmdA);
    fx.RunCommand(&CmdGlide);
    gEvents.clear();

    fx.Reset();
    // The order matters: the segment ends first, then the queue runs with interpolation off so
    // that its changes are immediate, and after that Activate(false) and Clear follow.
    EXPECT_EQ(Joined(), "E a glide(now) A0 C");
    EXPECT_EQ(fx.gain.current, 0.25f);
    EXPECT_FALSE(fx.active);
    EXPECT_TRUE(fx.interpEnabled);
    EXPECT_FALSE(fx.segmentStarting);
    EXPECT_EQ(fx.samplesLeft, 0u);
    EXPECT_EQ(fx.commands.count, 0u);
    EXPECT_EQ(fx.moving.count, 0);
    EXPECT_TRUE(fx.IsSettled());

    gEvents.clear();
    fx.Process(nullptr, nullptr, 4);
    EXPECT_EQ(Joined(), "A1 S4");
}

TEST_F(FxTest, ResetOfASettledObjectSkipsTheSegmentEnd)
{
    TabFx fx;
    Activate(fx);
    fx.Reset();
    // Without a running segment there is no EndInterp, so no E comes before A0.
    EXPECT_EQ(Joined(), "A0 C");
}

TEST_F(FxTest, InterpValueGlidesOverOneSegmentAndEndsOnTarget)
{
    TabFx fx;
    // Inactive owner: the value moves at once and is not listed.
    InterpValueSet(&fx.gain, 0.3f, &fx);
    EXPECT_EQ(fx.gain.current, 0.3f);
    EXPECT_EQ(fx.moving.count, 0);

    Activate(fx);
    InterpValueSet(&fx.gain, 0.9f, &fx);
    InterpValueSet(&fx.gain, 0.7f, &fx);
    InterpValueSet(&fx.mix, 1.0f, &fx);
    // A later target replaces the earlier ones and the step is worked out anew from the unmoved
    // 0.3, so 0.9 and 0.7 leave no trace.
    InterpValueSet(&fx.gain, 0.6f, &fx);
    ASSERT_EQ(fx.moving.count, 2); // each value listed once
    EXPECT_EQ(fx.moving.items[0], &fx.gain);
    EXPECT_EQ(fx.moving.items[1], &fx.mix);
    // 0.3 / 192 = 0.0015625 per sample; after 96 samples the value is 0.3 + 0.15 = 0.45, which
    // gainTrace[95] checks below.
    EXPECT_FLOAT_EQ(fx.gain.step, (0.6f - 0.3f) / 192.0f);
    EXPECT_EQ(fx.gain.current, 0.3f); // nothing moves before the segment

    fx.StartSegment();
    fx.Process(nullptr, nullptr, 300);
    EXPECT_EQ(Joined(), "B I192 E S108");
    ASSERT_EQ(fx.gainTrace.size(), 192u);
    EXPECT_NEAR(fx.gainTrace[95], 0.45f, 1e-5f);
    EXPECT_NEAR(fx.gainTrace[191], 0.6f, 1e-5f);
    // Adding 192 rounded steps is sure to come just close to 0.6; the end of the segment puts the
    // exact target in place.
    EXPECT_EQ(fx.gain.current, 0.6f); // exactly on target
    EXPECT_EQ(fx.mix.current, 1.0f);
    EXPECT_EQ(fx.moving.count, 0);
    EXPECT_EQ(fx.numMoving, 0);
}

TEST_F(FxTest, MoreInterpValuesThanBuiltForJumpToTheirTargets)
{
    TabFx fx(1);
    Activate(fx);
    InterpValueSet(&fx.gain, 0.5f, &fx);
    // The list holds one value and gain has taken the place, so mix cannot glide and goes straight
    // to 0.8, while gain stays at 0 until a segment runs.
    InterpValueSet(&fx.mix, 0.8f, &fx);
    EXPECT_EQ(fx.moving.count, 1);
    EXPECT_EQ(fx.mix.current, 0.8f);
    EXPECT_EQ(fx.gain.current, 0.0f);
}

TEST_F(FxTest, InterpTimeAndSegmentStart)
{
    TabFx fx;
    fx.SetInterpTime(0.0);
    EXPECT_EQ(fx.interpLen, 0u);
    // The reciprocal is defined as 0 for a zero length, so no infinite factor can reach the step
    // calculation.
    EXPECT_EQ(fx.invInterpLen, 0.0f);
    fx.SetInterpTime(0.008);
    EXPECT_EQ(fx.interpLen, 384u);
    EXPECT_FLOAT_EQ(fx.invInterpLen, 1.0f / 384.0f);
    fx.StartSegment(); // inactive: no segment
    EXPECT_EQ(fx.samplesLeft, 0u);
    Activate(fx);
    fx.interpEnabled = false;
    fx.StartSegment();
    EXPECT_EQ(fx.samplesLeft, 0u);
    fx.interpEnabled = true;
    fx.StartSegment();
    EXPECT_EQ(fx.samplesLeft, 384u);
    EXPECT_TRUE(fx.segmentStarting);
}

// ---------------------------------------------------------------------------
// Ring list

namespace
{
std::vector<int> Drain(ArrayList& l)
{
    std::vector<int> v;
    while (l.count != 0)
    {
        int x = 0;
        ArrayListGet(&l, &x);
        v.push_back(x);
    }
    return v;
}

std::vector<std::string> gLines;
void CaptureSink(FILE*, int, const char* line) { gLines.push_back(line); }
} // namespace

TEST(ArrayListTest, GrowsOldestFirstAcrossTheWrap)
{
    ArrayList l;
    ArrayListInit(&l, sizeof(int), 4, true);
    for (int x : {1, 2, 3, 4})
        ArrayListAdd(&l, &x);
    int first = 0;
    ArrayListGet(&l, &first);
    EXPECT_EQ(first, 1);
    int five = 5; // wraps to slot 0
    ArrayListAdd(&l, &five);
    EXPECT_EQ(l.writeIndex, 1u);
    EXPECT_EQ(l.capacity, 4u);

    // The log settings are global; they are saved here and put back before the checks so that
    // other tests keep their own output.
    const int saveLevel = gOvLogLevel, saveDecor = gOvLogDecor;
    const OvLogSinkFn saveSink = gOvLogSink;
    gOvLogLevel = 4;
    gOvLogDecor = kOvLogDecorTag | kOvLogDecorNewline;
    gOvLogSink = &CaptureSink;
    gLines.clear();
    int six = 6;
    ArrayListAdd(&l, &six);
    gOvLogSink = saveSink;
    gOvLogLevel = saveLevel;
    gOvLogDecor = saveDecor;

    EXPECT_EQ(gLines, std::vector<std::string>{"ArrayList growing array from 4 to 8 items\n"});
    EXPECT_EQ(l.capacity, 8u);
    // Growing places the items oldest first at the start of the new storage: 2, 3, 4, 5 go to
    // slots 0 to 3, 6 to slot 4, and the next write to slot 5. Copying the raw slots would have
    // put 5 first.
    EXPECT_EQ(l.writeIndex, 5u);
    EXPECT_EQ(Drain(l), (std::vector<int>{2, 3, 4, 5, 6}));
    ArrayListFree(&l);
    EXPECT_EQ(l.data, nullptr);
}

TEST(ArrayListTest, WithoutGrowTheOldestIsDropped)
{
    ArrayList l;
    ArrayListInit(&l, sizeof(int), 4, false);
    const int saveLevel = gOvLogLevel, saveDecor = gOvLogDecor;
    const OvLogSinkFn saveSink = gOvLogSink;
    gOvLogLevel = 4;
    gOvLogDecor = kOvLogDecorTag | kOvLogDecorNewline;
    gOvLogSink = &CaptureSink;
    gLines.clear();
    // Four items fit; 5 pushes out 1 and 6 pushes out 2, which accounts for the two log lines.
    for (int x = 1; x <= 6; ++x)
        ArrayListAdd(&l, &x);
    gOvLogLevel = 3; // below Debug: no line
    int seven = 7;
    // The oldest item, 3, is dropped as before; the lower level silences the message, not the
    // action.
    ArrayListAdd(&l, &seven);
    gOvLogSink = saveSink;
    gOvLogLevel = saveLevel;
    gOvLogDecor = saveDecor;

    EXPECT_EQ(gLines, (std::vector<std::string>{"ArrayList array full (4 items), discarding oldest\n",
                                                "ArrayList array full (4 items), discarding oldest\n"}));
    EXPECT_EQ(l.capacity, 4u);
    EXPECT_EQ(Drain(l), (std::vector<int>{4, 5, 6, 7}));
    ArrayListFree(&l);
}

TEST(ArrayListTest, CapacityZeroTakesNothing)
{
    for (bool grow : {false, true})
    {
        ArrayList l;
        ArrayListInit(&l, sizeof(int), 0, grow);
        int x = 5;
        ArrayListAdd(&l, &x);
        EXPECT_EQ(l.count, 0u);
        EXPECT_EQ(l.capacity, 0u);
        int out = -1;
        ArrayListGet(&l, &out); // empty: out untouched
        EXPECT_EQ(out, -1);
        ArrayListFree(&l);
    }
}

TEST(PtrListTest, InitAndFree)
{
    PtrList a, b;
    PtrListInit(&a, 3);
    PtrListInit(&b, 0);
    EXPECT_EQ(a.capacity, 3);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.items[2], nullptr);
    EXPECT_EQ(b.items, nullptr);
    PtrListFree(&a);
    PtrListFree(&b);
    EXPECT_EQ(a.items, nullptr);
}

// ---------------------------------------------------------------------------
// Hooks, denormal guard, threads

namespace
{
int gAllocs = 0, gRetries = 0, gFrees = 0;
bool gFailFirst = false;
unsigned char gRetryBuf[64];
void* CountingAlloc(size_t size)
{
    ++gAllocs;
    if (gFailFirst)
        return nullptr;
    void* p = std::malloc(size);
    // Filling with a nonzero pattern makes sure that zeros seen later come from FxAllocZero and
    // not from fresh memory that happened to be clear.
    std::memset(p, 0xAB, size);
    return p;
}
void* RetryAlloc(size_t size)
{
    ++gRetries;
    std::memset(gRetryBuf, 0xCD, sizeof gRetryBuf);
    return size <= sizeof gRetryBuf ? gRetryBuf : nullptr;
}
void CountingFree(void* p)
{
    ++gFrees;
    // The retry buffer is a static array and must not be passed to std::free.
    if (p != gRetryBuf)
        std::free(p);
}
} // namespace

TEST(FxAllocTest, HooksAreUsedWhenInstalled)
{
    gFxAllocHook = &CountingAlloc;
    gFxRetryHook = &RetryAlloc;
    gFxFreeHook = &CountingFree;

    unsigned char* p = (unsigned char*)FxAllocZero(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0] + p[15], 0);
    FxFree(p);
    FxFree(nullptr); // ignored
    gFailFirst = true;
    unsigned char* r = (unsigned char*)FxAllocZero(32);
    EXPECT_EQ(r, gRetryBuf);
    EXPECT_EQ(r[31], 0);
    FxFree(r);
    gFailFirst = false;
    {
        BlockFx fx; // the slot array comes from the hooks too
    }

    gFxAllocHook = nullptr;
    gFxRetryHook = nullptr;
    gFxFreeHook = nullptr;
    // Allocations: the 16 bytes, the failed try for 32 and the slot array of BlockFx. Frees: p, r
    // and that slot array; FxFree(nullptr) does not reach the hook.
    EXPECT_EQ(gAllocs, 3);
    EXPECT_EQ(gRetries, 1);
    EXPECT_EQ(gFrees, 3);
}

#if defined(__x86_64__)
TEST(DenormalGuardTest, SetsFlushToZeroAndRestores)
{
    const unsigned before = _mm_getcsr();
    // Clears the flush-to-zero and denormals-are-zero bits of MXCSR first, so that the guard has
    // to set both by itself.
    _mm_setcsr(before & ~0x8040u);
    {
        DenormalGuard g;
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
        volatile float tiny = 1e-39f; // a denormal reads as zero
        volatile float r = tiny * 1.0f;
        EXPECT_EQ(r, 0.0f);
    }
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0u);
    _mm_setcsr(before);
}
#endif

TEST_F(FxTest, TargetsFromAnotherThreadEndOnTheLastOne)
{
    BlockFx fx;
    FxParam p;
    FxParamInit(&p, &fx, "p", 0.0f, 100000.0f, 0.0f, nullptr, false);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        // Whole numbers up to 20000 are exact in float, so the last target can be compared for
        // equality.
        for (int i = 1; i <= 20000; ++i)
            FxParamSetTarget(&p, (float)i);
        done = true;
    });
    float last = 0.0f;
    bool ascending = true;
    while (!done)
    {
        fx.Process(nullptr, nullptr, 0);
        // Equal values are allowed, since several calls can pass between two targets. Intermediate
        // targets may be skipped, but an older one must not follow a newer one.
        ascending = ascending && p.value >= last;
        last = p.value;
    }
    setter.join();
    // The last target may arrive after the final Process of the loop, so one more call after the
    // join picks it up.
    fx.Process(nullptr, nullptr, 0);
    EXPECT_TRUE(ascending);
    EXPECT_EQ(p.value, 20000.0f);
    EXPECT_EQ(p.dirty.load(), 0);
}
