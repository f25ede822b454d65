#pragma once
// Loading and driving a VST3 plug-in as a host does, for the render tool and
// the integration tests of the built bundle.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace brhost
{
// Loads the first plug-in of a .vst3 bundle, prepared for the given rate and
// block size with a stereo output and a stereo (or mono) input. Must be called
// on the message thread. Returns null and fills error on failure.
std::unique_ptr<juce::AudioPluginInstance> LoadVst3(const juce::File& bundle, double sampleRate, int blockSize,
                                                    int numInputs, juce::String& error);

// The host-visible parameters of an instance, in host order (without the bypass parameter).
juce::Array<juce::AudioProcessorParameter*> AutomatableParameters(juce::AudioPluginInstance& plugin);

// Finds a parameter by its name (exact, then case-insensitive); null when there is none.
juce::AudioProcessorParameter* FindParameter(juce::AudioPluginInstance& plugin, const juce::String& name);

// The value texts of a stepped parameter whose steps have names ("Hall", "Plate"),
// one per step from the lowest; empty for any other parameter.
juce::StringArray NamedValues(const juce::AudioProcessorParameter& param);

// Sets a parameter from "Name=value". The value is a normalised number from 0 to 1,
// or, when asText is set, a value text in the parameter's own units ("2.5 s", "Hall").
// A parameter with named values takes one of its names (in any case) or a number;
// any other text is an error that lists the names.
bool SetParameter(juce::AudioPluginInstance& plugin, const juce::String& assignment, bool asText,
                  juce::String& error);

struct RenderStats
{
    juce::int64 samples = 0;
    double processSeconds = 0.0; // wall time spent in processBlock
    double realtimeFactor = 0.0; // audio seconds per processing second
};

// Renders input through the plug-in in blocks of blockSize (the last one may be
// shorter) and appends tailSamples of silence. The output has two channels.
// progress, when set, is called with the fraction done now and then.
RenderStats Render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize,
                   int tailSamples, juce::AudioBuffer<float>& output,
                   const std::function<void(double)>& progress = {});

// Test signals: "impulse", "clicks" (one every half second), "noise" (bursts) or "sweep".
bool MakeSignal(const juce::String& kind, double sampleRate, double seconds, int numChannels,
                juce::AudioBuffer<float>& out, juce::String& error);

// Reads a WAV (or another format JUCE reads) into a float buffer.
bool ReadAudioFile(const juce::File& file, juce::AudioBuffer<float>& out, double& sampleRate, juce::String& error);

// Writes a 32-bit float WAV through a temporary file next to the target, renamed
// into place only when complete, so a failure leaves nothing half-written.
bool WriteWavFile(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                  juce::String& error);
} // namespace brhost
