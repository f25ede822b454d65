/*
 * Loads a VST3 plug-in offline, sets its parameters, pushes audio through it block by block and
 * moves that audio to and from files. LoadVst3 returns an instance that is already prepared, which
 * SetParameter and Render then take by reference. MakeSignal and ReadAudioFile both fill the kind
 * of float buffer Render takes as input, and WriteWavFile stores the kind it produces. Nothing is
 * shared between calls except the state inside the plug-in, so parameters should be set before
 * rendering. Functions that can fail leave their reason in an error string.
 */
#include "tools/render/PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace brhost
{
std::unique_ptr<juce::AudioPluginInstance> LoadVst3(const juce::File& bundle, double sampleRate, int blockSize,
                                                    int numInputs, juce::String& error)
{
    // A .vst3 can be a folder or a single file depending on the platform, so either kind is
    // accepted here.
    if (!bundle.exists())
    {
        error = "plug-in not found: " + bundle.getFullPathName();
        return nullptr;
    }

    // Scanning the bundle yields one description per plug-in class; only the first is instantiated
    // below.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in could be loaded from " + bundle.getFullPathName();
        return nullptr;
    }

    juce::String loadError;
    auto plugin = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, loadError);
    if (plugin == nullptr)
    {
        error = "cannot create the plug-in: " + loadError;
        return nullptr;
    }

    // The bus layout has to be settled before prepareToPlay, because the plug-in sizes its
    // processing for it. Any numInputs other than 1 asks for stereo.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(numInputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    if (!plugin->setBusesLayout(layout))
    {
        error = "the plug-in does not accept " + juce::String(numInputs) + " input channel(s) with a stereo output";
        return nullptr;
    }

    // Stores the rate in the instance, where Render reads it back through getSampleRate() to work
    // out the audio length.
    plugin->setRateAndBufferSizeDetails(sampleRate, blockSize);
    plugin->prepareToPlay(sampleRate, blockSize);
    return plugin;
}

// The pointers belong to the plug-in and die with it. Without a bypass parameter the comparison is
// against null, so every parameter is kept.
juce::Array<juce::AudioProcessorParameter*> AutomatableParameters(juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    auto* bypass = plugin.getBypassParameter();
    for (auto* p : plugin.getParameters())
        if (p != bypass)
            result.add(p);
    return result;
}

// Two passes let an exact match further down the list beat an earlier one that differs in case:
// with "mix" before "Mix", asking for "Mix" finds the second. The bypass parameter can be found
// here too.
juce::AudioProcessorParameter* FindParameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    const auto params = plugin.getParameters();
    for (auto* p : params)
        if (p->getName(256) == name)
            return p;
    for (auto* p : params)
        if (p->getName(256).equalsIgnoreCase(name))
            return p;
    return nullptr;
}

namespace
{
// The whole trimmed text must parse, so " 3 " is a number but "2.5 s" is not, since strtod stops
// at the space. Empty text, "inf" and "nan" are refused.
bool IsNumber(const juce::String& text)
{
    const auto t = text.trim().toStdString();
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return !t.empty() && end != nullptr && *end == '\0' && std::isfinite(v);
}
} // namespace

juce::StringArray NamedValues(const juce::AudioProcessorParameter& param)
{
    juce::StringArray names;
    // At least two steps are needed for the division by steps - 1 below, and the upper limit
    // bounds the number of text queries.
    const int steps = param.getNumSteps();
    if (!param.isDiscrete() || steps < 2 || steps > 1024)
        return names;
    bool anyName = false;
    for (int i = 0; i < steps; ++i)
    {
        // Step i sits at i / (steps - 1): five steps are asked for at 0, 0.25, 0.5, 0.75 and 1.
        names.add(param.getText(static_cast<float>(i) / static_cast<float>(steps - 1), 1024));
        anyName = anyName || !IsNumber(names[i]);
    }
    // One non-numeric text is enough to count as named: "Off", "1", "2" is returned whole, while
    // "1", "2", "3" gives an empty list.
    return anyName ? names : juce::StringArray();
}

bool SetParameter(juce::AudioPluginInstance& plugin, const juce::String& assignment, bool asText,
                  juce::String& error)
{
    // Splits at the first '=', so a value may itself contain one. An index of 0 means an empty
    // name and is refused along with a missing '='.
    const int eq = assignment.indexOfChar('=');
    if (eq <= 0)
    {
        error = "expected Name=value, got \"" + assignment + "\"";
        return false;
    }
    const auto name = assignment.substring(0, eq).trim();
    const auto value = assignment.substring(eq + 1).trim();

    auto* param = FindParameter(plugin, name);
    if (param == nullptr)
    {
        error = "unknown parameter \"" + name + "\" (use --list to see the names)";
        return false;
    }

    float normalised = 0.0f;
    if (asText)
    {
        // A parameter with named values takes one of its names or a number.
        const auto names = NamedValues(*param);
        // Names are tried before numbers, so a label such as "1" selects its own step. The index
        // maps back as in NamedValues: the second of three names gives 1 / 2 = 0.5. A non-empty
        // list has at least two entries, so the divisor is never 0.
        const int named = names.indexOf(value, true);
        if (named >= 0)
            normalised = static_cast<float>(named) / static_cast<float>(names.size() - 1);
        else if (names.isEmpty() || IsNumber(value))
            normalised = param->getValueForText(value);
        else
        {
            error = "parameter \"" + name + "\": \"" + value + "\" is none of its values (" +
                    names.joinIntoString(", ") + ") and not a number";
            return false;
        }
    }
    else
    {
        const auto text = value.toStdString();
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // The empty check matters because strtod returns 0 for empty text with end at the
        // terminator, so "Mix=" would otherwise set 0.
        if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 1.0)
        {
            error = "parameter \"" + name + "\": \"" + value + "\" is not a normalised value from 0 to 1"
                    " (use --text for a value in the parameter's units)";
            return false;
        }
        normalised = static_cast<float>(v);
    }

    // Brackets the change as a host does for a user's move, so that listeners see one complete
    // gesture.
    param->beginChangeGesture();
    param->setValueNotifyingHost(normalised);
    param->endChangeGesture();
    return true;
}

// The plug-in works in place: one buffer carries the input in and the output out, so it needs as
// many channels as the wider side. At least two output channels are assumed, which keeps the
// stereo copy below in range.
RenderStats Render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize,
                   int tailSamples, juce::AudioBuffer<float>& output, const std::function<void(double)>& progress)
{
    const int numIn = juce::jmax(1, plugin.getTotalNumInputChannels());
    const int numOut = juce::jmax(2, plugin.getTotalNumOutputChannels());
    const int channels = juce::jmax(numIn, numOut);
    const int total = input.getNumSamples() + juce::jmax(0, tailSamples);

    output.setSize(2, total);
    output.clear();

    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;
    RenderStats stats;
    auto lastReport = std::chrono::steady_clock::now();

    for (int pos = 0; pos < total; pos += blockSize)
    {
        // With 1200 samples in total and blocks of 512, the passes handle 512, 512 and 176.
        const int n = juce::jmin(blockSize, total - pos);
        // Resizing reuses the existing memory. The clear is needed because the buffer still holds
        // the previous block's output, which would otherwise feed back into the tail.
        block.setSize(channels, n, false, false, true);
        block.clear();
        for (int ch = 0; ch < numIn; ++ch)
        {
            // Repeats the last input channel when the plug-in has more, so mono reaches both
            // sides. An input without channels gives -1 and leaves silence.
            const int src = juce::jmin(ch, input.getNumChannels() - 1);
            // Input of 600 samples with a block at 512 leaves 88 to copy; past the end the
            // difference is negative and clamps to 0.
            const int avail = juce::jlimit(0, n, input.getNumSamples() - pos);
            if (src >= 0 && avail > 0)
                block.copyFrom(ch, 0, input, src, pos, avail);
        }

        // Only processBlock lies between the two clock readings, so buffer copying and progress
        // output don't count towards the speed figure.
        const auto t0 = std::chrono::steady_clock::now();
        plugin.processBlock(block, midi);
        const auto t1 = std::chrono::steady_clock::now();
        stats.processSeconds += std::chrono::duration<double>(t1 - t0).count();
        // A plug-in may write MIDI into this buffer; emptying it stops those events from returning
        // as input in the next block.
        midi.clear();

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom(ch, pos, block, juce::jmin(ch, channels - 1), 0, n);

        // Checked after a block and at most twice a second, so a quick render may never report,
        // and a final 1.0 is not guaranteed.
        if (progress && t1 - lastReport > std::chrono::milliseconds(500))
        {
            progress(static_cast<double>(pos + n) / total);
            lastReport = t1;
        }
    }

    stats.samples = total;
    // Ten seconds of audio processed in 0.5 s gives a factor of 20; an unmeasurably short run
    // gives 0 instead of dividing by zero.
    const double audioSeconds = total / plugin.getSampleRate();
    stats.realtimeFactor = stats.processSeconds > 0.0 ? audioSeconds / stats.processSeconds : 0.0;
    return stats;
}

bool MakeSignal(const juce::String& kind, double sampleRate, double seconds, int numChannels,
                juce::AudioBuffer<float>& out, juce::String& error)
{
    // The negated comparisons also refuse NaN, which would pass a plain "seconds <= 0.0" test.
    if (!(seconds > 0.0) || seconds > 3600.0 || !(sampleRate >= 8000.0))
    {
        error = "signal length must be above 0 and at most 3600 seconds, and the rate at least 8000 Hz";
        return false;
    }
    const int n = static_cast<int>(seconds * sampleRate);
    out.setSize(numChannels, n);
    out.clear();
    // The fixed seed makes the noise identical on each run, so renders can be compared.
    juce::Random random(1234);

    if (kind == "impulse")
    {
        for (int ch = 0; ch < numChannels; ++ch)
            out.setSample(ch, 0, 1.0f);
    }
    else if (kind == "clicks")
    {
        // At 48000 Hz the period is 24000 samples, with the first click at sample 0.
        const int period = static_cast<int>(sampleRate / 2);
        for (int i = 0; i < n; i += period)
            for (int ch = 0; ch < numChannels; ++ch)
                out.setSample(ch, i, 0.8f);
    }
    else if (kind == "noise")
    {
        // 100 ms bursts of noise, one a second.
        const int period = static_cast<int>(sampleRate);
        // At 48000 Hz samples 0 to 4799 of each 48000 carry noise. Each channel draws its own
        // random value, so the channels differ.
        const int burst = static_cast<int>(sampleRate / 10);
        for (int i = 0; i < n; ++i)
            if (i % period < burst)
                for (int ch = 0; ch < numChannels; ++ch)
                    out.setSample(ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    }
    else if (kind == "sweep")
    {
        // The top frequency stays below half the sample rate to avoid aliasing: 20000 Hz at 48000,
        // but 19845 Hz at 44100.
        const double f0 = 20.0, f1 = juce::jmin(20000.0, sampleRate * 0.45);
        // The frequency at time t is f0 * exp(k * t), reaching f1 at the end. The phase below is
        // the integral of that, which keeps the sine continuous and starts it at 0. Since f1 is at
        // least 3600 Hz, k is above 0 and the division is defined.
        const double k = std::log(f1 / f0) / seconds;
        for (int i = 0; i < n; ++i)
        {
            const double t = i / sampleRate;
            const double phase = 2.0 * juce::MathConstants<double>::pi * f0 * (std::exp(k * t) - 1.0) / k;
            for (int ch = 0; ch < numChannels; ++ch)
                out.setSample(ch, i, static_cast<float>(0.5 * std::sin(phase)));
        }
    }
    else
    {
        error = "unknown signal \"" + kind + "\" (impulse, clicks, noise or sweep)";
        return false;
    }
    return true;
}

bool ReadAudioFile(const juce::File& file, juce::AudioBuffer<float>& out, double& sampleRate, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "input file not found: " + file.getFullPathName();
        return false;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        error = "cannot read audio from " + file.getFullPathName() + " (not a WAV or AIFF file?)";
        return false;
    }
    // The length is 64-bit while the buffer counts in int, so it must be checked before the cast
    // below.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels < 1)
    {
        error = "unsupported audio file: " + file.getFullPathName();
        return false;
    }
    const int n = static_cast<int>(reader->lengthInSamples);
    // Channels beyond the second are dropped. The last argument of read() enables the right
    // channel only when there is one.
    const int channels = static_cast<int>(juce::jmin(2u, reader->numChannels));
    out.setSize(channels, n);
    if (!reader->read(&out, 0, n, 0, true, channels > 1))
    {
        error = "read error in " + file.getFullPathName();
        return false;
    }
    // Set only on success; on failure the caller's rate is untouched.
    sampleRate = reader->sampleRate;
    return true;
}

bool WriteWavFile(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                  juce::String& error)
{
    auto dir = file.getParentDirectory();
    if (!dir.isDirectory() && !dir.createDirectory())
    {
        error = "cannot create folder " + dir.getFullPathName();
        return false;
    }
    // Deletes its file when it goes out of scope, which covers each early return below.
    juce::TemporaryFile temp(file);
    {
        // The inner block ends the writer's life before the move, so the WAV header is finalised
        // and the file closed by then.
        std::unique_ptr<juce::FileOutputStream> stream(temp.getFile().createOutputStream());
        if (stream == nullptr || stream->failedToOpen())
        {
            error = "cannot write " + temp.getFile().getFullPathName();
            return false;
        }
        juce::WavAudioFormat wav;
        // The writer gets a plain pointer, so if none is created the unique_ptr still frees the
        // stream.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(buffer.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write a WAV file at " + juce::String(sampleRate) + " Hz";
            return false;
        }
        stream.release(); // the writer owns the stream now
        if (!writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()))
        {
            error = "write error in " + temp.getFile().getFullPathName();
            return false;
        }
    }
    if (!temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot move the result into place at " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace brhost
