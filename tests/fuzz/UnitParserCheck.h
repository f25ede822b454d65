// The value-text parsers of every unit, the number scanner under them and the
// formatters, fed arbitrary text.
//
// Every parser must give a finite value (a text without a number gives 0),
// the on/off parser only 0 or 1; the scanner must keep its token within its
// capacity and always move on; every formatter must stay within the caller's
// room, also for the non-finite and extreme values that a float read from
// the input can hold; and a parsed value handed to a descriptor ends up in the
// descriptor's range.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "fxlib/FxUIParam.h"
#include "tests/fuzz/FuzzInput.h"

namespace brfuzz
{
// The units of the product's parameters (the library's callbacks with the
// product's labels and printf formats), next to the library's stock units.
inline const FxUIFormat* ProductLikeUnits(int* count)
{
    static const FxUIFormat units[] = {
        {nullptr, FxFormatOnOff, nullptr, FxParseOnOff, nullptr, "", ""},
        {nullptr, nullptr, FxFormatHz, FxParseHz, nullptr, "Hz", "%.0f"},
        {nullptr, nullptr, nullptr, FxParseMs, nullptr, "ms", "%.0f"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, "sec", "%.2f"},
        {nullptr, nullptr, FxFormatLabelFirst, nullptr, nullptr, "x", "%.2f"},
        {nullptr, FxFormatPercent, nullptr, FxParsePercent, nullptr, "%", "%.0f"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, "dB", "%.1f"},
    };
    *count = int(sizeof units / sizeof units[0]);
    return units;
}

inline bool Terminated(const char* out, size_t room) { return std::memchr(out, 0, room) != nullptr; }

inline void CheckFormats(float value, Failures& fail)
{
    static const FxUIFormatTextFn formatters[] = {FxFormatLabelFirst, FxFormatPercent, FxFormatSecAsMs,
                                                  FxFormatMs,         FxFormatHz,      FxFormat3Digits,
                                                  FxFormat5Digits,    FxFormatOnOff};
    const FxUIFormat stockLike = {nullptr, nullptr, nullptr, nullptr, nullptr, "ms", "%.3f"};
    for (FxUIFormatTextFn fn : formatters)
        for (int room : {1, 2, 4, 9, 128})
        {
            char out[160];
            std::memset(out, 'Z', sizeof out);
            fn(&stockLike, value, out, room);
            if (!Terminated(out, size_t(room)))
                fail.Add("formatter wrote beyond its room of " + std::to_string(room));
            if (out[room] != 'Z')
                fail.Add("formatter touched the byte after its room");
        }
    int productCount = 0;
    const FxUIFormat* product = ProductLikeUnits(&productCount);
    for (int u = 0; u < FxStockFormatCount + productCount; ++u)
    {
        const FxUIFormat* fmt = u < FxStockFormatCount ? &FxStockFormats[u] : &product[u - FxStockFormatCount];
        char out[129];
        out[128] = 'Z';
        FxUIFormatText(fmt, value, out);
        if (!Terminated(out, 128) || out[128] != 'Z')
            fail.Add("unit text not within 127 characters");
        // What a unit writes for a finite value parses back to a finite value.
        if (fmt->parse != nullptr && Terminated(out, 128))
        {
            const float back = fmt->parse(fmt, out);
            if (!std::isfinite(back))
                fail.Add(std::string("unit text '") + out + "' parses to a non-finite value");
        }
    }
}

inline std::string CheckUnitParsers(const uint8_t* data, size_t size)
{
    Failures fail;
    const std::string text = AsText(data, size);
    const char* t = text.c_str();

    static const FxUIFormatParseFn parsers[] = {FxParseOnOff, FxParsePercent, FxParseMsAsSec, FxParseMs,
                                                FxParseHz,    FxParseRatio,   FxParseNegDb};
    float parsed[sizeof parsers / sizeof parsers[0]];
    for (size_t i = 0; i < sizeof parsers / sizeof parsers[0]; ++i)
    {
        parsed[i] = parsers[i](nullptr, t);
        if (!std::isfinite(parsed[i]))
            fail.Add("parser " + std::to_string(i) + " gives a non-finite value");
    }
    if (parsed[0] != 0.0f && parsed[0] != 1.0f)
        fail.Add("on/off parser gives neither 0 nor 1");
    const float atofValue = FxAtof(t);
    if (!std::isfinite(atofValue))
        fail.Add("FxAtof gives a non-finite value");

    // The scanner: bounded tokens, progress on every number, in both modes and
    // with a small capacity.
    for (int flags : {0, int(TextScanStrict)})
        for (int64_t capacity : {int64_t(128), int64_t(4), int64_t(1)})
        {
            TextScan scan;
            if (!TextScanInit(&scan, capacity, flags))
            {
                fail.Add("scanner cannot be set up");
                break;
            }
            const char* cursor = t;
            for (size_t guard = 0; guard <= text.size() + 1; ++guard)
            {
                const char* before = cursor;
                char* token = nullptr;
                const int got = TextScanNumber(&scan, &cursor, &token);
                if (cursor < before || cursor > t + text.size())
                    fail.Add("scanner cursor left the text");
                if (got == 1)
                {
                    if (token == nullptr || int64_t(std::strlen(token)) > capacity - 1)
                        fail.Add("token beyond the scanner's capacity");
                    if (cursor == before)
                        fail.Add("a number was read without moving on");
                    if (!std::isfinite(FxAtof(token)))
                        fail.Add("token converts to a non-finite value");
                }
                else if (token != nullptr)
                    fail.Add("failed scan left a token");
                if (got == 0)
                {
                    // Skip one character, as a caller looking for the next number would.
                    if (*cursor == '\0')
                        break;
                    if (cursor == before)
                        ++cursor;
                }
            }
            const char* span = t;
            char* run = TextScanSpan(&scan, &span, "0123456789.-+eE ");
            if (run == nullptr || int64_t(std::strlen(run)) > capacity - 1)
                fail.Add("span beyond the scanner's capacity");
            TextScanFree(&scan);
        }

    // Formatting: of what the parsers gave, and of the raw bits of the input.
    for (float v : parsed)
        CheckFormats(v, fail);
    if (size >= 4)
    {
        float raw;
        std::memcpy(&raw, data, sizeof raw);
        CheckFormats(raw, fail);
    }

    // A descriptor takes the parsed value into its range (or keeps its value).
    FxUIParam p;
    p.flags = (size > 0 && (data[0] & 1)) ? FxUIParamLogTaper : 0;
    p.min = p.flags != 0 ? 20.0f : -96.0f;
    p.max = p.flags != 0 ? 20000.0f : 12.0f;
    for (float v : parsed)
    {
        FxUIParamSetValue(&p, v);
        const float got = FxUIParamGetValue(&p);
        if (!(got >= p.min && got <= p.max) && !(got == 0.0f))
            fail.Add("descriptor value outside its range: " + std::to_string(got));
        const float n = FxUIParamNormalize(&p, got);
        if (!(n >= 0.0f && n <= 1.0f))
            fail.Add("normalised value outside 0..1");
        const float d = FxUIParamDenormalize(&p, n);
        if (!std::isfinite(d))
            fail.Add("denormalised value not finite");
    }
    return fail.text;
}
} // namespace brfuzz
