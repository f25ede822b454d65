// A state blob of arbitrary bytes and size through the processor's set-state
// operation, followed by played blocks and a state save.
//
// A blob of the wrong size changes nothing; one of the right size leaves
// every parameter at a normalised value in 0..1 (non-finite values are
// skipped), restoring the saved state again changes nothing more, the blocks
// played afterwards stay finite, and neither playing nor re-creating the
// effect for another rate changes the state.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/Br6Processor.h"
#include "plugin/OvParameter.h"
#include "tests/fuzz/FuzzInput.h"

namespace brfuzz
{
inline std::vector<uint8_t> SaveState(juce::AudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    const auto* bytes = static_cast<const uint8_t*>(blob.getData());
    return std::vector<uint8_t>(bytes, bytes + blob.getSize());
}

inline float BlobFloat(const std::vector<uint8_t>& b, size_t i)
{
    const uint32_t bits = uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 |
                          uint32_t(b[4 * i + 3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Plays a few blocks of a decaying noise burst; false when an output sample is
// not finite or absurdly loud.
inline bool PlayBlocks(juce::AudioProcessor& p, int blocks, int blockSize, std::string* why)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    uint32_t seed = 12345;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const float noise = float(int32_t(seed)) * (1.0f / 2147483648.0f);
                buffer.setSample(c, i, b == 0 ? noise : 0.0f);
            }
        p.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample(c, i);
                if (!std::isfinite(y) || std::fabs(y) > 1.0e4f)
                {
                    *why = "block " + std::to_string(b) + " channel " + std::to_string(c) + " sample " +
                           std::to_string(i) + " is " + std::to_string(y);
                    return false;
                }
            }
    }
    return true;
}

// A processor as the harness and the regression test keep it: prepared for
// stereo at 48000 Hz, 512-sample blocks, with the default state saved.
struct StateBlobRig
{
    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<uint8_t> defaults;

    StateBlobRig()
    {
        processor.reset(createPluginFilter());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        processor->setBusesLayout(layout);
        processor->setRateAndBufferSizeDetails(48000.0, 512);
        processor->prepareToPlay(48000.0, 512);
        defaults = SaveState(*processor);
    }
};

inline std::string CheckStateBlob(StateBlobRig& rig, const uint8_t* data, size_t size)
{
    Failures fail;
    juce::AudioProcessor& p = *rig.processor;
    // Every input starts from the same place: default values, no audio state.
    p.setStateInformation(rig.defaults.data(), int(rig.defaults.size()));
    p.releaseResources();
    const std::vector<uint8_t> before = SaveState(p);
    if (before != rig.defaults)
        return "default state does not restore";

    p.setStateInformation(data, int(size));
    const std::vector<uint8_t> after = SaveState(p);
    if (after.size() != before.size())
        return "saved state changed size to " + std::to_string(after.size());
    if (size != before.size() && after != before)
        fail.Add("a blob of " + std::to_string(size) + " bytes changed the state");
    for (size_t i = 0; i < after.size() / 4; ++i)
    {
        const float v = BlobFloat(after, i);
        if (!(v >= 0.0f && v <= 1.0f))
            fail.Add("parameter " + std::to_string(i) + " saved as " + std::to_string(v));
        if (size == before.size())
        {
            const float in = BlobFloat(std::vector<uint8_t>(data, data + size), i);
            // A value in range comes back exactly (a stepped parameter's on its
            // step); one that is not finite leaves the old one.
            auto* param = dynamic_cast<OvParameter*>(p.getParameters()[int(i)]);
            if (param == nullptr)
                return "parameter " + std::to_string(i) + " is not an OvParameter";
            float want = in;
            if (param->isDiscrete() && in >= 0.0f && in <= 1.0f)
                want = FxUIParamNormalize(param->getDesc(), FxUIParamDenormalize(param->getDesc(), in));
            if (in >= 0.0f && in <= 1.0f && v != want)
                fail.Add("parameter " + std::to_string(i) + " restored as " + std::to_string(v) + " from " +
                         std::to_string(in));
            if (!std::isfinite(in) && v != BlobFloat(before, i))
                fail.Add("non-finite value changed parameter " + std::to_string(i));
        }
    }
    if (fail.Any())
        return fail.text;

    // The same state again changes nothing.
    p.setStateInformation(after.data(), int(after.size()));
    if (SaveState(p) != after)
        return "restoring the saved state changed it";

    // Played blocks stay finite (long enough for the switch fades and glides),
    // and playing leaves the state as it was.
    std::string why;
    if (!PlayBlocks(p, 8, 512, &why))
        return "after restore: " + why;
    if (SaveState(p) != after)
        return "playing changed the state";

    // A restored state survives the effect's re-creation for another rate
    // (which carries the values across through the same blob), and back.
    if (size == before.size())
    {
        for (double rate : {96000.0, 48000.0})
        {
            p.setRateAndBufferSizeDetails(rate, 512);
            p.prepareToPlay(rate, 512);
            if (SaveState(p) != after)
                return "re-creating the effect at " + std::to_string(int(rate)) + " Hz changed the state";
            if (!PlayBlocks(p, 2, 512, &why))
                return "after re-creation at " + std::to_string(int(rate)) + " Hz: " + why;
        }
    }
    return {};
}
} // namespace brfuzz
