// The libFuzzer entry of a harness: runs a check and aborts on its finding,
// so that the fuzzer stores the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define BR_FUZZ_ENTRY(check)                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)   \
    {                                                                         \
        const std::string finding = check(data, size);                        \
        if (!finding.empty())                                                 \
        {                                                                     \
            std::fprintf(stderr, "finding: %s\n", finding.c_str());           \
            std::abort();                                                     \
        }                                                                     \
        return 0;                                                             \
    }
