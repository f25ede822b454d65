// Helpers shared by the fuzz harnesses and by the regression tests that run
// every stored input through the same checks.
//
// A check returns an empty text when the input was handled soundly, else a
// description of what went wrong. The harnesses abort on a non-empty text
// (so libFuzzer records the input); the regression tests report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace brfuzz
{
// A read-only stream over the bytes (glibc's fmemopen; an empty input reads
// as an empty file).
inline FILE* OpenBytes(const uint8_t* data, size_t size)
{
    if (size == 0)
        return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

// The bytes as a zero-terminated text (an embedded zero ends it, as it would
// for any C caller).
inline std::string AsText(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
}

// Collects the first failure of a check.
struct Failures
{
    std::string text;
    void Add(const std::string& what)
    {
        if (text.empty())
            text = what;
    }
    bool Any() const { return !text.empty(); }
};
} // namespace brfuzz
