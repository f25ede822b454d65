// Many instances side by side: 8 threads create, prepare, play and destroy
// processors at the same time, as a host loading a session or a plug-in scan
// does. Nothing may crash, race or leak, every instance plays, and when the
// last one goes the shared log is closed and the preset-change broadcaster
// deleted. Bounded: a fixed number of instances per thread, with a deadline
// that stops early on a slow machine (ThreadSanitizer runs it in CI).
#include "tests/plugin/PluginTestUtil.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "fxlib/OvLog.h"
#include "plugin/OvFileLocations.h"

using namespace brtest;

namespace
{
class ConcurrentInstances : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        // Logging on, so that the instances share an open log file and write
        // to it from every thread.
        const juce::File file = GetPrefsFile("Brelmar 6");
        file.getParentDirectory().createDirectory();
        juce::PropertiesFile props(file, juce::PropertiesFile::Options());
        props.setValue("LogLevel", 3);
        ASSERT_TRUE(props.saveIfNeeded());
        LogFile().deleteFile();
    }
    void TearDown() override
    {
        GetPrefsFile("Brelmar 6").deleteFile();
        LogFile().deleteFile();
    }
    static juce::File LogFile() { return GetPrefsFile("Brelmar 6").getSiblingFile("Brelmar 6 log.txt"); }
};

// A processor as the VST3 client makes one on any thread. The wrapper type of
// the next processor is kept per thread by JUCE; the client's own wrapper type
// is one process-wide value, set once by the test before the threads start.
std::unique_ptr<Br6Processor> MakeOnThisThread()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    juce::AudioProcessor* p = createPluginFilter();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return std::unique_ptr<Br6Processor>(dynamic_cast<Br6Processor*>(p));
}

struct ClientWrapperType
{
    juce::AudioProcessor::WrapperType previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    ClientWrapperType() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST3; }
    ~ClientWrapperType() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous; }
};

struct ThreadResult
{
    int made = 0;
    int played = 0;
    bool finite = true;
    bool allParameters = true;
};
} // namespace

TEST_F(ConcurrentInstances, EightThreadsCreatePlayAndDestroy)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 32; // 256 instances in all
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    const double rates[] = {44100, 48000, 96000, 32000};

    const ClientWrapperType vst3;
    std::atomic<bool> go{false};
    std::vector<ThreadResult> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            ThreadResult& r = results[size_t(t)];
            juce::AudioBuffer<float> buffer(2, 128);
            juce::MidiBuffer midi;
            for (int k = 0; k < kPerThread && std::chrono::steady_clock::now() < deadline; ++k)
            {
                auto p = MakeOnThisThread();
                if (p == nullptr)
                    continue;
                ++r.made;
                if (p->getParameters().size() != 27)
                    r.allParameters = false;
                // Some are only made and dropped again, as a scan does.
                if (k % 4 == 3)
                    continue;
                if (!Prepare(*p, rates[(t + k) % 4], 128, 1 + (t + k) % 2))
                    continue;
                p->getParameters()[kBr6LateAlg]->setValue(float(k % 2));
                p->getParameters()[kBr6WetMix]->setValue(0.25f * float(t % 4));
                for (int b = 0; b < 16; ++b)
                {
                    buffer.clear();
                    if (b == 0)
                        buffer.setSample(0, 0, 0.5f);
                    p->processBlock(buffer, midi);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 128; ++i)
                            if (!std::isfinite(buffer.getSample(c, i)))
                                r.finite = false;
                }
                juce::MemoryBlock state;
                p->getStateInformation(state);
                p->setStateInformation(state.getData(), int(state.getSize()));
                ++r.played;
            }
        });
    go = true;
    for (auto& th : threads)
        th.join();

    int made = 0, played = 0;
    for (const auto& r : results)
    {
        made += r.made;
        played += r.played;
        EXPECT_TRUE(r.finite);
        EXPECT_TRUE(r.allParameters);
    }
    // Bounded in time, but a few per thread at the very least.
    EXPECT_GE(made, kThreads * 4);
    EXPECT_GE(played, kThreads * 2);
    RecordProperty("instances", made);

    // The last instance gave up the shared objects.
    EXPECT_EQ(Br6ProcessorConfig::GetLogUseCount(), 0);
    EXPECT_EQ(Br6ProcessorConfig::GetSharedLog(), nullptr);
    EXPECT_EQ(Br6ProcessorConfig::GetPresetChangeMgrUseCount(), 0);
    EXPECT_EQ(gOvLogSink.load(), nullptr);
    EXPECT_EQ(gOvLogFile, nullptr);

    // The log was open and written by all of them; every line is whole (each
    // begins with its time or, for the banners, its date).
    juce::StringArray lines;
    lines.addLines(LogFile().loadFileAsString());
    int banners = 0, destructions = 0;
    for (const auto& line : lines)
    {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(juce::CharacterFunctions::isDigit(line[0])) << "torn line: " << line;
        banners += line.contains("Log started at level 3") ? 1 : 0;
        destructions += line.contains("~OvProcessor") ? 1 : 0;
    }
    EXPECT_GE(banners, 1);
    EXPECT_EQ(destructions, made);
}

// Instances that outlive each other across threads: one thread makes them, a
// second plays them, a third destroys them; the shared objects go with the
// last one, whichever thread that is.
TEST_F(ConcurrentInstances, HandedBetweenThreads)
{
    const ClientWrapperType vst3;
    constexpr int kCount = 24;
    std::vector<std::unique_ptr<Br6Processor>> made(kCount);
    std::atomic<int> ready{0}, playedUpTo{0};
    std::thread maker([&] {
        for (int i = 0; i < kCount; ++i)
        {
            made[size_t(i)] = MakeOnThisThread();
            Prepare(*made[size_t(i)], 48000, 64);
            ready = i + 1;
        }
    });
    std::thread player([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        for (int i = 0; i < kCount; ++i)
        {
            while (ready.load() <= i)
                std::this_thread::yield();
            for (int b = 0; b < 8; ++b)
                made[size_t(i)]->processBlock(buffer, midi);
            playedUpTo = i + 1;
        }
    });
    std::thread destroyer([&] {
        for (int i = 0; i < kCount; ++i)
        {
            while (playedUpTo.load() <= i)
                std::this_thread::yield();
            made[size_t(i)].reset();
        }
    });
    maker.join();
    player.join();
    destroyer.join();
    EXPECT_EQ(Br6ProcessorConfig::GetLogUseCount(), 0);
    EXPECT_EQ(Br6ProcessorConfig::GetSharedLog(), nullptr);
    EXPECT_EQ(Br6ProcessorConfig::GetPresetChangeMgrUseCount(), 0);
    EXPECT_EQ(gOvLogFile, nullptr);
}
