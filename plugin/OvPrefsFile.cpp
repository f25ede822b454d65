#include "plugin/OvPrefsFile.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
constexpr size_t kMaxPrefsBytes = 1u << 20;

bool IsValidUtf8(const uint8_t* s, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        const uint8_t c = s[i];
        size_t extra;
        uint32_t cp;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
        {
            extra = 1;
            cp = c & 0x1Fu;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            cp = c & 0x0Fu;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            cp = c & 0x07u;
        }
        else
            return false;
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const uint8_t t = s[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3Fu);
        }
        // Overlong forms and values beyond Unicode.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}
// A small, strict reader of the XML that a preferences file holds: an
// optional declaration, comments, one root element with quoted attributes,
// text, the five named entities and numeric character references, and
// properly nested child elements (at most kMaxDepth deep). Anything else
// (doctype, CDATA, processing instructions after the start, stray or
// unterminated markup) is refused: JUCE's own reader loops for ever or reads
// beyond its buffer on some such texts.
constexpr int kMaxDepth = 32;

class XmlSubset
{
public:
    XmlSubset(const char* text, size_t size) : s(text), end(text + size) {}

    bool Document()
    {
        if (end - s >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0)
            s += 3;
        SkipSpace();
        if (Starts("<?"))
        {
            if (!Starts("<?xml") || !SkipPast("?>"))
                return false;
        }
        if (!Misc())
            return false;
        if (!Element())
            return false;
        if (!Misc())
            return false;
        return s == end;
    }

private:
    const char* s;
    const char* end;
    struct Name
    {
        const char* begin;
        size_t length;
    };

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsNameStart(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }
    static bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    bool Starts(const char* t) const
    {
        const size_t n = std::strlen(t);
        return size_t(end - s) >= n && std::memcmp(s, t, n) == 0;
    }
    void SkipSpace()
    {
        while (s < end && IsSpace(*s))
            ++s;
    }
    bool SkipPast(const char* t)
    {
        const size_t n = std::strlen(t);
        for (; size_t(end - s) >= n; ++s)
            if (std::memcmp(s, t, n) == 0)
            {
                s += n;
                return true;
            }
        return false;
    }
    // Blanks and comments.
    bool Misc()
    {
        for (;;)
        {
            SkipSpace();
            if (!Starts("<!--"))
                return true;
            s += 4;
            if (!SkipPast("-->"))
                return false;
        }
    }
    bool ReadName(Name* name)
    {
        if (s >= end || !IsNameStart(*s))
            return false;
        name->begin = s;
        while (s < end && IsNameChar(*s))
            ++s;
        name->length = size_t(s - name->begin);
        return true;
    }
    // After the "&".
    bool Entity()
    {
        const char* semicolon = s;
        while (semicolon < end && semicolon - s < 12 && *semicolon != ';')
            ++semicolon;
        if (semicolon >= end || *semicolon != ';')
            return false;
        const std::string e(s, semicolon);
        s = semicolon + 1;
        if (e == "amp" || e == "lt" || e == "gt" || e == "quot" || e == "apos")
            return true;
        if (e.size() < 2 || e[0] != '#')
            return false;
        const bool hex = e[1] == 'x' || e[1] == 'X';
        const size_t first = hex ? 2 : 1;
        if (e.size() <= first || e.size() - first > 6)
            return false;
        unsigned long v = 0;
        for (size_t i = first; i < e.size(); ++i)
        {
            const char c = e[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            v = v * (hex ? 16 : 10) + unsigned(d);
        }
        // JUCE writes control characters of values this way too.
        return v >= 1 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
    }
    bool AttributeValue()
    {
        if (s >= end || (*s != '"' && *s != '\''))
            return false;
        const char quote = *s++;
        while (s < end && *s != quote)
        {
            if (*s == '<')
                return false;
            if (*s++ == '&' && !Entity())
                return false;
        }
        if (s >= end)
            return false;
        ++s;
        return true;
    }
    // A start tag and its attributes; *empty tells whether it closed itself.
    bool StartTag(Name* name, bool* empty)
    {
        if (s >= end || *s != '<')
            return false;
        ++s;
        if (!ReadName(name))
            return false;
        for (;;)
        {
            const char* before = s;
            SkipSpace();
            if (Starts("/>"))
            {
                s += 2;
                *empty = true;
                return true;
            }
            if (Starts(">"))
            {
                ++s;
                *empty = false;
                return true;
            }
            if (s == before) // an attribute needs a blank before it
                return false;
            Name attr;
            if (!ReadName(&attr))
                return false;
            SkipSpace();
            if (s >= end || *s != '=')
                return false;
            ++s;
            SkipSpace();
            if (!AttributeValue())
                return false;
        }
    }
    bool Element()
    {
        Name stack[kMaxDepth];
        int depth = 0;
        bool empty = false;
        if (!StartTag(&stack[0], &empty))
            return false;
        if (empty)
            return true;
        depth = 1;
        while (depth > 0)
        {
            if (s >= end)
                return false;
            if (*s == '&')
            {
                ++s;
                if (!Entity())
                    return false;
            }
            else if (*s != '<')
            {
                if (*s == '>')
                    return false;
                ++s;
            }
            else if (Starts("<!--"))
            {
                s += 4;
                if (!SkipPast("-->"))
                    return false;
            }
            else if (Starts("</"))
            {
                s += 2;
                Name close;
                if (!ReadName(&close))
                    return false;
                const Name& open = stack[depth - 1];
                if (close.length != open.length || std::memcmp(close.begin, open.begin, open.length) != 0)
                    return false;
                SkipSpace();
                if (s >= end || *s != '>')
                    return false;
                ++s;
                --depth;
            }
            else
            {
                if (depth >= kMaxDepth)
                    return false;
                if (!StartTag(&stack[depth], &empty))
                    return false;
                if (!empty)
                    ++depth;
            }
        }
        return true;
    }
};
} // namespace

bool OvPrefsBytesAreReadable(const void* data, size_t size)
{
    if (size > kMaxPrefsBytes)
        return false;
    if (size == 0)
        return true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // JUCE's binary formats ("PROP" plain, "CPRP" compressed) hold counts and
    // zero-terminated strings, not text.
    if (size >= 4 && (std::memcmp(bytes, "PROP", 4) == 0 || std::memcmp(bytes, "CPRP", 4) == 0))
        return true;
    if (!IsValidUtf8(bytes, size))
        return false;
    // No text of ours holds a zero byte.
    if (std::memchr(bytes, 0, size) != nullptr)
        return false;
    const size_t length = size;
    // Only blanks: JUCE reads it as an empty set of preferences.
    size_t k = 0;
    while (k < length && (bytes[k] == ' ' || bytes[k] == '\t' || bytes[k] == '\r' || bytes[k] == '\n'))
        ++k;
    if (k == length)
        return true;
    return XmlSubset(reinterpret_cast<const char*>(bytes), length).Document();
}

juce::File OvSetAsideUnreadablePrefs(const juce::File& prefsFile)
{
    if (!prefsFile.existsAsFile())
        return {};
    if (prefsFile.getSize() <= static_cast<juce::int64>(kMaxPrefsBytes))
    {
        juce::MemoryBlock bytes;
        if (!prefsFile.loadFileAsData(bytes))
            return {};
        if (OvPrefsBytesAreReadable(bytes.getData(), bytes.getSize()))
            return {};
    }
    const juce::File aside = prefsFile.getSiblingFile(prefsFile.getFileNameWithoutExtension() + " damaged.xml")
                                 .getNonexistentSibling(false);
    if (prefsFile.moveFileTo(aside))
    {
        (void)prefsFile.create();
        return aside;
    }
    // Cannot be moved: a copy, then the file is emptied; it is never read.
    const bool kept = prefsFile.copyFileTo(aside);
    (void)prefsFile.replaceWithData("", 0);
    return kept ? aside : juce::File();
}
