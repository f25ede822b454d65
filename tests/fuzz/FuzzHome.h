// The processor harnesses write preferences and logs under HOME: they get a
// fresh temporary one unless BR_FUZZ_KEEP_HOME is set (the fuzz script gives
// each harness its own), so a run never touches the real user's files.
#pragma once

#include <cstdlib>
#include <string>

namespace brfuzz
{
inline void UseFreshHome()
{
    if (std::getenv("BR_FUZZ_KEEP_HOME") != nullptr)
        return;
    char pattern[] = "/tmp/br-fuzz-home-XXXXXX";
    if (char* dir = mkdtemp(pattern))
        setenv("HOME", dir, 1);
}
} // namespace brfuzz
