#pragma once
// Helpers of the late-reverb tests: deterministic signals, block-wise runs of
// an effect, click measures, an allocation counter and golden impulse-response
// files that regenerate themselves when BR_REGEN_GOLDEN=1 is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fxlib/Fx.h"

namespace latetest
{
// Every sample rate the late reverb runs at, from 44.1 kHz to 192 kHz.
constexpr float kRates[6] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

// Uniform noise in -amp..amp from a fixed linear congruential generator.
inline std::vector<float> Noise(size_t n, uint32_t seed, float amp = 0.5f)
{
    std::vector<float> v(n);
    uint32_t s = seed;
    for (size_t i = 0; i < n; ++i)
    {
        s = s * 1664525u + 1013904223u;
        v[i] = amp * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

inline std::vector<float> Sine(size_t n, float freq, float rate, float amp = 0.5f)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amp * static_cast<float>(std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate));
    return v;
}

// Runs fx over in (into out) in host blocks of 'block' samples, from sample
// 'from' to 'to'. With inPlace the input is copied to out and processed there.
inline void RunFx(Fx* fx, const Stereo& in, Stereo& out, size_t block, size_t from, size_t to,
                bool inPlace = false)
{
    for (size_t pos = from; pos < to;)
    {
        const size_t n = std::min(block, to - pos);
        float* o[2] = {out.l.data() + pos, out.r.data() + pos};
        if (inPlace)
        {
            std::copy(in.l.begin() + pos, in.l.begin() + pos + n, out.l.begin() + pos);
            std::copy(in.r.begin() + pos, in.r.begin() + pos + n, out.r.begin() + pos);
            fx->Process(o, o, n);
        }
        else
        {
            float* i[2] = {const_cast<float*>(in.l.data()) + pos, const_cast<float*>(in.r.data()) + pos};
            fx->Process(i, o, n);
        }
        pos += n;
    }
}

inline Stereo RunAll(Fx* fx, const Stereo& in, size_t block, bool inPlace = false)
{
    Stereo out(in.size());
    RunFx(fx, in, out, block, 0, in.size(), inPlace);
    return out;
}

inline bool BitEqual(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Largest |y[i] - y[i-1]| over [from, to) of both channels.
inline float MaxJump(const Stereo& y, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < y.size(); ++i)
    {
        m = std::max(m, std::fabs(y.l[i] - y.l[i - 1]));
        m = std::max(m, std::fabs(y.r[i] - y.r[i - 1]));
    }
    return m;
}

inline float MaxAbs(const Stereo& y, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < to && i < y.size(); ++i)
        m = std::max(m, std::max(std::fabs(y.l[i]), std::fabs(y.r[i])));
    return m;
}

inline double Energy(const Stereo& y, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to && i < y.size(); ++i)
        e += static_cast<double>(y.l[i]) * y.l[i] + static_cast<double>(y.r[i]) * y.r[i];
    return e;
}

inline bool AllFinite(const Stereo& y)
{
    for (size_t i = 0; i < y.size(); ++i)
        if (!std::isfinite(y.l[i]) || !std::isfinite(y.r[i]))
            return false;
    return true;
}

// Sets a slot's target as another thread would.
inline void Set(FxParam* p, float v)
{
    FxParamSetTarget(p, v);
}

// Counts the allocations made through the library's hooks while it lives.
class AllocCounter
{
public:
    AllocCounter()
    {
        count() = 0;
        saved_ = gFxAllocHook;
        gFxAllocHook = [](size_t size) -> void* {
            ++count();
            return std::malloc(size);
        };
    }
    ~AllocCounter() { gFxAllocHook = saved_; }
    int Count() const { return count(); }

private:
    static int& count()
    {
        static int c = 0;
        return c;
    }
    FxAllocHookFn saved_;
};

// ---------------------------------------------------------------------------
// Golden impulse-response heads. The file holds a header line, the FNV-1a
// hash of the bits of the whole response, and one line per frame of the head
// (bit patterns of left and right in hex, then readable values). With
// BR_REGEN_GOLDEN=1 the file is written instead of compared.

inline uint64_t HashBits(const Stereo& y)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (u >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    for (size_t i = 0; i < y.size(); ++i)
    {
        mix(y.l[i]);
        mix(y.r[i]);
    }
    return h;
}

inline uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float FromBits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Compares (or regenerates) tests/data/<name>: the head is 'headLen' frames
// from 'headFrom'; the hash covers all of y.
inline void CheckGolden(const std::string& name, const Stereo& y, size_t headFrom, size_t headLen)
{
    const std::string path = std::string(BR_TEST_DATA_DIR) + "/" + name;
    const char* regen = std::getenv("BR_REGEN_GOLDEN");
    const uint64_t hash = HashBits(y);
    if (regen != nullptr && std::strcmp(regen, "1") == 0)
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        std::fprintf(f, "# late reverb impulse response: frames %zu.. of %zu, left right (bits, value)\n", headFrom,
                     y.size());
        std::fprintf(f, "hash %016" PRIx64 " frames %zu from %zu count %zu\n", hash, y.size(), headFrom, headLen);
        for (size_t i = headFrom; i < headFrom + headLen && i < y.size(); ++i)
            std::fprintf(f, "%08" PRIx32 " %08" PRIx32 " %.9g %.9g\n", Bits(y.l[i]), Bits(y.r[i]),
                         static_cast<double>(y.l[i]), static_cast<double>(y.r[i]));
        std::fclose(f);
        return;
    }
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << "missing golden file " << path << " (BR_REGEN_GOLDEN=1 writes it)";
    char line[256];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    unsigned long long fileHash = 0;
    size_t frames = 0, from = 0, count = 0;
    ASSERT_EQ(std::sscanf(line, "hash %llx frames %zu from %zu count %zu", &fileHash, &frames, &from, &count), 4);
    EXPECT_EQ(frames, y.size()) << name;
    EXPECT_EQ(from, headFrom) << name;
    size_t i = from;
    int mismatches = 0;
    while (std::fgets(line, sizeof line, f) != nullptr && i < y.size())
    {
        unsigned int bl = 0, br = 0;
        if (std::sscanf(line, "%x %x", &bl, &br) != 2)
            break;
        if (bl != Bits(y.l[i]) || br != Bits(y.r[i]))
        {
            if (++mismatches <= 5)
                ADD_FAILURE() << name << " frame " << i << ": expected " << FromBits(bl) << " " << FromBits(br)
                              << ", got " << y.l[i] << " " << y.r[i];
        }
        ++i;
    }
    std::fclose(f);
    EXPECT_EQ(i - from, count) << name;
    EXPECT_EQ(mismatches, 0) << name;
    EXPECT_EQ(static_cast<uint64_t>(fileHash), hash) << name << ": the response beyond the head differs";
}

// First frame at which either channel is not zero (y.size() when none).
inline size_t FirstNonZero(const Stereo& y)
{
    for (size_t i = 0; i < y.size(); ++i)
        if (y.l[i] != 0.0f || y.r[i] != 0.0f)
            return i;
    return y.size();
}
} // namespace latetest
