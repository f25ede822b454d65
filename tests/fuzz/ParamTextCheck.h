// Value texts as hosts and the editor hand them to the product's parameters:
// every parameter's text-to-value (its unit's parser, the selectors' value
// names, the numeric fallback) and value-to-text operations.
//
// The input: a float (the normalised value to show), one byte (the text length
// asked for, minus 8), three spare bytes, then the UTF-16 text a VST3 host
// passes (at most 128 code units). Every text must read as a normalised value in 0..1, and every
// text the parameter writes must respect the length asked for and read back
// to a value in 0..1.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/Br6Processor.h"
#include "plugin/OvParameter.h"
#include "tests/fuzz/FuzzInput.h"

namespace brfuzz
{
inline juce::String HostText(const uint8_t* data, size_t size)
{
    // UTF-16 code units, little-endian, up to a zero or 128 units; surrogate
    // pairs joined, lone surrogates dropped (as the host's text converts).
    std::vector<juce::juce_wchar> chars;
    std::vector<uint16_t> units;
    for (size_t i = 0; i + 1 < size && units.size() < 128; i += 2)
    {
        const uint16_t u = uint16_t(data[i] | (data[i + 1] << 8));
        if (u == 0)
            break;
        units.push_back(u);
    }
    for (size_t i = 0; i < units.size(); ++i)
    {
        const uint16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            chars.push_back(juce::juce_wchar(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        }
        else if (u < 0xD800 || u > 0xDFFF)
            chars.push_back(juce::juce_wchar(u));
    }
    chars.push_back(0);
    return juce::String(juce::CharPointer_UTF32(chars.data()));
}

inline std::string CheckParamTexts(juce::AudioProcessor& p, const uint8_t* data, size_t size)
{
    Failures fail;
    const juce::String text = size > 8 ? HostText(data + 8, size - 8) : juce::String();
    float v = 0.5f;
    if (size >= 4)
        std::memcpy(&v, data, 4);
    const int maxLen = size >= 5 ? int(data[4]) - 8 : 128; // some negative, some 0, up to 247
    auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* op = dynamic_cast<OvParameter*>(params[i]);
        if (op == nullptr)
            return "parameter " + std::to_string(i) + " is not an OvParameter";
        const float n = op->getValueForText(text);
        if (!(n >= 0.0f && n <= 1.0f))
            fail.Add("parameter " + std::to_string(i) + " reads '" + text.toStdString() + "' as " + std::to_string(n));

        const juce::String shown = op->getText(v, maxLen);
        if (maxLen > 0 && shown.length() > maxLen)
            fail.Add("parameter " + std::to_string(i) + " text longer than asked for");
        if (shown.length() > 127)
            fail.Add("parameter " + std::to_string(i) + " text longer than 127 characters");
        const float back = op->getValueForText(shown);
        if (!(back >= 0.0f && back <= 1.0f))
            fail.Add("parameter " + std::to_string(i) + " reads its own text as " + std::to_string(back));
        const juce::String display = op->getDisplayText(v);
        if (display.length() > 127)
            fail.Add("parameter " + std::to_string(i) + " display text longer than 127 characters");
        if (maxLen >= 0 && op->getName(maxLen).length() > maxLen)
            fail.Add("parameter " + std::to_string(i) + " name longer than asked for");
        (void)op->getLabel();
    }
    if (auto* bypass = p.getBypassParameter())
    {
        const juce::String t = bypass->getText(v, maxLen);
        if (t != "On" && t != "Off")
            fail.Add("bypass text '" + t.toStdString() + "'");
        const float n = bypass->getValueForText(text);
        if (!(n >= 0.0f && n <= 1.0f))
            fail.Add("bypass reads a text as " + std::to_string(n));
    }
    return fail.text;
}
} // namespace brfuzz
