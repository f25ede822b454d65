// Threads as hosts and editors use them, for a bounded run: the audio thread
// plays blocks while a host thread sets parameters (and the bypass), another
// saves and restores the state, and a reader polls values, texts and the
// editor's meter and display read-outs. Run under ThreadSanitizer in CI.
#include "tests/plugin/PluginTestUtil.h"

#include <atomic>
#include <random>
#include <thread>

#include "plugin/OvFileLocations.h"
#include "reverb/BrLateClassFx.h"

using namespace brtest;

namespace
{
class ProcessorConcurrency : public ProcessorFixture
{
protected:
    void TearDown() override { GetPrefsFile("Brelmar 6").deleteFile(); }

    // The other threads make fixed numbers of calls; the audio thread plays
    // at least minBlocks blocks and goes on until they are all through.
    void RunThreads(int minBlocks, int sets, int states, int polls)
    {
        auto p = MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
        ASSERT_TRUE(Prepare(*p, 48000, 256));
        auto& params = p->getParameters();
        auto* bypass = p->getBypassParameter();
        std::atomic<int> running{ 3 };
        std::atomic<bool> finite{ true };
        std::atomic<int64_t> blocks{ 0 };

        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            std::mt19937 rng(1);
            std::uniform_real_distribution<float> u(-0.5f, 0.5f);
            for (int b = 0; b < minBlocks || running.load() > 0; ++b)
            {
                const int n = 1 + b % 256;
                buffer.setSize(2, n, false, false, true);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample(c, i, (b % 50) == 0 ? u(rng) : 0.0f);
                p->processBlock(buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        if (!std::isfinite(buffer.getSample(c, i)))
                            finite = false;
                ++blocks;
            }
        });

        std::thread host([&] {
            std::mt19937 rng(2);
            std::uniform_real_distribution<float> u(0.0f, 1.0f);
            std::uniform_int_distribution<int> which(0, 27);
            for (int k = 0; k < sets; ++k)
            {
                const int i = which(rng);
                if (i == 27)
                    bypass->setValue(u(rng) < 0.9f ? 0.0f : 1.0f);
                else if (i != kBr6Enable)
                    params[i]->setValue(u(rng));
                std::this_thread::yield();
            }
            --running;
        });

        std::thread state([&] {
            juce::MemoryBlock blob;
            for (int k = 0; k < states; ++k)
            {
                p->getStateInformation(blob);
                EXPECT_EQ(blob.getSize(), 108u);
                p->setStateInformation(blob.getData(), int(blob.getSize()));
                std::this_thread::yield();
            }
            --running;
        });

        std::thread reader([&] {
            OvBRC* ctl = Controller(*p);
            std::vector<std::complex<float>> grid(64);
            EqObjFreqGrid(grid.data(), 48000.0f, 20.0f, 20000.0f, grid.size());
            std::vector<float> values(64);
            float times[128], gains[128], levels[10], decays[10];
            for (int k = 0; k < polls; ++k)
            {
                for (auto* param : params)
                {
                    const float v = param->getValue();
                    (void)param->getText(v, 64);
                    (void)param->getDefaultValue();
                }
                (void)bypass->getValue();
                {
                    const juce::ScopedLock sl(p->GetLock());
                    float l, r;
                    ctl->GetOutputLevels(&l, &r);
                    ctl->GetEnvLevels(&l, &r);
                    ctl->GetEarlyEqResponse(values.data(), grid.data(), 64);
                    ctl->GetLateDampResponse(values.data(), grid.data(), 64);
                    ctl->GetReflectionData(times, gains);
                    ctl->GetEdrData(levels, decays);
                }
                std::this_thread::yield();
            }
            --running;
        });

        audio.join();
        host.join();
        state.join();
        reader.join();
        EXPECT_TRUE(finite.load());
        EXPECT_GE(blocks.load(), minBlocks);
        EXPECT_EQ(p->GetOvfx()->GetBlockLengths().count, blocks.load());
    }
};
} // namespace

TEST_F(ProcessorConcurrency, HostThreadsAgainstTheAudioThread)
{
    RunThreads(2000, 20000, 500, 300);
}

// The same with the log open at its most detailed level: every set and every
// overrun is written from whichever thread makes it.
TEST_F(ProcessorConcurrency, WithDetailedLogging)
{
    {
        const juce::File file = GetPrefsFile("Brelmar 6");
        file.getParentDirectory().createDirectory();
        juce::PropertiesFile props(file, juce::PropertiesFile::Options());
        props.setValue("LogLevel", 5);
        ASSERT_TRUE(props.saveIfNeeded());
    }
    RunThreads(300, 2000, 50, 30);
}
