// The diagnostic log: line decoration, the line limit, opening from the
// preferences, the banner, trimming and flushing. Files are written only under
// the temporary HOME of the test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "fxlib/OvLog.h"
#include "tests/common/TestHome.h"
#include "tests/common/Watchdog.h"

// The tests pass formats from tables.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif

namespace
{
// One call of the capturing sink. The line is copied into a std::string, so it can still be
// compared after the log call that produced it has returned.
struct Captured
{
    int level;
    std::string line;
};
// Filled by CaptureSink and emptied by SetUp and by each call of Line. It has no lock, so a test
// that writes from a second thread through this sink must join that thread before touching the log
// again.
std::vector<Captured> gCaptured;
// Takes the place of the file sink. It ignores the FILE pointer, so lines can be captured while
// gOvLogFile is null and no OvLog object exists.
void CaptureSink(FILE*, int level, const char* line) { gCaptured.push_back({level, line}); }

// Saves and restores every log global around a test.
class OvLogTest : public ::testing::Test
{
protected:
    // Copies of the globals taken in SetUp. Tests overwrite the globals freely and rely on
    // TearDown to put these back.
    int level = 0, decor = 0, flush = 0;
    OvLogSinkFn sink = nullptr;
    FILE* file = nullptr;
    uint32_t lastThread = 0;

    void SetUp() override
    {
        level = gOvLogLevel;
        decor = gOvLogDecor;
        flush = gOvLogFlushLevel;
        sink = gOvLogSink;
        file = gOvLogFile;
        lastThread = gOvLogLastThread;
        gCaptured.clear();
    }
    // Runs after the test body, when any OvLog made there has already been destroyed, so restoring
    // the sink and file pointers cannot disturb a log that is still open.
    void TearDown() override
    {
        gOvLogLevel = level;
        gOvLogDecor = decor;
        gOvLogFlushLevel = flush;
        gOvLogSink = sink;
        gOvLogFile = file;
        gOvLogLastThread = lastThread;
    }

    // Writes one line through the capturing sink with the given decoration.
    static std::string Line(int decorBits, const char* tag, const char* format, const std::string& arg = "")
    {
        // Installing the sink directly opens the log without preferences or a file.
        gOvLogSink = &CaptureSink;
        // Stays set after the return; the next call or TearDown replaces it.
        gOvLogDecor = decorBits;
        gCaptured.clear();
        // An empty arg passes the integer 0, so the format must use %d, as "bare %d" does to give
        // "bare 0". A format with %s needs a non-empty arg, or printf would take the integer for a
        // string pointer.
        if (arg.empty())
            OvLogInfo(tag, format, 0);
        else
            OvLogInfo(tag, format, arg.c_str());
        gOvLogSink = nullptr;
        // Anything but exactly one captured line comes back as text such as "<0 lines>", so the
        // caller's comparison fails and shows the count.
        return gCaptured.size() == 1 ? gCaptured[0].line : "<" + std::to_string(gCaptured.size()) + " lines>";
    }
};

// Only builds the path. Tests that need the folder create it themselves, because opening the log
// does not.
juce::File LogFolder(const char* product = "Brelmar 6")
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Orvant")
        .getChildFile(product);
}

juce::File LogFile(const char* product = "Brelmar 6")
{
    // The product name appears twice in the path: folder "Brelmar 6" holds "Brelmar 6 log.txt".
    return LogFolder(product).getChildFile(juce::String(product) + " log.txt");
}

// Builds a preferences object holding just the given integers; a key left out stays absent, which
// the tests use to check the defaults.
std::unique_ptr<juce::PropertiesFile> Prefs(std::initializer_list<std::pair<const char*, int>> values)
{
    // A new file each time: a properties file saves itself when destroyed.
    static int serial = 0;
    const juce::File file =
        juce::File(brtest::TemporaryHome()).getChildFile("ovlog-test-prefs-" + juce::String(++serial) + ".xml");
    // The serial starts again in every process, so a file of the same name could already exist and
    // bring its old values in.
    file.deleteFile();
    juce::PropertiesFile::Options o;
    // A negative delay turns off the timed save, so no timer is needed while a test runs.
    o.millisecondsBeforeSaving = -1;
    auto prefs = std::make_unique<juce::PropertiesFile>(file, o);
    for (const auto& v : values)
        prefs->setValue(v.first, v.second);
    return prefs;
}
} // namespace

// The other tests delete and overwrite files below LogFolder(), so this checks that the folder
// lies in the temporary HOME and not in a user's own.
TEST_F(OvLogTest, HomeIsTheTemporaryOne)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(home).find("brelmar-test-"), std::string::npos);
    EXPECT_EQ(std::string(home), brtest::TemporaryHome());
    EXPECT_TRUE(LogFolder().getFullPathName().startsWith(juce::String(brtest::TemporaryHome())));
}

// Checks each decoration bit alone and in combination. The rows show the order of the parts:
// leading newline, blank, date, time, thread id, change marker with tag, message, final newline.
TEST_F(OvLogTest, DecorationParts)
{
    struct Case
    {
        int decor;
        const char* tag;
        const char* format;
        const char* pattern; // regular expression of the whole line
    };
    // The decor values are sums of bits. For example 0x0E is 0x02 (time) + 0x04 (tag) + 0x08
    // (final newline), and 0x108 drops carriage returns before it ends the line. The final newline
    // is added only when the message lacks one, and an empty tag still leaves its blank.
    const Case cases[] = {
        {0x00, "Tag", "bare %d", "bare 0"},
        {0x08, "Tag", "with newline %d", "with newline 0\n"},
        {0x08, "Tag", "already ends %d\n", "already ends 0\n"},
        {0x0C, "Tag", "msg %d", "Tag msg 0\n"},
        {0x0E, "OvProcessor", "prepareToPlay %d", "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} OvProcessor prepareToPlay 0\n"},
        {0x10, "Tag", "x%d", "\nx0"},
        {0x20, "Tag", "x%d", " x0"},
        {0x01, "Tag", "x%d", "\\d\\d-\\d\\d-\\d{4} x0"},
        {0x40, "Tag", "x%d", "[0-9a-f]{8} x0"},
        {0x04, "", "x%d", " x0"},
        {0x100, "Tag", "a\r\nb\r%d", "a\nb0"},
        {0x108, "Tag", "cr at end\r%d\r", "cr at end0\n"},
        {0x1FF, "Tag",
         "all %d",
         "\n \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} [0-9a-f]{8} [ !]Tag all 0\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const std::string line = Line(c.decor, c.tag, c.format);
        // regex_match must cover the whole line, so stray text before or after the expected parts
        // fails too.
        EXPECT_TRUE(std::regex_match(line, std::regex(c.pattern))) << "line: [" << line << "]";
    }
}

// Takes the clock before and after the write and accepts either second, since the second may turn
// over while the line is being built.
TEST_F(OvLogTest, DateAndTimeAreTheLocalClock)
{
    // The log reads the precise real-time clock; std::time may read the coarse
    // one, a few milliseconds behind, and so still show the second before.
    const std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::string line = Line(0x03, "T", "m%d");
    const std::time_t after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm a{}, b{};
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    char d1[64], d2[64];
    std::snprintf(d1, sizeof d1, "%02d-%02d-%04d %02d:%02d:%02d.", a.tm_mon + 1, a.tm_mday, a.tm_year + 1900, a.tm_hour,
                  a.tm_min, a.tm_sec);
    std::snprintf(d2, sizeof d2, "%02d-%02d-%04d %02d:%02d:%02d.", b.tm_mon + 1, b.tm_mday, b.tm_year + 1900, b.tm_hour,
                  b.tm_min, b.tm_sec);
    // rfind with position 0 looks only at the start of the line, which makes it a prefix test.
    EXPECT_TRUE(line.rfind(d1, 0) == 0 || line.rfind(d2, 0) == 0) << line;
    // The prefixes stop at the dot, so the length stands in for the milliseconds: 10 for the date,
    // 12 for the time, 2 for the message and 2 blanks make 26.
    EXPECT_EQ(line.size(), std::string("MM-DD-YYYY hh:mm:ss.mmm m0").size());
}

TEST_F(OvLogTest, ThreadChangeMarker)
{
    // The result is dropped: the call only makes this thread the last writer, whatever an earlier
    // test left in gOvLogLastThread.
    Line(0x80, "T", "first %d"); // this thread wrote last
    std::vector<std::string> lines;
    lines.push_back(Line(0x80, "T", "same %d"));
    // The marker compares each writer with the one before it. The other thread's line gets "!",
    // and so does the first line after coming back; the next one gets a blank again.
    std::thread other([&] { lines.push_back(Line(0x80, "T", "other %d")); });
    other.join();
    lines.push_back(Line(0x80, "T", "back %d"));
    lines.push_back(Line(0x80, "T", "again %d"));
    EXPECT_EQ(lines, (std::vector<std::string>{" same 0", "!other 0", "!back 0", " again 0"}));

    // The id part names the writing thread.
    const std::string a = Line(0x40, "T", "%d");
    std::string b;
    std::thread t([&] { b = Line(0x40, "T", "%d"); });
    t.join();
    // The id is the first eight hexadecimal digits. This thread is still alive while the second
    // one runs, so the two cannot share an id.
    EXPECT_NE(a.substr(0, 8), b.substr(0, 8));
}

// The limit of 1024 counts decoration as well as message. A message that does not fit is replaced
// as a whole, not cut, while the decoration before it stays.
TEST_F(OvLogTest, LineLimitAndOverflowText)
{
    // With the tag and the final newline: 4 + message + 1 characters fit in 1024.
    const std::string fits(1024 - 4 - 1, 'm');
    std::string line = Line(0x0C, "Tag", "%s", fits);
    EXPECT_EQ(line.size(), 1024u);
    EXPECT_EQ(line, "Tag " + fits + "\n");

    // One character more gives 4 + 1020 + 1 = 1025, just past the limit.
    line = Line(0x0C, "Tag", "%s", fits + "m");
    EXPECT_EQ(line, "Tag *log message too large*\n");
    line = Line(0x0C, "Tag", "%s", std::string(5000, 'x'));
    EXPECT_EQ(line, "Tag *log message too large*\n");

    // Without decoration the whole 1024 characters are the message.
    line = Line(0x00, "Tag", "%s", std::string(1024, 'y'));
    EXPECT_EQ(line.size(), 1024u);
    // The overflow text brings its own newline, even here where the decoration asks for none.
    line = Line(0x00, "Tag", "%s", std::string(1025, 'y'));
    EXPECT_EQ(line, "*log message too large*\n");

    // A leading newline leaves 1023 for the rest.
    line = Line(0x10, "Tag", "%s", std::string(1023, 'z'));
    EXPECT_EQ(line.size(), 1024u);
    line = Line(0x10, "Tag", "%s", std::string(1024, 'z'));
    EXPECT_EQ(line, "\n*log message too large*\n");
}

TEST_F(OvLogTest, OverlongTagIsCutAndLeavesNoRoom)
{
    const std::string tag(1100, 't');
    // The tag fills the line: no blank, the message does not fit and neither
    // does the overflow text.
    std::string line = Line(0x04, tag.c_str(), "x%d");
    EXPECT_EQ(line, std::string(1024, 't'));
    // 1014 characters of tag and one blank leave 9. The message needs 20 and the overflow text 24,
    // so the line ends after the blank.
    const std::string tag2(1024 - 10, 't');
    line = Line(0x04, tag2.c_str(), "%s", std::string(20, 'x'));
    EXPECT_EQ(line, tag2 + " "); // 9 left: the overflow text does not fit
}

TEST_F(OvLogTest, ClosedLogFormatsNothing)
{
    gOvLogSink = nullptr;
    // An arbitrary mark. With the 0x80 decoration, building a line would replace it with the id of
    // this thread.
    gOvLogLastThread = 12345;
    gOvLogDecor = 0x80;
    OvLogCritical("T", "dropped");
    EXPECT_EQ(gOvLogLastThread.load(), 12345u); // returned before building the line
    EXPECT_TRUE(gCaptured.empty());
}

// Each message is its expected level written as text, so one loop can check both the level and the
// order of arrival.
TEST_F(OvLogTest, EntryPointsPassTheirLevels)
{
    gOvLogSink = &CaptureSink;
    gOvLogDecor = 0;
    gOvLogFlushLevel = 5; // the flush only applies to the file sink
    OvLogAlways("T", "0");
    OvLogCritical("T", "1");
    OvLogError("T", "2");
    OvLogInfo("T", "3");
    OvLogDebug("T", "4");
    OvLogDetailed("T", "5");
    OvLogOutput(4, "direct");
    gOvLogSink = nullptr;
    // Stops the test here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(gCaptured.size(), 7u);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(gCaptured[(size_t)i].level, i);
        EXPECT_EQ(gCaptured[(size_t)i].line, std::to_string(i));
    }
    EXPECT_EQ(gCaptured[6].line, "direct");
}

// ---------------------------------------------------------------------------
// Opening from the preferences

TEST_F(OvLogTest, LevelFromThePreferences)
{
    struct Case
    {
        std::vector<std::pair<const char*, int>> prefs;
        int level;
        bool open;
    };
    // The folder has to exist beforehand: without it the log stays closed at any level, and the
    // open cases would fail.
    LogFolder().createDirectory();
    LogFile().deleteFile();
    // The level is clamped to 0 to 5: 7 becomes 5, -1 becomes 0, and an absent key counts as 0.
    // Level 0 means closed.
    const Case cases[] = {
        {{}, 0, false},
        {{{"LogLevel", 0}}, 0, false},
        {{{"LogLevel", -1}}, 0, false},
        {{{"LogLevel", 7}}, 5, true},
        {{{"LogLevel", 2}}, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        // Removed in each round, so that the existence check after the block speaks of this round
        // only.
        LogFile().deleteFile();
        gOvLogDecor = 0x0E;
        auto prefs = Prefs({});
        for (const auto& v : c.prefs)
            prefs->setValue(v.first, v.second);
        {
            OvLog log(*prefs);
            EXPECT_EQ(gOvLogLevel.load(), c.level);
            EXPECT_EQ(gOvLogSink.load() != nullptr, c.open);
            EXPECT_EQ(gOvLogFile != nullptr, c.open);
        }
        EXPECT_EQ(LogFile().existsAsFile(), c.open); // level 0: no file at all
        // Destroying the OvLog must close the file and clear both pointers, or later calls would
        // write through a dead FILE.
        EXPECT_EQ(gOvLogSink.load(), nullptr);
        EXPECT_EQ(gOvLogFile, nullptr);
        EXPECT_EQ(gOvLogDecor.load(), 0x0E);
    }
    LogFile().deleteFile();
}

// Opens the same file twice. The second opening must append, and the banner uses its own
// decoration with newline, date and time although the current one is only 0x0C.
TEST_F(OvLogTest, BannerOnEveryOpening)
{
    LogFolder().createDirectory();
    LogFile().deleteFile();
    auto prefs = Prefs({{"LogLevel", 3}});
    gOvLogDecor = 0x0C;
    for (int i = 0; i < 2; ++i)
    {
        OvLog log(*prefs);
        EXPECT_EQ(gOvLogDecor.load(), 0x0C); // restored after the banner
        OvLogInfo("Br6Processor", "line %d", i);
    }
    const std::string text = LogFile().loadFileAsString().toStdString();
    const std::string banner = "\n\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} OvLog "
                               "============================== Log started at level 3\n";
    // The match spans the whole file, so a lost first session or an extra line fails.
    EXPECT_TRUE(std::regex_match(text, std::regex(banner + "Br6Processor line 0\n" + banner + "Br6Processor line 1\n")))
        << text;
    LogFile().deleteFile();
}

// The three blocks run in order and build on each other: a flush level of 9 is clamped to 5, -4 to
// 0, and an absent one keeps the value set just before.
TEST_F(OvLogTest, DecorAndFlushLevelFromThePreferences)
{
    LogFolder().createDirectory();
    LogFile().deleteFile();
    gOvLogDecor = 0x0E;
    gOvLogFlushLevel = 2;
    {
        auto prefs = Prefs({{"LogLevel", 4}, {"LogDecor", 0x0C}, {"LogFlushLevel", 9}});
        OvLog log(*prefs);
        EXPECT_EQ(gOvLogDecor.load(), 0x0C);
        EXPECT_EQ(gOvLogFlushLevel.load(), 5);
    }
    {
        gOvLogFlushLevel = 1;
        auto prefs = Prefs({{"LogLevel", 4}, {"LogFlushLevel", -4}});
        OvLog log(*prefs);
        // This is the value the first block's preferences set, so it outlives the log that read
        // it.
        EXPECT_EQ(gOvLogDecor.load(), 0x0C); // absent: the current value stays
        EXPECT_EQ(gOvLogFlushLevel.load(), 0);
    }
    {
        gOvLogFlushLevel = 3;
        auto prefs = Prefs({{"LogLevel", 4}});
        OvLog log(*prefs);
        EXPECT_EQ(gOvLogFlushLevel.load(), 3);
    }
    LogFile().deleteFile();
}

// A line is flushed when its level number is at or below the flush level. With 2, errors (2) go
// out at once while info (3) and debug (4) wait in the buffer.
TEST_F(OvLogTest, FlushLevelDecidesWhatReachesTheDiskAtOnce)
{
    LogFolder().createDirectory();
    LogFile().deleteFile();
    gOvLogDecor = 0x0C;
    auto prefs = Prefs({{"LogLevel", 5}, {"LogFlushLevel", 2}});
    {
        OvLog log(*prefs);
        // Reads the file through a separate handle, so it sees only what has left the log's own
        // buffer.
        const auto onDisk = [] { return LogFile().loadFileAsString().toStdString(); };
        EXPECT_NE(onDisk().find("Log started at level 5"), std::string::npos); // level 0 is flushed
        OvLogInfo("T", "buffered info");
        EXPECT_EQ(onDisk().find("buffered info"), std::string::npos);
        OvLogError("T", "error line");
        const std::string text = onDisk();
        // Flushing the error pushes out everything buffered before it, so the info line appears
        // too, and in order.
        EXPECT_NE(text.find("T buffered info\nT error line\n"), std::string::npos);
        OvLogDebug("T", "last");
    }
    EXPECT_NE(LogFile().loadFileAsString().toStdString().find("T last\n"), std::string::npos); // closed
    LogFile().deleteFile();
}

// The level is still taken from the preferences, but sink and file stay null. The critical call is
// then dropped, and neither opening nor writing creates the folder.
TEST_F(OvLogTest, MissingFolderLeavesTheLogClosed)
{
    const char* product = "Brelmar 6 missing";
    LogFolder(product).deleteRecursively();
    auto prefs = Prefs({{"LogLevel", 3}});
    {
        OvLog log(*prefs, product);
        EXPECT_EQ(gOvLogLevel.load(), 3);
        EXPECT_EQ(gOvLogSink.load(), nullptr);
        EXPECT_EQ(gOvLogFile, nullptr);
        OvLogCritical("T", "nowhere");
    }
    EXPECT_FALSE(LogFolder(product).exists());
}

TEST_F(OvLogTest, ProductNameNamesFolderAndFile)
{
    const char* product = "Other Product";
    LogFolder(product).createDirectory();
    auto prefs = Prefs({{"LogLevel", 1}});
    {
        // Opening and closing is enough, since the banner alone creates the file.
        OvLog log(*prefs, product);
    }
    EXPECT_TRUE(LogFolder(product).getChildFile("Other Product log.txt").existsAsFile());
    LogFolder(product).deleteRecursively();
}

TEST_F(OvLogTest, LargeFileIsTrimmedToItsLastMegabyteAtALineStart)
{
    LogFolder().createDirectory();
    {
        juce::FileOutputStream out(LogFile());
        ASSERT_TRUE(out.openedOk());
        out.truncate();
        // 3 MB of numbered lines of 100 characters each.
        for (int i = 0; i < 30000; ++i)
        {
            // 9 characters of "old line ", 8 digits, a blank, 81 dots and a newline make 100, so
            // 30000 lines give the 3000000 bytes checked below.
            char buf[128];
            std::snprintf(buf, sizeof buf, "old line %08d %s\n", i, std::string(81, '.').c_str());
            out.writeText(buf, false, false, nullptr);
        }
    }
    ASSERT_EQ(LogFile().getSize(), 3000000);
    gOvLogDecor = 0x0E;
    auto prefs = Prefs({{"LogLevel", 3}});
    {
        OvLog log(*prefs);
    }
    const std::string text = LogFile().loadFileAsString().toStdString();
    // The slack of 200 on both sides covers the part of a 100-byte line lost at the cut and the
    // banner added after it.
    EXPECT_LE(text.size(), 1048576u + 200u);
    EXPECT_GT(text.size(), 1048576u - 200u);
    // Cut after a line break (the break itself stays, as an empty first line).
    EXPECT_EQ(text.rfind("\nold line ", 0), 0u);
    EXPECT_NE(text.find("old line 00029999"), std::string::npos);
    // The first double newline is where the last old line ends and the banner's leading newline
    // follows. The empty first line does not match, as "old line" comes right after it.
    const size_t bannerAt = text.find("\n\n");
    ASSERT_NE(bannerAt, std::string::npos);
    EXPECT_NE(text.find("Log started at level 3", bannerAt), std::string::npos);
    LogFile().deleteFile();
}

// Four threads write 500 lines each. The pattern catches lines mixed into each other, and the
// count of 2000 catches lost ones.
TEST_F(OvLogTest, ConcurrentWritersNeverMixLines)
{
    LogFolder().createDirectory();
    LogFile().deleteFile();
    gOvLogDecor = 0xCC; // thread id, marker, tag, newline
    auto prefs = Prefs({{"LogLevel", 3}, {"LogFlushLevel", 0}});
    {
        OvLog log(*prefs);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 500; ++i)
                    OvLogInfo("W", "writer %d line %d %s", t, i, "..............................");
            });
        // All writers must be joined before the log leaves this scope, because its destructor
        // closes the file they write to.
        for (auto& th : threads)
            th.join();
    }
    juce::StringArray lines;
    lines.addLines(LogFile().loadFileAsString());
    int writerLines = 0;
    const std::regex pattern("[0-9a-f]{8} [ !]W writer [0-3] line \\d+ \\.{30}");
    for (const auto& l : lines)
    {
        // Skips the banner and its blank line, which do not have this form.
        if (l.contains("writer"))
        {
            ++writerLines;
            EXPECT_TRUE(std::regex_match(l.toStdString(), pattern)) << l;
        }
    }
    EXPECT_EQ(writerLines, 2000);
    LogFile().deleteFile();
}

// Whatever is at the log's path, opening the log never waits and never writes
// anywhere but into a regular file: a FIFO (with or without a reader), a
// device, or a folder leaves the log closed, with one line on stderr, and the
// thing at the path as it was. A link to a regular file elsewhere is followed.
TEST_F(OvLogTest, OnlyARegularFileIsOpened)
{
    struct Case
    {
        const char* what;
        bool opens;
    };
    const Case cases[] = {
        {"FIFO without a reader", false}, {"FIFO with a reader", false}, {"link to /dev/zero", false},
        {"link to /dev/null", false},     {"folder", false},             {"link to a file elsewhere", true},
    };
    const juce::File elsewhere = juce::File(brtest::TemporaryHome()).getChildFile("elsewhere").getChildFile("my log.txt");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogFolder().createDirectory();
        // The unlink that follows removes the name itself, without following a link, so each round
        // starts with nothing at the path.
        LogFile().deleteRecursively();
        ::unlink(LogFile().getFullPathName().toRawUTF8());
        const std::string what = c.what;
        const std::string pathText = LogFile().getFullPathName().toStdString();
        const char* path = pathText.c_str();
        int reader = -1;
        if (what.rfind("FIFO", 0) == 0)
        {
            ASSERT_EQ(::mkfifo(path, 0600), 0);
            // A non-blocking open for reading succeeds without a writer. With this reader present,
            // a non-blocking open for writing would succeed as well, so the log has to refuse the
            // FIFO by its type and not by a failed open.
            if (what == "FIFO with a reader")
                reader = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        else if (what == "link to /dev/zero")
            ASSERT_EQ(::symlink("/dev/zero", path), 0);
        else if (what == "link to /dev/null")
            ASSERT_EQ(::symlink("/dev/null", path), 0);
        else if (what == "folder")
            ASSERT_TRUE(LogFile().createDirectory());
        else
        {
            elsewhere.getParentDirectory().createDirectory();
            ASSERT_TRUE(elsewhere.replaceWithData("earlier\n", 8));
            ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), path), 0);
        }
        // lstat describes a link itself and not its target, so the later comparison notices a link
        // that was replaced.
        struct stat before;
        ASSERT_EQ(::lstat(path, &before), 0);

        auto prefs = Prefs({{"LogLevel", 3}});
        bool wasOpen = false;
        std::string err;
        {
            // Ends a run in which the opening blocks, as a plain open of a FIFO without a reader
            // would.
            brtest::Watchdog watchdog(std::string("opening the log at a ") + c.what, std::chrono::seconds(10));
            ::testing::internal::CaptureStderr();
            OvLog log(*prefs);
            // Taken straight after the constructor, so it holds only what opening the log printed.
            err = ::testing::internal::GetCapturedStderr();
            wasOpen = gOvLogFile != nullptr;
            if (wasOpen)
                OvLogInfo("OvLogTest", "a line");
        }
        EXPECT_EQ(wasOpen, c.opens);
        EXPECT_EQ(gOvLogFile, nullptr);
        if (c.opens)
        {
            EXPECT_EQ(err, "");
            const std::string text = elsewhere.loadFileAsString().toStdString();
            // The old text must still come first: the log appends to the target of the link and
            // does not truncate it.
            EXPECT_EQ(text.rfind("earlier\n", 0), 0u) << text;
            EXPECT_NE(text.find("Log started at level 3"), std::string::npos) << text;
            EXPECT_NE(text.find("a line"), std::string::npos) << text;
        }
        else
        {
            // Exactly one line, and it names the path, so the user can tell which file was
            // refused.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find(path), std::string::npos) << err;
        }
        // The thing at the path is left as it was, and a reader got nothing.
        struct stat after;
        ASSERT_EQ(::lstat(path, &after), 0);
        // The same inode and mode mean that nothing was deleted and made anew, or had its
        // permissions changed.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (reader >= 0)
        {
            char buf[16];
            // An empty FIFO with no writer left reads as end of file, which is 0. Bytes from the
            // log would give a positive count, and a writer still open would give -1.
            EXPECT_EQ(::read(reader, buf, sizeof buf), 0) << "something was written into the FIFO";
            ::close(reader);
        }
        ::unlink(path);
        // unlink does not remove a folder, so the folder case is cleaned up here.
        LogFile().deleteRecursively();
    }
}
