// Hosts that break the rules, through the built bundle and the tests' own
// VST3 host: blocks longer than prepared, counts that name no block, state
// streams whose sizes lie. None crashes or reads past a buffer; an over-long
// block plays as the same audio sent in pieces, bit for bit.
#include <gtest/gtest.h>

#include "tests/vst3/Vst3TestHost.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace vst3host;

namespace
{
constexpr double kRate = 48000.0;
constexpr int32 kPrepared = 512;

juce::File UserFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Orvant")
        .getChildFile("Brelmar 6");
}

// Stereo buffers of one block.
struct Audio
{
    explicit Audio(int32 n) : ch{ std::vector<float>(size_t(n)), std::vector<float>(size_t(n)) } {}
    std::vector<float> ch[2];
    float* ptr[2] = { nullptr, nullptr };
    float* const* Write()
    {
        ptr[0] = ch[0].data();
        ptr[1] = ch[1].data();
        return ptr;
    }
    const float* const* Read() { return Write(); }
};

// Noise bursts, the same on every run.
Audio Noise(int32 n, unsigned seed)
{
    Audio a(n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (int32 i = 0; i < n; ++i)
        if (i % 2000 < 300)
            a.ch[0][size_t(i)] = u(rng), a.ch[1][size_t(i)] = u(rng);
    return a;
}

class HostFaults : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(library.Factory(), nullptr) << library.Error(); }

    std::unique_ptr<Plugin> Make()
    {
        auto p = std::make_unique<Plugin>(library);
        EXPECT_TRUE(p->Ok()) << p->Error();
        EXPECT_TRUE(p->Prepare(kRate, kPrepared));
        return p;
    }

    Library library{ BR_VST3_LIBRARY };
};
} // namespace

// One call of more samples than prepared, with parameter changes spread over
// it (before its start, two in one piece, past its end, a bypass switch that
// comes back as an Enable change), against the same audio and changes sent
// in pieces of the prepared length, as a host that keeps the rule sends them.
TEST_F(HostFaults, AnOverLongBlockPlaysAsTheSameAudioSentInPieces)
{
    for (const int32 total : { 8192, 5000 })
    {
        SCOPED_TRACE(total);
        auto whole = Make(), pieces = Make();
        ASSERT_TRUE(whole->Ok() && pieces->Ok());
        const ParamID wet = whole->Id("Wet Mix"), decay = whole->Id("Late Decay"), bypass = whole->BypassId();
        ParamChanges changes;
        changes.Add(wet, -5, 0.2);
        changes.Add(wet, 3000, 0.9);
        changes.Add(wet, 3001, 0.3);
        changes.Add(bypass, 4000, 1.0);
        changes.Add(bypass, 4700, 0.0);
        changes.Add(decay, 9000, 0.25);

        Audio in = Noise(total, 7), outWhole(total), outPieces(total);
        ASSERT_EQ(whole->Process(in.Read(), outWhole.Write(), total, &changes), kResultOk);
        const auto reportedWhole = whole->LastOutputChanges().Points();

        std::vector<ParamChanges::Point> reportedPieces;
        for (int32 start = 0; start < total; start += kPrepared)
        {
            const int32 n = std::min(kPrepared, total - start);
            ParamChanges piece;
            for (const auto& p : changes.Points())
            {
                const int32 at = std::clamp(p.offset, 0, total - 1);
                if (at >= start && at < start + n)
                    piece.Add(p.id, at - start, p.value);
            }
            const float* src[2] = { in.ch[0].data() + start, in.ch[1].data() + start };
            float* dst[2] = { outPieces.ch[0].data() + start, outPieces.ch[1].data() + start };
            ASSERT_EQ(pieces->Process(src, dst, n, &piece), kResultOk);
            for (auto p : pieces->LastOutputChanges().Points())
            {
                p.offset += start;
                reportedPieces.push_back(p);
            }
        }

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(0, std::memcmp(outWhole.ch[ch].data(), outPieces.ch[ch].data(), sizeof(float) * size_t(total)))
                << "channel " << ch;
        double energy = 0.0;
        for (float v : outWhole.ch[0])
            energy += double(v) * v;
        EXPECT_GT(energy, 1e-3);
        // The Enable the bypass switch moved, reported where it happened.
        EXPECT_EQ(reportedWhole, reportedPieces);
        EXPECT_EQ(reportedWhole.size(), 2u);

        // And the blocks after it carry on alike.
        Audio nextIn = Noise(kPrepared, 9), a(kPrepared), b(kPrepared);
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ(whole->Process(nextIn.Read(), a.Write(), kPrepared), kResultOk);
            ASSERT_EQ(pieces->Process(nextIn.Read(), b.Write(), kPrepared), kResultOk);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ(0, std::memcmp(a.ch[ch].data(), b.ch[ch].data(), sizeof(float) * kPrepared));
        }
    }
}

// Counts no block has: nothing is processed, the outputs stay as they were,
// the call returns kInvalidArgument; the next proper block plays.
TEST_F(HostFaults, NegativeOrAbsurdCountsProcessNothing)
{
    auto plugin = Make();
    ASSERT_TRUE(plugin->Ok());

    struct Row
    {
        const char* what;
        void (*spoil)(Vst::ProcessData&);
    };
    const Row rows[] = {
        { "-1 samples", [](Vst::ProcessData& d) { d.numSamples = -1; } },
        { "INT32_MIN samples", [](Vst::ProcessData& d) { d.numSamples = INT32_MIN; } },
        { "INT32_MAX samples", [](Vst::ProcessData& d) { d.numSamples = INT32_MAX; } },
        { "2^20 + 1 samples", [](Vst::ProcessData& d) { d.numSamples = (1 << 20) + 1; } },
        { "-1 input buses", [](Vst::ProcessData& d) { d.numInputs = -1; } },
        { "-2 output buses", [](Vst::ProcessData& d) { d.numOutputs = -2; } },
        { "1000 input buses", [](Vst::ProcessData& d) { d.numInputs = 1000; } },
        { "an input bus but no bus array", [](Vst::ProcessData& d) { d.inputs = nullptr; } },
        { "an output bus but no bus array", [](Vst::ProcessData& d) { d.outputs = nullptr; } },
        { "-1 input channels", [](Vst::ProcessData& d) { d.inputs[0].numChannels = -1; } },
        { "65 output channels", [](Vst::ProcessData& d) { d.outputs[0].numChannels = 65; } },
    };
    Audio in = Noise(kPrepared, 3), out(kPrepared);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Vst::AudioBusBuffers inBus, outBus;
        inBus.numChannels = 2;
        inBus.channelBuffers32 = const_cast<float**>(in.Read());
        outBus.numChannels = 2;
        outBus.channelBuffers32 = const_cast<float**>(out.Write());
        Vst::ProcessData data;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = kPrepared;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        row.spoil(data);
        std::fill(out.ch[0].begin(), out.ch[0].end(), 7.0f);
        std::fill(out.ch[1].begin(), out.ch[1].end(), 7.0f);
        EXPECT_EQ(plugin->ProcessRaw(data), kInvalidArgument);
        EXPECT_TRUE(std::all_of(out.ch[0].begin(), out.ch[0].end(), [](float v) { return v == 7.0f; }));
        EXPECT_TRUE(std::all_of(out.ch[1].begin(), out.ch[1].end(), [](float v) { return v == 7.0f; }));
    }
    ASSERT_EQ(plugin->Process(in.Read(), out.Write(), kPrepared), kResultOk);
    EXPECT_TRUE(std::none_of(out.ch[0].begin(), out.ch[0].end(), [](float v) { return v == 7.0f; }));
}

// Setup calls no host could mean: refused, the setup in force kept.
TEST_F(HostFaults, ImpossibleSetupsAreRefused)
{
    auto plugin = Make();
    ASSERT_TRUE(plugin->Ok());
    for (const int32 longest : { 0, -512 })
    {
        SCOPED_TRACE(longest);
        Vst::ProcessSetup setup {};
        setup.symbolicSampleSize = Vst::kSample32;
        setup.sampleRate = kRate;
        setup.maxSamplesPerBlock = longest;
        EXPECT_EQ(plugin->audio->setupProcessing(setup), kInvalidArgument);
    }
    EXPECT_EQ(plugin->audio->setBusArrangements(nullptr, 1, nullptr, 1), kInvalidArgument);
    EXPECT_EQ(plugin->audio->setBusArrangements(nullptr, -1, nullptr, 0), kInvalidArgument);

    // Still prepared for 512: a block of 2048 plays as four of 512.
    auto again = Make();
    Audio in = Noise(2048, 5), a(2048), b(2048);
    ASSERT_EQ(plugin->Process(in.Read(), a.Write(), 2048), kResultOk);
    for (int32 start = 0; start < 2048; start += kPrepared)
    {
        const float* src[2] = { in.ch[0].data() + start, in.ch[1].data() + start };
        float* dst[2] = { b.ch[0].data() + start, b.ch[1].data() + start };
        ASSERT_EQ(again->Process(src, dst, kPrepared), kResultOk);
    }
    EXPECT_EQ(0, std::memcmp(a.ch[0].data(), b.ch[0].data(), sizeof(float) * 2048));
}

// Values that are not numbers, from the host's controller calls and from its
// blocks' parameter changes: every parameter (the 27 and the bypass) keeps
// the value the controller reports, and the plug-in keeps its state; with
// the transport running and stopped (where JUCE's controller passes the
// host's writes to the plug-in itself).
TEST_F(HostFaults, NonFiniteValuesLeaveEveryParameterAsItWas)
{
    auto plugin = Make();
    ASSERT_TRUE(plugin->Ok());
    const double values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() };
    const char* names[] = { "NaN", "+inf", "-inf" };
    const int32 count = plugin->controller->getParameterCount();
    ASSERT_EQ(count, 28);
    Audio in = Noise(kPrepared, 11), out(kPrepared);
    for (const bool processing : { true, false })
    {
        plugin->playing = processing;
        ASSERT_EQ(plugin->Process(in.Read(), out.Write(), kPrepared), kResultOk);
        for (int32 i = 0; i < count; ++i)
        {
            Vst::ParameterInfo info {};
            ASSERT_EQ(plugin->controller->getParameterInfo(i, info), kResultOk);
            for (int v = 0; v < 3; ++v)
                for (const bool inBlock : { false, true })
                {
                    SCOPED_TRACE(std::string(processing ? "processing" : "stopped") + ", parameter " +
                                 std::to_string(i) + ", " + names[v] + (inBlock ? " in a block" : " set"));
                    const double before = plugin->controller->getParamNormalized(info.id);
                    const auto state = plugin->State();
                    if (inBlock)
                    {
                        ParamChanges changes;
                        changes.Add(info.id, 0, values[v]);
                        EXPECT_EQ(plugin->Process(in.Read(), out.Write(), kPrepared, &changes), kResultOk);
                    }
                    else
                    {
                        EXPECT_EQ(plugin->controller->setParamNormalized(info.id, values[v]), kInvalidArgument);
                    }
                    EXPECT_EQ(plugin->controller->getParamNormalized(info.id), before);
                    EXPECT_EQ(plugin->State(), state);
                    EXPECT_TRUE(std::all_of(out.ch[0].begin(), out.ch[0].end(), [](float x) { return std::isfinite(x); }));
                }
        }
    }
}

namespace
{
// The processor's state with a trailer as JUCE's component writes it:
// 8 zero bytes, the private data, its 64-bit little-endian size, the name.
std::vector<unsigned char> WithTrailer(std::vector<unsigned char> blob, unsigned long long sizeField,
                                       size_t privateBytes = 0)
{
    blob.insert(blob.end(), 8 + privateBytes, 0);
    for (int i = 0; i < 8; ++i)
        blob.push_back(static_cast<unsigned char>(sizeField >> (8 * i)));
    for (const char* c = "JUCEPrivateData"; *c != '\0'; ++c)
        blob.push_back(static_cast<unsigned char>(*c));
    return blob;
}

std::vector<unsigned char> Blob(const std::vector<unsigned char>& state)
{
    return std::vector<unsigned char>(state.begin(), state.begin() + 108);
}

void PutFloat(std::vector<unsigned char>& blob, int index, float v)
{
    std::memcpy(blob.data() + 4 * index, &v, 4); // little-endian machine
}

class StateStreams : public HostFaults
{
protected:
    void SetUp() override
    {
        HostFaults::SetUp();
        // The log at Error level, for the lines the refusals write.
        ASSERT_TRUE(UserFolder().createDirectory());
        ASSERT_TRUE(UserFolder().getChildFile("Brelmar 6 Prefs.xml")
                        .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                         "  <VALUE name=\"LogLevel\" val=\"2\"/>\n</PROPERTIES>\n"));
        UserFolder().getChildFile("Brelmar 6 log.txt").deleteFile();
        plugin = Make();
        ASSERT_TRUE(plugin->Ok());
        saved = plugin->State();
        ASSERT_EQ(saved.size(), 108u + 31u);
    }
    void TearDown() override
    {
        plugin.reset();
        UserFolder().getChildFile("Brelmar 6 Prefs.xml").deleteFile();
    }
    juce::String Log() const { return UserFolder().getChildFile("Brelmar 6 log.txt").loadFileAsString(); }

    std::unique_ptr<Plugin> plugin;
    std::vector<unsigned char> saved;
};
} // namespace

// The stream as found: 31 bytes whose size field makes JUCE's component hand
// the processor 108 bytes from a block of 31.
TEST_F(StateStreams, TheCraftedStreamIsRefused)
{
    const std::vector<unsigned char> crafted = WithTrailer({}, 0xffffffffffffff94ull); // 2^64 - 108
    ASSERT_EQ(crafted.size(), 31u);
    EXPECT_EQ(plugin->SetState(crafted), kResultFalse);
    EXPECT_EQ(plugin->State(), saved) << "the state stays as it was";
    EXPECT_TRUE(Log().contains("setState: refused a state of 31 bytes: its private-data size 18446744073709551508 "
                               "does not fit"))
        << Log();
}

// Every size field that does not fit the stream's length, and streams too
// short for a trailer that still end with the name: refused, nothing
// changed, a log line. Sizes that fit but leave the processor a state of the
// wrong length reach the processor, which refuses that length itself; the
// host hears of the refusal either way.
TEST_F(StateStreams, LyingSizeFieldsAreRefused)
{
    auto other = Blob(saved);
    PutFloat(other, 9, 0.3f); // Late Decay, so that a wrongly accepted state shows
    const auto last = [](size_t n) {
        const auto t = WithTrailer({}, 0);
        return std::vector<unsigned char>(t.end() - long(n), t.end());
    };
    struct Row
    {
        const char* what;
        std::vector<unsigned char> stream;
    };
    // The last three fit: the processor sees the rest.
    const Row rows[] = {
        { "size 109: more than the stream holds", WithTrailer(other, 109) },
        { "size 140", WithTrailer(other, 140) },
        { "size 2^32", WithTrailer(other, 1ull << 32) },
        { "size 2^63", WithTrailer(other, 1ull << 63) },
        { "size 2^64 - 1", WithTrailer(other, ~0ull) },
        { "size 2^64 - 108", WithTrailer(other, 0ull - 108) },
        { "size 2^64 - 139", WithTrailer(other, 0ull - 139) },
        { "size and name only (23 bytes)", last(23) },
        { "30 bytes", last(30) },
        { "size 1 with no private data", WithTrailer(other, 1) },
        { "size 8 with no private data", WithTrailer(other, 8) },
        { "4 private bytes, size 5", WithTrailer(other, 5, 4) },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(plugin->SetState(row.stream), kResultFalse);
        EXPECT_EQ(plugin->State(), saved);
    }
    EXPECT_TRUE(Log().contains("does not fit")) << Log();
    EXPECT_TRUE(Log().contains("setRawStateInformation: unexpected state size 107")) << Log();
}

// Streams whose sizes are true are taken: with and without private data, and
// the bare state without a trailer.
TEST_F(StateStreams, TrueSizesAreTaken)
{
    struct Row
    {
        const char* what;
        size_t privateBytes;
        bool trailer;
    };
    const Row rows[] = { { "no private data", 0, true }, { "4 private bytes", 4, true }, { "no trailer", 0, false } };
    float decay = 0.1f;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto blob = Blob(saved);
        PutFloat(blob, 9, decay);
        const auto stream = row.trailer ? WithTrailer(blob, row.privateBytes, row.privateBytes) : blob;
        EXPECT_EQ(plugin->SetState(stream), kResultOk);
        EXPECT_EQ(Blob(plugin->State()), blob);
        decay += 0.2f;
    }
}

// Truncated and extended states, bare and with JUCE's trailer: the state in
// force is kept and setState says so with kResultFalse (JUCE's component
// answers success whatever the processor made of them). The log names the
// processor's refusal.
TEST_F(StateStreams, TruncatedAndExtendedStatesReturnFalse)
{
    auto other = Blob(saved);
    PutFloat(other, 9, 0.3f); // Late Decay, so that a wrongly accepted state shows
    const auto cut = [&](size_t n) { return std::vector<unsigned char>(other.begin(), other.begin() + long(n)); };
    const auto longer = [&](size_t extra, unsigned char fill) {
        auto b = other;
        b.insert(b.end(), extra, fill);
        return b;
    };
    struct Row
    {
        const char* what;
        std::vector<unsigned char> stream;
    };
    const Row rows[] = {
        { "1 byte", cut(1) },
        { "4 bytes (one value)", cut(4) },
        { "54 bytes", cut(54) },
        { "104 bytes (26 values)", cut(104) },
        { "107 bytes", cut(107) },
        { "109 bytes", longer(1, 0) },
        { "112 bytes (28 values)", longer(4, 0) },
        { "216 bytes (two states)", longer(108, 0x3f) },
        { "4096 bytes", longer(4096 - 108, 0x41) },
        { "104 bytes with the trailer", WithTrailer(cut(104), 0) },
        { "107 bytes with the trailer", WithTrailer(cut(107), 0) },
        { "112 bytes with the trailer", WithTrailer(longer(4, 0), 0) },
        { "the trailer alone", WithTrailer({}, 0) },
        { "the trailer alone, 8 private bytes", WithTrailer({}, 8, 8) },
        { "107 bytes with 4 private bytes", WithTrailer(cut(107), 4, 4) },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(plugin->SetState(row.stream), kResultFalse);
        EXPECT_EQ(plugin->State(), saved) << "the state in force is kept";
    }
    EXPECT_TRUE(Log().contains("setRawStateInformation: unexpected state size 107")) << Log();
    EXPECT_TRUE(Log().contains("setState: the processor did not take the state")) << Log();
    // And the right size is still taken afterwards.
    EXPECT_EQ(plugin->SetState(WithTrailer(other, 0)), kResultOk);
    EXPECT_EQ(Blob(plugin->State()), other);
}
