/*
 * Creates the process's temporary HOME on the first request, points the environment at it and
 * later deletes it; the static path stays set after removal, so no second folder is made.
 */
#include "tests/common/TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace brtest
{
static std::string gHome;

const std::string& InstallTemporaryHome()
{
    if (gHome.empty())
    {
        // mkdtemp overwrites the six X's in place, so this must be a mutable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "brelmar-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary HOME");
        gHome = pattern;
        setenv("HOME", gHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (gHome + "/.config").c_str(), 1);
    }
    return gHome;
}

const std::string& TemporaryHome() { return InstallTemporaryHome(); }

void RemoveTemporaryHome()
{
    if (!gHome.empty() && std::getenv("BR_KEEP_TEST_HOME") == nullptr)
    {
        std::error_code ec;
        std::filesystem::remove_all(gHome, ec);
    }
}
} // namespace brtest
