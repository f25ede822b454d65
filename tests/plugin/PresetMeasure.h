#pragma once
// Measuring a factory preset as a listener hears it: the preset is loaded into
// a processor made through the plug-in's entry point (as a host restoring it
// does), an impulse and a 100 ms noise burst at -6 dBFS are played through it
// at 48 kHz, and the wet part of the output (the output minus the known dry
// path) is measured:
//
// - T60 from the Schroeder backward integral, fitted from -5 to -35 dB (a
//   shorter range when the render ends first; the energy past the end is
//   estimated from the fitted slope and added to the integral);
// - early decay: the same backward integral fitted from its start at the
//   pre-delay down to -10 dB, scaled to 60 dB (what the ear takes as the size
//   of a room while the music plays);
// - pre-delay: the first wet sample within 20 dB of the wet peak;
// - the loudest 10 ms of the wet response (late for a bloom), and how loud
//   the first 80 ms are against it (early density);
// - echoes: the loudest 1 ms of the wet response, how far it stands above
//   the 4..30 ms either side of it, and the next loudest distinct event;
// - tilt: wet energy above 4 kHz against wet energy below 500 Hz;
// - gate fall: the time from the end of the burst until the wet level stays
//   30 dB below its level over the burst's last 20 ms; for a row with the
//   envelope on also the cut (the part of it after the envelope's attack and
//   hold have run out) and the rate of that fall (dB/s, fitted);
// - wet-to-dry: wet energy of the impulse response against the dry path's;
// - output level: output energy over the first 0.5 s of the burst response
//   against the burst's own.
//
// No gtest here: the preset measuring tool (tools/presetmeasure) uses it too.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/Br6Processor.h"
#include "plugin/OvBRC.h"
#include "plugin/OvPluginInfo.h"

namespace presetmeasure
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kBurstSeconds = 0.1;
constexpr float kBurstPeak = 0.5f; // -6 dBFS
constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> l, r;
};

// What one preset does to a signal: the whole output and its wet part.
struct Response
{
    Stereo out, wet;
    double dryGain = 0; // dry path gain, output gain included
    int dryDelay = 0;   // dry path delay in samples
};

inline std::unique_ptr<Br6Processor> MakeProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return std::unique_ptr<Br6Processor>(dynamic_cast<Br6Processor*>(createPluginFilter()));
}

// The preset's values through the host parameters, as the preset menu sets them.
inline void LoadFactoryPreset(Br6Processor& p, const float* values)
{
    for (int i = 0; i < kBr6NumParams; ++i)
        p.setParamValueNotifyingHost(i, values[i]);
}

inline std::vector<float> Impulse(size_t length)
{
    std::vector<float> v(length, 0.0f);
    v[0] = kBurstPeak;
    return v;
}

// Uniform white noise peaking at -6 dBFS for the first 100 ms, then silence.
inline std::vector<float> Burst(size_t length)
{
    std::vector<float> v(length, 0.0f);
    uint32_t s = 0x2545F491u;
    const size_t n = std::min(length, size_t(kBurstSeconds * kRate));
    for (size_t i = 0; i < n; ++i)
    {
        s = s * 1664525u + 1013904223u;
        v[i] = kBurstPeak * (float(double(s >> 8) / double(1u << 24)) * 2.0f - 1.0f);
    }
    return v;
}

// Plays `input` (both channels) through a new processor holding the preset
// values, after a short silence that lets every switch and ramp settle.
inline Response Render(const float* values, const std::vector<float>& input)
{
    Response r;
    auto p = MakeProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    p->setBusesLayout(layout);
    p->setRateAndBufferSizeDetails(kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    LoadFactoryPreset(*p, values);

    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (int k = 0; k < 8; ++k)
    {
        buffer.clear();
        p->processBlock(buffer, midi);
    }
    r.out.l.resize(input.size());
    r.out.r.resize(input.size());
    for (size_t pos = 0; pos < input.size(); pos += kBlock)
    {
        const int n = int(std::min<size_t>(kBlock, input.size() - pos));
        buffer.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            std::copy(input.begin() + long(pos), input.begin() + long(pos) + n, buffer.getWritePointer(c));
        p->processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, r.out.l.begin() + long(pos));
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, r.out.r.begin() + long(pos));
    }
    p->releaseResources();

    // The dry path is a plain delay and two gains; what is left is the wet path.
    const float dry = float(std::cos(double(values[kBr6WetMix]) * kPi / 2.0));
    const float out = float(std::pow(10.0, double(values[kBr6OutputGain]) / 20.0));
    r.dryGain = double(dry) * double(out);
    r.dryDelay = int(float(kRate) * values[kBr6DryDelay] / 1000.0f);
    r.wet = r.out;
    for (size_t i = size_t(r.dryDelay); i < input.size(); ++i)
    {
        const float d = (input[i - size_t(r.dryDelay)] * dry) * out;
        r.wet.l[i] -= d;
        r.wet.r[i] -= d;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Analysis

inline std::vector<double> EnergyOf(const Stereo& s)
{
    std::vector<double> e(s.l.size());
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = double(s.l[i]) * s.l[i] + double(s.r[i]) * s.r[i];
    return e;
}

inline double Db(double ratio)
{
    return ratio > 0 ? 10.0 * std::log10(ratio) : -300.0;
}

// Energy in bins of `bin` samples.
inline std::vector<double> Bins(const std::vector<double>& e, size_t bin)
{
    std::vector<double> b(e.size() / bin, 0.0);
    for (size_t k = 0; k < b.size(); ++k)
        for (size_t i = 0; i < bin; ++i)
            b[k] += e[k * bin + i];
    return b;
}

// A least-squares line through points (x, y).
struct LineFit
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    void Add(double x, double y)
    {
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    bool Enough() const { return n >= 3; }
    double Slope() const { return (n * sxy - sx * sy) / (n * sxx - sx * sx); }
};

struct Decay
{
    double t60 = 0;    // seconds
    double fitLow = 0; // lower end of the fitted range, dB (-35 unless the render ended first)
};

// T60 from the Schroeder backward integral of the energy, fitted by least
// squares from -5 dB down to -35 dB (or as far as the render allows). The
// energy after the end of the render is taken as the exponential tail that
// the fitted slope predicts, and the fit is repeated with it.
inline Decay T60(const std::vector<double>& e)
{
    Decay d;
    const size_t bin = 48; // 1 ms
    const std::vector<double> b = Bins(e, bin);
    const size_t lastBins = 50;
    if (b.size() <= 4 * lastBins)
        return d;
    std::vector<double> tail(b.size() + 1, 0.0);
    double lastMean = 0;
    for (size_t k = b.size() - lastBins; k < b.size(); ++k)
        lastMean += b[k] / double(lastBins);
    double extra = 0, slope = 0;
    for (int pass = 0; pass < 4; ++pass)
    {
        tail[b.size()] = extra;
        for (size_t k = b.size(); k-- > 0;)
            tail[k] = tail[k + 1] + b[k];
        if (tail[0] <= 0)
            return d;
        // The fit stops at -35 dB, or early enough that the estimated energy
        // past the end stays a small part of the integral.
        const double endDb = Db(tail[b.size() - lastBins * 4] / tail[0]);
        const double low = std::max(-35.0, endDb + 3.0);
        LineFit fit;
        for (size_t k = 0; k < b.size(); ++k)
        {
            const double y = Db(tail[k] / tail[0]);
            if (y > -5.0)
                continue;
            if (y < low)
                break;
            fit.Add(double(k) * 0.001, y);
        }
        if (!fit.Enough())
            return d;
        slope = fit.Slope(); // dB per second
        if (!(slope < 0))
            return d;
        d.t60 = -60.0 / slope;
        d.fitLow = low;
        // Energy per bin decays as 10^(slope t / 10): its integral past the end.
        extra = lastMean * 10.0 / (std::log(10.0) * -slope * 0.001) *
                std::pow(10.0, slope * 0.001 * double(lastBins) / 2.0 / 10.0);
    }
    return d;
}

// Early decay time (seconds): the backward integral of the energy (1 ms bins)
// fitted by least squares from `from` (seconds, the response's onset) down to
// -10 dB, scaled to 60 dB. The energy past the end of the render is left out:
// a render long enough for the T60 holds far more than the first 10 dB.
inline double EarlyDecay(const std::vector<double>& e, double from)
{
    const std::vector<double> b = Bins(e, 48);
    std::vector<double> tail(b.size() + 1, 0.0);
    for (size_t k = b.size(); k-- > 0;)
        tail[k] = tail[k + 1] + b[k];
    const size_t first = std::min(b.size(), size_t(from * 1000.0));
    if (first >= b.size() || tail[first] <= 0)
        return 0;
    LineFit fit;
    for (size_t k = first; k < b.size(); ++k)
    {
        const double y = Db(tail[k] / tail[first]);
        if (y < -10.0)
            break;
        fit.Add(double(k - first) * 0.001, y);
    }
    if (!fit.Enough())
        return 0;
    const double slope = fit.Slope();
    return slope < 0 ? -60.0 / slope : 0;
}

// The time (seconds) of the first wet sample within 20 dB of the wet peak.
inline double PreDelay(const std::vector<double>& e)
{
    const double peak = *std::max_element(e.begin(), e.end());
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] >= peak * 0.01)
            return double(i) / kRate;
    return 0;
}

// The mean energy per 10 ms over the first 80 ms against the loudest 10 ms, dB.
inline double EarlyLevel(const std::vector<double>& e)
{
    const std::vector<double> b = Bins(e, 480);
    double loudest = 0, early = 0;
    for (size_t k = 0; k < b.size(); ++k)
    {
        loudest = std::max(loudest, b[k]);
        if (k < 8)
            early += b[k] / 8.0;
    }
    return Db(early / loudest);
}

// The middle (seconds) of the loudest 10 ms of the wet signal.
inline double LoudestTime(const std::vector<double>& e)
{
    const std::vector<double> b = Bins(e, 48);
    double best = -1, sum = 0;
    size_t at = 0;
    for (size_t k = 0; k < b.size(); ++k)
    {
        sum += b[k];
        if (k >= 10)
            sum -= b[k - 10];
        if (sum > best)
        {
            best = sum;
            at = k;
        }
    }
    return (double(at) - 4.5) * 0.001;
}

struct Echo
{
    double time = 0;        // seconds, the loudest sample of the loudest 1 ms
    double prominence = 0;  // dB above the mean of the 4..30 ms either side
    double nextTime = 0;    // the next loudest 1 ms at least 5 ms away that stands out by 6 dB
    double nextLevel = -99; // its level relative to the loudest, dB
};

inline double Prominence(const std::vector<double>& b, size_t k)
{
    double sum = 0;
    int n = 0;
    for (long j = long(k) - 30; j <= long(k) + 30; ++j)
    {
        if (j < 0 || j >= long(b.size()) || std::labs(j - long(k)) < 4)
            continue;
        sum += b[size_t(j)];
        ++n;
    }
    const double mean = n > 0 ? sum / n : 0.0;
    return std::min(60.0, Db(b[k] / std::max(mean, b[k] * 1e-6)));
}

inline Echo Echoes(const std::vector<double>& e)
{
    Echo r;
    const size_t bin = 48;
    const std::vector<double> b = Bins(e, bin);
    if (b.empty())
        return r;
    const size_t k = size_t(std::max_element(b.begin(), b.end()) - b.begin());
    size_t at = k * bin;
    for (size_t i = k * bin; i < (k + 1) * bin; ++i)
        if (e[i] > e[at])
            at = i;
    r.time = double(at) / kRate;
    r.prominence = Prominence(b, k);
    double next = 0;
    for (size_t j = 0; j < b.size(); ++j)
    {
        if (std::labs(long(j) - long(k)) < 5 || b[j] <= next || Prominence(b, j) < 6.0)
            continue;
        next = b[j];
        r.nextTime = (double(j) + 0.5) * 0.001;
    }
    if (next > 0)
        r.nextLevel = Db(next / b[k]);
    return r;
}

// In-place radix-2 FFT of a power-of-two length.
inline void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double ang = -2.0 * kPi / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0);
            for (size_t j = 0; j < len / 2; ++j)
            {
                const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Energy above 4 kHz against energy below 500 Hz, both channels, in dB.
inline double Tilt(const Stereo& s)
{
    size_t n = 1;
    while (n < s.l.size())
        n <<= 1;
    double hi = 0, lo = 0;
    for (const std::vector<float>* ch : { &s.l, &s.r })
    {
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < ch->size(); ++i)
            a[i] = (*ch)[i];
        Fft(a);
        for (size_t k = 1; k < n / 2; ++k)
        {
            const double f = double(k) * kRate / double(n);
            if (f < 500.0)
                lo += std::norm(a[k]);
            else if (f > 4000.0)
                hi += std::norm(a[k]);
        }
    }
    return Db(hi / lo);
}

// The wet level of a burst response over the burst's last 20 ms (energy per
// sample) and in 5 ms windows from the end of the burst on (energy per window,
// window k starting k ms after the end).
struct GateWindows
{
    double level = 0;
    std::vector<double> sums;
    static constexpr size_t kWin = 5; // ms
};

inline GateWindows GateWindowsOf(const std::vector<double>& e)
{
    GateWindows g;
    const size_t end = size_t(kBurstSeconds * kRate);
    const size_t ref = size_t(0.02 * kRate);
    if (e.size() < end)
        return g;
    for (size_t i = end - ref; i < end; ++i)
        g.level += e[i] / double(ref);
    const std::vector<double> b = Bins(e, 48);
    for (size_t k = end / 48; k + GateWindows::kWin <= b.size(); ++k)
    {
        double sum = 0;
        for (size_t j = 0; j < GateWindows::kWin; ++j)
            sum += b[k + j];
        g.sums.push_back(sum);
    }
    return g;
}

// Seconds from the end of the burst until the wet level (5 ms windows) stays
// 30 dB below its level over the burst's last 20 ms; the time left in the
// render when it never does.
inline double GateFall(const std::vector<double>& e)
{
    const GateWindows g = GateWindowsOf(e);
    const double limit = g.level * 48.0 * double(GateWindows::kWin) * 1e-3; // -30 dB over a window
    size_t last = 0;
    for (size_t k = 0; k < g.sums.size(); ++k)
        if (g.sums[k] > limit)
            last = k + GateWindows::kWin;
    return double(last) * 0.001;
}

// How fast a gate closes once its envelope lets go: the slope (dB per second,
// positive for a fall) of the least-squares line through the wet level in
// 5 ms windows from `from` seconds after the end of the burst (the envelope's
// attack and hold) to `to` (the gate fall). 0 when the stretch is too short.
inline double GateRate(const std::vector<double>& e, double from, double to)
{
    const GateWindows g = GateWindowsOf(e);
    const double ref = g.level * 48.0 * double(GateWindows::kWin);
    LineFit fit;
    for (size_t k = size_t(std::max(0.0, from) * 1000.0 + 0.5); k < g.sums.size(); ++k)
    {
        const double x = double(k) * 0.001;
        if (x + double(GateWindows::kWin) * 0.001 > to)
            break;
        fit.Add(x, Db(g.sums[k] / ref));
    }
    return fit.Enough() ? -fit.Slope() : 0;
}

struct Measures
{
    Decay decay;
    double earlyDecay = 0; // seconds
    double preDelay = 0;   // seconds
    double loudest = 0;  // seconds
    double early = 0;    // dB
    Echo echo;
    double tilt = 0;        // dB
    double wetToDry = 0;    // dB
    double gateFall = 0;    // seconds
    double gateHold = 0;    // seconds: the envelope's attack and hold (0 with the envelope off)
    double gateCut = 0;     // seconds: the gate fall after the hold
    double gateRate = 0;    // dB per second over the cut
    double outputLevel = 0; // dB
};

// What each measurement needs: the impulse response's length (seconds; it
// bounds the T60 that can be measured) and whether the burst is played (for
// the gate fall and the output level) and for how long.
struct Lengths
{
    double impulse = 1.5;
    double burst = 0.6;
};

inline Measures Measure(const float* values, const Lengths& len)
{
    Measures m;
    const Response ir = Render(values, Impulse(size_t(len.impulse * kRate)));
    const std::vector<double> e = EnergyOf(ir.wet);
    m.decay = T60(e);
    m.preDelay = PreDelay(e);
    m.earlyDecay = EarlyDecay(e, m.preDelay);
    m.loudest = LoudestTime(e);
    m.early = EarlyLevel(e);
    m.echo = Echoes(e);
    m.tilt = Tilt(ir.wet);
    double wet = 0;
    for (double x : e)
        wet += x;
    m.wetToDry = Db(wet / (2.0 * kBurstPeak * kBurstPeak * ir.dryGain * ir.dryGain));
    if (len.burst > 0)
    {
        const std::vector<float> in = Burst(size_t(len.burst * kRate));
        const Response br = Render(values, in);
        const std::vector<double> be = EnergyOf(br.wet);
        m.gateFall = GateFall(be);
        if (values[kBr6EnvEnable] != 0)
        {
            m.gateHold = double(values[kBr6EnvAttack] + values[kBr6EnvHold]) / 1000.0;
            m.gateCut = m.gateFall - m.gateHold;
            m.gateRate = GateRate(be, m.gateHold, m.gateFall);
        }
        double eo = 0, ei = 0;
        const size_t n = std::min(in.size(), size_t(0.5 * kRate));
        for (size_t i = 0; i < n; ++i)
        {
            eo += double(br.out.l[i]) * br.out.l[i] + double(br.out.r[i]) * br.out.r[i];
            ei += 2.0 * double(in[i]) * in[i];
        }
        m.outputLevel = Db(eo / ei);
    }
    return m;
}
} // namespace presetmeasure
