#pragma once
// Helpers of the processor tests: a fixture with JUCE's message manager, a
// processor made as a host makes it, and blocks played as a host plays them.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

#include "plugin/Br6Processor.h"
#include "plugin/OvBRC.h"
#include "plugin/OvParameter.h"

namespace brtest
{
// A processor through the plug-in's entry point, as the client wrappers make it.
inline std::unique_ptr<Br6Processor> MakeProcessor(
    juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined)
{
    // As JUCE's createPluginFilterOfType does it.
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    juce::AudioProcessor* p = createPluginFilter();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    return std::unique_ptr<Br6Processor>(dynamic_cast<Br6Processor*>(p));
}

// Sets the main input to mono or stereo (output stereo) and prepares.
inline bool Prepare(juce::AudioProcessor& p, double rate, int block, int numIn = 2)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(numIn == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    if (!p.setBusesLayout(layout))
        return false;
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
    return true;
}

// A buffer as the host hands it: max(in, out) channels, inputs filled.
struct HostBlock
{
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    HostBlock(int channels, int samples) : buffer(channels, samples) { buffer.clear(); }
};

// Plays `total` samples of `input` (mono source copied to every input channel)
// in blocks of the sizes given (cycled), returning every output channel.
inline std::vector<std::vector<float>> Play(juce::AudioProcessor& p, const std::vector<float>& input,
                                            const std::vector<int>& blockSizes)
{
    const int numIn = p.getTotalNumInputChannels();
    const int numOut = p.getTotalNumOutputChannels();
    const int channels = std::max(numIn, numOut);
    std::vector<std::vector<float>> out(static_cast<size_t>(numOut));
    size_t pos = 0, k = 0;
    while (pos < input.size())
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(blockSizes[k++ % blockSizes.size()]),
                                                        input.size() - pos));
        HostBlock b(channels, n);
        for (int c = 0; c < numIn; ++c)
            for (int i = 0; i < n; ++i)
                b.buffer.setSample(c, i, input[pos + static_cast<size_t>(i)]);
        // A host leaves garbage in output-only channels; the processor clears them.
        for (int c = numIn; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                b.buffer.setSample(c, i, 123.0f);
        p.processBlock(b.buffer, b.midi);
        for (int c = 0; c < numOut; ++c)
            out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), b.buffer.getReadPointer(c),
                                               b.buffer.getReadPointer(c) + n);
        pos += static_cast<size_t>(n);
    }
    return out;
}

inline std::vector<float> Impulse(size_t length, float gain = 0.5f)
{
    std::vector<float> v(length, 0.0f);
    if (!v.empty())
        v[0] = gain;
    return v;
}

inline bool AllFinite(const std::vector<std::vector<float>>& chans, float limit = 100.0f)
{
    for (const auto& c : chans)
        for (float x : c)
            if (!std::isfinite(x) || std::fabs(x) > limit)
                return false;
    return true;
}

inline double Energy(const std::vector<float>& v, size_t from = 0)
{
    double e = 0;
    for (size_t i = from; i < v.size(); ++i)
        e += double(v[i]) * v[i];
    return e;
}

inline OvParameter* Param(juce::AudioProcessor& p, int i)
{
    return dynamic_cast<OvParameter*>(p.getParameters()[i]);
}

inline OvBRC* Controller(Br6Processor& p)
{
    return dynamic_cast<OvBRC*>(p.GetOvfx());
}

// Every test that makes processors keeps JUCE's message manager alive.
class ProcessorFixture : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace brtest
