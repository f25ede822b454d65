// Late reverb cost: the hall and the plate through the late host, at 44.1, 48,
// 96 and 192 kHz and host blocks of 32, 256 and 1024 samples, warmed up and
// fed noise. juce::Reverb on the same input and blocks is the yardstick.
//
// Counters: ns_per_sample (CPU time of this thread per stereo sample frame)
// and realtime_factor (seconds of audio per second of CPU time). At the end a
// table gives each algorithm's cost as a fraction of juce::Reverb's at the
// same rate and block size, measured in the same run: with
// --benchmark_repetitions, the median of the repetitions of each case.
#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <map>
#include <tuple>
#include <vector>

#include "fxlib/Fx.h"
#include "reverb/BrLateFx.h"

namespace
{
constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};

// One second of stereo noise at the given rate, read round in blocks.
struct NoiseSource
{
    std::vector<float> l, r;
    size_t pos = 0;

    explicit NoiseSource(size_t n) : l(n), r(n)
    {
        uint32_t s = 12345u;
        for (size_t i = 0; i < n; ++i)
        {
            s = s * 1664525u + 1013904223u;
            l[i] = 0.25f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
            s = s * 1664525u + 1013904223u;
            r[i] = 0.25f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        }
    }

    // Copies the next block into dst (wrapping round the buffer).
    void Next(float* dl, float* dr, size_t n)
    {
        if (pos + n > l.size())
            pos = 0;
        std::memcpy(dl, l.data() + pos, n * sizeof(float));
        std::memcpy(dr, r.data() + pos, n * sizeof(float));
        pos += n;
    }
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// ns per sample of every repetition of each case, as reported: (algorithm 0
// hall, 1 plate, 2 juce::Reverb; rate index; block size).
std::map<std::tuple<int, int, int>, std::vector<double>>& Results()
{
    static std::map<std::tuple<int, int, int>, std::vector<double>> results;
    return results;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 != 0 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

void SetCounters(benchmark::State& state, int alg, int rateIndex, int block, uint64_t frames, double cpuSeconds)
{
    const double n = static_cast<double>(frames);
    if (n == 0.0 || cpuSeconds <= 0.0)
        return;
    const double rate = kRates[rateIndex];
    const double ns = cpuSeconds * 1e9 / n;
    state.counters["ns_per_sample"] = ns;
    state.counters["realtime_factor"] = (n / rate) / cpuSeconds;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    (void)alg;
    (void)block;
}

// Keeps the ns per sample of every reported run (one per repetition; not the
// runs that only size the iteration count).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
        {
            // With --benchmark_report_aggregates_only only the aggregates
            // arrive: the median stands for the repetitions then.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || (r.run_type != Run::RT_Iteration && !median))
                continue;
            auto it = r.counters.find("ns_per_sample");
            if (it == r.counters.end())
                continue;
            // "BM_Late/plate:P/rate:R/block:B" or "BM_JuceReverb/rate:R/block:B"
            // (an aggregate's name ends in "_median").
            const std::string name = r.benchmark_name();
            int values[3] = {2, 0, 0};
            int found = 0;
            const bool late = name.compare(0, 8, "BM_Late/") == 0;
            for (size_t pos = name.find(':'); pos != std::string::npos && found < 3; pos = name.find(':', pos + 1))
                values[(late ? 0 : 1) + found++] = std::atoi(name.c_str() + pos + 1);
            if (found != (late ? 3 : 2))
                continue;
            std::vector<double>& v = Results()[std::make_tuple(values[0], values[1], values[2])];
            if (median)
                v.assign(1, it->second.value);
            else
                v.push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintRatios()
{
    const auto& res = Results();
    std::printf("\nCost relative to juce::Reverb (same rate and block, same run; medians of the repetitions)\n");
    std::printf("%8s %6s %10s %10s %10s %8s %8s\n", "rate", "block", "hall ns", "plate ns", "juce ns", "hall", "plate");
    for (int rate = 0; rate < 4; ++rate)
        for (int block : {32, 256, 1024})
        {
            auto get = [&](int alg) {
                auto it = res.find(std::make_tuple(alg, rate, block));
                return it == res.end() || it->second.empty() ? -1.0 : Median(it->second);
            };
            const double h = get(0), p = get(1), j = get(2);
            if (h < 0.0 && p < 0.0 && j < 0.0)
                continue;
            std::printf("%8.0f %6d %10.2f %10.2f %10.2f", kRates[rate], block, h, p, j);
            if (j > 0.0)
                std::printf(" %8.3f %8.3f\n", h > 0.0 ? h / j : -1.0, p > 0.0 ? p / j : -1.0);
            else
                std::printf(" %8s %8s\n", "-", "-");
        }
}

// Args: algorithm (0 hall, 1 plate), rate index, block size.
void BM_Late(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const double rate = kRates[state.range(1)];
    const size_t block = static_cast<size_t>(state.range(2));

    DenormalGuard guard;
    BrLateFx host(static_cast<float>(rate));
    FxParamSetTarget(&host.typeParam, static_cast<float>(type));
    NoiseSource noise(static_cast<size_t>(rate));
    std::vector<float> l(block), r(block);
    float* io[2] = {l.data(), r.data()};

    // Warm up: one second, so the tank is full and every change has settled.
    for (size_t done = 0; done < static_cast<size_t>(rate); done += block)
    {
        noise.Next(l.data(), r.data(), block);
        host.Process(io, io, block);
    }

    uint64_t frames = 0;
    const double t0 = ThreadCpuSeconds();
    for (auto _ : state)
    {
        noise.Next(l.data(), r.data(), block);
        host.Process(io, io, block);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
        frames += block;
    }
    SetCounters(state, type, static_cast<int>(state.range(1)), static_cast<int>(block), frames,
                ThreadCpuSeconds() - t0);
}

// Args: rate index, block size.
void BM_JuceReverb(benchmark::State& state)
{
    const double rate = kRates[state.range(0)];
    const size_t block = static_cast<size_t>(state.range(1));

    DenormalGuard guard;
    juce::Reverb reverb;
    reverb.setSampleRate(rate);
    reverb.setParameters(juce::Reverb::Parameters());
    NoiseSource noise(static_cast<size_t>(rate));
    std::vector<float> l(block), r(block);

    for (size_t done = 0; done < static_cast<size_t>(rate); done += block)
    {
        noise.Next(l.data(), r.data(), block);
        reverb.processStereo(l.data(), r.data(), static_cast<int>(block));
    }

    uint64_t frames = 0;
    const double t0 = ThreadCpuSeconds();
    for (auto _ : state)
    {
        noise.Next(l.data(), r.data(), block);
        reverb.processStereo(l.data(), r.data(), static_cast<int>(block));
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
        frames += block;
    }
    SetCounters(state, 2, static_cast<int>(state.range(0)), static_cast<int>(block), frames,
                ThreadCpuSeconds() - t0);
}

void LateArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"plate", "rate", "block"});
    for (int type = 0; type < 2; ++type)
        for (int rate = 0; rate < 4; ++rate)
            for (int block : {32, 256, 1024})
                b->Args({type, rate, block});
}

void JuceArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rate", "block"});
    for (int rate = 0; rate < 4; ++rate)
        for (int block : {32, 256, 1024})
            b->Args({rate, block});
}
} // namespace

BENCHMARK(BM_Late)->Apply(LateArgs);
BENCHMARK(BM_JuceReverb)->Apply(JuceArgs);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
