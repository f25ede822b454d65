#pragma once
// The host's writes of the Enable/Bypass pair (one value behind two host
// parameters), shared by the tests that send sequences of them through a
// host: the tests' own VST3 host and JUCE's hosting.

#include <string>
#include <vector>

namespace bypasspair
{
// One write of the host's: Enable, or the bypass parameter, set to 0 or 1.
struct Write
{
    bool toBypass;
    double value;
};

// Enable as a write leaves it.
inline double EnableAfter(const Write& w)
{
    return w.toBypass ? 1.0 - w.value : w.value;
}

inline std::string Describe(const std::vector<Write>& writes)
{
    std::string s;
    for (const Write& w : writes)
        s += std::string(s.empty() ? "" : ", ") + (w.toBypass ? "bypass=" : "enable=") + (w.value != 0.0 ? "1" : "0");
    return s;
}

// Every sequence of two and of three writes over {Enable, Bypass} x {0, 1}.
inline std::vector<std::vector<Write>> AllSequences()
{
    const Write each[] = { { false, 0.0 }, { false, 1.0 }, { true, 0.0 }, { true, 1.0 } };
    std::vector<std::vector<Write>> out;
    for (const Write& a : each)
        for (const Write& b : each)
        {
            out.push_back({ a, b });
            for (const Write& c : each)
                out.push_back({ a, b, c });
        }
    return out;
}

// Whether the reverb's tail after an impulse (its energy `tail`) sounds as
// Enable says, against `wet`, the same tail with the plug-in enabled: more
// than half of it enabled, next to nothing bypassed.
inline bool TailSoundsAs(double enabled, double tail, double wet)
{
    return enabled != 0.0 ? tail > wet * 0.5 : tail < wet * 1e-6;
}
} // namespace bypasspair
