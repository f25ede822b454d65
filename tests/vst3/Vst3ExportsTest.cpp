// The bundle's library exports the three VST3 entry points and nothing else:
// no function of the plug-in's or of JUCE's that another plug-in in the same
// host could bind to. Read from the built file's dynamic symbol table, as the
// dynamic linker reads it (and as `nm -D --defined-only` lists it).
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
// The names of the symbols the file defines and makes visible to others.
std::set<std::string> DefinedDynamicSymbols(const std::vector<char>& file)
{
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    const auto section = [&](size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k)
        {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + symbols.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) ||
                ELF64_ST_VISIBILITY(sym.st_other) == STV_HIDDEN)
                continue;
            names.insert(file.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}
} // namespace

TEST(Vst3Exports, OnlyTheThreeEntryPoints)
{
    std::ifstream in(BR_VST3_LIBRARY, std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::set<std::string> expected = { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    EXPECT_EQ(DefinedDynamicSymbols(file), expected);

    // The same list as the tool users run lists it, where it is installed.
    FILE* nm = popen("nm -D --defined-only '" BR_VST3_LIBRARY "' 2>/dev/null", "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> listed;
    char line[1024];
    while (std::fgets(line, sizeof line, nm) != nullptr)
    {
        std::string s(line);
        s.erase(s.find_last_not_of("\r\n") + 1);
        listed.insert(s.substr(s.find_last_of(' ') + 1));
    }
    if (pclose(nm) == 0)
    {
        EXPECT_EQ(listed, expected);
    }
}
