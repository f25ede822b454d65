// The Enable/Bypass pair's host notifications from the threads that make
// them: the audio thread switching the bypass inside an OvAudioThreadScope
// (as the VST3 component applies a host's changes) while a host thread
// switches Enable and the message thread delivers the async notifications.
// Run under ThreadSanitizer in CI; here it also checks what the listeners,
// standing in for the host, end with.
#include "tests/plugin/PluginTestUtil.h"

#include <atomic>
#include <random>
#include <thread>

#include "plugin/OvAudioThreadScope.h"

using namespace brtest;

namespace
{
// What a host hears of one parameter.
class Heard : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged(int, float v) override
    {
        last = v;
        ++count;
        if (v != 0.0f && v != 1.0f)
            odd = true;
    }
    void parameterGestureChanged(int, bool) override {}

    std::atomic<float> last{ -1.0f };
    std::atomic<int> count{ 0 };
    std::atomic<bool> odd{ false };
};

class BypassPairConcurrency : public ProcessorFixture
{
};
} // namespace

TEST_F(BypassPairConcurrency, NotifiesFromEveryThread)
{
    auto p = MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
    ASSERT_TRUE(Prepare(*p, 48000, 256));
    auto* enable = p->getParameters()[kBr6Enable];
    auto* bypass = p->getBypassParameter();
    Heard heardEnable, heardBypass;
    enable->addListener(&heardEnable);
    bypass->addListener(&heardBypass);

    std::atomic<int> running{ 2 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        std::mt19937 rng(3);
        for (int b = 0; b < 3000; ++b)
        {
            {
                OvAudioThreadScope scope;
                if (rng() % 4 == 0)
                    bypass->setValue(float(rng() % 2));
                scope.NotifyHost();
            }
            buffer.clear();
            p->processBlock(buffer, midi);
        }
        --running;
    });
    std::thread host([&] {
        std::mt19937 rng(4);
        for (int k = 0; k < 3000; ++k)
        {
            if (rng() % 4 == 0)
                enable->setValue(float(rng() % 2));
            std::this_thread::yield();
        }
        --running;
    });
    while (running.load() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    audio.join();
    host.join();

    // The last word: a bypass switch on the audio thread, then a quiet
    // message loop. The host hears Enable from the scope at once.
    {
        OvAudioThreadScope scope;
        bypass->setValue(bypass->getValue() == 0.0f ? 1.0f : 0.0f);
        scope.NotifyHost();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(heardEnable.last.load(), enable->getValue());
    EXPECT_GT(heardEnable.count.load(), 0);
    EXPECT_GT(heardBypass.count.load(), 0);
    EXPECT_FALSE(heardEnable.odd.load() || heardBypass.odd.load());

    // And on the host thread: Enable switched there, the bypass heard from
    // the message thread.
    std::thread([&] { enable->setValue(enable->getValue() == 0.0f ? 1.0f : 0.0f); }).join();
    const int before = heardBypass.count.load();
    for (int k = 0; k < 200 && heardBypass.count.load() == before; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(heardBypass.last.load(), bypass->getValue());

    enable->removeListener(&heardEnable);
    bypass->removeListener(&heardBypass);
}
