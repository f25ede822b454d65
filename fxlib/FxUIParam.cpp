/*
 * Converts parameter values between plain numbers, display text and the 0..1 scale, and passes
 * changes on to the effect. A normalised value goes through the pick-up test in
 * FxUIParamSetNormalized, then FxUIParamDenormalize, then FxUIParamSetValue, which stores it
 * before telling the callback and the linked slot. Text output runs through FxUIFormatText, which
 * prefers a record's callbacks to its strings and ends in FxSnprintf and FxCopyText. The numeric
 * parsers share ScanFloat, which cuts a token with TextScan and converts it with FxAtof. A
 * TextScan has to be initialised before scanning and freed afterwards, and its token is valid only
 * in between.
 */
#include "fxlib/FxUIParam.h"

#include "fxlib/Fx.h"
#include "fxlib/OvLog.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <locale.h>
#include <stdlib.h>
#else
#include <locale.h>
#endif

namespace
{
const char kEmptyText[] = "";

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Brings any float into float range: NaN gives 0, infinities +/-FLT_MAX.
inline float Saturate(double x)
{
    // Only NaN differs from itself. It would fail both range tests below and reach the cast
    // unchanged.
    if (!(x == x))
        return 0.0f;
    // The limits are compared in double, before narrowing, because casting a double beyond float
    // range is undefined.
    if (x > FLT_MAX)
        return FLT_MAX;
    if (x < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(x);
}

// [0, 1], with NaN taken as 0.
inline float Clamp01(float n)
{
    // Written as a negated comparison so that NaN, for which every ordering test is false, lands
    // here too.
    if (!(n > 0.0f))
        return 0.0f;
    return n > 1.0f ? 1.0f : n;
}

const char* PrintfFormatOf(const FxUIFormat* fmt)
{
    return (fmt != nullptr && fmt->printfFormat != nullptr) ? fmt->printfFormat : "%g";
}

const char* LabelOf(const FxUIFormat* fmt)
{
    return (fmt != nullptr && fmt->label != nullptr) ? fmt->label : kEmptyText;
}

// The common tail of every formatter: a 128-byte text cut into the caller's room.
void CopyOut(char* out, int size, const char* text)
{
    // The sign is tested while size is still an int; a negative one would become a huge size_t in
    // the cast below.
    if (out == nullptr || size <= 0)
        return;
    FxCopyText(out, static_cast<size_t>(size), text);
}

#if defined(_WIN32)
_locale_t CNumericLocale()
{
    // A function-local static, so the first caller creates it and concurrent first calls wait. It
    // is null if creation fails, a case FxSnprintf handles by formatting without it.
    static _locale_t loc = _create_locale(LC_ALL, "C");
    return loc;
}
#else
locale_t CNumericLocale()
{
    // Created once, never released: formatting may run until the library unloads.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}
#endif

// Scans one number of `*text` with TextScanNumber and converts it.
bool ScanFloat(const char** text, float* out)
{
    *out = 0.0f;
    // On failure *out stays 0, which lets callers such as FxParsePercent use it without testing
    // the result. *text is moved past the number, so FxParseMs and FxParseHz can look at the unit
    // that follows.
    if (text == nullptr || *text == nullptr)
        return false;
    TextScan scan;
    if (!TextScanInit(&scan))
        return false;
    char* token = nullptr;
    const bool ok = TextScanNumber(&scan, text, &token) != 0;
    if (ok)
        *out = FxAtof(token);
    // The token lives in the scanner's buffer, so this must come after FxAtof has read it.
    TextScanFree(&scan);
    return ok;
}

const char* SkipBlanks(const char* s)
{
    while (IsBlank(*s))
        ++s;
    return s;
}
} // namespace

// ---------------------------------------------------------------------------

int FxSnprintf(char* out, size_t size, const char* format, ...)
{
    if (out != nullptr && size > 0)
        out[0] = '\0';
    if (format == nullptr)
        return -1;
    va_list args;
    va_start(args, format);
#if defined(_WIN32)
    int n = -1;
    if (_locale_t loc = CNumericLocale())
    {
        // Measuring consumes a va_list, so it works on a copy and args stays fresh for the real
        // write. The separate count is needed because the truncating write reports -1 instead of
        // the full length.
        va_list probe;
        va_copy(probe, args);
        n = _vscprintf_l(format, loc, probe);
        va_end(probe);
        if (n >= 0 && out != nullptr && size > 0)
            _vsnprintf_s_l(out, size, _TRUNCATE, format, loc, args);
    }
    else
        n = vsnprintf(out, size, format, args);
#else
    const locale_t loc = CNumericLocale();
    // uselocale switches the calling thread only, so other threads keep their locale. The previous
    // one is put back after formatting; without a "C" locale both switches are skipped.
    const locale_t previous = loc != static_cast<locale_t>(0) ? uselocale(loc) : static_cast<locale_t>(0);
    const int n = vsnprintf(out, size, format, args);
    if (loc != static_cast<locale_t>(0))
        uselocale(previous);
#endif
    va_end(args);
    if (n < 0)
    {
        if (out != nullptr && size > 0)
            out[0] = '\0';
        return -1;
    }
    // The result can be size or more, which tells the caller that the text was cut.
    return n;
}

// The sign is taken off by hand because from_chars refuses a leading "+", and it is applied again
// after saturation: "-1e39" becomes -FLT_MAX.
float FxAtof(const char* text)
{
    if (text == nullptr)
        return 0.0f;
    const char* s = text;
    while (IsBlank(*s) || *s == '\f' || *s == '\v')
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
    {
        negative = *s == '-';
        ++s;
    }
    // Only decimal numbers: no second sign, no "inf", "nan" or hexadecimal.
    if (!(IsDigit(*s) || (*s == '.' && IsDigit(s[1]))))
        return 0.0f;

    double d = 0.0;
    const std::from_chars_result r = std::from_chars(s, s + std::strlen(s), d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: find which from the decimal exponent.
        const char* c = s;
        // from_chars leaves d untouched when out of range, so overflow and underflow look alike.
        // magnitude becomes the power of ten of the first non-zero digit: "123e400" gives 2 + 400
        // = 402 and ends as FLT_MAX, while "0.001e-400" gives -3 - 400 = -403 and ends as 0.
        long magnitude = 0;
        while (*c == '0')
            ++c;
        long intDigits = 0;
        while (IsDigit(*c))
        {
            ++intDigits;
            ++c;
        }
        if (intDigits > 0)
            magnitude = intDigits - 1;
        if (*c == '.')
            ++c;
        if (intDigits == 0)
        {
            long zeros = 0;
            while (*c == '0')
            {
                ++zeros;
                ++c;
            }
            magnitude = -(zeros + 1);
        }
        while (IsDigit(*c))
            ++c;
        if (*c == 'e' || *c == 'E')
        {
            ++c;
            bool expNegative = false;
            if (*c == '+' || *c == '-')
            {
                expNegative = *c == '-';
                ++c;
            }
            long e = 0;
            while (IsDigit(*c))
            {
                // Further digits are skipped once e reaches a million, so it never exceeds 9999999
                // and cannot overflow even a 32-bit long.
                if (e < 1000000)
                    e = e * 10 + (*c - '0');
                ++c;
            }
            magnitude += expNegative ? -e : e;
        }
        d = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    else if (r.ec != std::errc())
        d = 0.0;
    const float f = Saturate(d);
    return negative ? -f : f;
}

// src must not overlap out, since the bytes move with memcpy. A null src gives an empty text.
size_t FxCopyText(char* out, size_t size, const char* src)
{
    if (out == nullptr || size == 0)
        return 0;
    if (src == nullptr)
    {
        out[0] = '\0';
        return 0;
    }
    size_t n = std::strlen(src);
    if (n > size - 1)
    {
        // src[n] is the first byte dropped; if it is a continuation byte, the cut falls inside a
        // character. With size 4 and "ab" plus a three-byte character, n goes from 3 to 2 and only
        // "ab" is copied.
        n = size - 1;
        // Back off to the start of a UTF-8 sequence (at most three continuation bytes).
        for (int i = 0; i < 3 && n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80; ++i)
            --n;
    }
    std::memcpy(out, src, n);
    out[n] = '\0';
    return n;
}

// ---------------------------------------------------------------------------
// Units

void FxUIFormatText(const FxUIFormat* fmt, float value, char out[128])
{
    // out must have room for 128 bytes; the array size in the parameter is not enforced by the
    // language.
    if (out == nullptr)
        return;
    out[0] = '\0';
    // displayText supplies the whole text, so the value and label steps below are skipped and no
    // unit is added.
    if (fmt != nullptr && fmt->displayText != nullptr)
    {
        fmt->displayText(fmt, value, out, 128);
        out[127] = '\0';
        return;
    }

    char valueText[128] = "";
    if (fmt != nullptr && fmt->hostText != nullptr)
    {
        fmt->hostText(fmt, value, valueText, 128);
        // Forces an end in case the callback filled all 128 bytes without a terminator.
        valueText[127] = '\0';
    }
    else
        FxSnprintf(valueText, sizeof valueText, PrintfFormatOf(fmt), static_cast<double>(value));

    char label[128] = "";
    if (fmt != nullptr && fmt->labelText != nullptr)
    {
        fmt->labelText(fmt, value, label, 128);
        label[127] = '\0';
    }
    else
        FxCopyText(label, sizeof label, LabelOf(fmt));

    // An empty label must not leave a trailing space: "440" with "Hz" gives "440 Hz", with "" just
    // "440".
    if (label[0] != '\0')
    {
        // Two texts of 127 bytes, a space and the terminator need 256, so nothing is lost here.
        // The cut to 127 is left to FxCopyText, which keeps UTF-8 characters whole.
        char joined[260];
        FxSnprintf(joined, sizeof joined, "%s %s", valueText, label);
        FxCopyText(out, 128, joined);
    }
    else
        FxCopyText(out, 128, valueText);
}

void FxFormatLabelFirst(const FxUIFormat* fmt, float value, char* out, int size)
{
    // The label becomes part of the format, so its own "%" signs are doubled.
    char format[260];
    size_t k = 0;
    // Each pass may add two bytes, so k ends at 127 at most and at least 133 bytes remain for the
    // value format. Label "Q" with "%.1f" and value 2 gives "Q2.0", with no space between.
    for (const char* c = LabelOf(fmt); *c != '\0' && k + 2 < 128; ++c)
    {
        if (*c == '%')
            format[k++] = '%';
        format[k++] = *c;
    }
    format[k] = '\0';
    FxSnprintf(format + k, sizeof format - k, "%s", PrintfFormatOf(fmt));
    char text[128];
    FxSnprintf(text, sizeof text, format, static_cast<double>(value));
    CopyOut(out, size, text);
}

void FxFormatPercent(const FxUIFormat* fmt, float value, char* out, int size)
{
    char text[128];
    FxSnprintf(text, sizeof text, PrintfFormatOf(fmt), static_cast<double>(value * 100.0f));
    CopyOut(out, size, text);
}

// Scales the value but adds no unit, so it suits hostText: 0.25 s with "%.0f" gives "250", and
// FxUIFormatText appends the label "ms".
void FxFormatSecAsMs(const FxUIFormat* fmt, float value, char* out, int size)
{
    char text[128];
    FxSnprintf(text, sizeof text, PrintfFormatOf(fmt), static_cast<double>(value * 1000.0f));
    CopyOut(out, size, text);
}

// Writes its own unit and ignores the record's strings, so it belongs in displayText; as hostText
// the label would follow a second time. 0.5 gives "0.50 ms", 5 gives "5.0 ms", 250 gives "250 ms".
void FxFormatMs(const FxUIFormat*, float value, char* out, int size)
{
    const char* format = value < 1.0f ? "%.2f ms" : (value < 10.0f ? "%.1f ms" : "%.0f ms");
    char text[128];
    FxSnprintf(text, sizeof text, format, static_cast<double>(value));
    CopyOut(out, size, text);
}

void FxFormatHz(const FxUIFormat*, float value, char* out, int size)
{
    char text[128];
    // Precision falls as the value grows: 440 gives "440 Hz", 1500 gives "1.50 kHz", 12000 gives
    // "12.0 kHz".
    if (value < 1000.0f)
        FxSnprintf(text, sizeof text, "%.0f Hz", static_cast<double>(value));
    else if (value < 10000.0f)
        FxSnprintf(text, sizeof text, "%.2f kHz", static_cast<double>(value / 1000.0f));
    else
        FxSnprintf(text, sizeof text, "%.1f kHz", static_cast<double>(value / 1000.0f));
    CopyOut(out, size, text);
}

void FxFormat3Digits(const FxUIFormat*, float value, char* out, int size)
{
    // The limits sit where rounding would add a digit: 9.996 with "%.2f" would print "10.00", so
    // it takes "%.1f" and prints "10.0".
    const char* format = value < 9.995f ? "%.2f" : (value < 99.95f ? "%.1f" : "%.0f");
    char text[128];
    FxSnprintf(text, sizeof text, format, static_cast<double>(value));
    CopyOut(out, size, text);
}

void FxFormat5Digits(const FxUIFormat*, float value, char* out, int size)
{
    const char* format;
    // Same rounding limits as in FxFormat3Digits, for five digits: 440 gives "440.00" and 12345.6
    // gives "12346".
    if (value < 9.99995f)
        format = "%.4f";
    else if (value < 99.9995f)
        format = "%.3f";
    else if (value < 999.995f)
        format = "%.2f";
    else if (value < 9999.95f)
        format = "%.1f";
    else
        format = "%.0f";
    char text[128];
    FxSnprintf(text, sizeof text, format, static_cast<double>(value));
    CopyOut(out, size, text);
}

void FxFormatOnOff(const FxUIFormat*, float value, char* out, int size)
{
    CopyOut(out, size, value >= 0.5f ? "On" : "Off");
}

float FxParseOnOff(const FxUIFormat*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    // Matches "on" in any case and nothing longer. Each character is read only if the one before
    // matched, so a short text is not read past its end.
    const bool on = (text[0] == 'o' || text[0] == 'O') && (text[1] == 'n' || text[1] == 'N') && text[2] == '\0';
    return on ? 1.0f : 0.0f;
}

float FxParsePercent(const FxUIFormat*, const char* text)
{
    float v;
    ScanFloat(&text, &v);
    return v / 100.0f;
}

float FxParseMsAsSec(const FxUIFormat*, const char* text)
{
    float v;
    ScanFloat(&text, &v);
    return v / 1000.0f;
}

float FxParseMs(const FxUIFormat*, const char* text)
{
    float v;
    // Returning here also keeps a null text away from SkipBlanks, which dereferences it.
    if (!ScanFloat(&text, &v))
        return 0.0f;
    const char* s = SkipBlanks(text);
    // Only the first letter of the unit counts: "1.5 s" gives 1500, "20 ms" stays 20. The product
    // is formed in double so that a large number saturates instead of becoming infinite.
    if (*s == 's' || *s == 'S')
        v = Saturate(static_cast<double>(v) * 1000.0);
    return v;
}

float FxParseHz(const FxUIFormat*, const char* text)
{
    float v;
    if (!ScanFloat(&text, &v))
        return 0.0f;
    const char* s = SkipBlanks(text);
    // A number under 20 is taken as kHz even without a "k": "12" gives 12000, "1.5 kHz" gives
    // 1500, "440" stays 440.
    if (*s == 'k' || *s == 'K' || v < 20.0f)
        v = Saturate(static_cast<double>(v) * 1000.0);
    return v;
}

float FxParseRatio(const FxUIFormat*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    // The number after the first colon counts, matching the "1:%.1f" stock format: "1:4.0" gives
    // 4. Without a colon the text is read from its start.
    if (const char* colon = std::strchr(text, ':'))
        text = colon + 1;
    float v;
    ScanFloat(&text, &v);
    return v;
}

float FxParseNegDb(const FxUIFormat*, const char* text)
{
    float v;
    ScanFloat(&text, &v);
    // A typed "6" is taken as -6, so the minus sign may be left out.
    return v > 0.0f ? -v : v;
}

// Entries are positional and must follow the field order of FxUIFormat. Several have no parse
// function, so test it for null before calling. The first record's displayText makes
// FxUIFormatText skip its label and printf format.
const FxUIFormat FxStockFormats[FxStockFormatCount] = {
    {nullptr, nullptr, FxFormatMs, FxParseMs, nullptr, "ms", "%.0f"},
    {nullptr, FxFormat3Digits, nullptr, nullptr, nullptr, "Hz", "%.3f"},
    {nullptr, nullptr, nullptr, FxParseNegDb, nullptr, "dB", "%.1f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "sec", "%.3f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "", "%.0f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "", "%.3f"},
    {nullptr, nullptr, nullptr, FxParseRatio, nullptr, "", "1:%.1f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "oct", "%.3f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "cents", "%.1f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "", "%.1f:1"},
    {nullptr, FxFormatSecAsMs, nullptr, FxParseMsAsSec, nullptr, "ms", "%.0f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "%", "%.0f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "deg", "%.0f"},
    {nullptr, FxFormat5Digits, nullptr, nullptr, nullptr, "Hz", "%.3f"},
};

// ---------------------------------------------------------------------------
// Descriptor

FxUIParam::~FxUIParam()
{
    // Without the flag the name belongs to someone else, perhaps a string literal, and must not be
    // freed.
    if ((flags & FxUIParamOwnsName) != 0)
        FxFree(const_cast<char*>(name));
    flags &= ~FxUIParamOwnsName;
    name = kEmptyText;
}

float FxUIParamNormalize(const FxUIParam* p, float x)
{
    float n;
    if ((p->flags & FxUIParamLogTaper) != 0)
    {
        // Rejects whatever would make the logarithms or the division below undefined, including a
        // NaN x.
        if (p->max <= 0.0f || p->min <= 0.0f || !(x > 0.0f) || p->max == p->min)
            n = 0.0f;
        else
            n = std::log(x / p->min) / std::log(p->max / p->min);
    }
    else if (p->max == p->min)
        n = 0.0f;
    else
        n = (x - p->min) / (p->max - p->min);
    n = Clamp01(n);
    // Undoes the skew of FxUIParamDenormalize, so the two must change together. For range 0..10
    // and skew 2, plain 2.5 gives 0.25, then 0.5; going back, 0.5 gives 0.25, then 2.5. The clamp
    // comes first because pow of a negative base and a fractional exponent is NaN.
    if (p->skew != 1.0f)
        n = std::pow(n, 1.0f / p->skew);
    return n;
}

float FxUIParamDenormalize(const FxUIParam* p, float n)
{
    n = Clamp01(n);
    if (p->skew != 1.0f)
        n = std::pow(n, p->skew);
    if ((p->flags & FxUIParamLogTaper) != 0)
    {
        if (p->max <= 0.0f || p->min <= 0.0f)
            return 0.0f;
        // Equal steps of n multiply by equal factors: for 20..20000, n = 0.5 gives about 632. The
        // integer flag has no effect on this branch.
        return p->min * std::pow(p->max / p->min, n);
    }
    const float r = (p->max - p->min) * n;
    // Rounds the distance from min, not the value itself: for 0.5..3.5 and n = 0.4, 1.2 becomes 1
    // and the result is 1.5.
    if ((p->flags & FxUIParamInteger) != 0)
        return p->min + std::round(r);
    return p->min + r;
}

void FxUIParamSetValue(FxUIParam* p, float x)
{
    if (p == nullptr)
        return;
    if (!std::isfinite(x))
    {
        // A host or a broken preset handing over NaN or infinity must not
        // reach the effect; the value in force stays.
        if (gOvLogLevel >= 4)
            OvLogDebug("FxUIParam", "%s ignoring non-finite value\n", p->name != nullptr ? p->name : kEmptyText);
        return;
    }
    const float v = x > p->max ? p->max : (x < p->min ? p->min : x);
    // An unchanged value triggers neither callback nor slot, only the log line. The store comes
    // first, so an onChange that reads the value back sees the new one.
    if (v != p->value.load(std::memory_order_relaxed))
    {
        p->value.store(v, std::memory_order_relaxed);
        if (p->onChange != nullptr)
            p->onChange(p, p->userData, v);
        if (p->param != nullptr)
            FxParamSetTarget(p->param, v);
    }
    FxUIParamLog(p);
}

void FxUIParamSetNormalized(FxUIParam* p, float n)
{
    if (p == nullptr)
        return;
    // Must precede the pick-up logic: NaN would otherwise choose a side there, and Clamp01 would
    // turn it into 0.
    if (!std::isfinite(n))
    {
        if (gOvLogLevel >= 4)
            OvLogDebug("FxUIParam", "%s ignoring non-finite value\n", p->name != nullptr ? p->name : kEmptyText);
        return;
    }
    const float current = FxUIParamNormalize(p, p->value.load(std::memory_order_relaxed));
    // Pick-up keeps a knob from making the value jump. The first input after arming fixes the side
    // it approaches from. With current 0.5, an input of 0.2 selects 1 and is ignored, 0.45 is
    // ignored too, and 0.5 is let through and sets 3, after which every input passes. pickup is a
    // plain int, so calls for one parameter must not overlap.
    if (p->pickup == 0)
        p->pickup = n < current ? 1 : 2;
    if (p->pickup == 1)
    {
        // The 1/256 margin accepts an input just short of the value: with current 0.5, from about
        // 0.496 upwards.
        if (n < current - 1.0f / 256.0f)
            return;
        p->pickup = 3;
    }
    else if (p->pickup == 2)
    {
        if (n > current + 1.0f / 256.0f)
            return;
        p->pickup = 3;
    }
    FxUIParamSetValue(p, FxUIParamDenormalize(p, n));
}

void FxUIParamLog(const FxUIParam* p)
{
    // Tested first so that no text is formatted when the line would not be printed.
    if (p == nullptr || gOvLogLevel < 4)
        return;
    char name[128];
    FxCopyText(name, sizeof name, p->name != nullptr ? p->name : kEmptyText);
    char text[128];
    FxUIFormatText(p->format, p->value.load(std::memory_order_relaxed), text);
    OvLogDebug("FxUIParam", "%s %s\n", name, text);
}

// ---------------------------------------------------------------------------
// Tokenizer

bool TextScanInit(TextScan* scan, int64_t capacity, int flags)
{
    // Overwrites token without freeing it, so a scanner in use must go through TextScanFree first.
    if (scan == nullptr)
        return false;
    if (capacity < 1)
        capacity = 1;
    scan->capacity = capacity;
    scan->flags = flags;
    scan->token = static_cast<char*>(FxAlloc(static_cast<size_t>(capacity) + 1));
    scan->cursor = scan->token;
    if (scan->token == nullptr)
        return false;
    scan->token[0] = '\0';
    return true;
}

char* TextScanSpan(TextScan* scan, const char** text, const char* set)
{
    if (scan == nullptr || scan->token == nullptr)
        return nullptr;
    scan->cursor = scan->token;
    if (text != nullptr && *text != nullptr && set != nullptr)
    {
        const char* s = *text;
        // The end test is needed because strchr also finds the terminator of set and would carry
        // the loop past the end of the text.
        while (*s != '\0' && std::strchr(set, *s) != nullptr)
        {
            // Characters beyond the token's room are dropped but still skipped in the text.
            if (scan->cursor - scan->token < scan->capacity - 1)
                *scan->cursor++ = *s;
            ++s;
        }
        *text = s;
    }
    *scan->cursor = '\0';
    return scan->token;
}

int TextScanNumber(TextScan* scan, const char** text, char** tokenOut)
{
    if (tokenOut != nullptr)
        *tokenOut = nullptr;
    if (scan == nullptr || scan->token == nullptr || text == nullptr || *text == nullptr)
        return 0;
    const char* s = *text;
    while (IsBlank(*s))
        ++s;
    const char* start = s;
    // The token keeps the whole run of "-". FxAtof accepts one sign only, so "--6" scans as a
    // number but converts to 0.
    while (*s == '-')
        ++s;
    const char* intStart = s;
    while (IsDigit(*s))
        ++s;
    const bool hasInt = s != intStart;
    while (*s == '.')
        ++s;
    const char* fracStart = s;
    while (IsDigit(*s))
        ++s;
    const bool hasFrac = s != fracStart;
    if (!hasInt && !hasFrac)
    {
        *text = s;
        return 0;
    }
    if (*s == 'e' || *s == 'E')
    {
        ++s;
        if (*s == '+' || *s == '-')
            ++s;
        const char* expStart = s;
        while (IsDigit(*s))
            ++s;
        // An exponent mark without digits rejects the whole number: "5e" returns 0, with *text
        // left after the "e".
        if (s == expStart)
        {
            *text = s;
            return 0;
        }
    }
    *text = s;
    // Strict mode refuses "5k" but takes "5 k". *text has already moved past the number in both
    // cases.
    if ((scan->flags & TextScanStrict) != 0 && *s != '\0' && !IsBlank(*s))
        return 0;

    int64_t n = s - start;
    // A number longer than the room is shortened and still returns 1, while *text stands after its
    // full length.
    if (n > scan->capacity - 1)
        n = scan->capacity - 1;
    std::memcpy(scan->token, start, static_cast<size_t>(n));
    scan->token[n] = '\0';
    scan->cursor = scan->token + n;
    if (tokenOut != nullptr)
        *tokenOut = scan->token;
    return 1;
}

void TextScanFree(TextScan* scan)
{
    if (scan == nullptr)
        return;
    FxFree(scan->token);
    // With token null, later scans on this scanner return nothing instead of touching freed
    // memory. The struct itself stays with the caller.
    scan->token = nullptr;
    scan->cursor = nullptr;
}
