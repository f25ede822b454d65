// Whole-engine benchmark of the reverb.
//
//  - BM_BrFx: the full BrFx at the factory "Default" settings, hall and plate,
//    at 44.1, 48, 96 and 192 kHz, host blocks of 32, 256, 300 and 1024.
//  - BM_JuceReverb: juce::Reverb at its default parameters on the same
//    grid, as the yardstick measured in the same run.
//  - BM_EventBlock: the time of the single host block in which a change takes
//    effect (enable switch, algorithm switch, reflection and late size
//    changes), worst case over the repetitions, against the block's duration.
//  - BM_Tail: a silent block deep in the tail against a noisy block (with the
//    denormal guard the effect controller uses, and without it).
//
// Counters: s_per_sample (seconds per stereo sample frame, printed with an SI
// prefix: "45n" is 45 ns), realtime (seconds of audio processed per second). A summary with the ratios to the yardstick and
// the goals follows the table.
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
#include "reverb/BrFx.h"
#include "reverb/BrLateFx.h"

namespace
{
const double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};
const int kBlocks[] = {32, 256, 300, 1024};
constexpr size_t kNoiseLen = 1 << 16;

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

void SetRateCounters(benchmark::State& state, double rate)
{
    const double frames = static_cast<double>(state.iterations()) * static_cast<double>(state.range(2));
    // Seconds per frame, shown with an SI prefix (e.g. "45.2n" = 45.2 ns).
    state.counters["s_per_sample"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

// Args: algorithm (0 hall, 1 plate), rate index, block size.
void BM_BrFx(benchmark::State& state)
{
    const int alg = static_cast<int>(state.range(0));
    const double rate = kRates[state.range(1)];
    const int block = static_cast<int>(state.range(2));
    DenormalGuard guard;
    auto fx = MakeDefaultReverb(rate, alg);
    std::vector<float> ol(8192), orr(8192);
    size_t pos = 0;
    Feed(fx.get(), static_cast<size_t>(rate), block, &pos, false, ol, orr);  // one second to fill the tank
    const NoiseBuffer& nz = Noise();
    for (auto _ : state)
    {
        if (pos + static_cast<size_t>(block) > kNoiseLen)
            pos = 0;
        float* in[2] = {const_cast<float*>(nz.l.data() + pos), const_cast<float*>(nz.r.data() + pos)};
        float* out[2] = {ol.data(), orr.data()};
        fx->Process(in, out, static_cast<uint64_t>(block));
        benchmark::DoNotOptimize(ol.data());
        pos += static_cast<size_t>(block);
    }
    SetRateCounters(state, rate);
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
    SetRateCounters(state, rate);
}

void RegisterGrid(benchmark::internal::Benchmark* b, bool withAlg)
{
    for (int alg = 0; alg < (withAlg ? 2 : 1); ++alg)
        for (int ri = 0; ri < 4; ++ri)
            for (int block : kBlocks)
                b->Args({alg, ri, block});
}

// The events whose block is timed.
enum Event
{
    kEventEnableOff,
    kEventEnableOn,
    kEventAlgSwitch,
    kEventReflSize,
    kEventLateSize,
    kEventCount
};
const char* const kEventNames[kEventCount] = {"enable_off", "enable_on", "alg_switch", "refl_size", "late_size"};

// Args: event, rate index, block size. Each iteration plays steady blocks,
// then applies the change and times the one block that takes it over, and the
// block after it (fades and switches can spill into it).
void BM_EventBlock(benchmark::State& state)
{
    const int ev = static_cast<int>(state.range(0));
    const double rate = kRates[state.range(1)];
    const int block = static_cast<int>(state.range(2));
    DenormalGuard guard;
    auto fx = MakeDefaultReverb(rate, 0);
    std::vector<float> ol(8192), orr(8192);
    size_t pos = 0;
    Feed(fx.get(), static_cast<size_t>(rate / 2), block, &pos, false, ol, orr);
    double worst = 0.0;
    int toggle = 0;
    for (auto _ : state)
    {
        // Steady blocks between events (the previous change has settled).
        Feed(fx.get(), static_cast<size_t>(block) * 8, block, &pos, false, ol, orr);
        toggle ^= 1;
        switch (ev)
        {
        case kEventEnableOff:
            FxParamSetTarget(&fx->enable, 1.0f);  // make sure it is on first
            Feed(fx.get(), static_cast<size_t>(block) * 8, block, &pos, false, ol, orr);
            FxParamSetTarget(&fx->enable, 0.0f);
            break;
        case kEventEnableOn:
            FxParamSetTarget(&fx->enable, 0.0f);
            Feed(fx.get(), static_cast<size_t>(block) * 8, block, &pos, false, ol, orr);
            FxParamSetTarget(&fx->enable, 1.0f);
            break;
        case kEventAlgSwitch:
            FxParamSetTarget(&fx->late->typeParam, static_cast<float>(toggle));
            break;
        case kEventReflSize:
            FxParamSetTarget(&fx->reflType, 1.0f);
            FxParamSetTarget(&fx->reflSize, toggle ? 1.5f : 0.5f);
            break;
        case kEventLateSize:
            FxParamSetTarget(&fx->late->size, toggle ? 1.5f : 0.5f);
            break;
        }
        const NoiseBuffer& nz = Noise();
        double t = 0.0;
        for (int k = 0; k < 2; ++k)
        {
            if (pos + static_cast<size_t>(block) > kNoiseLen)
                pos = 0;
            float* in[2] = {const_cast<float*>(nz.l.data() + pos), const_cast<float*>(nz.r.data() + pos)};
            float* out[2] = {ol.data(), orr.data()};
            const auto t0 = std::chrono::steady_clock::now();
            fx->Process(in, out, static_cast<uint64_t>(block));
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(ol.data());
            pos += static_cast<size_t>(block);
            const double dt = std::chrono::duration<double>(t1 - t0).count();
            worst = std::max(worst, dt);
            t = std::max(t, dt);
        }
        state.SetIterationTime(t);
    }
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
    if (silent)  // deep into the tail, where the tank's values become tiny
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
    SetRateCounters(state, rate);
    state.SetLabel(std::string(silent ? "silent_tail" : "noisy") + (useGuard ? "" : "_noguard"));
}

// Collects the per-sample figures for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerSample;
    std::map<std::string, double> realtime;
    std::map<std::string, double> worstFrac;
    std::map<std::string, double> worstUs;
    std::set<std::string> haveMedian;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With --benchmark_repetitions the medians are kept; otherwise each
        // benchmark's single run.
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
            it = r.counters.find("worst_frac");
            if (it != r.counters.end())
                worstFrac[name] = it->second.value;
            it = r.counters.find("worst_us");
            if (it != r.counters.end())
                worstUs[name] = it->second.value;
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

    std::printf("\nWorst single block (48 kHz, 256 samples = %.0f us)\n", 256.0 / 48000.0 * 1e6);
    for (int ev = 0; ev < kEventCount; ++ev)
    {
        const std::string n = GridName("BM_EventBlock", ev, 1, 256);
        const double f = Find(rep.worstFrac, n);
        if (f < 0)
            continue;
        std::printf("  %-12s worst %8.1f us = %.3f of the block (goal <= 0.25: %s)\n", kEventNames[ev],
                    Find(rep.worstUs, n), f, f <= 0.25 ? "met" : "MISSED");
    }

    std::printf("\nGoals\n");
    for (int alg = 0; alg < 2; ++alg)
    {
        double worstRatio = 0.0;
        for (int block : kBlocks)
        {
            const double b = Find(rep.nsPerSample, GridName("BM_BrFx", alg, 1, block));
            const double j = Find(rep.nsPerSample, GridName("BM_JuceReverb", 0, 1, block));
            if (b > 0 && j > 0)
                worstRatio = std::max(worstRatio, b / j);
        }
        if (worstRatio > 0)
            std::printf("  48 kHz %s vs juce::Reverb, worst over block sizes: %.2fx (goal <= 1.0: %s)\n",
                        alg ? "plate" : "hall ", worstRatio, worstRatio <= 1.0 ? "met" : "MISSED");
        const double rt = Find(rep.realtime, GridName("BM_BrFx", alg, 3, 32));
        if (rt > 0)
            std::printf("  192 kHz %s, 32-sample blocks: %.1fx realtime (goal >= 20: %s)\n", alg ? "plate" : "hall ",
                        rt, rt >= 20.0 ? "met" : "MISSED");
    }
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
BENCHMARK(BM_EventBlock)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int ev = 0; ev < kEventCount; ++ev)
        {
            b->Args({ev, 1, 256});
            b->Args({ev, 3, 32});
        }
    })
    ->UseManualTime()
    ->Iterations(200);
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
