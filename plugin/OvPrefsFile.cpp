#include "plugin/OvPrefsFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fxlib/OvFileIO.h"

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

namespace
{
// Renames `from` to `to` unless something is at `to` already (never replaces).
// Returns 0, or the errno of the failure (EEXIST when `to` is taken).
int RenameNoReplace(const juce::File& from, const juce::File& to)
{
    const char* src = from.getFullPathName().toRawUTF8();
    const char* dst = to.getFullPathName().toRawUTF8();
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot rename without replacing: look first.
#endif
    struct stat st;
    if (::lstat(dst, &st) == 0)
        return EEXIST;
    return ::rename(src, dst) == 0 ? 0 : errno;
}

// "<name> damaged.xml", "<name> damaged2.xml", ...
juce::File SetAsideName(const juce::File& prefsFile, int n)
{
    const juce::String base = prefsFile.getFileNameWithoutExtension() + " damaged";
    return prefsFile.getSiblingFile(n <= 1 ? base + ".xml" : base + juce::String(n) + ".xml");
}

constexpr int kMaxSetAsideNames = 1000;

// Moves the file (whatever it is) to the first free set-aside name.
// Returns 0 and the name, or the errno of the failure.
int MoveToFreeName(const juce::File& prefsFile, juce::File& keptAs)
{
    for (int n = 1; n <= kMaxSetAsideNames; ++n)
    {
        const juce::File to = SetAsideName(prefsFile, n);
        const int err = RenameNoReplace(prefsFile, to);
        if (err == 0)
        {
            keptAs = to;
            return 0;
        }
        if (err != EEXIST)
            return err;
    }
    return EEXIST;
}

// Writes a copy of the bytes to the first free set-aside name, never
// replacing anything there.
bool CopyToFreeName(const juce::File& prefsFile, const juce::MemoryBlock& bytes, juce::File& keptAs)
{
    for (int n = 1; n <= kMaxSetAsideNames; ++n)
    {
        const juce::File to = SetAsideName(prefsFile, n);
        const int fd = ::open(to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const char* p = static_cast<const char*>(bytes.getData());
        size_t left = bytes.getSize();
        bool ok = true;
        while (left > 0 && ok)
        {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
            {
                p += n;
                left -= (size_t)n;
            }
        }
        ok = (::fsync(fd) == 0) && ok;
        ok = (::close(fd) == 0) && ok;
        if (!ok)
        {
            (void)to.deleteFile();
            return false;
        }
        keptAs = to;
        return true;
    }
    return false;
}
} // namespace

OvPrefsCheck OvSetAsideUnreadablePrefs(const juce::File& prefsFile)
{
    OvPrefsCheck check;
    juce::MemoryBlock bytes;
    juce::String reason;
    const OvReadStatus status = OvReadRegularFile(prefsFile, kMaxPrefsBytes, bytes, reason);
    if (status == OvReadStatus::Missing)
        return check;
    if (status == OvReadStatus::Ok)
    {
        if (OvPrefsBytesAreReadable(bytes.getData(), bytes.getSize()))
            return check;
        check.why = "not a preferences file JUCE can read";
    }
    else if (status == OvReadStatus::NotRegular)
        check.why = reason; // "not a regular file", "a folder, not a file"
    else
        check.why = juce::String(OvReadStatusName(status)) + ": " + reason;

    const int err = MoveToFreeName(prefsFile, check.keptAs);
    if (err == 0)
    {
        (void)prefsFile.create();
        check.outcome = OvPrefsCheck::SetAside;
        return check;
    }
    // Cannot be moved. Bytes that were read whole are copied aside and the
    // file emptied; anything else stays where it is, never to be loaded.
    if (status == OvReadStatus::Ok && CopyToFreeName(prefsFile, bytes, check.keptAs))
    {
        if (::truncate(prefsFile.getFullPathName().toRawUTF8(), 0) == 0)
        {
            check.outcome = OvPrefsCheck::SetAside;
            return check;
        }
        // Kept as a copy, but still in place: not to be loaded.
        check.why << ", kept as a copy, cannot be emptied: " << std::strerror(errno);
        check.outcome = OvPrefsCheck::Unusable;
        return check;
    }
    check.why << ", cannot be kept aside: " << std::strerror(err);
    check.outcome = OvPrefsCheck::Unusable;
    return check;
}
