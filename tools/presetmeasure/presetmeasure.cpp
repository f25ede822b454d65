// Measures the factory presets as they sound: every row (or the rows named on
// the command line) rendered through the processor at 48 kHz with an impulse
// and a 100 ms noise burst at -6 dBFS, one line of measurements per row.
//
//   brpresetmeasure                 all 69 rows
//   brpresetmeasure 2 3 68          those rows
//   brpresetmeasure --values "1,11,0.5,..."   27 plain values of a trial row
//   brpresetmeasure --curve 18      the wet level of a row (or of the trial
//                                   row) in 10 ms steps, impulse and burst
//
// Columns: T60 (s, and the lower end of the fitted range when the render ended
// before -35 dB), early decay (s), pre-delay (ms), loudest 10 ms (ms), the
// first 80 ms against it (dB), loudest 1 ms event (ms) and how far it stands
// out (dB), the next distinct event (ms, dB below the loudest), tilt (dB, above
// 4 kHz against below 500 Hz), gate fall (ms to fall 30 dB after the burst),
// with the envelope on the cut (ms of that fall after the envelope's attack
// and hold) and its rate (dB/s), wet-to-dry (dB) and output level (dB, burst
// response against the burst).
//
// The processor writes its preferences and log under HOME, so the tool points
// HOME at a temporary folder of its own first.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/plugin/PresetMeasure.h"

namespace
{
using namespace presetmeasure;

Lengths LengthsFor(const float* v)
{
    Lengths len;
    // Long enough for the tail to fall well past -35 dB (the hall measures up
    // to about 1.5 times its decay setting).
    len.impulse = std::min(60.0, std::max(1.5, 0.5 + 2.5 * double(v[kBr6LateDecay])));
    // With the envelope on, past its attack and hold and a slow release's fall.
    len.burst = v[kBr6EnvEnable] != 0 ? 1.0 + double(v[kBr6EnvAttack] + v[kBr6EnvHold]) / 1000.0 : 0.6;
    return len;
}

void PrintHeader()
{
    std::printf("%-3s %-26s %7s %5s %5s %7s %7s %6s %7s %5s %7s %6s %6s %7s %5s %5s %7s %7s\n", "#", "preset", "T60",
                "fit", "EDT", "pre", "loud", "early", "echo", "prom", "next", "nextdB", "tilt", "gate", "cut", "dB/s",
                "wet/dry", "level");
}

void PrintCurve(const float* v)
{
    const Lengths len = LengthsFor(v);
    const std::vector<double> ir = Bins(EnergyOf(Render(v, Impulse(size_t(len.impulse * kRate))).wet), 480);
    const std::vector<double> br = Bins(EnergyOf(Render(v, Burst(size_t(len.impulse * kRate))).wet), 480);
    const double irMax = *std::max_element(ir.begin(), ir.end());
    const double brMax = *std::max_element(br.begin(), br.end());
    std::printf("%8s %8s %8s\n", "ms", "impulse", "burst");
    for (size_t k = 0; k < ir.size() && k < br.size(); ++k)
        std::printf("%8zu %8.1f %8.1f\n", k * 10, Db(ir[k] / irMax), Db(br[k] / brMax));
}

void PrintRow(int index, const char* name, const float* v)
{
    const Measures m = Measure(v, LengthsFor(v));
    char cut[16] = "-", rate[16] = "-";
    if (m.gateHold > 0)
    {
        std::snprintf(cut, sizeof cut, "%.0f", m.gateCut * 1e3);
        std::snprintf(rate, sizeof rate, "%.0f", m.gateRate);
    }
    std::printf("%-3d %-26.26s %7.2f %5.0f %5.2f %7.1f %7.1f %6.1f %7.1f %5.1f %7.1f %6.1f %6.1f %7.0f %5s %5s %7.1f "
                "%7.1f\n",
                index, name, m.decay.t60, m.decay.fitLow, m.earlyDecay, m.preDelay * 1e3, m.loudest * 1e3, m.early,
                m.echo.time * 1e3, m.echo.prominence, m.echo.nextTime * 1e3, m.echo.nextLevel, m.tilt,
                m.gateFall * 1e3, cut, rate, m.wetToDry, m.outputLevel);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    const juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getNonexistentChildFile("brpresetmeasure", "", false);
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    int rc = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        std::vector<int> rows;
        std::vector<float> trial;
        bool curve = false;
        for (int i = 1; i < argc; ++i)
        {
            if (std::string(argv[i]) == "--values" && i + 1 < argc)
            {
                juce::StringArray parts = juce::StringArray::fromTokens(argv[++i], ", ", "");
                parts.removeEmptyStrings();
                for (const auto& s : parts)
                    trial.push_back(s.getFloatValue());
            }
            else if (std::string(argv[i]) == "--curve")
                curve = true;
            else
                rows.push_back(std::atoi(argv[i]));
        }
        if (curve)
        {
            if (trial.size() == size_t(kBr6NumParams))
                PrintCurve(trial.data());
            for (int r : rows)
                if (r >= 0 && r < kBr6NumFactoryPresets)
                    PrintCurve(kBr6FactoryPresets[r].values);
            rows.clear();
            trial.clear();
        }
        else
            PrintHeader();
        if (!trial.empty())
        {
            if (trial.size() != size_t(kBr6NumParams))
            {
                std::fprintf(stderr, "--values needs %d values, got %zu\n", kBr6NumParams, trial.size());
                rc = 2;
            }
            else
                PrintRow(-1, "(trial)", trial.data());
        }
        if (rows.empty() && trial.empty() && !curve)
            for (int r = 0; r < kBr6NumFactoryPresets; ++r)
                rows.push_back(r);
        for (int r : rows)
            if (r >= 0 && r < kBr6NumFactoryPresets)
                PrintRow(r, kBr6FactoryPresets[r].name, kBr6FactoryPresets[r].values);
    }
    home.deleteRecursively();
    return rc;
}
