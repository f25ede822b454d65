// Whole-engine benchmark of the reverb.
//
//  - BM_BrFx: the full BrFx at the factory "Default" settings, hall and plate,
//    at 44.1, 48, 96 and 192 kHz, host blocks of 32, 256, 300 and 1024.
//  - BM_JuceReverb: juce::Reverb at its default parameters on the same
//    grid, as the yardstick measured in the same run.
//  - BM_Pattern: the "Default" settings with each of the 13 reflection
//    patterns, at 48 kHz / 256 and 192 kHz / 32.
//  - BM_Preset: every factory preset, loaded through the effect controller's
//    descriptors as the host loads it, at 48 kHz / 256.
//  - BM_EventBlock: the longest single host block from a change until it has
//    settled, for the enable switch (off, on, and on again right after the
//    fade-out), the algorithm switch, dry and wet delay jumps, pattern and
//    size changes, the late size and a factory preset load, at 48 kHz / 32,
//    256 and 1024 and 192 kHz / 32. Every block after the change is timed for
//    the whole settling time, and the worst is the maximum over every
//    iteration of every repetition.
//  - BM_Tail: a silent block deep in the tail against a noisy block (with the
//    denormal guard the effect controller uses, and without it).
//
// Counters: s_per_sample (seconds per stereo sample frame, printed with an SI
// prefix: "45n" is 45 ns), realtime (seconds of audio processed per second).
// A summary with the ratios to the yardstick and the goals follows the table;
// with --benchmark_repetitions the per-frame costs are the medians of the
// repetitions and the worst blocks the maxima.
//
// Run pinned to one core, e.g.
//   taskset -c 3 build/bench/bench_reverb --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fxlib/Fx.h"
#include "fxlib/FxUIParam.h"
#include "plugin/OvBRC.h"
#include "plugin/OvPluginInfo.h"
#include "plugin/OvfxContext.h"
#include "reverb/BrFx.h"
#include "reverb/BrLateFx.h"
#include "reverb/EarlyRefl.h"

namespace
{
const double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};
const int kBlocks[] = {32, 256, 300, 1024};
constexpr int kRate48 = 1;
constexpr int kRate192 = 3;
constexpr size_t kNoiseLen = 1 << 16;

// Time every change is given to settle before the next one, and over which
// the blocks after a change are timed: longer than the longest transition at
// any rate (the diffusion's 30 ms glide; the hall's own 20 ms interpolation;
// the 8 ms delay and reflection crossfades; the 4 ms switch fades, and the
// clearing of the chain that follows an Enable switch-off).
constexpr double kSettleSeconds = 0.05;

struct NoiseBuffer
{
    std::vector<float> l, r;
    NoiseBuffer() : l(kNoiseLen), r(kNoiseLen)
    {
        uint32_t s = 12345u;
        for (size_t i = 0; i < kNoiseLen; ++i)
        {
            s = s * 1664525u + 1013904223u;
            l[i] = 0.25f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
            s = s * 1664525u + 1013904223u;
            r[i] = 0.25f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        }
    }
};

const NoiseBuffer& Noise()
{
    static NoiseBuffer n;
    return n;
}

// Row 0 of the factory presets ("Default") where it differs from the slots'
// own defaults; algorithm 0 is the hall, 1 the plate.
std::unique_ptr<BrFx> MakeDefaultReverb(double rate, int alg)
{
    auto fx = std::make_unique<BrFx>(static_cast<float>(rate));
    FxParamSetTarget(&fx->edampMidGain, 0.0f);
    FxParamSetTarget(&fx->edampHiGain, 0.0f);
    FxParamSetTarget(&fx->envAttack, 1.0f);
    FxParamSetTarget(&fx->envHold, 250.0f);
    FxParamSetTarget(&fx->envRelease, 50.0f);
    FxParamSetTarget(&fx->late->typeParam, static_cast<float>(alg));
    return fx;
}

// The reverb as the processor drives it: the effect controller with its 27
// descriptors, which a preset load sets one by one.
struct Controller
{
    OvBRC brc;
    explicit Controller(double rate) { brc.CreateEffect(new OvfxContext(static_cast<float>(rate), 2, 0, 2)); }
    void Set(int index, float value) { FxUIParamSetValue(brc.GetParamDesc(index), value); }
    void LoadPreset(int p)
    {
        const float* v = kBr6FactoryPresets[p].values;
        for (int i = 0; i < kBr6NumParams; ++i)
            Set(i, v[i]);
    }
};

// One host block of noise from *pos (wrapping round the buffer).
template <typename ProcessFn>
void NoiseBlock(ProcessFn&& process, int block, size_t* pos, std::vector<float>& ol, std::vector<float>& orr)
{
    const NoiseBuffer& nz = Noise();
    const size_t n = static_cast<size_t>(block);
    if (*pos + n > kNoiseLen)
        *pos = 0;
    float* in[2] = {const_cast<float*>(nz.l.data() + *pos), const_cast<float*>(nz.r.data() + *pos)};
    float* out[2] = {ol.data(), orr.data()};
    process(in, out, static_cast<uint64_t>(n));
    *pos += n;
}

// Processes `samples` frames of noise (or silence) in host blocks of `block`,
// cycling through the noise buffer from *pos.
void Feed(BrFx* fx, size_t samples, int block, size_t* pos, bool silent, std::vector<float>& ol,
          std::vector<float>& orr)
{
    const NoiseBuffer& nz = Noise();
    static std::vector<float> zeros(8192, 0.0f);
    while (samples > 0)
    {
        const size_t n = std::min<size_t>(static_cast<size_t>(block), samples);
        if (*pos + n > kNoiseLen)
            *pos = 0;
        float* in[2] = {silent ? zeros.data() : const_cast<float*>(nz.l.data() + *pos),
                        silent ? zeros.data() : const_cast<float*>(nz.r.data() + *pos)};
        float* out[2] = {ol.data(), orr.data()};
        fx->Process(in, out, n);
        *pos += n;
        samples -= n;
    }
}

void SetRateCounters(benchmark::State& state, double rate, int block)
{
    const double frames = static_cast<double>(state.iterations()) * static_cast<double>(block);
    // Seconds per frame, shown with an SI prefix (e.g. "45.2n" = 45.2 ns).
    state.counters["s_per_sample"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

// Steady blocks of one BrFx after a second of warm-up.
void TimeSteady(benchmark::State& state, BrFx* fx, double rate, int block)
{
    std::vector<float> ol(8192), orr(8192);
    size_t pos = 0;
    Feed(fx, static_cast<size_t>(rate), block, &pos, false, ol, orr); // one second to fill the tank
    auto process = [fx](float** in, float** out, uint64_t n) { fx->Process(in, out, n); };
    for (auto _ : state)
    {
        NoiseBlock(process, block, &pos, ol, orr);
        benchmark::DoNotOptimize(ol.data());
    }
    SetRateCounters(state, rate, block);
}

// Args: algorithm (0 hall, 1 plate), rate index, block size.
void BM_BrFx(benchmark::State& state)
{
    const int alg = static_cast<int>(state.range(0));
    const double rate = kRates[state.range(1)];
    const int block = static_cast<int>(state.range(2));
    DenormalGuard guard;
    auto fx = MakeDefaultReverb(rate, alg);
    TimeSteady(state, fx.get(), rate, block);
}

// Args: reflection pattern, rate index, block size; the hall.
void BM_Pattern(benchmark::State& state)
{
    const int pattern = static_cast<int>(state.range(0));
    const double rate = kRates[state.range(1)];
    const int block = static_cast<int>(state.range(2));
    DenormalGuard guard;
    auto fx = MakeDefaultReverb(rate, 0);
    FxParamSetTarget(&fx->reflType, static_cast<float>(pattern));
    TimeSteady(state, fx.get(), rate, block);
    state.SetLabel(ReflPatterns[pattern]->name);
}

// Args: factory preset, rate index, block size; through the controller.
void BM_Preset(benchmark::State& state)
{
    const int preset = static_cast<int>(state.range(0));
    const double rate = kRates[state.range(1)];
    const int block = static_cast<int>(state.range(2));
    Controller c(rate);
    c.LoadPreset(preset);
    std::vector<float> ol(8192), orr(8192);
    size_t pos = 0;
    auto process = [&c](float** in, float** out, uint64_t n) { c.brc.Process(in, out, n); };
    for (size_t done = 0; done < static_cast<size_t>(rate); done += static_cast<size_t>(block))
        NoiseBlock(process, block, &pos, ol, orr);
    for (auto _ : state)
    {
        NoiseBlock(process, block, &pos, ol, orr);
        benchmark::DoNotOptimize(ol.data());
    }
    SetRateCounters(state, rate, block);
    state.SetLabel(kBr6FactoryPresets[preset].name);
}

// Args: unused (0), rate index, block size.
void BM_JuceReverb(benchmark::State& state)
{
    const double rate = kRates[state.range(1)];
    const int block = static_cast<int>(state.range(2));
    DenormalGuard guard;
    juce::Reverb reverb;
    reverb.setSampleRate(rate);
    const NoiseBuffer& nz = Noise();
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + static_cast<size_t>(block) > kNoiseLen)
            pos = 0;
        std::copy(nz.l.begin() + static_cast<long>(pos), nz.l.begin() + static_cast<long>(pos + block), l.begin());
        std::copy(nz.r.begin() + static_cast<long>(pos), nz.r.begin() + static_cast<long>(pos + block), r.begin());
        reverb.processStereo(l.data(), r.data(), block);
        benchmark::DoNotOptimize(l.data());
        pos += static_cast<size_t>(block);
    }
    SetRateCounters(state, rate, block);
}

void RegisterGrid(benchmark::internal::Benchmark* b, bool withAlg)
{
    for (int alg = 0; alg < (withAlg ? 2 : 1); ++alg)
        for (int ri = 0; ri < 4; ++ri)
            for (int block : kBlocks)
                b->Args({alg, ri, block});
}

// The events whose blocks are timed.
enum Event
{
    kEventEnableOff,
    kEventEnableOn,
    kEventEnableOnEarly,
    kEventAlgSwitch,
    kEventDryDelay,
    kEventWetDelay,
    kEventReflPattern,
    kEventReflSize,
    kEventLateSize,
    kEventPresetLoad,
    kEventCount
};
const char* const kEventNames[kEventCount] = {"enable_off", "enable_on", "enable_on_early", "alg_switch",
                                              "dry_delay",  "wet_delay", "refl_pattern",    "refl_size",
                                              "late_size",  "preset_load"};

// The grid of the worst-block rows: (rate index, block size).
const int kEventGrid[][2] = {{kRate48, 32}, {kRate48, 256}, {kRate48, 1024}, {kRate192, 32}};

// Block times of each (event, rate index, block), collected over every
// iteration of every repetition: the worst of all, and the time of each block
// position after the change (0 = the block that takes it over).
struct EventTimes
{
    double worst = 0.0;
    std::vector<std::vector<double>> byPosition;
};
std::map<std::vector<int64_t>, EventTimes>& AllEventTimes()
{
    static std::map<std::vector<int64_t>, EventTimes> times;
    return times;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 != 0 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// Args: event, rate index, block size. Each iteration lets the previous change
// settle, applies the next one and times every block until it has settled.
void BM_EventBlock(benchmark::State& state)
{
    const int ev = static_cast<int>(state.range(0));
    const double rate = kRates[state.range(1)];
    const int block = static_cast<int>(state.range(2));
    Controller c(rate);
    c.LoadPreset(0);
    std::vector<float> ol(8192), orr(8192);
    size_t pos = 0;
    auto process = [&c](float** in, float** out, uint64_t n) { c.brc.Process(in, out, n); };
    const size_t settleBlocks = static_cast<size_t>(rate * kSettleSeconds) / static_cast<size_t>(block) + 1;
    auto run = [&](size_t blocks) {
        for (size_t k = 0; k < blocks; ++k)
            NoiseBlock(process, block, &pos, ol, orr);
    };
    run(static_cast<size_t>(rate / 2) / static_cast<size_t>(block));
    // Blocks of the Enable switch's fade (4 ms), the last one included.
    const size_t fadeBlocks = static_cast<size_t>(rate * 0.004) / static_cast<size_t>(block) + 1;
    const float delaysMs[] = {100.0f, 0.0f, 500.0f, 0.0f};
    EventTimes& all = AllEventTimes()[{state.range(0), state.range(1), state.range(2)}];
    all.byPosition.resize(settleBlocks);
    double worst = 0.0;
    int64_t count = 0;
    for (auto _ : state)
    {
        ++count;
        run(settleBlocks);
        switch (ev)
        {
        case kEventEnableOff:
            c.Set(kBr6Enable, 1.0f); // on first
            run(settleBlocks);
            c.Set(kBr6Enable, 0.0f);
            break;
        case kEventEnableOn:
            c.Set(kBr6Enable, 0.0f);
            run(settleBlocks);
            c.Set(kBr6Enable, 1.0f);
            break;
        case kEventEnableOnEarly:
            // Back on in the first block after the fade-out has ended: what
            // is left of the clearing happens there.
            c.Set(kBr6Enable, 0.0f);
            run(fadeBlocks);
            c.Set(kBr6Enable, 1.0f);
            break;
        case kEventAlgSwitch:
            c.Set(kBr6LateAlg, static_cast<float>(count & 1));
            break;
        case kEventDryDelay:
            c.Set(kBr6DryDelay, delaysMs[count % 4]);
            break;
        case kEventWetDelay:
            c.Set(kBr6WetDelay, delaysMs[count % 4]);
            break;
        case kEventReflPattern:
            c.Set(kBr6ReflType, static_cast<float>(count % kNumReflPatterns));
            break;
        case kEventReflSize:
            c.Set(kBr6ReflType, 4.0f);
            c.Set(kBr6ReflSize, (count & 1) != 0 ? 1.5f : 0.5f);
            break;
        case kEventLateSize:
            c.Set(kBr6LateSize, (count & 1) != 0 ? 1.5f : 0.5f);
            break;
        case kEventPresetLoad:
            c.LoadPreset(static_cast<int>(count % kBr6NumFactoryPresets));
            break;
        }
        double t = 0.0;
        for (size_t k = 0; k < settleBlocks; ++k)
        {
            const auto t0 = std::chrono::steady_clock::now();
            NoiseBlock(process, block, &pos, ol, orr);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(ol.data());
            const double dt = std::chrono::duration<double>(t1 - t0).count();
            all.byPosition[k].push_back(dt);
            t = std::max(t, dt);
        }
        worst = std::max(worst, t);
        state.SetIterationTime(t);
        if (ev == kEventPresetLoad || ev == kEventReflPattern || ev == kEventReflSize)
            c.LoadPreset(0), run(settleBlocks);
    }
    all.worst = std::max(all.worst, worst);
    const double blockDur = block / rate;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["block_us"] = blockDur * 1e6;
    state.counters["worst_frac"] = worst / blockDur;
    state.SetLabel(kEventNames[ev]);
}

// Args: silent (0 noisy, 1 silent tail), guard (0 without, 1 with the
// denormal guard), block size; 48 kHz hall.
void BM_Tail(benchmark::State& state)
{
    const bool silent = state.range(0) != 0;
    const bool useGuard = state.range(1) != 0;
    const int block = static_cast<int>(state.range(2));
    const double rate = 48000.0;
    std::unique_ptr<DenormalGuard> guard;
    if (useGuard)
        guard = std::make_unique<DenormalGuard>();
    auto fx = MakeDefaultReverb(rate, 0);
    std::vector<float> ol(8192), orr(8192);
    size_t pos = 0;
    Feed(fx.get(), static_cast<size_t>(rate), block, &pos, false, ol, orr);
    if (silent) // deep into the tail, where the tank's values become tiny
        Feed(fx.get(), static_cast<size_t>(rate * 30), block, &pos, true, ol, orr);
    std::vector<float> zeros(static_cast<size_t>(block), 0.0f);
    const NoiseBuffer& nz = Noise();
    for (auto _ : state)
    {
        if (pos + static_cast<size_t>(block) > kNoiseLen)
            pos = 0;
        float* in[2] = {silent ? zeros.data() : const_cast<float*>(nz.l.data() + pos),
                        silent ? zeros.data() : const_cast<float*>(nz.r.data() + pos)};
        float* out[2] = {ol.data(), orr.data()};
        fx->Process(in, out, static_cast<uint64_t>(block));
        benchmark::DoNotOptimize(ol.data());
        pos += static_cast<size_t>(block);
    }
    SetRateCounters(state, rate, block);
    state.SetLabel(std::string(silent ? "silent_tail" : "noisy") + (useGuard ? "" : "_noguard"));
}

// Collects the per-sample figures for the summary: the median of the
// repetitions when there are several, else the single run.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerSample;
    std::map<std::string, double> realtime;
    std::set<std::string> haveMedian;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
        {
            if (r.error_occurred)
                continue;
            std::string name = r.benchmark_name();
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median)
                name = name.substr(0, name.size() - std::string("_median").size());
            else if (r.run_type != Run::RT_Iteration || haveMedian.count(name) != 0)
                continue;
            if (median)
                haveMedian.insert(name);
            auto it = r.counters.find("s_per_sample");
            if (it != r.counters.end())
                nsPerSample[name] = it->second.value * 1e9;
            it = r.counters.find("realtime");
            if (it != r.counters.end())
                realtime[name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string GridName(const char* bm, int a, int ri, int block)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s/%d/%d/%d", bm, a, ri, block);
    return buf;
}

double Find(const std::map<std::string, double>& m, const std::string& prefix)
{
    // Names may carry suffixes such as "/manual_time"; take the first match.
    for (const auto& kv : m)
        if (kv.first.compare(0, prefix.size(), prefix) == 0 &&
            (kv.first.size() == prefix.size() || kv.first[prefix.size()] == '/'))
            return kv.second;
    return -1.0;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

void PrintSummary(const SummaryReporter& rep)
{
    std::printf("\nSummary (ns per stereo frame; ratio = BrFx / juce::Reverb; realtime factor)\n");
    std::printf("%-8s %-6s %10s %10s %10s %8s %8s %10s %10s\n", "rate", "block", "hall", "plate", "juce",
                "hall/j", "plate/j", "hall_rt", "plate_rt");
    for (int ri = 0; ri < 4; ++ri)
        for (int block : kBlocks)
        {
            const double h = Find(rep.nsPerSample, GridName("BM_BrFx", 0, ri, block));
            const double p = Find(rep.nsPerSample, GridName("BM_BrFx", 1, ri, block));
            const double j = Find(rep.nsPerSample, GridName("BM_JuceReverb", 0, ri, block));
            const double hr = Find(rep.realtime, GridName("BM_BrFx", 0, ri, block));
            const double pr = Find(rep.realtime, GridName("BM_BrFx", 1, ri, block));
            if (h < 0 && p < 0 && j < 0)
                continue;
            std::printf("%-8.0f %-6d %10.2f %10.2f %10.2f %8.2f %8.2f %10.1f %10.1f\n", kRates[ri], block, h, p, j,
                        j > 0 ? h / j : -1.0, j > 0 ? p / j : -1.0, hr, pr);
        }

    // Every pattern and every factory preset at 48 kHz / 256.
    double worstPatternRatio = -1.0, worstPresetRatio = -1.0;
    const double j48 = Find(rep.nsPerSample, GridName("BM_JuceReverb", 0, kRate48, 256));
    const double j192 = Find(rep.nsPerSample, GridName("BM_JuceReverb", 0, kRate192, 32));
    std::printf("\nReflection patterns (Default settings otherwise, hall; x juce::Reverb)\n");
    std::printf("  %-10s %5s %12s %8s %12s %8s\n", "pattern", "taps", "48k/256 ns", "x juce", "192k/32 ns", "x juce");
    for (int p = 0; p < kNumReflPatterns; ++p)
    {
        const double a = Find(rep.nsPerSample, GridName("BM_Pattern", p, kRate48, 256));
        const double b = Find(rep.nsPerSample, GridName("BM_Pattern", p, kRate192, 32));
        if (a < 0 && b < 0)
            continue;
        const ReflTapList* lists = ReflPatterns[p]->lists;
        const double ra = a > 0 && j48 > 0 ? a / j48 : -1.0;
        const double rb = b > 0 && j192 > 0 ? b / j192 : -1.0;
        worstPatternRatio = std::max(worstPatternRatio, ra);
        std::printf("  %-10s %5d %12.2f %8.2f %12.2f %8.2f\n", ReflPatterns[p]->name, lists[0].count + lists[1].count,
                    a, ra, b, rb);
    }
    int worstPreset = -1, over06 = 0, presets = 0;
    for (int p = 0; p < kBr6NumFactoryPresets; ++p)
    {
        const double a = Find(rep.nsPerSample, GridName("BM_Preset", p, kRate48, 256));
        if (a < 0 || j48 <= 0)
            continue;
        ++presets;
        const double r = a / j48;
        if (r > 0.6)
            ++over06;
        if (r > worstPresetRatio)
        {
            worstPresetRatio = r;
            worstPreset = p;
        }
    }
    if (worstPreset >= 0)
        std::printf("\nFactory presets at 48 kHz / 256: %d measured, %d above 0.6x; worst %d \"%s\": %.2f ns = "
                    "%.2fx juce::Reverb\n",
                    presets, over06, worstPreset, kBr6FactoryPresets[worstPreset].name,
                    Find(rep.nsPerSample, GridName("BM_Preset", worstPreset, kRate48, 256)), worstPresetRatio);

    // Per event and grid point: the worst block of all (every iteration of
    // every repetition, whatever else the machine was doing), and the event's
    // own worst block: at each block position after the change the median
    // over the iterations, the largest of those.
    std::printf("\nWorst single block of each event until settled, as a fraction of the block's duration\n"
                "(goal <= 0.25): \"all\" the largest of every iteration of every repetition, \"event\" the\n"
                "largest over the block positions after the change of the median over the iterations\n");
    std::printf("  %-16s", "event");
    for (const auto& g : kEventGrid)
        std::printf("  %5.0fk/%-4d  all  event", kRates[g[0]] / 1000.0, g[1]);
    std::printf("\n");
    double worstAll = -1.0, worstAllNoEarly = -1.0, worstEvent = -1.0, worstEventNoEarly = -1.0;
    for (int ev = 0; ev < kEventCount; ++ev)
    {
        bool any = false;
        std::string line;
        char cell[96];
        for (const auto& g : kEventGrid)
        {
            auto it = AllEventTimes().find({ev, g[0], g[1]});
            if (it == AllEventTimes().end())
            {
                std::snprintf(cell, sizeof cell, "  %22s", "-");
                line += cell;
                continue;
            }
            any = true;
            const double blockDur = g[1] / kRates[g[0]];
            double typical = 0.0;
            for (const auto& times : it->second.byPosition)
                typical = std::max(typical, Median(times));
            const double all = it->second.worst / blockDur;
            const double event = typical / blockDur;
            worstAll = std::max(worstAll, all);
            worstEvent = std::max(worstEvent, event);
            if (ev != kEventEnableOnEarly)
            {
                worstAllNoEarly = std::max(worstAllNoEarly, all);
                worstEventNoEarly = std::max(worstEventNoEarly, event);
            }
            std::snprintf(cell, sizeof cell, "  %6.1fus %5.3f%s %5.3f%s", it->second.worst * 1e6, all,
                          all <= 0.25 ? " " : "!", event, event <= 0.25 ? " " : "!");
            line += cell;
        }
        if (any)
            std::printf("  %-16s%s\n", kEventNames[ev], line.c_str());
    }

    std::printf("\nGoals\n");
    for (int alg = 0; alg < 2; ++alg)
    {
        double worstRatio = 0.0, bestRatio = 1e9;
        for (int block : kBlocks)
        {
            const double b = Find(rep.nsPerSample, GridName("BM_BrFx", alg, kRate48, block));
            const double j = Find(rep.nsPerSample, GridName("BM_JuceReverb", 0, kRate48, block));
            if (b > 0 && j > 0)
            {
                worstRatio = std::max(worstRatio, b / j);
                bestRatio = std::min(bestRatio, b / j);
            }
        }
        if (worstRatio > 0)
            std::printf("  48 kHz preset 0 (%s) vs juce::Reverb over block sizes: %.2fx to %.2fx\n",
                        alg ? "plate" : "hall ", bestRatio, worstRatio);
        const double rt = Find(rep.realtime, GridName("BM_BrFx", alg, kRate192, 32));
        if (rt > 0)
            std::printf("  192 kHz %s, 32-sample blocks: %.1fx realtime (goal >= 20: %s)\n", alg ? "plate" : "hall ",
                        rt, Verdict(rt >= 20.0));
    }
    if (worstPatternRatio > 0)
        std::printf("  every reflection pattern at 48 kHz / 256: worst %.2fx juce::Reverb (goal <= 1.0: %s; aim 0.6: "
                    "%s)\n",
                    worstPatternRatio, Verdict(worstPatternRatio <= 1.0), Verdict(worstPatternRatio <= 0.6));
    if (worstPresetRatio > 0)
        std::printf("  every factory preset at 48 kHz / 256: worst %.2fx juce::Reverb (goal <= 1.0: %s; aim 0.6: "
                    "%s)\n",
                    worstPresetRatio, Verdict(worstPresetRatio <= 1.0), Verdict(worstPresetRatio <= 0.6));
    if (worstAll >= 0)
        std::printf("  worst block of any event: all %.3f (goal <= 0.25: %s), event %.3f (%s); with the early\n"
                    "  switch-back-on: all %.3f, event %.3f\n",
                    worstAllNoEarly, Verdict(worstAllNoEarly <= 0.25), worstEventNoEarly,
                    Verdict(worstEventNoEarly <= 0.25), worstAll, worstEvent);
    const double noisy = Find(rep.nsPerSample, "BM_Tail/0/1/256");
    const double tail = Find(rep.nsPerSample, "BM_Tail/1/1/256");
    const double tailNoGuard = Find(rep.nsPerSample, "BM_Tail/1/0/256");
    if (noisy > 0 && tail > 0)
        std::printf("  silent tail / noisy block (with denormal guard): %.2f (%.2f / %.2f ns)\n", tail / noisy, tail,
                    noisy);
    if (noisy > 0 && tailNoGuard > 0)
        std::printf("  silent tail without the guard / noisy block: %.2f\n", tailNoGuard / noisy);
}
} // namespace

BENCHMARK(BM_BrFx)->Apply([](benchmark::internal::Benchmark* b) { RegisterGrid(b, true); });
BENCHMARK(BM_JuceReverb)->Apply([](benchmark::internal::Benchmark* b) { RegisterGrid(b, false); });
BENCHMARK(BM_Pattern)->Apply([](benchmark::internal::Benchmark* b) {
    for (int p = 0; p < kNumReflPatterns; ++p)
    {
        b->Args({p, kRate48, 256});
        b->Args({p, kRate192, 32});
    }
});
BENCHMARK(BM_Preset)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int p = 0; p < kBr6NumFactoryPresets; ++p)
            b->Args({p, kRate48, 256});
    })
    ->MinTime(0.1);
BENCHMARK(BM_EventBlock)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int ev = 0; ev < kEventCount; ++ev)
            for (const auto& g : kEventGrid)
                b->Args({ev, g[0], g[1]});
    })
    ->UseManualTime()
    ->Iterations(40);
BENCHMARK(BM_Tail)->Args({0, 1, 256})->Args({1, 1, 256})->Args({1, 0, 256});

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
