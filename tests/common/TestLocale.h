#pragma once
// Switches LC_NUMERIC to a decimal-comma locale for one scope, when the
// machine has one (active tells), and back at the end of the scope.

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace brtest
{
struct ScopedCommaLocale
{
    std::string saved;
    bool active = false;

    ScopedCommaLocale()
    {
        saved = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8" })
        {
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
            {
                char probe[16];
                std::snprintf(probe, sizeof probe, "%.1f", 0.5);
                if (std::strcmp(probe, "0,5") == 0)
                {
                    active = true;
                    return;
                }
            }
        }
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
    ~ScopedCommaLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }

    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
};
} // namespace brtest
