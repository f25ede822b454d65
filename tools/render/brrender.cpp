// brrender: renders audio through a VST3 plug-in from the command line.
//
//   brrender --plugin PATH.vst3 --list
//   brrender --plugin PATH.vst3 --in in.wav --out out.wav [--rate HZ] [--block N]
//            [--tail SECONDS] [--set Name=0.5]... [--text "Name=2.5 s"]...
//   brrender --make-signal clicks|impulse|noise|sweep --seconds S [--rate HZ] --out in.wav
//   brrender --plugin PATH.vst3 --signal clicks --seconds S --out out.wav ...
//
// The result is written through a temporary file and moved into place only when
// complete; on any error the exit code is not 0 and nothing is left behind.
#include "tools/render/PluginHost.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Settings gathered by ParseArgs and read by Run. A rate of 0 means none was given: Run then takes
// the input file's rate, or 48000 Hz for a generated signal. Empty strings likewise mark options
// that were not used.
struct Options
{
    juce::String plugin, in, out, signal, makeSignal;
    double rate = 0.0, seconds = 4.0, tail = 2.0;
    int block = 256, inputs = 2;
    bool list = false, quiet = false;
    // Kept as raw "Name=value" strings, since they can only be checked once the plug-in is loaded.
    juce::StringArray sets, texts;
};

void PrintUsage()
{
    std::fprintf(stderr,
                 "usage:\n"
                 "  brrender --plugin PATH.vst3 --list\n"
                 "  brrender --plugin PATH.vst3 (--in IN.wav | --signal KIND [--seconds S]) --out OUT.wav\n"
                 "           [--rate HZ] [--block N] [--mono] [--tail SECONDS] [--set Name=0..1]... [--text Name=TEXT]...\n"
                 "  brrender --make-signal KIND [--seconds S] [--rate HZ] [--mono] --out FILE.wav\n"
                 "KIND: impulse, clicks, noise, sweep\n");
}

// Needs the whole text to be one finite number: "12x" leaves a rest, "" consumes nothing and "inf"
// fails the last test. The result is written even on failure, so callers must check the return
// value.
bool ParseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out);
}

// Fills the options in one pass, then checks ranges. A repeated single-value option keeps its last
// value, while --set and --text accumulate.
bool ParseArgs(int argc, char** argv, Options& o, juce::String& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a(argv[i]);
        // Takes the following argument as the value and moves i past it, so the loop doesn't read
        // it as an option. It is taken as it stands, even if it begins with dashes.
        auto next = [&](const char*& v) {
            if (i + 1 >= argc)
            {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        double d = 0.0;
        if (a == "--list")
            o.list = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--mono")
            o.inputs = 1;
        else if (a == "--plugin" || a == "--in" || a == "--out" || a == "--signal" || a == "--make-signal" ||
                 a == "--set" || a == "--text")
        {
            if (!next(v))
                return false;
            if (a == "--plugin") o.plugin = v;
            else if (a == "--in") o.in = v;
            else if (a == "--out") o.out = v;
            else if (a == "--signal") o.signal = v;
            else if (a == "--make-signal") o.makeSignal = v;
            else if (a == "--set") o.sets.add(v);
            else o.texts.add(v);
        }
        else if (a == "--rate" || a == "--seconds" || a == "--tail" || a == "--block")
        {
            if (!next(v))
                return false;
            if (!ParseNumber(v, d))
            {
                error = a + ": \"" + v + "\" is not a number";
                return false;
            }
            // The block size loses its fraction: 256.9 becomes 256, and 0.5 becomes 0, which the
            // range check below refuses.
            if (a == "--rate") o.rate = d;
            else if (a == "--seconds") o.seconds = d;
            else if (a == "--tail") o.tail = d;
            else o.block = static_cast<int>(d);
        }
        else if (a == "--help" || a == "-h")
        {
            // Leaves at once with success, so arguments after --help are not looked at. JUCE has
            // not been initialised yet at this point.
            PrintUsage();
            std::exit(0);
        }
        else
        {
            error = "unknown option " + a;
            return false;
        }
    }
    // Rate 0 is let through as the mark for "not given".
    if (o.rate != 0.0 && !(o.rate >= 8000.0 && o.rate <= 384000.0))
    {
        error = "--rate must be between 8000 and 384000 Hz";
        return false;
    }
    if (o.block < 1 || o.block > 65536)
    {
        error = "--block must be between 1 and 65536 samples";
        return false;
    }
    // Written as a negated range, like the rate check, so that a value which compares false with
    // everything is refused as well.
    if (!(o.tail >= 0.0 && o.tail <= 600.0))
    {
        error = "--tail must be between 0 and 600 seconds";
        return false;
    }
    return true;
}

// Relative paths are taken from the working directory; getChildFile returns an absolute path
// unchanged.
juce::File ResolvePath(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// Returns the exit code so that callers can print and leave in a single statement.
int Fail(const juce::String& message)
{
    std::fprintf(stderr, "brrender: %s\n", message.toRawUTF8());
    return 1;
}

// Has three paths: writing a test signal, listing parameters and rendering. Inputs are checked and
// read before the plug-in is loaded, so a wrong option or file fails early.
int Run(const Options& o)
{
    juce::String error;

    // This path comes first and ends without loading a plug-in, so --plugin is not needed for it.
    if (o.makeSignal.isNotEmpty())
    {
        if (o.out.isEmpty())
            return Fail("--make-signal needs --out");
        const double rate = o.rate > 0.0 ? o.rate : 48000.0;
        juce::AudioBuffer<float> signal;
        // The file is written only if the signal was made; either way error holds the message of
        // the step that failed.
        if (!brhost::MakeSignal(o.makeSignal, rate, o.seconds, o.inputs, signal, error) ||
            !brhost::WriteWavFile(ResolvePath(o.out), signal, rate, error))
            return Fail(error);
        std::printf("wrote %s: %s signal, %.2f s, %d channel(s) at %.0f Hz\n",
                    ResolvePath(o.out).getFullPathName().toRawUTF8(), o.makeSignal.toRawUTF8(), o.seconds,
                    o.inputs, rate);
        return 0;
    }

    if (o.plugin.isEmpty())
    {
        PrintUsage();
        return Fail("--plugin is required");
    }

    // Input first, so its rate can be the session rate.
    juce::AudioBuffer<float> input;
    double rate = o.rate > 0.0 ? o.rate : 48000.0;
    if (!o.list)
    {
        if (o.out.isEmpty())
            return Fail("--out is required");
        // The two tests are equal when both sources are given or neither is, so this one
        // comparison refuses both cases.
        if (o.in.isNotEmpty() == o.signal.isNotEmpty())
            return Fail("give either --in or --signal");
        if (o.in.isNotEmpty())
        {
            double fileRate = 0.0;
            if (!brhost::ReadAudioFile(ResolvePath(o.in), input, fileRate, error))
                return Fail(error);
            // Nothing here resamples, so --rate can only confirm the file's own rate.
            if (o.rate > 0.0 && o.rate != fileRate)
                return Fail("the input file's rate (" + juce::String(fileRate) + " Hz) differs from --rate");
            rate = fileRate;
        }
        else if (!brhost::MakeSignal(o.signal, rate, o.seconds, o.inputs, input, error))
            return Fail(error);
    }

    // Listing reads no audio, so stereo is assumed. Otherwise the plug-in is opened with the
    // input's channel count, which lets a mono file run through a mono input.
    const int inputs = o.list ? 2 : juce::jmin(2, input.getNumChannels());
    auto plugin = brhost::LoadVst3(ResolvePath(o.plugin), rate, o.block, inputs, error);
    if (plugin == nullptr)
        return Fail(error);

    if (o.list)
    {
        std::printf("%s by %s: %d parameters\n", plugin->getName().toRawUTF8(),
                    plugin->getPluginDescription().manufacturerName.toRawUTF8(),
                    brhost::AutomatableParameters(*plugin).size());
        // The numbers are positions in the list without the bypass parameter, which is why bypass
        // is printed separately without one.
        int index = 0;
        for (auto* p : brhost::AutomatableParameters(*plugin))
            std::printf("%3d  %-16s %-14s (default %s)\n", index++, p->getName(64).toRawUTF8(),
                        p->getCurrentValueAsText().toRawUTF8(),
                        p->getText(p->getDefaultValue(), 64).toRawUTF8());
        if (auto* bypass = plugin->getBypassParameter())
            std::printf("     %-16s (bypass)\n", bypass->getName(64).toRawUTF8());
        return 0;
    }

    // All --set values are applied before any --text, whatever their order on the command line, so
    // --text wins when both name the same parameter. The first failure stops the run before
    // anything is rendered.
    for (const auto& s : o.sets)
        if (!brhost::SetParameter(*plugin, s, false, error))
            return Fail(error);
    for (const auto& t : o.texts)
        if (!brhost::SetParameter(*plugin, t, true, error))
            return Fail(error);

    // The default tail of 2 s at 48000 Hz is 96000 samples.
    const int tailSamples = static_cast<int>(o.tail * rate);
    // Progress appears only above 20 s of audio. The default 4 s signal with its 2 s tail is
    // 288000 samples against a limit of 960000, so it stays silent.
    const bool showProgress = !o.quiet && input.getNumSamples() + tailSamples > rate * 20;
    juce::AudioBuffer<float> output;
    // The callback is passed in either case and decides by itself whether to print. The carriage
    // return rewrites the same line on stderr, which keeps stdout for the results.
    const auto stats = brhost::Render(*plugin, input, o.block, tailSamples, output, [&](double done) {
        if (showProgress)
            std::fprintf(stderr, "\rrendering... %3d%%", static_cast<int>(done * 100.0));
    });
    // Render doesn't promise a final report, so the line is completed here.
    if (showProgress)
        std::fprintf(stderr, "\rrendering... 100%%\n");
    // Counterpart of the prepareToPlay call in LoadVst3, made once no more blocks will follow.
    plugin->releaseResources();

    const auto outFile = ResolvePath(o.out);
    if (!brhost::WriteWavFile(outFile, output, rate, error))
        return Fail(error);

    // The seconds include the tail, since the sample count covers the whole output.
    std::printf("rendered %.2f s of audio (%d in, 2 out, %.0f Hz, blocks of %d) through %s\n",
                stats.samples / rate, inputs, rate, o.block, plugin->getName().toRawUTF8());
    std::printf("wrote %s\n", outFile.getFullPathName().toRawUTF8());
    std::printf("processing: %.3f s, realtime factor %.1fx\n", stats.processSeconds, stats.realtimeFactor);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    juce::String error;
    // Options are checked before JUCE starts, so a mistyped command fails without that work.
    if (!ParseArgs(argc, argv, options, error))
    {
        PrintUsage();
        return Fail(error);
    }
    // Must exist before Run, because it makes this the message thread that loading a plug-in
    // needs. The plug-in is destroyed when Run returns, while this object is still alive.
    juce::ScopedJuceInitialiser_GUI juce;
    return Run(options);
}
