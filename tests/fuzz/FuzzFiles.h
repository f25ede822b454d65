// Runs every stored fuzz input of a harness (its seed corpus and the inputs
// the fuzzers found) through the harness's check, for the regression tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace brfuzz
{
inline std::filesystem::path FuzzDir() { return std::filesystem::path(BR_TEST_DATA_DIR) / ".." / "fuzz"; }

// The files of corpus/<harness>/ and regressions/<harness>/, in name order.
inline std::vector<std::filesystem::path> StoredInputs(const std::string& harness)
{
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"corpus", "regressions"})
    {
        const auto dir = FuzzDir() / kind / harness;
        if (!std::filesystem::is_directory(dir))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Feeds every stored input of the harness through check; returns how many ran.
template <typename Check>
size_t RunStoredInputs(const std::string& harness, Check check)
{
    const auto files = StoredInputs(harness);
    for (const auto& file : files)
    {
        const std::vector<uint8_t> bytes = ReadBytes(file);
        const std::string finding = check(bytes.data(), bytes.size());
        EXPECT_EQ(finding, "") << file.string();
    }
    return files.size();
}
} // namespace brfuzz
