// Parameter descriptors, value units and the small text scanner.
//
// A descriptor (FxUIParam) is what the host and the editor work through: it
// holds a parameter's plain value, range, taper and unit, maps between plain
// values and the normalised 0..1 values of hosts and knobs, and hands every
// changed value to the effect's FxParam slot.
//
// All number formatting and parsing here is independent of the C locale: a
// host that sets LC_NUMERIC to a decimal-comma locale still gets "0.5".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct FxParam;
struct FxUIParam;
struct FxUIFormat;

// ---------------------------------------------------------------------------
// Bounded, locale-independent formatting and number conversion

// printf into at most `size` bytes, always terminated (when size > 0), with the
// "C" numeric conventions whatever the process locale. Returns the length the
// full text has, or -1 on a formatting error.
int FxSnprintf(char* out, size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// atof with the "C" numeric conventions: leading blanks, one optional sign,
// digits, an optional point and digits, an optional exponent; anything else
// ends the number and a text without a number gives 0. Unlike atof the result
// is always finite and within float range: magnitudes beyond it saturate to
// +/-FLT_MAX, and texts such as "inf" or "nan" are not numbers (0).
float FxAtof(const char* text);

// Copies at most size - 1 bytes of src to out and terminates it (size > 0).
// The cut never splits a UTF-8 sequence. Returns the number of bytes copied.
size_t FxCopyText(char* out, size_t size, const char* src);

// ---------------------------------------------------------------------------
// Units

// Writes the text of a value, at most size - 1 characters and a terminator.
typedef void (*FxUIFormatTextFn)(const FxUIFormat* fmt, float value, char* out, int size);
// Turns a text into a plain value.
typedef float (*FxUIFormatParseFn)(const FxUIFormat* fmt, const char* text);

struct FxUIFormat
{
    FxUIFormatTextFn labelText;   // the unit text, in place of `label`
    FxUIFormatTextFn hostText;    // the bare value text, in place of `printfFormat`
    FxUIFormatTextFn displayText; // the complete text with its unit
    FxUIFormatParseFn parse;
    const void* reserved;         // null in every record
    const char* label;            // the unit, such as "Hz", or ""
    const char* printfFormat;     // the format of a bare value, such as "%.0f"
};

// The display text of a value with its unit (at most 127 characters).
void FxUIFormatText(const FxUIFormat* fmt, float value, char out[128]);

// Formatters (FxUIFormatTextFn).
void FxFormatLabelFirst(const FxUIFormat* fmt, float value, char* out, int size);
void FxFormatPercent(const FxUIFormat* fmt, float value, char* out, int size);
void FxFormatSecAsMs(const FxUIFormat* fmt, float value, char* out, int size);
void FxFormatMs(const FxUIFormat* fmt, float value, char* out, int size);
void FxFormatHz(const FxUIFormat* fmt, float value, char* out, int size);
void FxFormat3Digits(const FxUIFormat* fmt, float value, char* out, int size);
void FxFormat5Digits(const FxUIFormat* fmt, float value, char* out, int size);
void FxFormatOnOff(const FxUIFormat* fmt, float value, char* out, int size);

// Parsers (FxUIFormatParseFn). A text without a number gives 0; the result is
// always finite.
float FxParseOnOff(const FxUIFormat* fmt, const char* text);
float FxParsePercent(const FxUIFormat* fmt, const char* text);
float FxParseMsAsSec(const FxUIFormat* fmt, const char* text);
float FxParseMs(const FxUIFormat* fmt, const char* text);
float FxParseHz(const FxUIFormat* fmt, const char* text);
float FxParseRatio(const FxUIFormat* fmt, const char* text);
float FxParseNegDb(const FxUIFormat* fmt, const char* text);

// The library's stock units: ms, Hz (3 digits), dB, sec, plain integer,
// plain 3 decimals, 1:x ratio, oct, cents, x:1 ratio, seconds shown as ms,
// %, deg, Hz (5 digits).
enum { FxStockFormatCount = 14 };
extern const FxUIFormat FxStockFormats[FxStockFormatCount];

// ---------------------------------------------------------------------------
// Descriptor

enum
{
    FxUIParamLogTaper = 1,
    FxUIParamInteger = 4,
    FxUIParamOwnsName = 8,
    FxUIParamLatency = 0x10,
};

typedef void (*FxUIParamChangeFn)(FxUIParam* p, void* userData, float value);

struct FxUIParam
{
    const char* name = nullptr;        // owned (from FxAlloc) when FxUIParamOwnsName is set
    const FxUIFormat* format = nullptr;
    FxParam* param = nullptr;          // the linked effect slot, or null
    int flags = 0;
    int pickup = 3;                    // 0 armed, 1 from below, 2 from above, 3 follow
    // The plain value in force. Editors and meters read it without the
    // processor's lock, hence atomic (relaxed order is enough: it is a value,
    // not a hand-over of other data).
    std::atomic<float> value{0.0f};
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    void* userData = nullptr;
    FxUIParamChangeFn onChange = nullptr;
    float skew = 1.0f;

    FxUIParam() = default;
    ~FxUIParam();
    FxUIParam(const FxUIParam&) = delete;
    FxUIParam& operator=(const FxUIParam&) = delete;
};

// The plain value in force.
inline float FxUIParamGetValue(const FxUIParam* p) { return p->value.load(std::memory_order_relaxed); }

float FxUIParamNormalize(const FxUIParam* p, float plain);
float FxUIParamDenormalize(const FxUIParam* p, float normalised);
// Clamps and stores a plain value and hands a changed one to the linked slot.
// A NaN or infinite value is ignored.
void FxUIParamSetValue(FxUIParam* p, float plain);
// The same from a normalised value, through the pick-up rule.
void FxUIParamSetNormalized(FxUIParam* p, float normalised);
// The Debug line of the current value.
void FxUIParamLog(const FxUIParam* p);

// ---------------------------------------------------------------------------
// Tokenizer

struct TextScan
{
    int64_t capacity = 128; // token room; at most capacity - 1 characters are kept
    int flags = 0;          // TextScanStrict: a number must be followed by a blank or the end
    char* token = nullptr;  // capacity + 1 bytes, owned
    char* cursor = nullptr; // write position in token
};

enum { TextScanStrict = 1 };

// Prepares a scanner with a fresh token buffer. Returns false when the buffer
// cannot be obtained (the scanner then holds none and scans nothing).
bool TextScanInit(TextScan* scan, int64_t capacity = 128, int flags = 0);
// Moves *text over every character of `set`, copying them into the token.
char* TextScanSpan(TextScan* scan, const char** text, const char* set);
// Scans one number: blanks, a run of "-", digits, a run of ".", digits and an
// optional exponent. Returns 1 with *tokenOut pointing at the token, else 0.
// *text is left after what was taken.
int TextScanNumber(TextScan* scan, const char** text, char** tokenOut);
void TextScanFree(TextScan* scan);
