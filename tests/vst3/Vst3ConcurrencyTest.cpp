// A host that reactivates the plug-in (setActive, setupProcessing) on one
// thread while process() runs on another, through the built bundle and the
// tests' own VST3 host. No call touches memory being rebuilt (run under
// AddressSanitizer and ThreadSanitizer too); a block that meets the
// reactivation is silent, every other one plays.
#include <gtest/gtest.h>

#include "tests/vst3/Vst3TestHost.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace vst3host;

namespace
{
// Both the prepared maximum and the length of each block sent, so a setup with half this maximum
// is met by blocks twice as long.
constexpr int32 kBlock = 512;

struct Race
{
    const char* what;
    bool changeSetup; // a new rate and a shorter maximum block every other time
};
} // namespace

// The audio thread loops over process() while this thread cycles the activation calls; `stop` ends
// the loop. The plain counters belong to the audio thread until join(), and only after it are they
// read here.
TEST(HostCallConcurrency, ReactivationWhileProcessing)
{
    Library library{ BR_VST3_LIBRARY };
    ASSERT_NE(library.Factory(), nullptr) << library.Error();
    for (const Race race : { Race { "the same setup", false }, Race { "rate and block changing", true } })
    {
        SCOPED_TRACE(race.what);
        // A fresh instance for each race; the library is declared outside the loop, so it outlives
        // them both.
        Plugin plugin(library);
        ASSERT_TRUE(plugin.Ok()) << plugin.Error();
        ASSERT_TRUE(plugin.Prepare(48000.0, kBlock));
        const ParamID wet = plugin.Id("Wet Mix");

        std::atomic<bool> stop{ false };
        std::atomic<int> reactivations{ 0 };
        int blocks = 0, playing = 0, bad = 0;
        std::thread audio([&] {
            std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
            const float* in[2] = { in0.data(), in1.data() };
            float* out[2] = { out0.data(), out1.data() };
            while (!stop.load())
            {
                // Six impulses a block, at samples 0, 97 and so on to 485, so no block goes in
                // silent.
                for (int i = 0; i < kBlock; ++i)
                    in0[size_t(i)] = in1[size_t(i)] = (i % 97 == 0) ? 0.5f : 0.0f;
                ParamChanges changes;
                // Every seventh block moves the parameter: block 0 sends 0.8, block 7 sends 0.3,
                // block 14 sends 0.8 again.
                if (blocks % 7 == 0)
                    changes.Add(wet, 0, (blocks / 7) % 2 == 0 ? 0.8 : 0.3);
                if (plugin.Process(in, out, kBlock, &changes) != kResultOk)
                    ++bad;
                double energy = 0.0;
                for (int i = 0; i < kBlock; ++i)
                {
                    if (!std::isfinite(out0[size_t(i)]) || !std::isfinite(out1[size_t(i)]))
                        ++bad;
                    energy += double(out0[size_t(i)]) * out0[size_t(i)];
                }
                ++blocks;
                playing += energy > 0.0 ? 1 : 0;
            }
        });

        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        // Ends at 1.5 seconds or 20000 rounds, whichever comes first.
        for (int k = 0; std::chrono::steady_clock::now() < until && k < 20000; ++k)
        {
            Vst::ProcessSetup setup {};
            setup.processMode = Vst::kRealtime;
            setup.symbolicSampleSize = Vst::kSample32;
            // With changeSetup, odd rounds ask for 44100 Hz and 256 samples, even ones for 48000
            // Hz and 512.
            setup.sampleRate = race.changeSetup && k % 2 == 1 ? 44100.0 : 48000.0;
            setup.maxSamplesPerBlock = race.changeSetup && k % 2 == 1 ? kBlock / 2 : kBlock;
            // VST3 allows setupProcessing only while the component is inactive, hence off, set up,
            // on again.
            plugin.audio->setProcessing(false);
            plugin.component->setActive(false);
            // EXPECT, not ASSERT: an early return here would destroy a joinable std::thread, which
            // terminates the program.
            EXPECT_EQ(plugin.audio->setupProcessing(setup), kResultOk);
            plugin.component->setActive(true);
            plugin.audio->setProcessing(true);
            ++reactivations;
        }
        stop = true;
        audio.join();
        EXPECT_EQ(bad, 0) << "failed calls and samples that are not numbers";
        // Guards against a pass in which the two threads hardly met.
        EXPECT_GT(reactivations.load(), 10);
        EXPECT_GT(playing, 0) << "of " << blocks << " blocks";

        // Afterwards the plug-in plays as usual.
        std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
        const float* in[2] = { in0.data(), in1.data() };
        float* out[2] = { out0.data(), out1.data() };
        in0[0] = in1[0] = 1.0f;
        double energy = 0.0;
        // The impulse is in the first block alone; the sum runs over 20 blocks, 10240 samples, of
        // the left output.
        for (int b = 0; b < 20; ++b)
        {
            ASSERT_EQ(plugin.Process(in, out, kBlock), kResultOk);
            in0[0] = in1[0] = 0.0f;
            for (float v : out0)
                energy += double(v) * v;
        }
        EXPECT_GT(energy, 1e-4);
    }
}
