// The bounded reader of per-user files against real files of every kind
// found at their paths: it opens only regular files, never blocks and never
// reads past its limit. Files are made under the temporary HOME of the run.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

#include "fxlib/OvFileIO.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestHome.h"
#include "tests/common/Watchdog.h"

namespace
{
juce::File CaseFolder(const char* name)
{
    auto dir = juce::File(brtest::TemporaryHome()).getChildFile("fileio").getChildFile(name);
    dir.deleteRecursively();
    dir.createDirectory();
    return dir;
}

void WriteBytes(const juce::File& f, const std::string& bytes)
{
    ASSERT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));
}

struct ReadCase
{
    const char* name;
    // Makes the thing to read inside a fresh folder and returns its path, or
    // File() when the case cannot be made here.
    juce::File (*make)(const juce::File& dir);
    size_t maxBytes;
    OvReadStatus expected;
    const char* expectedContents; // for Ok
    // Root reads whatever the mode bits say: read as the user nobody then.
    bool readUnprivileged = false;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Reads in a child running as nobody; the status comes back as the exit code.
OvReadStatus ReadAsNobody(const juce::File& path, size_t maxBytes, juce::String& reason)
{
    brtest::MakeReachableByAll(path.getParentDirectory().getFullPathName().toStdString());
    const auto child = brtest::RunInChild(
        [&] {
            // Refused by the file's own mode, not by a folder on the way.
            struct stat st;
            if (::stat(path.getFullPathName().toRawUTF8(), &st) != 0)
                return 99;
            juce::MemoryBlock out;
            juce::String why;
            const auto status = OvReadRegularFile(path, maxBytes, out, why);
            std::fputs(why.toRawUTF8(), stdout);
            std::fflush(stdout);
            return (int)status;
        },
        10000, true);
    EXPECT_TRUE(child.started && !child.timedOut && child.signal == 0) << child.output;
    reason = child.output;
    return (OvReadStatus)child.exitCode;
}

const std::string kText = "line one\nline two\n";

juce::File Text(const juce::File& dir)
{
    auto p = dir.getChildFile("target");
    return p.replaceWithData(kText.data(), kText.size()) ? p : juce::File();
}

juce::File Link(const juce::File& dir, const char* to)
{
    auto p = dir.getChildFile("target");
    return ::symlink(to, p.getFullPathName().toRawUTF8()) == 0 ? p : juce::File();
}

const ReadCase kCases[] = {
    {"regular", Text, 1024, OvReadStatus::Ok, kText.c_str()},
    {"empty",
     [](const juce::File& dir) {
         auto p = dir.getChildFile("target");
         return p.create().wasOk() ? p : juce::File();
     },
     1024, OvReadStatus::Ok, ""},
    {"exactly at the limit", Text, kText.size(), OvReadStatus::Ok, kText.c_str()},
    {"one byte over the limit", Text, kText.size() - 1, OvReadStatus::TooLarge, nullptr},
    {"link to a regular file elsewhere",
     [](const juce::File& dir) {
         auto target = dir.getChildFile("elsewhere").getChildFile("real.txt");
         target.getParentDirectory().createDirectory();
         return target.replaceWithData(kText.data(), kText.size()) ? Link(dir, target.getFullPathName().toRawUTF8()) : juce::File();
     },
     1024, OvReadStatus::Ok, kText.c_str()},
    {"missing", [](const juce::File& dir) { return dir.getChildFile("target"); }, 1024, OvReadStatus::Missing,
     nullptr},
    {"dangling link", [](const juce::File& dir) { return Link(dir, "/nonexistent/nothing"); }, 1024,
     OvReadStatus::Missing, nullptr},
    {"under a plain file",
     [](const juce::File& dir) {
         auto plain = dir.getChildFile("plain");
         return plain.replaceWithData("x", 1) ? plain.getChildFile("target") : juce::File();
     },
     1024, OvReadStatus::Missing, nullptr},
    {"FIFO with no writer",
     [](const juce::File& dir) {
         auto p = dir.getChildFile("target");
         return ::mkfifo(p.getFullPathName().toRawUTF8(), 0600) == 0 ? p : juce::File();
     },
     1024, OvReadStatus::NotRegular, nullptr},
    {"link to /dev/zero", [](const juce::File& dir) { return Link(dir, "/dev/zero"); }, 1 << 20,
     OvReadStatus::NotRegular, nullptr},
    {"directory",
     [](const juce::File& dir) {
         auto p = dir.getChildFile("target");
         return p.createDirectory().wasOk() ? p : juce::File();
     },
     1024, OvReadStatus::NotRegular, nullptr},
    {"unreadable (mode 000)",
     [](const juce::File& dir) {
         auto p = Text(dir);
         return p != juce::File() && ::chmod(p.getFullPathName().toRawUTF8(), 0) == 0 ? p : juce::File();
     },
     1024, OvReadStatus::Unreadable, nullptr, true},
};

class OvFileIOReadTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(OvFileIOReadTest, ReadsOnlyWholeRegularFilesWithoutBlocking)
{
    const ReadCase& c = GetParam();
    const juce::File path = c.make(CaseFolder("read"));
    ASSERT_NE(path, juce::File()) << "cannot make the case";

    juce::MemoryBlock out;
    out.append("stale", 5);
    juce::String reason = "stale";
    OvReadStatus status;
    const auto start = std::chrono::steady_clock::now();
    {
        brtest::Watchdog watchdog(std::string("reading ") + c.name, std::chrono::seconds(10));
        if (c.readUnprivileged && ::geteuid() == 0)
        {
            out.reset();
            status = ReadAsNobody(path, c.maxBytes, reason);
        }
        else
            status = OvReadRegularFile(path, c.maxBytes, out, reason);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_STREQ(OvReadStatusName(status), OvReadStatusName(c.expected)) << reason;
    // Nothing here may wait on anything: a FIFO or a device returns at once.
    EXPECT_LT(elapsed, std::chrono::seconds(1));
    if (c.expected == OvReadStatus::Ok)
    {
        EXPECT_EQ(out.toString().toStdString(), std::string(c.expectedContents));
        EXPECT_TRUE(reason.isEmpty());
    }
    else
    {
        EXPECT_EQ(out.getSize(), 0u);
        EXPECT_TRUE(reason.isNotEmpty());
    }
    ::chmod(path.getFullPathName().toRawUTF8(), 0600);
}

INSTANTIATE_TEST_SUITE_P(Files, OvFileIOReadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             std::string n;
                             for (const char* s = info.param.name; *s; ++s)
                                 n += std::isalnum((unsigned char)*s) ? *s : '_';
                             return n;
                         });

// A file larger than its size said when the read began (or than a size asked
// for beforehand) is bounded by what is read, not by st_size: the limit holds
// for a file that is a regular file but keeps growing.
TEST(OvFileIORead, BoundIsOnBytesReadNotOnTheSizeAskedBefore)
{
    auto dir = CaseFolder("growing");
    auto path = dir.getChildFile("big");
    std::string big(3 * 64 * 1024 + 17, 'x');
    WriteBytes(path, big);
    juce::MemoryBlock out;
    juce::String reason;
    EXPECT_EQ(OvReadRegularFile(path, big.size(), out, reason), OvReadStatus::Ok);
    EXPECT_EQ(out.getSize(), big.size());
    EXPECT_EQ(OvReadRegularFile(path, big.size() - 1, out, reason), OvReadStatus::TooLarge);
    EXPECT_EQ(out.getSize(), 0u);
}

// A FIFO that has a writer (another program holding it open) is still not a
// file: it is refused on the opened descriptor, nothing read from it.
TEST(OvFileIORead, FifoWithAWriterIsRefusedUnread)
{
    auto dir = CaseFolder("fifo-writer");
    auto path = dir.getChildFile("fifo");
    ASSERT_EQ(::mkfifo(path.getFullPathName().toRawUTF8(), 0600), 0);
    // Opened read-write so this open itself does not wait for a reader.
    const int writer = ::open(path.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    juce::MemoryBlock out;
    juce::String reason;
    {
        brtest::Watchdog watchdog("reading a FIFO with a writer", std::chrono::seconds(10));
        EXPECT_EQ(OvReadRegularFile(path, 1024, out, reason), OvReadStatus::NotRegular);
    }
    // The three bytes are still in the pipe: nothing was consumed.
    char buf[8];
    EXPECT_EQ(::read(writer, buf, sizeof buf), 3);
    ::close(writer);
}
} // namespace

namespace
{
// What a lock file may be replaced from: none of them can be opened as one.
struct UnusableLock
{
    const char* name;
    void (*make)(const juce::File& lock);
    const char* reason; // without replacing
};

const UnusableLock kUnusableLocks[] = {
    { "a folder", [](const juce::File& lock) { lock.createDirectory(); }, "Is a directory" },
    { "a folder holding a file",
      [](const juce::File& lock) {
          lock.createDirectory();
          WriteBytes(lock.getChildFile("inside"), "mine");
      },
      "Is a directory" },
    { "a link to itself",
      [](const juce::File& lock) {
          ASSERT_EQ(::symlink(lock.getFullPathName().toRawUTF8(), lock.getFullPathName().toRawUTF8()), 0);
      },
      "Too many levels of symbolic links" },
    { "a FIFO", [](const juce::File& lock) { ASSERT_EQ(::mkfifo(lock.getFullPathName().toRawUTF8(), 0600), 0); },
      "not a regular file" },
};
} // namespace

// Without leave to replace it, an unusable lock file is named with the
// system's reason; with it, it is replaced, what a folder held is kept, and
// the new lock file keeps out another process as the old one would have.
TEST(OvFileLock, UnusableLockFileIsReplacedOnlyWithLeaveAndStillExcludes)
{
    for (const UnusableLock& c : kUnusableLocks)
    {
        SCOPED_TRACE(c.name);
        const auto dir = CaseFolder("lock");
        const auto lock = dir.getChildFile(".x.lock");
        c.make(lock);
        {
            const OvFileLock refused(lock, 100);
            EXPECT_FALSE(refused.isLocked());
            EXPECT_EQ(refused.getReason(), c.reason);
        }
        const OvFileLock held(lock, 1000, true);
        ASSERT_TRUE(held.isLocked()) << held.getReason();
        EXPECT_FALSE(held.getReplaced().isEmpty());
        struct stat st;
        ASSERT_EQ(::lstat(lock.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        if (std::string(c.name) == "a folder holding a file")
        {
            EXPECT_EQ(dir.getChildFile(".x.lock moved").getChildFile("inside").loadFileAsString(), "mine");
        }
        // Another process, also with leave to replace, waits and gives up.
        const auto child = brtest::RunInChild(
            [&] {
                return brtest::ExecThisTestExecutable("OvFileLockChild.DISABLED_TryLock",
                                                      { "BR_CHILD_LOCK=" + lock.getFullPathName().toStdString() });
            },
            30000);
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        ASSERT_EQ(::lstat(lock.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
}

TEST(OvFileLockChild, DISABLED_TryLock)
{
    const char* path = std::getenv("BR_CHILD_LOCK");
    ASSERT_NE(path, nullptr);
    const OvFileLock lock(juce::File(path), 200, true);
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(lock.getReason(), "another program holds it locked");
    EXPECT_TRUE(lock.getReplaced().isEmpty());
}

TEST(OvMakeFolders, NamesTheFolderThatCannotBeMadeWithItsOwnReason)
{
    const auto dir = CaseFolder("folders");
    juce::File failed;
    juce::String reason;
    EXPECT_TRUE(OvMakeFolders(dir.getChildFile("a/b/c"), failed, reason)) << reason;
    EXPECT_TRUE(dir.getChildFile("a/b/c").isDirectory());
    WriteBytes(dir.getChildFile("plain"), "x");
    EXPECT_FALSE(OvMakeFolders(dir.getChildFile("plain/b/c"), failed, reason));
    EXPECT_EQ(failed, dir.getChildFile("plain"));
    EXPECT_EQ(reason, "Not a directory");
    ASSERT_EQ(::symlink("nowhere", dir.getChildFile("dangling").getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE(OvMakeFolders(dir.getChildFile("dangling/b"), failed, reason));
    EXPECT_EQ(failed, dir.getChildFile("dangling"));
    EXPECT_EQ(reason, "No such file or directory");
}
