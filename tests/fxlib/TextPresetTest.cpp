// Text presets: records, the writer, the reader, and a table of good and bad
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fxlib/FxUIParam.h"
#include "fxlib/TextPreset.h"
#include "tests/common/TestHome.h"

namespace
{
namespace fs = std::filesystem;

// Creates the folder on each call, so tests can run alone or in any order. The same name gives the
// same path again, so a later write replaces the earlier file.
std::string TempPath(const std::string& name)
{
    const fs::path dir = fs::path(brtest::TemporaryHome()) / "text-presets";
    fs::create_directories(dir);
    return (dir / name).string();
}

// Binary mode keeps CR LF pairs and zero bytes as given, which the line-end and control-character
// cases depend on. The stream closes on return, so the content is on its way to the file before a
// reader opens it.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Reads in binary as well, so that text from the writer can be checked line by line and then fed
// back through ReadText byte for byte.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Holds the outcome of one read and owns the records in the list. Tests that look at the records
// must keep this object alive as long as they use the pointers.
struct ReadResult
{
    // Neither 1 (read) nor 0 (refused), so a helper that returned before calling the reader can't
    // pass for either result.
    int rc = -1;
    std::string error;
    TextPresetList list = {nullptr, nullptr};

    // Follows the next links from the head, giving the records in file order. The pointers are
    // borrowed from the list and must not be freed by the caller.
    std::vector<const TextPreset*> Records() const
    {
        std::vector<const TextPreset*> r;
        for (const TextPreset* p = list.head; p != nullptr; p = p->next)
            r.push_back(p);
        return r;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> r;
        for (const TextPreset* p : Records())
            r.push_back(p->name);
        return r;
    }
    // Declaring the deleted copy constructor below suppresses the implicit default one, so it has
    // to be asked for.
    ReadResult() = default;
    // A copy would share the same records, and both destructors would free them.
    ReadResult(const ReadResult&) = delete;
    // Also releases the records that were read before an error, since a failed read leaves them in
    // the list.
    ~ReadResult() { TextPresetListFree(&list); }
};

// Returns void because ASSERT_NE can be used only in a void function; the outcome goes into the
// caller's object instead. If the file can't be opened, rc stays -1 and the caller's check on it
// fails too.
void ReadText(const std::string& content, ReadResult& result, const std::string& fileName = "read.txt")
{
    const std::string path = TempPath(fileName);
    WriteFile(path, content);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char error[256];
    // Filled with non-zero bytes so the buffer has no terminator of its own: the text taken from
    // it below ends where the reader ended it.
    std::memset(error, 'Z', sizeof error);
    result.rc = TextPresetReadFile(f, &result.list, error);
    result.error = error;
    std::fclose(f);
}

// Copies numparam floats so that records can be compared with ==. A record without values has a
// null array and gives an empty vector.
std::vector<float> Values(const TextPreset* p)
{
    return std::vector<float>(p->values, p->values + p->numparam);
}

// The final newline adds no empty last entry, so the size is the number of lines written.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Walks from lead byte to lead byte and checks that the right number of continuation bytes
// follows. It is used to show that a shortened name was not cut inside a character.
bool IsValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three; 0xF0 >> 3 is 30, so four. A stray continuation byte such as 0xA4
        // matches none of them and gives 0.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The second half catches a sequence cut off by the end of the string, and keeps the loop
        // below from indexing past it.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// Header shared by many reader cases. It promises three values, so what a case puts after it
// decides whether the values are complete, too many or spread over lines.
const char kBigHall[] = "preset name = \"Big Hall\", plug = Demo, version = 1, numparam = 3\n";

// ---------------------------------------------------------------------------
// Records

TEST(TextPresetRecord, NewCopySetValues)
{
    TextPreset* p = TextPresetNew("Room", "Demo", 611, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Room");
    EXPECT_STREQ(p->plug, "Demo");
    EXPECT_EQ(p->version, 611);
    // A new record starts with all its values at zero; callers fill them in afterwards, through
    // TextPresetSetValues or directly.
    EXPECT_EQ(Values(p), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(p->next, nullptr);
    const float v[] = {1.5f, -2.0f, 3.25f};
    TextPresetSetValues(v, p);
    EXPECT_EQ(Values(p), (std::vector<float>{1.5f, -2.0f, 3.25f}));

    // The slot starts with other texts and one value, so the copy has to change the size of the
    // value array too, from one to three.
    TextPreset* slot = TextPresetNew("Old", "Other", 1, 1);
    ASSERT_TRUE(TextPresetCopyInto(p, &slot));
    ASSERT_NE(slot, p);
    EXPECT_STREQ(slot->name, "Room");
    // The texts must be separate memory, not just equal: both records are freed below, and a
    // shared string would be freed twice.
    EXPECT_NE(slot->name, p->name);
    EXPECT_EQ(Values(slot), Values(p));
    // Copying a record onto itself keeps it whole.
    ASSERT_TRUE(TextPresetCopyInto(slot, &slot));
    EXPECT_STREQ(slot->name, "Room");
    // A slot holding null is allowed as well; the copy then makes the record, which the caller has
    // to free.
    TextPreset* empty = nullptr;
    ASSERT_TRUE(TextPresetCopyInto(p, &empty));
    EXPECT_EQ(Values(empty), Values(p));
    EXPECT_FALSE(TextPresetCopyInto(nullptr, &empty));
    TextPresetFree(empty);
    TextPresetFree(slot);
    TextPresetFree(p);

    // Null texts become empty strings, so name can be read without a null check. With no
    // parameters the value array is null, so code must go by numparam before touching it.
    TextPreset* unnamed = TextPresetNew(nullptr, nullptr, 0, 0);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->name, "");
    EXPECT_EQ(unnamed->values, nullptr);
    TextPresetFree(unnamed);

    // Counts from 0 to TextPresetMaxParams are the valid range; the values just outside either end
    // give null instead of a record.
    EXPECT_EQ(TextPresetNew("x", "y", 0, -1), nullptr);
    EXPECT_EQ(TextPresetNew("x", "y", 0, TextPresetMaxParams + 1), nullptr);
    EXPECT_EQ(FxStrDup(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Writer and round trip

TEST(TextPresetWrite, LayoutOfABlock)
{
    TextPreset* p = TextPresetNew("Big Hall", "Brelmar 6", 611, 27);
    for (int i = 0; i < 27; ++i)
        p->values[i] = float(i) * 0.5f;
    // Seven digits, so that the rounding to six shows in the text as 0.123457.
    p->values[0] = 0.1234567f;
    const std::string path = TempPath("layout.txt");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(TextPresetWrite(f, p));
    std::fclose(f);
    TextPresetFree(p);

    const std::vector<std::string> lines = Lines(ReadWholeFile(path));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "preset name = \"Big Hall\", plug = Brelmar 6, version = 611, numparam = 27");
    EXPECT_EQ(lines[1], "0.123457 0.5 1 1.5 2 2.5");
    EXPECT_EQ(lines[4], "9 9.5 10 10.5 11 11.5");
    EXPECT_EQ(lines[5], "12 12.5 13");
}

// Writes several blocks into one file and reads them back as one list, so a block that ends
// wrongly would also spoil the one after it.
TEST(TextPresetWrite, RoundTripOfSeveralBlocks)
{
    struct Src
    {
        const char* name;
        const char* plug;
        int version;
        std::vector<float> values;
    };
    // Chosen for what the text form could lose: very small and negative values, multi-byte
    // characters, empty texts with no values at all, trailing and double blanks, a negative
    // version and a value list over several lines.
    const std::vector<Src> sources = {
        {"Default", "Brelmar 6", 611, {1, 0, 0.5f, 20000, -12, 0.1234567f, 1e-7f, -0.0f, 12345.678f}},
        {"Saal Gro\xc3\x9fraum \xe2\x99\xaa", "Brelmar 6", 611, {0.25f}},
        {"", "", 0, {}},
        {"Trailing blanks  ", "Plug with  blanks", -3, std::vector<float>(27, 0.75f)},
    };
    const std::string path = TempPath("roundtrip.txt");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The reader has to skip a comment and a blank line before the first block.
    std::fputs("; user presets\n\n", f);
    for (const Src& s : sources)
    {
        TextPreset* p = TextPresetNew(s.name, s.plug, s.version, int(s.values.size()));
        TextPresetSetValues(s.values.data(), p);
        EXPECT_TRUE(TextPresetWrite(f, p));
        TextPresetFree(p);
    }
    std::fclose(f);

    FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    ReadResult r;
    char error[256];
    r.rc = TextPresetReadFile(in, &r.list, error);
    std::fclose(in);
    ASSERT_EQ(r.rc, 1) << error;
    const auto records = r.Records();
    ASSERT_EQ(records.size(), sources.size());
    // The tail must be the last record, because a later read into the same list appends there.
    EXPECT_EQ(r.list.tail, records.back());
    for (size_t i = 0; i < sources.size(); ++i)
    {
        SCOPED_TRACE(sources[i].name);
        EXPECT_STREQ(records[i]->name, sources[i].name);
        EXPECT_STREQ(records[i]->plug, sources[i].plug);
        EXPECT_EQ(records[i]->version, sources[i].version);
        ASSERT_EQ(records[i]->numparam, int(sources[i].values.size()));
        for (size_t k = 0; k < sources[i].values.size(); ++k)
        {
            // Rounding to six digits is off by at most half a unit in the sixth, which weighs most
            // for numbers starting with 1: 0.000005 of the value. For example, 12345.678 is
            // written as 12345.7, off by 0.022 where about 0.062 is allowed. A zero has no
            // tolerance and must come back as zero.
            const float want = sources[i].values[k];
            // Six significant digits.
            EXPECT_NEAR(records[i]->values[k], want, std::fabs(want) * 5e-6f) << k;
        }
    }
    EXPECT_FLOAT_EQ(records[0]->values[5], 0.123457f);
}

TEST(TextPresetWrite, NamesThatWouldBreakTheHeaderAreMadeReadable)
{
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "\xc3\xa4"; // 200 bytes of two-byte characters
    // A name is written in quotes, so its double quotes turn into single ones and line ends into
    // blanks. The plug text is written without quotes, where a comma would end the value, so
    // commas and double quotes turn into blanks. The long name has no fixed expected text; it is
    // checked on its own at the end.
    struct
    {
        std::string name, plug;
        std::string expectName, expectPlug;
    } cases[] = {
        {"Say \"Hi\"", "Demo", "Say 'Hi'", "Demo"},
        {"Two\nlines\r", "Demo", "Two lines ", "Demo"},
        {"Plain", "Plug, with \"comma\"", "Plain", "Plug  with  comma "},
        {longName, "Brelmar 6", "", "Brelmar 6"},
    };
    const std::string path = TempPath("sanitize.txt");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (const auto& c : cases)
    {
        TextPreset* p = TextPresetNew(c.name.c_str(), c.plug.c_str(), 611, 2);
        p->values[0] = 1.0f;
        p->values[1] = 2.0f;
        TextPresetWrite(f, p);
        TextPresetFree(p);
    }
    std::fclose(f);

    const std::string text = ReadWholeFile(path);
    // The header limit counts the newline, so a line itself may have 126 bytes. It is what forces
    // the long name to be shortened.
    for (const std::string& line : Lines(text))
        EXPECT_LE(line.size() + 1, 127u) << line; // newline included

    ReadResult r;
    ReadText(text, r, "sanitize-copy.txt");
    ASSERT_EQ(r.rc, 1) << r.error;
    const auto records = r.Records();
    ASSERT_EQ(records.size(), 4u);
    // The fourth record is left out because its expected name is empty in the table.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::string(records[i]->name), cases[i].expectName);
        EXPECT_EQ(std::string(records[i]->plug), cases[i].expectPlug);
        EXPECT_EQ(Values(records[i]), (std::vector<float>{1, 2}));
    }
    // The name gives way, not the fields after it. The rest of this header takes 63 bytes, leaving
    // 63 of the 126, so at most 31 two-byte characters (62 bytes) fit. The checks ask for a valid,
    // not too short beginning of the original and leave the exact length open.
    const std::string cut = records[3]->name;
    EXPECT_GT(cut.size(), 40u);
    EXPECT_LT(cut.size(), longName.size());
    EXPECT_EQ(longName.compare(0, cut.size(), cut), 0);
    EXPECT_TRUE(IsValidUtf8(cut));
    EXPECT_STREQ(records[3]->plug, "Brelmar 6");
}

// The reader does not take 'nan' or 'inf' as numbers and drops the rest of such a line. Written as
// they are, they would leave the record short of values and make the next header an error.
TEST(TextPresetWrite, NonFiniteValuesDoNotCorruptTheFile)
{
    const std::string path = TempPath("nonfinite.txt");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    TextPreset* bad = TextPresetNew("Bad", "Demo", 1, 3);
    bad->values[0] = NAN;
    bad->values[1] = INFINITY;
    bad->values[2] = 4.0f;
    TextPreset* good = TextPresetNew("Good", "Demo", 1, 1);
    good->values[0] = 7.0f;
    TextPresetWrite(f, bad);
    TextPresetWrite(f, good);
    std::fclose(f);
    TextPresetFree(bad);
    TextPresetFree(good);

    ReadResult r;
    ReadText(ReadWholeFile(path), r, "nonfinite-copy.txt");
    ASSERT_EQ(r.rc, 1) << r.error;
    const auto records = r.Records();
    ASSERT_EQ(records.size(), 2u);
    // Each non-finite value comes back as 0 in its own place: the 4 is still third, and the
    // following record is read normally.
    EXPECT_EQ(Values(records[0]), (std::vector<float>{0, 0, 4}));
    EXPECT_EQ(Values(records[1]), (std::vector<float>{7}));
}

// ---------------------------------------------------------------------------
// Reader: good files

struct GoodCase
{
    const char* what;
    std::string content;
    std::vector<std::string> names;
    std::vector<std::vector<float>> values;
};

TEST(TextPresetRead, GoodFiles)
{
    // A hundred numbers of nine characters each make a line of 900, to show that no number is
    // split at a buffer's edge. The fraction .125 is exact in a float, so the values can be
    // compared with ==.
    std::string longValueLine = "preset name = \"Long\", numparam = 100\n";
    std::vector<float> hundred;
    for (int i = 0; i < 100; ++i)
    {
        longValueLine += std::to_string(1000 + i) + ".125 ";
        hundred.push_back(1000 + i + 0.125f);
    }
    longValueLine += "\n";

    // Values are collected over lines until numparam is reached. A word that is no number ends its
    // line but not the block: after "1 2 abc 3" the 3 is dropped and the 4 on the next line
    // becomes the third value. A word that merely starts oddly still counts as one value: "--5"
    // gives 0, "1..5" gives 1, and 1e999 is held at the largest float.
    const std::vector<GoodCase> cases = {
        {"one block", std::string(kBigHall) + "0.5 1 2.25\n", {"Big Hall"}, {{0.5f, 1, 2.25f}}},
        {"values over three lines", std::string(kBigHall) + "0.5\n1\n2.25\n", {"Big Hall"}, {{0.5f, 1, 2.25f}}},
        {"CRLF line ends",
         "preset name = \"Big Hall\", plug = Demo, version = 1, numparam = 3\r\n0.5 1\r\n2.25\r\n",
         {"Big Hall"},
         {{0.5f, 1, 2.25f}}},
        {"no final newline", std::string(kBigHall) + "0.5 1 2.25", {"Big Hall"}, {{0.5f, 1, 2.25f}}},
        {"header without pairs", "preset\n", {""}, {{}}},
        {"header without pairs and no newline", "preset", {""}, {{}}},
        {"comments, blank lines and indentation",
         "; comment\n\n \t \r\n  \tpreset name = \"A\", numparam = 1\n; between\n\n5\n;x\npreset name = \"B\"\n",
         {"A", "B"},
         {{5}, {}}},
        {"unknown keys are skipped, atoi semantics",
         "preset color = red, name = \"K\", version = 2x, numparam = 1\n3\n",
         {"K"},
         {{3}}},
        {"a non-number ends a value line", std::string(kBigHall) + "1 2 abc 3\n4\n", {"Big Hall"}, {{1, 2, 4}}},
        {"numbers beyond numparam are ignored", std::string(kBigHall) + "1 2 3 4 5\n", {"Big Hall"}, {{1, 2, 3}}},
        {"odd numbers", std::string(kBigHall) + "--5 1..5 1e999\n", {"Big Hall"}, {{0, 1, 3.40282347e38f}}},
        {"'1e', 'inf' and 'nan' are no numbers and end their value lines",
         std::string(kBigHall) + "1 1e 5\n2 inf 6\nnan 7\n3\n", {"Big Hall"}, {{1, 2, 3}}},
        {"numparam that is not a number counts 0", "preset name = \"Z\", numparam = many\n", {"Z"}, {{}}},
        {"UTF-8 name", "preset name = \"Kathedrale \xe2\x80\x93 gro\xc3\x9f\", numparam = 1\n1\n",
         {"Kathedrale \xe2\x80\x93 gro\xc3\x9f"}, {{1}}},
        {"byte-order mark", "\xef\xbb\xbf" + std::string(kBigHall) + "0.5 1 2.25\n", {"Big Hall"},
         {{0.5f, 1, 2.25f}}},
        {"a long comment line", ";" + std::string(300, '=') + "\n" + kBigHall + "0.5 1 2.25\n", {"Big Hall"},
         {{0.5f, 1, 2.25f}}},
        {"a long value line keeps every number whole", longValueLine, {"Long"}, {hundred}},
        {"tabs, CR LF and a lone CR between values",
         "preset\tname = \"T\",\tnumparam = 4\r\n1\t2\r3 \r\n4\r\n", {"T"}, {{1, 2, 3, 4}}},
    };
    for (const GoodCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReadResult r;
        ReadText(c.content, r);
        EXPECT_EQ(r.rc, 1) << r.error;
        EXPECT_EQ(r.Names(), c.names);
        const auto records = r.Records();
        // Bounded by both sizes, so a wrong number of records fails the name comparison above
        // without indexing past the shorter list.
        for (size_t i = 0; i < records.size() && i < c.values.size(); ++i)
            EXPECT_EQ(Values(records[i]), c.values[i]) << i;
    }
}

TEST(TextPresetRead, HeaderFields)
{
    ReadResult r;
    // An unquoted value runs to the comma or the line end, while a quoted one may contain a comma.
    // The second header has its keys in the other order. With numparam 0 no values are due, so the
    // next header may follow at once.
    ReadText("preset name = \"Big Hall\", plug = Demo  , version = 611, numparam = 0\n"
             "preset plug = \"Quoted, plug\", name = Unquoted name\n",
             r);
    ASSERT_EQ(r.rc, 1) << r.error;
    const auto records = r.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0]->plug, "Demo  "); // an unquoted value keeps its blanks
    EXPECT_EQ(records[0]->version, 611);
    EXPECT_STREQ(records[1]->plug, "Quoted, plug");
    EXPECT_STREQ(records[1]->name, "Unquoted name");
}

TEST(TextPresetRead, OverlongNamesAreCutOnACharacterBoundary)
{
    std::string name;
    for (int i = 0; i < 100; ++i)
        name += "\xc3\xa4";
    ReadResult r;
    // The name has 200 bytes, more than a record's name takes. The reader must still go on to the
    // closing quote, or the fields, the value and the block after it would be misread.
    ReadText("preset name = \"" + name + "\", plug = Demo, numparam = 1\n9\npreset name = \"Next\"\n", r);
    ASSERT_EQ(r.rc, 1) << r.error;
    const auto records = r.Records();
    ASSERT_EQ(records.size(), 2u);
    const std::string got = records[0]->name;
    // 63 characters of two bytes each are kept.
    EXPECT_EQ(got.size(), 126u); // 127 bytes would split a character
    EXPECT_TRUE(IsValidUtf8(got));
    EXPECT_STREQ(records[0]->plug, "Demo");
    EXPECT_EQ(Values(records[0]), (std::vector<float>{9}));
    EXPECT_STREQ(records[1]->name, "Next");
}

// ---------------------------------------------------------------------------
// Reader: bad files

struct BadCase
{
    const char* what;
    std::string content;
    std::string error;
    std::vector<std::string> before; // records read before the error
};

TEST(TextPresetRead, BadFiles)
{
    const std::string a = "preset name = \"A\", numparam = 2\n1 2\n"; // lines 1-2
    const std::vector<BadCase> cases = {
        {"key glued to '='", "preset name=Hall\n", "expected '=', line 1", {}},
        {"key without value", "preset name\n", "expected '=', line 1", {}},
        {"capitalised command", "Preset name = Hall\n", "unknown command 'Preset', line 1", {}},
        {"line outside a block", a + "name = \"x\"\n", "unknown command 'name', line 3", {"A"}},
        {"command glued to its pairs", "presetname = \"x\"\n", "unknown command 'presetname', line 1", {}},
        {"unterminated string", a + "preset name = \"Open, numparam = 1\n1\n", "unterminated string, line 3", {"A"}},
        {"unterminated string with CRLF", "preset name = \"Open\r\n", "unterminated string, line 1", {}},
        {"end of file after the header", a + "\npreset name = \"B\", numparam = 27\n",
         "unexpected EOF, line 4", {"A"}},
        {"end of file inside the values", a + "preset name = \"B\", numparam = 3\n1 2\n;\n",
         "unexpected EOF, line 5", {"A"}},
        {"end of file without newline", a + "preset name = \"B\", numparam = 3\n1 2",
         "unexpected EOF, line 4", {"A"}},
        {"negative numparam", a + "preset name = \"B\", numparam = -1\n", "bad numparam '-1', line 3", {"A"}},
        {"overflowing numparam", "preset numparam = 99999999999\n1\n", "bad numparam '99999999999', line 1", {}},
        {"numparam just beyond int", "preset numparam = 2147483648\n", "bad numparam '2147483648', line 1", {}},
        {"huge numparam", "preset numparam = 100000000\n", "bad numparam '100000000', line 1", {}},
        {"next header while values are missing", a + "preset name = \"B\", numparam = 3\n1 2\npreset name = \"C\"\n",
         "missing values, line 5", {"A"}},
        {"a line beyond the reader's limit", a + std::string((1u << 20) + 10, '1') + "\n", "line too long, line 3", {"A"}},
        // No writer puts a control character into a file: read as a blank, a
        // zero byte inside a number would split it and shift every later value.
        {"zero byte inside a value", a + "preset name = \"B\", numparam = 3\n1 2" + std::string(1, '\0') + "00 3\n",
         "control character 0x00, line 4", {"A"}},
        {"zero byte in a header", a + "preset name = \"B" + std::string(1, '\0') + "\", numparam = 0\n",
         "control character 0x00, line 3", {"A"}},
        {"a file of zero bytes", std::string(600, '\0'), "control character 0x00, line 1", {}},
        {"zero bytes after a record", a + std::string(40, '\0'), "control character 0x00, line 3", {"A"}},
        {"zero byte in a comment", a + ";" + std::string(1, '\0') + "\n", "control character 0x00, line 3", {"A"}},
        {"other control character", a + "preset name = \"B\", numparam = 2\n1\x01" "5 2\n",
         "control character 0x01, line 4", {"A"}},
        {"form feed", a + "\f\n", "control character 0x0C, line 3", {"A"}},
        {"DEL", a + "preset name = \"B\x7f\"\n", "control character 0x7F, line 3", {"A"}},
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReadResult r;
        ReadText(c.content, r);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.error, c.error);
        // The block with the fault must not appear in the list, not even when its header and some
        // values had been read.
        EXPECT_EQ(r.Names(), c.before);
        if (!c.before.empty())
        {
            EXPECT_EQ(Values(r.list.head), (std::vector<float>{1, 2}));
        }
    }
}

TEST(TextPresetRead, ErrorTextIsBoundedAndRecordsAppendToAList)
{
    // An unknown command of 300 characters: the word is cut to 127, the text fits 256.
    ReadResult r;
    // The message is 17 characters, the 127 of the word and 9 for the line number: 153 in all.
    ReadText(std::string(300, 'w') + "\n", r);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.error, "unknown command '" + std::string(127, 'w') + "', line 1");

    // A second read appends after the records already in the list.
    ReadResult both;
    ReadText(std::string(kBigHall) + "1 2 3\n", both);
    ASSERT_EQ(both.rc, 1);
    const std::string path = TempPath("second.txt");
    WriteFile(path, "preset name = \"Second\"\n");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char error[256];
    // Passing the list of the first read again keeps its head and moves the tail; the one
    // destructor then frees the records of both reads.
    EXPECT_EQ(TextPresetReadFile(f, &both.list, error), 1);
    std::fclose(f);
    EXPECT_EQ(both.Names(), (std::vector<std::string>{"Big Hall", "Second"}));
    EXPECT_STREQ(both.list.tail->name, "Second");
}
} // namespace

// Checks the conversion by itself, then through the reader, then at the end of a small buffer and
// in an error text.
TEST(TextPresetRead, NamesAreMadeValidUtf8)
{
    struct Case
    {
        const char* label;
        std::string in;
        std::string out;
    };
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    // The start of a valid sequence that is cut short gives one replacement for all its bytes, so
    // E2 82 becomes one. Bytes that can't be part of any valid sequence give one each: the
    // surrogate ED A0 80 becomes three. As a replacement takes three bytes, the output can be
    // longer than the input.
    for (const Case& c : std::vector<Case> {
             { "plain and valid multi-byte text", "Hall \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", "Hall \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9" },
             { "cut 3-byte sequence at the end", "Hall \xE2\x82", "Hall " + r },
             { "cut 2-byte sequence before text", "A\xC3 B", "A" + r + " B" },
             { "lone continuation bytes", "\x80\xBF", r + r },
             { "overlong form", "\xC0\xAF", r + r },
             { "surrogate", "\xED\xA0\x80", r + r + r },
             { "above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r },
             { "Latin-1 text", "Caf\xE9", "Caf" + r },
         })
    {
        SCOPED_TRACE(c.label);
        char out[64];
        // The result is the length in bytes without the terminator.
        EXPECT_EQ(FxMakeValidUtf8(c.in.c_str(), out, sizeof out), c.out.size());
        EXPECT_EQ(std::string(out), c.out);

        // As the reader gives it, from a file and from memory alike.
        const std::string text = "preset name = \"" + c.in + "\", plug = P\xE2, version = 1, numparam = 1\n1\n";
        TextPresetList list = { nullptr, nullptr };
        char error[256];
        ASSERT_EQ(TextPresetReadText(text.data(), text.size(), &list, error), 1) << error;
        ASSERT_NE(list.head, nullptr);
        EXPECT_EQ(std::string(list.head->name), c.out);
        // The plug ends in a lone lead byte right before the comma. The comma must not be taken as
        // part of that character, or the version and numparam fields after it would be lost.
        EXPECT_EQ(std::string(list.head->plug), "P" + r);
        TextPresetListFree(&list);
    }
    // Cut between characters when the room runs out.
    char small[6];
    // Two letters, three bytes for the euro sign and the terminator fill the six bytes exactly.
    // With three letters it would take seven, so the whole sign is left out and 3 is returned,
    // although two bytes were still free.
    EXPECT_EQ(FxMakeValidUtf8("ab\xE2\x82\xAC", small, sizeof small), 5u);
    EXPECT_EQ(FxMakeValidUtf8("abc\xE2\x82\xAC", small, sizeof small), 3u);
    EXPECT_STREQ(small, "abc");

    // An unknown word that is no UTF-8 is quoted validly in the error.
    const std::string bad = "\xFF\xFE bogus\n";
    TextPresetList list = { nullptr, nullptr };
    char error[256];
    EXPECT_EQ(TextPresetReadText(bad.data(), bad.size(), &list, error), 0);
    EXPECT_EQ(std::string(error), "unknown command '" + r + r + "', line 1");
}
