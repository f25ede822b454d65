// Hostile things at the preferences and log paths, met the way a host meets
// them: by creating the plug-in through its entry point, in a fresh process
// (this test executable run again as a child), bounded in time, so that a
// hang fails the row instead of stalling the run. Each row says what becomes
// of the thing that was there (kept aside whole, or left as it was) and what
// the processor makes of it.
#include "tests/plugin/PluginTestUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fxlib/OvFileIO.h"
#include "fxlib/OvLog.h"
#include "plugin/OvFileLocations.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestHome.h"

using namespace brtest;

namespace
{
// Set in the child: the parent's temporary HOME, where the hostile files are.
constexpr const char* kChildHomeEnv = "BR_HOSTILE_FILES_CHILD_HOME";
constexpr int kChildTimeLimitMs = 30000;

juce::File Folder() { return GetProductUserFolder("Brelmar 6"); }
juce::File PrefsPath() { return GetPrefsFile("Brelmar 6"); }
juce::File LogPath() { return Folder().getChildFile("Brelmar 6 log.txt"); }
juce::File FirstSetAside() { return Folder().getChildFile("Brelmar 6 Prefs damaged.xml"); }
const char* Path(const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

// A regular file's bytes; never blocks on whatever else is there.
std::string ReadAll(const juce::File& f)
{
    juce::MemoryBlock m;
    juce::String why;
    const OvReadStatus status = OvReadRegularFile(f, 16u << 20, m, why);
    return status == OvReadStatus::Ok ? m.toString().toStdString()
                                      : "<" + std::string(OvReadStatusName(status)) + ">";
}

std::string Xml(std::initializer_list<std::pair<const char*, const char*>> values)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (const auto& v : values)
        s += std::string("  <VALUE name=\"") + v.first + "\" val=\"" + v.second + "\"/>\n";
    return s + "</PROPERTIES>\n";
}

// What is at a path, as far as a test can tell two things apart: its kind,
// its inode, and its contents (a file's bytes, a link's target, a folder's
// files and their bytes).
struct Snapshot
{
    bool exists = false;
    mode_t type = 0;
    ino_t inode = 0;
    std::string contents;
    std::map<std::string, std::string> children;

    static Snapshot Of(const juce::File& f)
    {
        Snapshot s;
        struct stat st;
        if (::lstat(Path(f), &st) != 0)
            return s;
        s.exists = true;
        s.type = st.st_mode & S_IFMT;
        s.inode = st.st_ino;
        if (S_ISREG(st.st_mode))
        {
            // A mode-000 file, read by its owner when not root.
            const bool locked = (st.st_mode & S_IRUSR) == 0 && ::geteuid() != 0;
            if (locked)
                ::chmod(Path(f), 0600);
            s.contents = ReadAll(f);
            if (locked)
                ::chmod(Path(f), st.st_mode & 07777);
        }
        else if (S_ISLNK(st.st_mode))
        {
            char buf[4096];
            const ssize_t n = ::readlink(Path(f), buf, sizeof buf);
            s.contents.assign(buf, n > 0 ? (size_t)n : 0);
        }
        else if (S_ISDIR(st.st_mode))
            for (const auto& c : f.findChildFiles(juce::File::findFiles, false))
                s.children[c.getFileName().toStdString()] = ReadAll(c);
        return s;
    }
    bool operator==(const Snapshot& o) const
    {
        return exists == o.exists && type == o.type && inode == o.inode && contents == o.contents &&
               children == o.children;
    }
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s)
{
    if (!s.exists)
        return os << "nothing";
    return os << "type " << std::oct << s.type << std::dec << " inode " << s.inode << " contents '"
              << s.contents.substr(0, 80) << "' " << s.children.size() << " files";
}

// A user's preferences, with keys the processor itself never writes on
// its own: what must survive when the file cannot be read.
const std::string kUserPrefs =
    Xml({{"InterfaceScale", "150"}, {"KnobDragMode", "3"}, {"MeterUpdateMsec", "250"}, {"LockMix", "1"}});

class HostileUserFiles : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv(kChildHomeEnv) == nullptr)
            Clean();
    }
    void TearDown() override
    {
        if (std::getenv(kChildHomeEnv) == nullptr)
            Clean();
    }
    static void Clean()
    {
        std::error_code ec;
        std::filesystem::remove_all(Folder().getFullPathName().toStdString(), ec);
    }

    // In the child: creates the plug-in as a host does, reports what it
    // found, changes one preference so that its destruction saves the file,
    // and goes. True when this run is the child (the test's work is done).
    static bool RunAsChild()
    {
        const char* home = std::getenv(kChildHomeEnv);
        if (home == nullptr)
            return false;
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
        {
            auto p = MakeProcessor();
            EXPECT_NE(p, nullptr);
            if (p == nullptr)
                return true;
            std::printf("CHILD params=%d scale=%d drag=%d lockMix=%d log=%s\n", p->getParameters().size(),
                        p->GetInterfaceScale(), p->GetKnobDragMode(), p->GetLockMix() ? 1 : 0,
                        gOvLogFile != nullptr ? "open" : "closed");
            std::fflush(stdout);
            p->SetMeterUpdateMsec(100);
        }
        return true;
    }

    // Runs this test again in a child process (as nobody when asked) and
    // returns what the child wrote; a child that hangs, crashes or fails fails here.
    static std::string CreateProcessorInChild(bool asNobody = false)
    {
        const std::string filter = std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                                   "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string env = std::string(kChildHomeEnv) + "=" + TemporaryHome();
        const ChildResult r = RunInChild([&] { return ExecThisTestExecutable(filter, {env}); }, kChildTimeLimitMs,
                                         asNobody);
        EXPECT_TRUE(r.started) << "the child did not start" << (asNobody ? " as nobody" : "");
        EXPECT_FALSE(r.timedOut) << "creating the plug-in did not finish within " << kChildTimeLimitMs << " ms\n"
                                 << r.output;
        EXPECT_EQ(r.signal, 0) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("CHILD params=27 "), std::string::npos) << r.output;
        return r.output;
    }
};

struct PrefsRow
{
    const char* what;
    std::function<bool()> make; // makes the thing at the preferences path
    bool unprivileged;          // a permission case: read as nobody when root
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

// Whatever is at the preferences path that is not a readable preferences
// file, creating the plug-in neither blocks nor reads without end: the thing
// is kept aside whole as "Brelmar 6 Prefs damaged.xml" (the very same file,
// FIFO, link or folder, moved), the processor starts from its defaults, and
// the preferences it saves go into a new file. A FIFO used to block the
// host for ever, a link to /dev/zero to read until memory ran out, and an
// unreadable file to be replaced at the next save with its keys lost.
TEST_F(HostileUserFiles, PreferencesPath)
{
    if (RunAsChild())
        return;
    int fifoWriter = -1;
    const PrefsRow rows[] = {
        {"FIFO without a writer", [] { return ::mkfifo(Path(PrefsPath()), 0600) == 0; }, false},
        {"FIFO with a writer",
         [&] {
             // Opened read-write so this open itself does not wait for a reader.
             if (::mkfifo(Path(PrefsPath()), 0600) != 0)
                 return false;
             fifoWriter = ::open(Path(PrefsPath()), O_RDWR | O_NONBLOCK | O_CLOEXEC);
             return fifoWriter >= 0 && ::write(fifoWriter, kUserPrefs.data(), 40) == 40;
         },
         false},
        {"link to /dev/zero", [] { return ::symlink("/dev/zero", Path(PrefsPath())) == 0; }, false},
        {"folder in the way",
         [] {
             return PrefsPath().createDirectory().wasOk() &&
                    PrefsPath().getChildFile("notes.txt").replaceWithData("my notes\n", 9);
         },
         false},
        {"unreadable (mode 000)",
         [] {
             return PrefsPath().replaceWithData(kUserPrefs.data(), kUserPrefs.size()) &&
                    ::chmod(Path(PrefsPath()), 0) == 0;
         },
         true},
    };
    for (const PrefsRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        Clean();
        ASSERT_TRUE(Folder().createDirectory());
        ASSERT_TRUE(row.make()) << "cannot make the case: " << std::strerror(errno);
        const Snapshot original = Snapshot::Of(PrefsPath());
        const bool asNobody = row.unprivileged && ::geteuid() == 0;
        if (asNobody)
        {
            // The folder is the child's own, as a user's folder is.
            MakeReachableByAll(Folder().getFullPathName().toStdString());
            ASSERT_EQ(::chown(Path(Folder()), 65534, 65534), 0);
        }

        const std::string out = CreateProcessorInChild(asNobody);

        // Defaults in force: nothing of the unreadable thing was taken.
        EXPECT_NE(out.find("CHILD params=27 scale=100 drag=2 lockMix=0 "), std::string::npos) << out;
        // Kept aside whole: the same file, FIFO, link or folder.
        const Snapshot kept = Snapshot::Of(FirstSetAside());
        EXPECT_TRUE(kept == original) << "kept: " << kept << "\noriginal: " << original;
        if (row.unprivileged)
        {
            EXPECT_EQ(kept.contents, kUserPrefs);
        }
        EXPECT_EQ(Folder().findChildFiles(juce::File::findFilesAndDirectories, false, "*damaged*").size(), 1);
        // The new preferences went into a new, regular file.
        struct stat st;
        ASSERT_EQ(::lstat(Path(PrefsPath()), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_NE(ReadAll(PrefsPath()).find("name=\"MeterUpdateMsec\" val=\"100\""), std::string::npos)
            << ReadAll(PrefsPath());
        if (fifoWriter >= 0)
        {
            // Nothing was read out of the FIFO: its 40 bytes are still in it.
            char buf[64];
            EXPECT_EQ(::read(fifoWriter, buf, sizeof buf), 40);
            ::close(fifoWriter);
            fifoWriter = -1;
        }
    }
}

// A link to a preferences file elsewhere (a synced folder) is read as that
// file; nothing is set aside.
TEST_F(HostileUserFiles, PreferencesLinkToAFileElsewhereIsRead)
{
    if (RunAsChild())
        return;
    const juce::File target = juce::File(TemporaryHome()).getChildFile("synced").getChildFile("prefs.xml");
    ASSERT_TRUE(target.getParentDirectory().createDirectory());
    ASSERT_TRUE(target.replaceWithData(kUserPrefs.data(), kUserPrefs.size()));
    ASSERT_TRUE(Folder().createDirectory());
    ASSERT_EQ(::symlink(Path(target), Path(PrefsPath())), 0);

    const std::string out = CreateProcessorInChild();

    EXPECT_NE(out.find("CHILD params=27 scale=150 drag=3 lockMix=1 "), std::string::npos) << out;
    EXPECT_FALSE(FirstSetAside().exists());
    EXPECT_FALSE(Snapshot::Of(FirstSetAside()).exists);
    target.getParentDirectory().deleteRecursively();
}

// A FIFO, a device or a folder as the log file, with logging on: creating the
// plug-in does not wait on it (a FIFO used to hang the load at level 3), the
// log stays closed with one line on stderr, and the thing is left as it was.
TEST_F(HostileUserFiles, LogPath)
{
    if (RunAsChild())
        return;
    struct Row
    {
        const char* what;
        std::function<bool()> make;
    };
    const Row rows[] = {
        {"FIFO", [] { return ::mkfifo(Path(LogPath()), 0600) == 0; }},
        {"link to /dev/zero", [] { return ::symlink("/dev/zero", Path(LogPath())) == 0; }},
        {"folder", [] { return LogPath().createDirectory().wasOk(); }},
    };
    const std::string prefs = Xml({{"LogLevel", "3"}});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Clean();
        ASSERT_TRUE(Folder().createDirectory());
        ASSERT_TRUE(PrefsPath().replaceWithData(prefs.data(), prefs.size()));
        ASSERT_TRUE(row.make());
        const Snapshot original = Snapshot::Of(LogPath());

        const std::string out = CreateProcessorInChild();

        EXPECT_NE(out.find("CHILD params=27 scale=100 drag=2 lockMix=0 log=closed"), std::string::npos) << out;
        EXPECT_EQ(Count(out, "the log is not opened"), 1u) << out;
        EXPECT_NE(out.find(Path(LogPath())), std::string::npos) << out;
        EXPECT_TRUE(Snapshot::Of(LogPath()) == original);
        // The preferences themselves are fine: read, not set aside.
        EXPECT_FALSE(FirstSetAside().exists());
    }
}

// The same with a regular log file: opened, the banner written (the rows
// above fail for the right reason only if this one passes).
TEST_F(HostileUserFiles, LogPathRegularFileIsOpened)
{
    if (RunAsChild())
        return;
    const std::string prefs = Xml({{"LogLevel", "3"}});
    ASSERT_TRUE(Folder().createDirectory());
    ASSERT_TRUE(PrefsPath().replaceWithData(prefs.data(), prefs.size()));

    const std::string out = CreateProcessorInChild();

    EXPECT_NE(out.find("log=open"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "the log is not opened"), 0u) << out;
    EXPECT_NE(ReadAll(LogPath()).find("Log started at level 3"), std::string::npos);
}

// When the folder refuses to let the thing be moved aside (a folder the user
// may not change), it is not read either: creating the plug-in still does not
// block, the processor runs on its defaults, and nothing is saved over the
// thing. A damaged regular file there is likewise left alone, no longer
// handed to JUCE's reader. The folder is read-only to the child, which runs
// as nobody when the tests run as root.
TEST_F(HostileUserFiles, PreferencesThatCannotBeKeptAsideAreLeftAlone)
{
    if (RunAsChild())
        return;
    const std::string damaged = "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"InterfaceScale\" val=\"1";
    const std::function<bool()> rows[] = {
        [] { return ::mkfifo(Path(PrefsPath()), 0600) == 0; },
        [] { return ::symlink("/dev/zero", Path(PrefsPath())) == 0; },
        [&] { return PrefsPath().replaceWithData(damaged.data(), damaged.size()); },
    };
    int n = 0;
    for (const auto& make : rows)
    {
        SCOPED_TRACE(++n);
        Clean();
        ASSERT_TRUE(Folder().createDirectory());
        ASSERT_TRUE(make());
        const Snapshot original = Snapshot::Of(PrefsPath());
        const bool asNobody = ::geteuid() == 0;
        if (asNobody)
            MakeReachableByAll(Folder().getFullPathName().toStdString());
        ASSERT_EQ(::chmod(Path(Folder()), 0555), 0);

        const std::string out = CreateProcessorInChild(asNobody);

        ::chmod(Path(Folder()), 0755);
        EXPECT_NE(out.find("CHILD params=27 scale=100 drag=2 lockMix=0 "), std::string::npos) << out;
        EXPECT_TRUE(Snapshot::Of(PrefsPath()) == original) << Snapshot::Of(PrefsPath()) << "\n" << original;
        EXPECT_EQ(Folder().findChildFiles(juce::File::findFilesAndDirectories, false, "*damaged*").size(), 0);
    }
}
