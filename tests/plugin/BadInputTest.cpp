// What hosts, damaged projects and hand-edited files hand the processor, row by
// row with the outcome each must have: preferences files (the value kept or
// clamped, or the file set aside whole), typed value texts for every
// parameter, and odd host calls (block lengths, play parameters).
#include "tests/plugin/PluginTestUtil.h"

#include <cfloat>
#include <cstring>
#include <limits>
#include <string>

#include "fxlib/OvLog.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvPrefsFile.h"

using namespace brtest;

namespace
{
// Fixture for tests that share one preferences path on disk. The files outlive a processor, so
// they are removed before and after each test; a leftover would otherwise decide what the next
// processor starts with. Tests put their bytes in place first and call MakeProcessor afterwards.
class BadInput : public ProcessorFixture
{
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    static juce::File Prefs() { return GetPrefsFile("Brelmar 6"); }
    // Searches only the preferences directory itself, not its subfolders, by the name pattern of
    // the copies. The result is a finished list, so Clean can delete the files while walking it.
    static juce::Array<juce::File> SetAside()
    {
        return Prefs().getParentDirectory().findChildFiles(juce::File::findFiles, false,
                                                           "Brelmar 6 Prefs damaged*.xml");
    }
    // Also called between the rows of PreferencesFiles, where SetUp does not run. Deleting a file
    // that does not exist does no harm, so it works from any starting state.
    static void Clean()
    {
        Prefs().deleteFile();
        for (const auto& f : SetAside())
            f.deleteFile();
        Prefs().getSiblingFile("Brelmar 6 log.txt").deleteFile();
    }
};

// Wraps value lines in a well-formed file. lineEnd applies only to the frame: lines from Value
// keep their plain newline, so the CRLF row mixes both kinds. The rows that cut the text depend on
// its exact length: the declaration is 38 characters, which is what the doctype row strips, and
// the first 70 characters end inside the first name attribute, after "In".
std::string Xml(const std::string& values, const char* lineEnd = "\n")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + lineEnd + lineEnd + "<PROPERTIES>" + lineEnd +
           values + "</PROPERTIES>" + lineEnd;
}

// Key and value go in unescaped, so that rows can plant entities or invalid bytes. Both are C
// strings and would end at a zero byte, which is why the zero byte row adds its byte outside this
// call.
std::string Value(const char* key, const char* val)
{
    return std::string("  <VALUE name=\"") + key + "\" val=\"" + val + "\"/>\n";
}

// The sizes are compared first, so a truncated copy does not pass. memcmp is skipped for empty
// content because an empty block may have no data pointer to give it.
bool Holds(const juce::MemoryBlock& block, const std::string& bytes)
{
    return block.getSize() == bytes.size() &&
           (bytes.empty() || std::memcmp(block.getData(), bytes.data(), bytes.size()) == 0);
}

struct PrefsRow
{
    const char* what;
    // A std::string and not a char pointer, since some rows contain zero bytes and the length must
    // survive.
    std::string bytes;
    bool setAside;
    // What the four getters must return. With no usable value in the file these are 100, 2, 50 and
    // 0, as in the rows that are set aside.
    int scale, drag, meter, logLevel;
};
} // namespace

TEST_F(BadInput, PreferencesFiles)
{
    const std::string typical = Value("InterfaceScale", "125") + Value("KnobDragMode", "1") +
                                Value("MeterUpdateMsec", "100");
    // Every tag is closed again, so the nesting depth is the only thing that sets this file apart
    // from a readable one.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    for (int i = 0; i < 40; ++i)
        deep += "</a>";
    // The explicit length 4 keeps the zero bytes, which would otherwise end the literal after its
    // first byte. The count of one entry is followed by a key and a value, each with its own
    // terminating zero.
    std::string binary = "PROP";
    binary += std::string("\x01\x00\x00\x00", 4) + "InterfaceScale" + '\0' + "150" + '\0';
    // Length given for the same reason: the text has zero bytes inside.
    const std::string utf16 = std::string("\xff\xfe<\0P\0", 6);

    // The readable rows pin the limits. Integer reading stops at the first character that does not
    // fit, so "1e999" reads as 1 and the meter interval is raised to 20, while "abc" reads as 0
    // and the scale becomes 100. The drag mode stays in 0..3 (7 gives 3, -2147483647 gives 0) and
    // the log level in 0..5 (7 gives 5, -1 gives 0). Values inside the limits but off the menu,
    // such as 130 or 30, are kept.
    const PrefsRow rows[] = {
        // Files JUCE reads: the values, kept or clamped as the getters do.
        {"typical", Xml(typical), false, 125, 1, 100, 0},
        {"CRLF line ends", Xml(typical, "\r\n"), false, 125, 1, 100, 0},
        {"no final newline", Xml(typical).substr(0, Xml(typical).size() - 1), false, 125, 1, 100, 0},
        {"byte-order mark and a comment", "\xef\xbb\xbf" + Xml("<!-- hand edited -->\n" + typical), false, 125, 1, 100,
         0},
        {"values that are not numbers", Xml(Value("InterfaceScale", "abc") + Value("KnobDragMode", "--5") +
                                            Value("MeterUpdateMsec", "1e999") + Value("LogLevel", " 7")),
         false, 100, 0, 20, 5},
        // The scale has no upper limit: what JUCE's integer reading makes of it.
        {"numbers beyond int", Xml(Value("InterfaceScale", "99999999999") + Value("KnobDragMode", "-2147483647")),
         false, juce::String("99999999999").getIntValue(), 0, 50, 0},
        {"values not among the choices", Xml(Value("InterfaceScale", "130") + Value("MeterUpdateMsec", "30") +
                                             Value("KnobDragMode", "7") + Value("LogLevel", "-1")),
         false, 130, 3, 30, 0},
        {"a key given twice: the last counts",
         Xml(Value("InterfaceScale", "150") + Value("Unknown", "x") + Value("InterfaceScale", "200")), false, 200, 2,
         50, 0},
        {"UTF-8 and entities in values", Xml(Value("Gr\xc3\xb6\xc3\x9f" "e", "&lt;&#228;&gt;") + typical), false,
         125, 1, 100, 0},
        {"another root element", "<?xml version=\"1.0\"?>\n<SETTINGS>" + Value("InterfaceScale", "150") +
                                     "</SETTINGS>\n",
         false, 100, 2, 50, 0},
        {"JUCE's binary format", binary, false, 150, 2, 50, 0},
        {"empty file", "", false, 100, 2, 50, 0},
        {"only blanks", " \r\n\t\n", false, 100, 2, 50, 0},
        // Files JUCE cannot read safely: kept aside whole, defaults in force.
        {"invalid UTF-8", Xml(Value("InterfaceScale", "125\xff\xfe")), true, 100, 2, 50, 0},
        {"a zero byte", Xml(Value("InterfaceScale", "125")) + '\0' + "x", true, 100, 2, 50, 0},
        {"cut off in an attribute", Xml(typical).substr(0, 70), true, 100, 2, 50, 0},
        {"missing closing tag", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n" + typical, true, 100, 2, 50, 0},
        {"attribute without quotes", Xml("  <VALUE name=InterfaceScale val=\"125\"/>\n"), true, 100, 2, 50, 0},
        {"markup JUCE loops on",
         "<?xml version=\"1.0\" engoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"Interf.ceLcalersion=\"1.0\" "
         "encoding=\"<?xUTF-8\"?>ml ",
         true, 100, 2, 50, 0},
        {"doctype", "<!DOCTYPE x [<!ENTITY a \"b\">]>\n" + Xml(typical).substr(38), true, 100, 2, 50, 0},
        {"CDATA", Xml("<VALUE name=\"InterfaceScale\"><![CDATA[125]]></VALUE>\n"), true, 100, 2, 50, 0},
        {"unknown entity", Xml(Value("InterfaceScale", "&nbsp;125")), true, 100, 2, 50, 0},
        {"nested 40 deep", Xml(deep), true, 100, 2, 50, 0},
        {"UTF-16", utf16, true, 100, 2, 50, 0},
        {"plain text", "InterfaceScale = 125\n", true, 100, 2, 50, 0},
        {"larger than any preferences file", Xml(typical + "<!--" + std::string(2u << 20, 'x') + "-->\n"), true, 100,
         2, 50, 0},
    };
    for (const PrefsRow& r : rows)
    {
        SCOPED_TRACE(r.what);
        Clean();
        ASSERT_TRUE(Prefs().getParentDirectory().createDirectory());
        ASSERT_TRUE(Prefs().replaceWithData(r.bytes.data(), r.bytes.size()));
        // The check is asked directly as well, so a wrong verdict can be told apart from a
        // processor that handles a right verdict wrongly.
        EXPECT_EQ(OvPrefsBytesAreReadable(r.bytes.data(), r.bytes.size()), !r.setAside);
        {
            // The processor is gone before the file is read back below, so anything it writes
            // while being destroyed is caught too.
            auto p = MakeProcessor();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->GetInterfaceScale(), r.scale);
            EXPECT_EQ(p->GetKnobDragMode(), r.drag);
            EXPECT_EQ(p->GetMeterUpdateMsec(), r.meter);
            EXPECT_EQ(p->GetLogLevel(), r.logLevel);
            EXPECT_EQ(p->getParameters().size(), 27);
        }
        juce::MemoryBlock now;
        // The result is not tested because the file may be gone after being set aside; the block
        // then stays empty, which is what the size check below expects.
        Prefs().loadFileAsData(now);
        const auto aside = SetAside();
        if (r.setAside)
        {
            // Nothing lost: the user's bytes are kept under a name that says why.
            ASSERT_EQ(aside.size(), 1);
            juce::MemoryBlock kept;
            aside[0].loadFileAsData(kept);
            EXPECT_TRUE(Holds(kept, r.bytes));
            EXPECT_EQ(now.getSize(), 0u);
        }
        else
        {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_TRUE(Holds(now, r.bytes)) << "a readable file was rewritten";
        }
    }
}

// Whatever JUCE itself writes into the file reads back, never set aside:
// the processor's own keys, texts with every kind of character, XML values.
TEST_F(BadInput, FilesJuceWritesAreReadable)
{
    ASSERT_TRUE(Prefs().getParentDirectory().createDirectory());
    juce::String everything;
    // Starts at 1, as a zero character would end the string. The range takes in the control
    // characters, the markup characters and letters of two UTF-8 bytes.
    for (juce::juce_wchar c = 1; c < 0x250; ++c)
        everything += juce::String::charToString(c);
    // Adds a character of four UTF-8 bytes and a CR LF pair in sequence.
    everything += juce::String::fromUTF8("\xf0\x9f\x8e\xb9 \"quoted\" <tag> & 'apos'\r\n");
    {
        juce::PropertiesFile props(Prefs(), juce::PropertiesFile::Options());
        props.setValue("InterfaceScale", 150);
        props.setValue("KnobDragMode", 3);
        props.setValue("LockMix", true);
        props.setValue("Everything", everything);
        props.setValue("Key with <odd> \"chars\" & more", "x");
        juce::XmlElement xml("STATE");
        xml.setAttribute("a", everything);
        xml.createNewChildElement("CHILD")->addTextElement(everything);
        props.setValue("Xml", &xml);
        // Writes at once instead of waiting for the delayed save, and the enclosing scope closes
        // this object before the processor opens the same file.
        ASSERT_TRUE(props.saveIfNeeded());
    }
    juce::MemoryBlock written;
    ASSERT_TRUE(Prefs().loadFileAsData(written));
    EXPECT_TRUE(OvPrefsBytesAreReadable(written.getData(), written.getSize()))
        << Prefs().loadFileAsString().substring(0, 2000);
    auto p = MakeProcessor();
    EXPECT_EQ(p->GetInterfaceScale(), 150);
    EXPECT_EQ(p->GetKnobDragMode(), 3);
    EXPECT_TRUE(p->GetLockMix());
    EXPECT_EQ(p->GetPropsFile()->getValue("Everything"), everything);
    EXPECT_TRUE(SetAside().isEmpty());
}

TEST_F(BadInput, SetAsideFilesAreNeverOverwrittenAndTheLogSaysSo)
{
    // A first damaged file, set aside; then another one while the log is open
    // (a second instance holds it): both are kept, the second with a line.
    ASSERT_TRUE(Prefs().getParentDirectory().createDirectory());
    const std::string first = "\xff first", second = "\xfe second";
    ASSERT_TRUE(Prefs().replaceWithData(first.data(), first.size()));
    {
        // Hides the string of the same name inside these braces only; the comparison further down
        // uses the string again.
        auto first = MakeProcessor();
    }
    ASSERT_EQ(SetAside().size(), 1);
    const std::string logging = Xml(Value("LogLevel", "2"));
    ASSERT_TRUE(Prefs().replaceWithData(logging.data(), logging.size()));
    // Stays alive while the next damaged file is found, so the log is already open when there is
    // something to report. The log level in the file just written is what opens it.
    auto holder = MakeProcessor();
    ASSERT_NE(gOvLogFile, nullptr);
    ASSERT_TRUE(Prefs().replaceWithData(second.data(), second.size()));
    {
        auto second = MakeProcessor();
    }
    // Destroyed before the directory and the log are read, so that its own shutdown is included in
    // what is checked.
    holder.reset();
    const auto aside = SetAside();
    ASSERT_EQ(aside.size(), 2);
    int found = 0;
    for (const auto& f : aside)
    {
        juce::MemoryBlock kept;
        f.loadFileAsData(kept);
        // Adds 1 for the first content and 2 for the second. With exactly two files, only one of
        // each gives 3: the first twice gives 2, the second twice gives 4, and an unknown file
        // adds nothing.
        found += Holds(kept, first) ? 1 : Holds(kept, second) ? 2 : 0;
    }
    EXPECT_EQ(found, 3) << "both damaged files are kept, byte for byte";
    const juce::String log = Prefs().getSiblingFile("Brelmar 6 log.txt").loadFileAsString();
    EXPECT_TRUE(log.contains("preferences file was damaged, kept as ")) << log;
}

// Typed value texts of every kind, for every parameter: always a normalised
// value in 0..1, and the outcome the unit's parser gives.
TEST_F(BadInput, ValueTexts)
{
    auto p = MakeProcessor();
    // The number sits behind 5000 blanks and in front of 5000 letters, so a parser that looks only
    // at a fixed-length start of the text would miss the 250.
    const std::string overlong = std::string(5000, ' ') + "250" + std::string(5000, 'x');
    // The minus sign's bytes and the "3" are separate literals because a hex escape takes in every
    // hex digit that follows. The last entry points into overlong, which must outlive the array.
    const char* odd[] = {"",    "--5",   "1..5",  "1e",       "1e999", "-1e999", "nan",  "inf",
                         "0x10", "\xe2\x88\x92" "3", "\xef\xbc\x95", ",5", "   ",    "+-.e", overlong.c_str()};
    for (int i = 0; i < 27; ++i)
        for (const char* text : odd)
        {
            const float v = Param(*p, i)->getValueForText(juce::String::fromUTF8(text));
            // Written as two comparisons so that NaN fails as well. The text is cut to 20
            // characters to keep the overlong one out of the message.
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i << " '" << std::string(text).substr(0, 20) << "' gives " << v;
        }
    struct Row
    {
        int index;
        std::string text;
        float plain;
    };
    // A text counts up to where it stops being a number: "1..5" is 1 for the dry delay, and 0.01
    // for the wet mix, whose plain value is a fraction of the typed percentage. Overflow ends at a
    // limit, 500 for the delay and -96 for the gain, and the "k" suffix does not disturb that.
    const Row rows[] = {
        {kBr6DryDelay, "", 0.0f},            {kBr6DryDelay, "--5", 0.0f},        {kBr6DryDelay, "1..5", 1.0f},
        {kBr6DryDelay, "1e", 0.0f},          {kBr6DryDelay, "1e999", 500.0f},    {kBr6OutputGain, "", 0.0f},
        {kBr6OutputGain, "1e", 0.0f},        // an exponent without digits: no number at all
        {kBr6OutputGain, "-1e999", -96.0f},  {kBr6OutputGain, "\xe2\x88\x92" "3", 3.0f}, // a Unicode minus is no sign
        {kBr6EDampHiFreq, "", 0.0f},         {kBr6EDampHiFreq, "1e999k", 20000.0f}, {kBr6WetMix, "1..5", 0.01f},
        {kBr6DryDelay, overlong, 250.0f},
    };
    for (const Row& r : rows)
    {
        auto* op = Param(*p, r.index);
        // The expected value is clamped to the parameter's range first, so a row can state 0 for
        // an empty text even where the range starts higher.
        const float want = op->convertToNormalised(std::min(std::max(r.plain, op->getMinValue()), op->getMaxValue()));
        EXPECT_FLOAT_EQ(op->getValueForText(juce::String::fromUTF8(r.text.c_str())), want)
            << op->getName(64) << " '" << r.text.substr(0, 20) << "'";
    }
}

// The audio does not depend on how the host cuts it: blocks longer than
// prepared, odd lengths and empty blocks give the very samples that blocks
// of the prepared length give.
TEST_F(BadInput, BlockLengthsDoNotChangeTheSound)
{
    std::vector<float> input(24000, 0.0f);
    // Eight impulses, at 0, 3001 and so on up to 21007. As 3001 is not a multiple of 64 (it leaves
    // 57), they fall at changing offsets within the reference blocks.
    for (size_t i = 0; i < input.size(); i += 3001)
        input[i] = 0.5f;
    auto reference = MakeProcessor();
    ASSERT_TRUE(Prepare(*reference, 48000, 64));
    const auto want = Play(*reference, input, {64});

    // All against a prepared length of 64: 8192 is 128 times that, 24000 is the whole input, and
    // the zeros are empty blocks placed between uneven ones.
    const std::vector<std::vector<int>> cuts = {{8192}, {24000}, {1, 63, 0, 4096, 0, 7}, {333, 0, 0, 65}};
    for (const auto& cut : cuts)
    {
        // A new processor for each cut, so no reverb tail from the previous one enters the
        // comparison.
        auto p = MakeProcessor();
        ASSERT_TRUE(Prepare(*p, 48000, 64));
        const auto got = Play(*p, input, cut);
        ASSERT_EQ(got.size(), want.size());
        for (size_t c = 0; c < got.size(); ++c)
        {
            ASSERT_EQ(got[c].size(), want[c].size());
            size_t firstDiff = 0;
            // Exact comparison without tolerance. The index reaches the channel's size only if
            // every sample matches; otherwise it stays at the first difference, which the message
            // reports.
            while (firstDiff < got[c].size() && got[c][firstDiff] == want[c][firstDiff])
                ++firstDiff;
            EXPECT_EQ(firstDiff, got[c].size()) << "cut " << cut[0] << "...: channel " << c << " differs at "
                                                << firstDiff;
        }
    }
}

// Play parameters a host should never give: nothing changes, and the log says
// which refusal it was.
TEST_F(BadInput, PlayParameters)
{
    const std::string logging = Xml(Value("LogLevel", "2"));
    ASSERT_TRUE(Prefs().getParentDirectory().createDirectory());
    ASSERT_TRUE(Prefs().replaceWithData(logging.data(), logging.size()));
    struct Row
    {
        double rate;
        int block;
        const char* line;
    };
    // Two different refusals: a negative, NaN or too high rate (192001) gives the context line,
    // while a negative block length, or zero for both values, gives the line that prints them.
    const Row rows[] = {
        {-1.0, 512, "context not supported after InitContext!"},
        {std::numeric_limits<double>::quiet_NaN(), 512, "context not supported after InitContext!"},
        {192001.0, 512, "context not supported after InitContext!"},
        {48000.0, -1, "bad play parameters: samplesPerBlock -1, sampRate 48000.000000"},
        {0.0, 0, "bad play parameters: samplesPerBlock 0, sampRate 0.000000"},
    };
    auto p = MakeProcessor();
    ASSERT_TRUE(Prepare(*p, 44100, 256));
    // Kept only to compare addresses: a refused call must leave the same effect object in place,
    // not build a new one.
    const auto* fx = p->GetOvfx()->GetEffect();
    const juce::File logFile = Prefs().getSiblingFile("Brelmar 6 log.txt");
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.line);
        // A size in bytes, used below as a character index to skip the earlier rows' lines. The
        // two agree as long as the log holds only single-byte characters.
        const juce::int64 before = logFile.getSize();
        p->prepareToPlay(r.rate, r.block);
        EXPECT_EQ(p->GetOvfx()->GetEffect(), fx);
        EXPECT_EQ(p->GetOvfx()->GetContext()->sampRate, 44100.0f);
        // The log is written through a C stream but read back by path, so buffered lines must
        // reach the disk first.
        fflush(gOvLogFile);
        const juce::String added = logFile.loadFileAsString().substring(int(before));
        EXPECT_TRUE(added.contains(r.line)) << added;
        // After each refusal the processor must still play with the settings from the valid
        // Prepare call, 44100 Hz and blocks of 256.
        EXPECT_TRUE(AllFinite(Play(*p, Impulse(1024), {256})));
    }
}
