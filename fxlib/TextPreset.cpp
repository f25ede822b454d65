#include "fxlib/TextPreset.h"

#include "fxlib/FxUIParam.h"

#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Longest line the reader takes; a longer one is an error, never an
// unbounded allocation.
const size_t kMaxLineLength = 1u << 20;
// Header lines are written so that a reader with a 128-byte line buffer takes
// them in one piece, newline included.
const int kMaxHeaderLength = 127;

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* s)
{
    while (IsBlank(*s))
        ++s;
    return s;
}

const char* SkipSpacesAndTabs(const char* s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

bool IsEmptyLine(const char* s) { return *SkipBlanks(s) == '\0'; }

// Copies [begin, end) cut to 127 bytes (never inside a UTF-8 sequence).
void CopyRange(char out[128], const char* begin, const char* end)
{
    size_t n = static_cast<size_t>(end - begin);
    if (n > 127)
    {
        n = 127;
        for (int i = 0; i < 3 && n > 0 && (static_cast<unsigned char>(begin[n]) & 0xC0) == 0x80; ++i)
            --n;
    }
    std::memcpy(out, begin, n);
    out[n] = '\0';
}

// atoi without its undefined overflow: blanks, a sign, digits; anything else
// ends the number. Sets *overflow when the digits exceed the int range.
int ParseInt(const char* s, bool* overflow)
{
    *overflow = false;
    while (IsBlank(*s) || *s == '\f' || *s == '\v')
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
    {
        negative = *s == '-';
        ++s;
    }
    long long v = 0;
    for (; IsDigit(*s); ++s)
    {
        v = v * 10 + (*s - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
        {
            *overflow = true;
            v = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
    {
        *overflow = true;
        return INT_MAX;
    }
    if (v < INT_MIN)
    {
        *overflow = true;
        return INT_MIN;
    }
    return static_cast<int>(v);
}

// True when the line is a block header: after spaces and tabs, the word
// "preset" followed by a blank or the end of the line.
bool IsHeaderLine(const char* line)
{
    const char* s = SkipSpacesAndTabs(line);
    return std::strncmp(s, "preset", 6) == 0 && (s[6] == '\0' || IsBlank(s[6]));
}

void SetError(char* error, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void SetError(char* error, const char* format, ...)
{
    if (error == nullptr)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Only texts and integers (%s, %d, %X), which no locale changes.
    const int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        text[0] = '\0';
    // The text quotes the file (an unknown word), which need not be UTF-8.
    FxMakeValidUtf8(text, error, 256);
}

// Reads whole lines of any length (up to kMaxLineLength), so that the line
// numbers of messages are those an editor shows.
struct LineReader
{
    FILE* file = nullptr;
    // Or the text in memory.
    const unsigned char* text = nullptr;
    size_t textSize = 0;
    size_t textPos = 0;
    char* buffer = nullptr;
    size_t capacity = 0;
    int lineNumber = 0;
    bool atStart = true;
    int badByte = -1; // the first foreign byte of the last line read, or -1

    ~LineReader() { FxFree(buffer); }

    int Get()
    {
        if (text == nullptr)
            return getc(file);
        return textPos < textSize ? text[textPos++] : EOF;
    }

    // 1: a line is in buffer; 0: end of file; -1: too long; -2: out of memory;
    // -3: the line holds a byte no text of the format holds (badByte).
    int Read()
    {
        size_t length = 0;
        int c = Get();
        if (c == EOF)
            return 0;
        ++lineNumber;
        if (atStart)
        {
            atStart = false;
            // A byte-order mark, as some editors write at the start of UTF-8 text.
            if (c == 0xEF)
            {
                const int c2 = Get();
                const int c3 = c2 == 0xBB ? Get() : EOF;
                if (c2 == 0xBB && c3 == 0xBF)
                    c = Get();
                else
                {
                    // Not a mark: keep the bytes.
                    if (!Append(length, static_cast<char>(0xEF)))
                        return -2;
                    c = c2;
                    if (c2 == 0xBB)
                    {
                        if (!Append(length, static_cast<char>(0xBB)))
                            return -2;
                        c = c3;
                    }
                }
                if (c == EOF)
                    return Finish(length);
            }
        }
        badByte = -1;
        for (; c != EOF; c = Get())
        {
            if (length >= kMaxLineLength)
                return -1;
            // A zero byte would end the text early, and no writer puts one or
            // another control character there: the line is damaged. The line
            // is still read to its end, so that the next one keeps its number.
            if (IsForeignByte(c) && badByte < 0)
                badByte = c;
            if (!Append(length, c == 0 ? ' ' : static_cast<char>(c)))
                return -2;
            if (c == '\n')
                break;
        }
        const int rc = Finish(length);
        return rc == 1 && badByte >= 0 ? -3 : rc;
    }

    // The control characters of none of our writers (and of no text editor's
    // lines): all but tab, line feed and carriage return, and DEL.
    static bool IsForeignByte(int c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f; }

    bool Append(size_t& length, char c)
    {
        if (length + 2 > capacity)
        {
            const size_t newCapacity = capacity == 0 ? 256 : capacity * 2;
            char* grown = static_cast<char*>(FxAlloc(newCapacity));
            if (grown == nullptr)
                return false;
            if (length > 0)
                std::memcpy(grown, buffer, length);
            FxFree(buffer);
            buffer = grown;
            capacity = newCapacity;
        }
        buffer[length++] = c;
        return true;
    }

    int Finish(size_t length)
    {
        if (buffer == nullptr && !Append(length, ' '))
            return -2;
        buffer[length] = '\0';
        return 1;
    }
};

bool ReportReadFailure(int rc, const LineReader& reader, char* error)
{
    if (rc == -1)
        SetError(error, "line too long, line %d", reader.lineNumber);
    else if (rc == -2)
        SetError(error, "out of memory, line %d", reader.lineNumber);
    else if (rc == -3)
        SetError(error, "control character 0x%02X, line %d", static_cast<unsigned>(reader.badByte), reader.lineNumber);
    return rc < 0;
}

void Append(TextPresetList* list, TextPreset* p)
{
    p->next = nullptr;
    if (list->head == nullptr)
    {
        list->head = p;
        list->tail = p;
        return;
    }
    TextPreset* last = list->tail != nullptr ? list->tail : list->head;
    while (last->next != nullptr)
        last = last->next;
    last->next = p;
    list->tail = p;
}

// Copies src into out (room bytes with the terminator), replacing characters
// that would break the header line.
void SanitizeInto(char* out, size_t room, const char* src, bool isName)
{
    char cleaned[1024];
    size_t k = 0;
    for (const char* c = src != nullptr ? src : ""; *c != '\0' && k + 1 < sizeof cleaned; ++c)
    {
        char ch = *c;
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
            ch = ' ';
        else if (ch == '"')
            ch = isName ? '\'' : ' ';
        else if (ch == ',' && !isName)
            ch = ' ';
        cleaned[k++] = ch;
    }
    cleaned[k] = '\0';
    FxCopyText(out, room, cleaned);
}
} // namespace

char* FxStrDup(const char* s)
{
    if (s == nullptr)
        return nullptr;
    const size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(FxAlloc(n));
    if (copy != nullptr)
        std::memcpy(copy, s, n);
    return copy;
}

TextPreset* TextPresetNew(const char* name, const char* plug, int version, int numparam)
{
    if (numparam < 0 || numparam > TextPresetMaxParams)
        return nullptr;
    TextPreset* p = static_cast<TextPreset*>(FxAllocZero(sizeof(TextPreset)));
    if (p == nullptr)
        return nullptr;
    p->name = FxStrDup(name != nullptr ? name : "");
    p->plug = FxStrDup(plug != nullptr ? plug : "");
    p->version = version;
    p->numparam = numparam;
    if (numparam > 0)
        p->values = static_cast<float*>(FxAllocZero(static_cast<size_t>(numparam) * sizeof(float)));
    if (p->name == nullptr || p->plug == nullptr || (numparam > 0 && p->values == nullptr))
    {
        TextPresetFree(p);
        return nullptr;
    }
    return p;
}

void TextPresetListFree(TextPresetList* list)
{
    if (list == nullptr)
        return;
    TextPreset* p = list->head;
    while (p != nullptr)
    {
        TextPreset* next = p->next;
        TextPresetFree(p);
        p = next;
    }
    list->head = nullptr;
    list->tail = nullptr;
}

bool TextPresetCopyInto(const TextPreset* src, TextPreset** slot)
{
    if (src == nullptr || slot == nullptr)
        return false;
    TextPreset* copy = TextPresetNew(src->name, src->plug, src->version, src->numparam);
    if (copy == nullptr)
        return false;
    if (copy->numparam > 0 && src->values != nullptr)
        std::memcpy(copy->values, src->values, static_cast<size_t>(copy->numparam) * sizeof(float));
    TextPreset* old = *slot;
    *slot = copy;
    TextPresetFree(old);
    return true;
}

void TextPresetSetValues(const float* src, TextPreset* p)
{
    if (src == nullptr || p == nullptr || p->values == nullptr || p->numparam <= 0)
        return;
    std::memcpy(p->values, src, static_cast<size_t>(p->numparam) * sizeof(float));
}

bool TextPresetAppendText(const TextPreset* p, std::string& out)
{
    if (p == nullptr)
        return false;
    static const char kHeader[] = "preset name = \"%s\", plug = %s, version = %d, numparam = %d\n";
    const int count = p->numparam > 0 ? p->numparam : 0;

    // Room for the two texts within the header's 127 characters.
    const int fixed = FxSnprintf(nullptr, 0, kHeader, "", "", p->version, count);
    int room = kMaxHeaderLength - (fixed > 0 ? fixed : 0);
    if (room < 0)
        room = 0;

    char plug[128];
    SanitizeInto(plug, sizeof plug, p->plug, false);
    // The plug-in name is short in practice; an absurd one gives up half the room.
    if (static_cast<int>(std::strlen(plug)) > room / 2)
    {
        char cut[128];
        FxCopyText(cut, static_cast<size_t>(room / 2) + 1, plug);
        std::memcpy(plug, cut, sizeof plug);
    }
    const int nameRoom = room - static_cast<int>(std::strlen(plug));

    char name[128];
    SanitizeInto(name, static_cast<size_t>(nameRoom > 0 ? nameRoom : 0) + 1, p->name, true);

    char line[256];
    FxSnprintf(line, sizeof line, kHeader, name, plug, p->version, count);
    out += line;

    for (int i = 0; i < count; ++i)
    {
        float v = p->values != nullptr ? p->values[i] : 0.0f;
        // "nan" or "inf" would not read back as numbers and would shift every
        // later value of the file.
        if (!std::isfinite(v))
            v = 0.0f;
        char number[48];
        FxSnprintf(number, sizeof number, "%g", static_cast<double>(v));
        out += number;
        out += (i % 6 == 5 || i == count - 1) ? "\n" : " ";
    }
    return true;
}

bool TextPresetWrite(FILE* f, const TextPreset* p)
{
    if (f == nullptr || p == nullptr)
        return false;
    std::string text;
    TextPresetAppendText(p, text);
    fputs(text.c_str(), f);
    return ferror(f) == 0;
}

namespace
{
int ReadBlocks(LineReader& reader, TextPresetList* list, char* error)
{
    TextScan scan;
    if (!TextScanInit(&scan))
    {
        SetError(error, "out of memory, line %d", 0);
        return 0;
    }

    int result = 1;
    for (;;)
    {
        const int rc = reader.Read();
        if (rc == 0)
            break;
        if (ReportReadFailure(rc, reader, error))
        {
            result = 0;
            break;
        }
        const char* line = reader.buffer;
        if (line[0] == ';' || IsEmptyLine(line))
            continue;

        // The command word.
        const char* s = SkipSpacesAndTabs(line);
        const char* wordEnd = s;
        while (*wordEnd != '\0' && !IsBlank(*wordEnd))
            ++wordEnd;
        char word[128];
        CopyRange(word, s, wordEnd);
        if (std::strcmp(word, "preset") != 0)
        {
            SetError(error, "unknown command '%s', line %d", word, reader.lineNumber);
            result = 0;
            break;
        }
        s = wordEnd;

        // key = value pairs.
        char name[128] = "";
        char plug[128] = "";
        int version = 0;
        int numparam = 0;
        bool failed = false;
        for (;;)
        {
            s = SkipBlanks(s);
            if (*s == '\0')
                break;
            const char* key = s;
            while (*s != '\0' && !IsBlank(*s))
                ++s;
            const size_t keyLength = static_cast<size_t>(s - key);
            s = SkipBlanks(s);
            if (*s != '=')
            {
                SetError(error, "expected '=', line %d", reader.lineNumber);
                failed = true;
                break;
            }
            s = SkipBlanks(s + 1);
            char value[128];
            if (*s == '"')
            {
                const char* close = std::strchr(s + 1, '"');
                if (close == nullptr)
                {
                    SetError(error, "unterminated string, line %d", reader.lineNumber);
                    failed = true;
                    break;
                }
                CopyRange(value, s + 1, close);
                s = close + 1;
            }
            else
            {
                const char* begin = s;
                while (*s != '\0' && *s != ',' && *s != '\r' && *s != '\n')
                    ++s;
                CopyRange(value, begin, s);
            }
            if (*s == ',')
                ++s;

            if (keyLength == 4 && std::strncmp(key, "name", 4) == 0)
                std::memcpy(name, value, sizeof name);
            else if (keyLength == 4 && std::strncmp(key, "plug", 4) == 0)
                std::memcpy(plug, value, sizeof plug);
            else if (keyLength == 7 && std::strncmp(key, "version", 7) == 0)
            {
                bool overflow;
                version = ParseInt(value, &overflow);
            }
            else if (keyLength == 8 && std::strncmp(key, "numparam", 8) == 0)
            {
                // The count sizes an allocation: a negative, overflowing or
                // absurd one is refused.
                bool overflow;
                const int n = ParseInt(value, &overflow);
                if (overflow || n < 0 || n > TextPresetMaxParams)
                {
                    SetError(error, "bad numparam '%s', line %d", value, reader.lineNumber);
                    failed = true;
                    break;
                }
                numparam = n;
            }
        }
        if (failed)
        {
            result = 0;
            break;
        }

        // Names are shown, compared and written as UTF-8 text: bytes that are
        // no UTF-8 (a cut multi-byte sequence, another encoding) are replaced.
        char validName[4 * 128];
        char validPlug[4 * 128];
        FxMakeValidUtf8(name, validName, sizeof validName);
        FxMakeValidUtf8(plug, validPlug, sizeof validPlug);
        TextPreset* p = TextPresetNew(validName, validPlug, version, numparam);
        if (p == nullptr)
        {
            SetError(error, "out of memory, line %d", reader.lineNumber);
            result = 0;
            break;
        }

        // The values, over as many lines as they take.
        int got = 0;
        while (got < numparam && !failed)
        {
            const int vrc = reader.Read();
            if (vrc == 0)
            {
                SetError(error, "unexpected EOF, line %d", reader.lineNumber);
                failed = true;
                break;
            }
            if (ReportReadFailure(vrc, reader, error))
            {
                failed = true;
                break;
            }
            const char* v = reader.buffer;
            // The next block's header while values are still missing: the
            // block is short, and reading on would mix two presets.
            if (IsHeaderLine(v))
            {
                SetError(error, "missing values, line %d", reader.lineNumber);
                failed = true;
                break;
            }
            char* token = nullptr;
            while (got < numparam && TextScanNumber(&scan, &v, &token) != 0)
                p->values[got++] = FxAtof(token);
        }
        if (failed)
        {
            TextPresetFree(p);
            result = 0;
            break;
        }
        Append(list, p);
    }

    TextScanFree(&scan);
    return result;
}
} // namespace

int TextPresetReadFile(FILE* f, TextPresetList* list, char error[256])
{
    if (error != nullptr)
        error[0] = '\0';
    if (f == nullptr || list == nullptr)
    {
        SetError(error, "no file to read");
        return 0;
    }
    LineReader reader;
    reader.file = f;
    return ReadBlocks(reader, list, error);
}

int TextPresetReadText(const char* text, size_t size, TextPresetList* list, char error[256])
{
    if (error != nullptr)
        error[0] = '\0';
    if (list == nullptr || (text == nullptr && size > 0))
    {
        SetError(error, "no text to read");
        return 0;
    }
    static const char kEmpty[] = "";
    LineReader reader;
    reader.text = reinterpret_cast<const unsigned char*>(text != nullptr ? text : kEmpty);
    reader.textSize = size;
    return ReadBlocks(reader, list, error);
}

size_t FxMakeValidUtf8(const char* src, char* out, size_t room)
{
    if (out == nullptr || room == 0)
        return 0;
    static const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src != nullptr ? src : "");
    size_t k = 0;
    while (*s != 0)
    {
        // The bytes a valid sequence starting with s[0] would take, and the
        // range its second byte must lie in (no overlong forms, surrogates or
        // values above U+10FFFF).
        const unsigned char c = s[0];
        size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80)
            need = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            need = 2;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            need = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            need = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        // How much of it is there (stops at the terminator).
        size_t got = need > 0 ? 1 : 0;
        while (got < need && s[got] >= (got == 1 ? lo : 0x80) && s[got] <= (got == 1 ? hi : 0xBF))
            ++got;
        const bool valid = need > 0 && got == need;
        const char* piece = valid ? reinterpret_cast<const char*>(s) : kReplacement;
        const size_t length = valid ? need : 3;
        if (k + length + 1 > room)
            break; // cut between characters
        std::memcpy(out + k, piece, length);
        k += length;
        // A cut or broken sequence becomes one replacement character.
        s += got > 0 ? got : 1;
    }
    out[k] = '\0';
    return k;
}
