// The text preset reader fed a whole file of arbitrary bytes.
//
// Whatever the file holds, the reader must end with 1 or with 0 and a
// terminated error text, the list must stay well formed (records in order,
// tail last, sane counts, finite values), and what was read must survive the
// writer: written out and read back, every record comes back with its
// version, count and values, and a second round trip changes nothing more.
// Names, plug-in names and the error text are valid UTF-8, the reader of
// text in memory reads what the reader of the open file reads, and a file
// holding a control character other than tab, CR and LF never reads whole.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fxlib/TextPreset.h"
#include "tests/fuzz/FuzzInput.h"

namespace brfuzz
{
struct TextPresetRead
{
    int rc = -1;
    std::string error;
    TextPresetList list = {nullptr, nullptr};
    TextPresetRead() = default;
    TextPresetRead(const TextPresetRead&) = delete;
    TextPresetRead& operator=(const TextPresetRead&) = delete;
    ~TextPresetRead() { TextPresetListFree(&list); }
};

inline bool IsValidUtf8(const char* s)
{
    std::vector<char> copy(std::strlen(s) * 3 + 4);
    FxMakeValidUtf8(s, copy.data(), copy.size());
    return std::strcmp(copy.data(), s) == 0;
}

inline void ReadPresetStream(FILE* f, TextPresetRead& out, Failures& fail)
{
    char error[256];
    std::memset(error, 'Z', sizeof error);
    out.rc = TextPresetReadFile(f, &out.list, error);
    if (out.rc != 0 && out.rc != 1)
        fail.Add("reader returned " + std::to_string(out.rc));
    if (std::memchr(error, 0, sizeof error) == nullptr)
    {
        fail.Add("error text not terminated within 256 bytes");
        return;
    }
    out.error = error;
    if (out.rc == 0 && out.error.empty())
        fail.Add("failure without an error text");
    if (out.rc == 1 && !out.error.empty())
        fail.Add("success with an error text: " + out.error);
    if (!IsValidUtf8(error))
        fail.Add("error text is not valid UTF-8");
}

inline std::vector<const TextPreset*> CheckList(const TextPresetList& list, Failures& fail)
{
    std::vector<const TextPreset*> records;
    const TextPreset* last = nullptr;
    for (const TextPreset* p = list.head; p != nullptr; p = p->next)
    {
        if (records.size() > (1u << 20))
        {
            fail.Add("list does not end");
            return records;
        }
        records.push_back(p);
        last = p;
        if (p->name == nullptr || p->plug == nullptr)
            fail.Add("record without name or plug text");
        else if (!IsValidUtf8(p->name) || !IsValidUtf8(p->plug))
            fail.Add("name or plug text is not valid UTF-8");
        if (p->numparam < 0 || p->numparam > TextPresetMaxParams)
            fail.Add("record count out of range: " + std::to_string(p->numparam));
        if ((p->numparam > 0) != (p->values != nullptr))
            fail.Add("values do not match the count");
        for (int i = 0; i < p->numparam && p->values != nullptr; ++i)
            if (!std::isfinite(p->values[i]))
                fail.Add("non-finite value read");
    }
    if (list.tail != last)
        fail.Add("tail is not the last record");
    return records;
}

// Writes every record into one text.
inline std::string WriteAll(const std::vector<const TextPreset*>& records, Failures& fail)
{
    char* buffer = nullptr;
    size_t length = 0;
    FILE* f = open_memstream(&buffer, &length);
    if (f == nullptr)
    {
        fail.Add("open_memstream failed");
        return {};
    }
    for (const TextPreset* p : records)
        if (!TextPresetWrite(f, p))
            fail.Add("writer reported an error");
    std::fclose(f);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

inline bool CloseEnough(float got, float want)
{
    return std::fabs(got - want) <= std::fabs(want) * 1e-5f + 1e-37f;
}

// Allocation failure at the n-th request through the library's hooks.
inline int& AllocCountdown()
{
    static int n = 0;
    return n;
}
inline void* FailingAlloc(size_t size)
{
    int& n = AllocCountdown();
    if (n > 0 && --n == 0)
        return nullptr;
    return std::malloc(size);
}

// The same read with memory running out at the n-th allocation: the reader
// must fail cleanly (or not notice), leave a sound list and leak nothing.
inline void CheckOutOfMemory(const uint8_t* data, size_t size, int n, Failures& fail)
{
    FILE* f = OpenBytes(data, size);
    if (f == nullptr)
        return;
    TextPresetRead r;
    AllocCountdown() = n;
    FxAllocHookFn saved = gFxAllocHook;
    gFxAllocHook = FailingAlloc;
    ReadPresetStream(f, r, fail);
    gFxAllocHook = saved;
    AllocCountdown() = 0;
    std::fclose(f);
    CheckList(r.list, fail);
}

inline std::string CheckTextPresetFile(const uint8_t* data, size_t size)
{
    Failures fail;
    FILE* f = OpenBytes(data, size);
    if (f == nullptr)
        return "cannot open the input as a stream";
    TextPresetRead first;
    ReadPresetStream(f, first, fail);
    std::fclose(f);
    const std::vector<const TextPreset*> records = CheckList(first.list, fail);
    // A control character (but tab, CR and LF) is damage wherever it stands:
    // a file holding one never reads as whole.
    if (first.rc == 1)
        for (size_t i = 0; i < size; ++i)
            if ((data[i] < 0x20 && data[i] != '\t' && data[i] != '\n' && data[i] != '\r') || data[i] == 0x7f)
            {
                fail.Add("a file with the control character " + std::to_string(data[i]) + " read as whole");
                break;
            }
    if (fail.Any())
        return fail.text;

    // The same bytes read from memory, as the user-preset file is read.
    {
        TextPresetRead fromText;
        char error[256] = { 0 };
        fromText.rc = TextPresetReadText(reinterpret_cast<const char*>(data), size, &fromText.list, error);
        const std::vector<const TextPreset*> same = CheckList(fromText.list, fail);
        if (fromText.rc != first.rc || first.error != error)
            fail.Add("reading from memory ends differently: " + std::string(error));
        if (same.size() != records.size())
            fail.Add("reading from memory gives another record count");
        for (size_t i = 0; i < same.size() && i < records.size(); ++i)
        {
            std::string a, b;
            TextPresetAppendText(same[i], a);
            TextPresetAppendText(records[i], b);
            if (a != b)
                fail.Add("reading from memory gives another record " + std::to_string(i));
        }
        if (fail.Any())
            return fail.text;
    }

    // Round trip 1: nothing that was read is lost by writing it out.
    const std::string text1 = WriteAll(records, fail);
    TextPresetRead second;
    FILE* f1 = OpenBytes(reinterpret_cast<const uint8_t*>(text1.data()), text1.size());
    ReadPresetStream(f1, second, fail);
    std::fclose(f1);
    const std::vector<const TextPreset*> again = CheckList(second.list, fail);
    if (second.rc != 1)
        fail.Add("written presets do not read back: " + second.error);
    if (again.size() != records.size())
        fail.Add("round trip changed the record count");
    for (size_t i = 0; i < again.size() && i < records.size() && !fail.Any(); ++i)
    {
        if (again[i]->version != records[i]->version || again[i]->numparam != records[i]->numparam)
            fail.Add("round trip changed version or count of record " + std::to_string(i));
        for (int k = 0; k < records[i]->numparam && !fail.Any(); ++k)
            if (!CloseEnough(again[i]->values[k], records[i]->values[k]))
                fail.Add("round trip changed value " + std::to_string(k) + " of record " + std::to_string(i));
    }
    if (fail.Any())
        return fail.text;

    // Round trip 2 and 3: once written, the text is stable.
    const std::string text2 = WriteAll(again, fail);
    TextPresetRead third;
    FILE* f2 = OpenBytes(reinterpret_cast<const uint8_t*>(text2.data()), text2.size());
    ReadPresetStream(f2, third, fail);
    std::fclose(f2);
    const std::string text3 = WriteAll(CheckList(third.list, fail), fail);
    if (third.rc != 1)
        fail.Add("second round trip fails to read: " + third.error);
    if (text3 != text2)
        fail.Add("written text is not stable:\n" + text2 + "---\n" + text3);

    // Running out of memory somewhere in the first few allocations.
    const int n = size > 0 ? 1 + data[size - 1] % 12 : 1;
    CheckOutOfMemory(data, size, n, fail);
    return fail.text;
}
} // namespace brfuzz
