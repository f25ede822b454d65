// The user-preset file and the import and export files against what a
// careless user or an attacker leaves at their paths: damaged and special
// files, links, folders in the way, full disks, read-only folders, and two
// editors (in one process and in two) saving at once. Every row says what the
// user is told, proves by comparing bytes that no record that was on disk is
// lost, and runs under a time bound so that nothing may block.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "editor/OvDialogs.h"
#include "editor/PresetMgrWindow.h"
#include "fxlib/OvFileIO.h"
#include "editor/OvDialogs.h"
#include "plugin/OvUserMessage.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/MessageLoop.h"
#include "tests/common/TestDisplay.h"
#include "tests/common/Watchdog.h"
#include "tests/editor/ModalTestUtil.h"
#include "tests/editor/PresetTestUtil.h"

using namespace brtest;

namespace
{
using Names = std::vector<std::string>;

// Takes the messages meant for the user while it lives.
class Told
{
public:
    // The hook captures `this`, so the object has to stay at one address while it is installed.
    // The hook that was in force before is kept and put back by the destructor; nested instances
    // therefore have to end in the reverse order of their creation, which block scope gives.
    Told()
    {
        previous = OvSetUserMessageHook([this](const OvUserMessage& m) { messages.push_back(m); });
    }
    ~Told() { OvSetUserMessageHook(previous); }

    // Messages in order of arrival. Tests check the count before they index into it, and
    // RunPresetsRow empties it halfway so that the later save is judged alone.
    std::vector<OvUserMessage> messages;

    // Used in failure output. Two messages titled A and B give "A | B"; without messages the
    // result is an empty string.
    std::string Titles() const
    {
        std::string t;
        for (const auto& m : messages)
            t += (t.empty() ? "" : " | ") + m.title.toStdString();
        return t;
    }

private:
    OvUserMessageHook previous;
};

// FreshFolders deletes the parent of this folder with everything in it, so the path has to lie
// inside a home that belongs to the tests.
juce::File UserFolder()
{
    return UserPresetsFile().getParentDirectory();
}

// Stands beside the preset folder rather than in it. Link targets, import sources and export
// targets go here, so that the count of temporary files in UserFolder() concerns saves of the
// presets file alone.
juce::File Elsewhere()
{
    return juce::File(TemporaryHome()).getChildFile("elsewhere");
}

// The first kept file has no number in its name; n = 2 gives "Brelmar 6 Presets damaged 2.txt".
// Tests ask for number 2 to show that a later save did not put a second file aside.
juce::File DamagedFile(int n = 1)
{
    return UserFolder().getChildFile(n == 1 ? juce::String("Brelmar 6 Presets damaged.txt")
                                            : "Brelmar 6 Presets damaged " + juce::String(n) + ".txt");
}

// Every record text a row made, for the proof that none is lost.
std::vector<std::string>& MadeRecords()
{
    static std::vector<std::string> made;
    return made;
}

// Undoes modes that would stop a clean-up, then removes the folder.
void RemoveAll(const juce::File& folder)
{
    // exists() follows links, so a link whose target is gone counts as not existing. The second
    // condition keeps such a link from being left behind.
    if (!folder.exists() && !folder.isSymbolicLink())
        return;
    ::chmod(folder.getFullPathName().toRawUTF8(), 0755);
    // A folder without write permission would refuse to give up its entries, so the modes are
    // opened before anything is deleted. Links are skipped because chmod follows them and would
    // change the target, which in some rows is /dev/zero.
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                               true, "*", juce::File::FollowSymlinks::no))
        if (!f.isSymbolicLink())
            ::chmod(f.getFullPathName().toRawUTF8(), f.isDirectory() ? 0755 : 0644);
    // With false the deletion does not walk through links, so what they point to stays. The unlink
    // afterwards takes a link or plain file that is still at the path itself.
    folder.deleteRecursively(false);
    ::unlink(folder.getFullPathName().toRawUTF8());
}

void FreshFolders()
{
    const juce::File orvant = UserFolder().getParentDirectory();
    RemoveAll(orvant);
    ::unlink(orvant.getFullPathName().toRawUTF8()); // a plain file in the way, from a row
    RemoveAll(Elsewhere());
    UserFolder().createDirectory();
    Elsewhere().createDirectory();
    MadeRecords().clear();
}

std::string Rec(const char* name, float wet = 0.5f)
{
    TextPreset* p = NewRecord(name, Row(0));
    p->values[kWetMix] = wet;
    std::string text;
    TextPresetAppendText(p, text);
    TextPresetFree(p);
    MadeRecords().push_back(text);
    return text;
}

// "P0" ... "P9", each with values of its own.
std::string TenRecords()
{
    std::string t;
    for (int i = 0; i < 10; ++i)
        t += Rec(("P" + std::to_string(i)).c_str(), 0.05f + 0.09f * (float)i);
    return t;
}

// A record's text as the reader takes it and the writer writes it back (a
// name that was not UTF-8 is read as valid UTF-8).
std::string Normalised(const std::string& text)
{
    TextPresetList list = { nullptr, nullptr };
    char error[256] = { 0 };
    std::string out = text;
    if (TextPresetReadText(text.data(), text.size(), &list, error) == 1 && list.head != nullptr)
    {
        out.clear();
        TextPresetAppendText(list.head, out);
    }
    TextPresetListFree(&list);
    return out;
}

// The assertion returns from this helper alone. A failed write marks the test as failed, but the
// caller still goes on to its next line.
void Put(const juce::File& f, const std::string& bytes)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE(f.replaceWithData(bytes.data(), bytes.size())) << f.getFullPathName();
}

// A file that cannot be read gives an empty string. Reading a FIFO could block and /dev/zero has
// no end, so callers that may meet one check IsRegular first.
std::string Bytes(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return std::string(static_cast<const char*>(b.getData()), b.getSize());
}

// lstat looks at the entry itself, so a link to a regular file is not regular here. The import
// test relies on this to leave links out of its byte comparison.
bool IsRegular(const juce::File& f)
{
    struct stat st;
    return ::lstat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looks at the entry without opening it; opening a FIFO for reading would wait for a writer.
bool IsFifo(const juce::File& f)
{
    struct stat st;
    return ::lstat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// readlink adds no terminating zero, so the string is built from the returned length. The text is
// the link's own, with relative targets left relative; a path that is not a link gives an empty
// string.
std::string LinkTarget(const juce::File& f)
{
    char buf[4096];
    const ssize_t n = ::readlink(f.getFullPathName().toRawUTF8(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, (size_t)n);
}

// mkfifo refuses a path that is already taken, so the row needs fresh folders first.
void MakeFifo(const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    ASSERT_EQ(::mkfifo(f.getFullPathName().toRawUTF8(), 0644), 0);
}

// The target is stored as given and need not exist. A relative one is resolved from the link's own
// folder: "sub/target.txt" in a link under elsewhere means elsewhere/sub/target.txt.
void MakeLink(const juce::File& at, const std::string& to)
{
    at.getParentDirectory().createDirectory();
    ASSERT_EQ(::symlink(to.c_str(), at.getFullPathName().toRawUTF8()), 0);
}

// The round trip through juce::String catches what the first check lets pass: a zero byte inside
// the text ends the conversion early, so the shorter result no longer equals the input.
bool ValidUtf8(const std::string& s)
{
    return juce::CharPointer_UTF8::isValidString(s.c_str(), (int)s.size())
           && juce::String::fromUTF8(s.c_str()).toStdString() == s;
}

// Keeps the order of the bank, so comparing the result with an expected list also checks the order
// of the menu.
Names NamesOf(const OvPresetMgr& bank)
{
    Names out;
    for (const TextPreset* p : bank.GetUserPresets())
        out.emplace_back(p->name);
    return out;
}

// The temporary files our saves write beside a file.
int TemporaryFilesIn(const juce::File& folder)
{
    // The search does not ask for hidden files to be ignored. That matters because the temporary
    // names begin with a dot. Subfolders are not searched.
    int n = 0;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*"))
        if (f.getFileName().contains(".ovtmp-"))
            ++n;
    return n;
}

//==============================================================================
// The table: hostile user-preset files.

enum class Kept
{
    Nothing,   // the file was whole: nothing kept aside
    SameBytes, // kept aside byte for byte
    Fifo,      // the FIFO itself was moved aside, unopened
    LinkAsIs,  // the link (to a device) itself was kept, unfollowed
};

struct PresetsRow
{
    const char* name;
    // Makes the thing at the presets path; returns the bytes that were on
    // disk there (for a regular file or a link to one).
    std::function<std::string()> make;
    Names listed;           // what the editor lists when it opens
    Kept kept;              // what a rewrite keeps aside first
    const char* saveFailure; // the reason a save is refused with, or null
    bool modeBitsMatter = false; // run without root's privileges
    // Run after the editor opened (another program at work); returns the
    // bytes then on disk. The editor still lists what it read at open.
    std::function<std::string()> whileOpen = {};
    // A record another writer put into the file meanwhile, and where it is
    // to stand among the others (empty: none).
    std::pair<size_t, std::string> gained = {};
};

// The same 1024 bytes on each run: i = 0 gives 11, i = 1 gives 48, and i = 7 gives 270, which
// wraps to 14. As 37 is odd, 256 steps in a row pass through each byte value once, zero and line
// feed included.
const std::string kBinary = [] {
    std::string b;
    for (int i = 0; i < 1024; ++i)
        b += (char)((i * 37 + 11) & 0xff);
    return b;
}();

std::string TenOnDisk(const juce::File& file)
{
    const std::string t = TenRecords();
    Put(file, t);
    return t;
}

Names Listed10()
{
    Names n;
    for (int i = 0; i < 10; ++i)
        n.push_back("P" + std::to_string(i));
    return n;
}

std::vector<PresetsRow> PresetsRows()
{
    const juce::File file = UserPresetsFile();
    return {
        { "bad line before three records",
          [file] {
              const std::string t = "bogus line\n" + Rec("A") + Rec("B") + Rec("C");
              Put(file, t);
              return t;
          },
          {}, Kept::SameBytes, nullptr },
        { "bad line after one record",
          [file] {
              const std::string t = Rec("A") + "bogus line\n" + Rec("B") + Rec("C") + Rec("D");
              Put(file, t);
              return t;
          },
          { "A" }, Kept::SameBytes, nullptr },
        { "truncated",
          [file] {
              const std::string last = Rec("C");
              const std::string t = Rec("A") + Rec("B") + last.substr(0, last.size() / 2);
              Put(file, t);
              return t;
          },
          { "A", "B" }, Kept::SameBytes, nullptr },
        { "binary after one record",
          [file] {
              const std::string t = Rec("A") + kBinary;
              Put(file, t);
              return t;
          },
          { "A" }, Kept::SameBytes, nullptr },
        { "name ending in a cut UTF-8 sequence",
          [file] {
              const std::string t = Rec("Hall \xE2\x82") + Rec("B");
              Put(file, t);
              return t;
          },
          { "Hall \xEF\xBF\xBD", "B" }, Kept::Nothing, nullptr },
        { "FIFO",
          [file] {
              MakeFifo(file);
              return std::string();
          },
          {}, Kept::Fifo, nullptr },
        { "link to /dev/zero",
          [file] {
              MakeLink(file, "/dev/zero");
              return std::string();
          },
          {}, Kept::LinkAsIs, nullptr },
        { "link to a file elsewhere",
          [file] {
              const std::string t = Rec("A") + Rec("B");
              Put(Elsewhere().getChildFile("synced.txt"), t);
              MakeLink(file, Elsewhere().getChildFile("synced.txt").getFullPathName().toStdString());
              return t;
          },
          { "A", "B" }, Kept::Nothing, nullptr },
        { "directory in the way",
          [file] {
              file.createDirectory();
              Put(file.getChildFile("inside.txt"), "mine");
              return std::string();
          },
          {}, Kept::Nothing, "Is a directory" },
        { "unreadable (mode 000)",
          [file] {
              const std::string t = Rec("A") + Rec("B");
              Put(file, t);
              ::chmod(file.getFullPathName().toRawUTF8(), 0);
              return t;
          },
          {}, Kept::SameBytes, nullptr, true },
        { "zero byte inside a value",
          [file] {
              std::string damaged = Rec("C");
              damaged.insert(damaged.find('\n') + 2, 1, '\0'); // "0" + NUL + "..." in its first value line
              const std::string t = Rec("A") + Rec("B") + damaged + Rec("D");
              Put(file, t);
              return t;
          },
          { "A", "B" }, Kept::SameBytes, nullptr },
        // While the editor lists P0 ... P9, the file changes under it: nothing
        // it lists may count as deleted unless a whole file lacks it.
        { "cut to 500 bytes while open", [file] { return TenOnDisk(file); },
          Listed10(), Kept::SameBytes, nullptr, false,
          [file] {
              const std::string t = Bytes(file).substr(0, 500);
              Put(file, t);
              return t;
          } },
        { "zeroed while open", [file] { return TenOnDisk(file); }, Listed10(), Kept::SameBytes,
          nullptr, false,
          [file] {
              const std::string t(Bytes(file).size(), '\0');
              Put(file, t);
              return t;
          } },
        { "deleted while open", [file] { return TenOnDisk(file); }, Listed10(), Kept::Nothing,
          nullptr, false,
          [file] {
              file.deleteFile();
              return std::string();
          } },
        { "a FIFO in its place while open", [file] { return TenOnDisk(file); }, Listed10(),
          Kept::Fifo, nullptr, false,
          [file] {
              file.deleteFile();
              MakeFifo(file);
              return std::string();
          } },
        { "garbage in its place while open", [file] { return TenOnDisk(file); }, Listed10(),
          Kept::SameBytes, nullptr, false,
          [file] {
              Put(file, kBinary);
              return kBinary;
          } },
        { "zero byte written into a value while open", [file] { return TenOnDisk(file); },
          Listed10(), Kept::SameBytes, nullptr, false,
          [file] {
              std::string t = Bytes(file);
              const auto p3 = t.find("\"P3\"");
              t[t.find('\n', p3) + 2] = '\0'; // "2000" becomes "2\0 00", as it were
              Put(file, t);
              return t;
          } },
        { "another editor's record, then cut short while open",
          [file] { return TenOnDisk(file); }, Listed10(), Kept::SameBytes, nullptr, false,
          [file] {
              // Its record after P2 stays readable; the cut costs P5 on.
              std::string all = Bytes(file);
              all.insert(all.find("preset name = \"P3\""), Rec("Theirs"));
              const std::string t = all.substr(0, all.find("\"P5\"") + 20);
              Put(file, t);
              return t;
          },
          { 3, "Theirs" } },
    };
}

enum class Op
{
    SaveAs,
    Save,
    ManagerOk,
};

const char* OpName(Op op)
{
    return op == Op::SaveAs ? "Save As" : op == Op::Save ? "Save" : "preset manager OK";
}

// Runs one operation on one row in this process and checks everything.
void RunPresetsRow(const PresetsRow& row, Op op)
{
    SCOPED_TRACE(std::string(row.name) + ", " + OpName(op));
    FreshFolders();
    const juce::File file = UserPresetsFile();
    const std::string atOpen = row.make();
    Watchdog watchdog(std::string(row.name) + " / " + OpName(op), std::chrono::seconds(20));
    Told told;

    EditorStack s;
    ASSERT_EQ(NamesOf(*s.bank), row.listed) << "listed at open";
    for (const auto& n : NamesOf(*s.bank))
        EXPECT_TRUE(ValidUtf8(n)) << n;
    EXPECT_TRUE(told.messages.empty()) << "told at open: " << told.Titles();

    // What must survive: every record the editor lists and every record that
    // was whole on disk, at open or when another program changed the file.
    const std::string original = row.whileOpen ? row.whileOpen() : atOpen;
    std::vector<std::string> mustSurvive;
    for (const TextPreset* p : s.bank->GetUserPresets())
    {
        std::string text;
        TextPresetAppendText(p, text);
        mustSurvive.push_back(text);
    }
    // The record Save and the preset manager change on purpose.
    const std::string changedOnPurpose = op != Op::SaveAs && !mustSurvive.empty() ? mustSurvive[0] : std::string();
    for (const std::string& t : MadeRecords())
        if (atOpen.find(t) != std::string::npos || original.find(t) != std::string::npos)
            mustSurvive.push_back(t);

    Names expected = row.listed;
    std::string changedName;
    std::string nameBefore;
    switch (op)
    {
    case Op::SaveAs:
        s.Turn(kWetMix, 0.31f);
        s.bank->UpdateCurName();
        nameBefore = s.Name();
        s.mgr->SaveAsNewPreset("Saved here");
        expected.push_back("Saved here");
        changedName = "Saved here";
        break;
    case Op::Save:
        s.mgr->SelectPreset(kF);
        s.Turn(kWetMix, 0.77f);
        s.bank->UpdateCurName();
        s.bank->SaveCurPreset();
        changedName = expected[0];
        break;
    case Op::ManagerOk:
    {
        OvPresetList edited = s.bank->CopyUserPresets();
        FxFree(edited[0]->name);
        edited[0]->name = FxStrDup("Renamed");
        s.bank->FinishUserPresetManager(1, edited);
        expected[0] = "Renamed";
        changedName = "Renamed";
        break;
    }
    }
    if (!row.gained.second.empty())
        expected.insert(expected.begin() + (std::ptrdiff_t)row.gained.first, row.gained.second);

    if (row.saveFailure != nullptr)
    {
        ASSERT_EQ(told.messages.size(), 1u) << told.Titles();
        EXPECT_EQ(told.messages[0].title, "Presets not saved");
        EXPECT_TRUE(told.messages[0].text.contains(file.getFullPathName())) << told.messages[0].text;
        EXPECT_TRUE(told.messages[0].text.contains(row.saveFailure)) << told.messages[0].text;
        // The menu lists what the file holds, not the preset that was not saved.
        EXPECT_EQ(NamesOf(*s.bank), row.listed);
        if (op == Op::SaveAs)
        {
            EXPECT_EQ(s.Name(), nameBefore);
        }
        EXPECT_TRUE(file.isDirectory());
        EXPECT_EQ(Bytes(file.getChildFile("inside.txt")), "mine");
        return;
    }

    // Told once, and only when a file had to be kept aside.
    if (row.kept == Kept::Nothing)
        EXPECT_TRUE(told.messages.empty()) << told.Titles();
    else
    {
        ASSERT_EQ(told.messages.size(), 1u) << told.Titles();
        EXPECT_EQ(told.messages[0].title, "User presets file damaged");
        EXPECT_TRUE(told.messages[0].text.contains(DamagedFile().getFullPathName())) << told.messages[0].text;
        EXPECT_TRUE(told.messages[0].text.contains(file.getFullPathName()));
    }

    // What was on disk is still on disk.
    switch (row.kept)
    {
    case Kept::Nothing:
        EXPECT_FALSE(DamagedFile().exists() || DamagedFile().isSymbolicLink());
        break;
    case Kept::SameBytes:
        ::chmod(DamagedFile().getFullPathName().toRawUTF8(), 0644);
        EXPECT_EQ(Bytes(DamagedFile()), original);
        break;
    case Kept::Fifo:
        EXPECT_TRUE(IsFifo(DamagedFile()));
        break;
    case Kept::LinkAsIs:
        EXPECT_EQ(LinkTarget(DamagedFile()), "/dev/zero");
        break;
    }
    if (row.listed.size() > 0 && row.name == std::string("link to a file elsewhere"))
    {
        EXPECT_EQ(LinkTarget(file), Elsewhere().getChildFile("synced.txt").getFullPathName().toStdString());
        EXPECT_EQ(ReadRecords(Elsewhere().getChildFile("synced.txt")).names, expected);
    }

    // The file now holds what the menu shows, and reads back whole.
    const FileRecords now = ReadRecords(file);
    EXPECT_EQ(now.result, 1);
    EXPECT_EQ(now.names, expected);
    EXPECT_EQ(NamesOf(*s.bank), expected);
    for (const auto& n : now.names)
        EXPECT_TRUE(ValidUtf8(n)) << n;
    EXPECT_EQ(TemporaryFilesIn(UserFolder()), 0);
    (void)changedName;

    // By content: each record is in the file, or whole in the copy kept
    // aside (of which the user was told).
    std::vector<std::string> live;
    for (const TextPreset* p : s.bank->GetUserPresets())
    {
        std::string text;
        TextPresetAppendText(p, text);
        live.push_back(text);
    }
    EXPECT_EQ(FileRecords(ReadRecords(file)).names, NamesOf(*s.bank));
    const std::string keptBytes = row.kept == Kept::SameBytes ? Bytes(DamagedFile()) : std::string();
    for (const std::string& t : mustSurvive)
    {
        if (!changedOnPurpose.empty() && Normalised(t) == changedOnPurpose)
            continue;
        const bool inFile = std::find(live.begin(), live.end(), Normalised(t)) != live.end();
        EXPECT_TRUE(inFile || keptBytes.find(t) != std::string::npos) << "lost:\n" << t;
    }

    // A later save keeps nothing aside and tells nothing.
    told.messages.clear();
    s.mgr->SaveAsNewPreset("Later");
    EXPECT_TRUE(told.messages.empty()) << told.Titles();
    EXPECT_FALSE(DamagedFile(2).exists() || DamagedFile(2).isSymbolicLink());
    expected.push_back("Later");
    EXPECT_EQ(ReadRecords(file).names, expected);
}

// Rows whose mode bits must stop this process run in a child as "nobody"
// when the tests run as root.
void RunPresetsRowUnprivileged(size_t index, Op op)
{
    // Root is not held back by mode bits, so a row about them would prove nothing in a root
    // process. The folders were just made by root and are handed to the other user, who has to
    // rename and write in them.
    FreshFolders();
    const juce::File home(TemporaryHome());
    for (const juce::File& f : { home.getChildFile(".config"), UserFolder().getParentDirectory(), UserFolder(),
                                 Elsewhere() })
        ASSERT_EQ(::chown(f.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    MakeReachableByAll(UserFolder().getFullPathName().toStdString());
    // A row holds a function and cannot be passed to another process. The child gets the index and
    // the operation as numbers and builds the same table again.
    const std::vector<std::string> env = { "BR_CHILD_HOME=" + TemporaryHome(),
                                           "BR_CHILD_ROW=" + std::to_string(index),
                                           "BR_CHILD_OP=" + std::to_string((int)op) };
    const ChildResult child = RunInChild(
        [&] { return ExecThisTestExecutable("UserPresetFilesChild.DISABLED_RowWithoutPrivileges", env); }, 60000,
        true);
    ASSERT_TRUE(child.started) << child.output;
    EXPECT_FALSE(child.timedOut) << child.output;
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // An exit code of 0 is also what a run without a matching test returns. This line of the
    // output proves that one test ran and passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// The children need no windows: they stay off any X server (JUCE would take
// ":0.0" for an empty DISPLAY, which may be another program's server).
void ChildWithoutDisplay(const char* home)
{
    // Both variables are set before JUCE starts in the child and before the first path is asked
    // for. The last argument replaces values inherited from the parent.
    setenv("HOME", home, 1);
    setenv("DISPLAY", "unix:/nonexistent-display", 1);
}

class UserPresetFiles : public PresetFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so the folders are handled within
        // its lifetime.
        PresetFixture::SetUp();
        FreshFolders();
    }
    void TearDown() override
    {
        // Also undoes modes such as 000 or 0555 that a failed row may have left, since RemoveAll
        // opens them before it deletes.
        FreshFolders();
        PresetFixture::TearDown();
    }
};
} // namespace

TEST_F(UserPresetFiles, HostilePresetsFilesAgainstEveryRewrite)
{
    // Save As runs on all ten rows. Save and the manager run on the five that list a preset, which
    // makes twenty runs in total.
    const auto rows = PresetsRows();
    for (size_t i = 0; i < rows.size(); ++i)
        for (Op op : { Op::SaveAs, Op::Save, Op::ManagerOk })
        {
            // Save and the manager need a user preset to act on.
            if (op != Op::SaveAs && rows[i].listed.empty())
                continue;
            if (rows[i].modeBitsMatter && ::geteuid() == 0)
            {
                SCOPED_TRACE(std::string(rows[i].name) + ", " + OpName(op) + ", as nobody");
                RunPresetsRowUnprivileged(i, op);
            }
            else
                RunPresetsRow(rows[i], op);
        }
}

// Run by RunPresetsRowUnprivileged in a child process.
TEST(UserPresetFilesChild, DISABLED_RowWithoutPrivileges)
{
    // The prefix DISABLED_ keeps this test out of ordinary runs. Started by hand without the three
    // variables, it stops at the assertion below.
    const char* home = std::getenv("BR_CHILD_HOME");
    const char* row = std::getenv("BR_CHILD_ROW");
    const char* op = std::getenv("BR_CHILD_OP");
    ASSERT_TRUE(home != nullptr && row != nullptr && op != nullptr);
    // As root the mode bits would have no effect and the row would pass or fail for the wrong
    // reason.
    ASSERT_NE(::geteuid(), 0u);
    ChildWithoutDisplay(home);
    juce::ScopedJuceInitialiser_GUI gui;
    // The table is built here and not earlier, because its paths have to come from the home set
    // two steps before.
    RunPresetsRow(PresetsRows()[(size_t)std::atoi(row)], (Op)std::atoi(op));
}

//==============================================================================
// Lock files that cannot be used, and a folder that cannot be made.

namespace
{
juce::File OwnLockFile()
{
    return UserFolder().getChildFile(".Brelmar 6 Presets.txt.lock");
}

// The presets file as a link to a file elsewhere: its lock lies beside that file.
juce::File SharedFile()
{
    return Elsewhere().getChildFile("shared.txt");
}
juce::File SharedLockFile()
{
    return Elsewhere().getChildFile(".shared.txt.lock");
}

bool IsRegularFile(const juce::File& f)
{
    struct stat st;
    return ::lstat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode);
}

struct LockRow
{
    const char* name;
    // Puts the thing in the way, in the test process (as root, when the
    // tests run as root); the presets file already holds "One".
    std::function<void()> make;
    // Null: the save goes through (the thing is replaced); else the message
    // names `failed` and gives this reason for it.
    const char* reason;
    std::function<juce::File()> failed = {};
    // Checked after a save that went through.
    std::function<void()> after = {};
    bool asOtherUser = false; // as root: the check runs in a child as nobody
};

std::vector<LockRow> LockRows()
{
    const juce::File file = UserPresetsFile();
    auto linkElsewhere = [file] {
        Put(SharedFile(), Bytes(file));
        file.deleteFile();
        MakeLink(file, SharedFile().getFullPathName().toStdString());
    };
    return {
        { "left by root, mode 0600",
          [] {
              // Empty, as a lock file is (JUCE removes a file replaced with nothing).
              const int fd = ::open(OwnLockFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
              ASSERT_GE(fd, 0);
              ::close(fd);
              // Without root, a lock file this user may not open stands in.
              if (::geteuid() != 0)
                  ::chmod(OwnLockFile().getFullPathName().toRawUTF8(), 0);
          },
          nullptr, {}, {}, true },
        { "an empty folder", [] { OwnLockFile().createDirectory(); }, nullptr },
        { "a folder holding a file", [] { Put(OwnLockFile().getChildFile("inside.txt"), "mine"); }, nullptr, {},
          [] {
              const juce::File moved = UserFolder().getChildFile(".Brelmar 6 Presets.txt.lock moved");
              EXPECT_EQ(Bytes(moved.getChildFile("inside.txt")), "mine");
          } },
        { "a link to itself", [] { MakeLink(OwnLockFile(), OwnLockFile().getFullPathName().toStdString()); },
          nullptr },
        { "a link to a file elsewhere",
          [] {
              Put(Elsewhere().getChildFile("not a lock.txt"), "keep me");
              MakeLink(OwnLockFile(), Elsewhere().getChildFile("not a lock.txt").getFullPathName().toStdString());
          },
          nullptr, {}, [] { EXPECT_EQ(Bytes(Elsewhere().getChildFile("not a lock.txt")), "keep me"); } },
        { "a FIFO", [] { MakeFifo(OwnLockFile()); }, nullptr },
        // Beside a linked file in a folder of the user's, not the product's:
        // nothing there is replaced, and the message says which file is in the way.
        { "a folder, beside a linked file elsewhere",
          [linkElsewhere] {
              linkElsewhere();
              SharedLockFile().createDirectory();
          },
          "Is a directory", [] { return SharedLockFile(); } },
        { "a link to itself, beside a linked file elsewhere",
          [linkElsewhere] {
              linkElsewhere();
              MakeLink(SharedLockFile(), SharedLockFile().getFullPathName().toStdString());
          },
          "Too many levels of symbolic links", [] { return SharedLockFile(); } },
        { "a per-user folder that cannot be made",
          [] {
              RemoveAll(UserFolder().getParentDirectory());
              ::chmod(UserFolder().getParentDirectory().getParentDirectory().getFullPathName().toRawUTF8(), 0555);
          },
          "Permission denied", [] { return UserFolder().getParentDirectory(); }, {}, true },
    };
}

void RunLockRow(const LockRow& row)
{
    SCOPED_TRACE(row.name);
    const juce::File file = UserPresetsFile();
    const bool linked = file.isSymbolicLink();
    const juce::File written = linked ? SharedFile() : file;
    const std::string before = Bytes(written);
    Watchdog watchdog(std::string("lock: ") + row.name, std::chrono::seconds(20));
    Told told;
    EditorStack s;
    const Names listed = NamesOf(*s.bank);
    s.mgr->SaveAsNewPreset("Two");
    if (row.reason == nullptr)
    {
        EXPECT_TRUE(told.messages.empty()) << told.Titles();
        EXPECT_EQ(ReadRecords(file).names, Names({ "One", "Two" }));
        EXPECT_TRUE(IsRegularFile(OwnLockFile()));
        if (row.after)
            row.after();
        s.mgr->SaveAsNewPreset("Three");
        EXPECT_TRUE(told.messages.empty()) << told.Titles();
        EXPECT_EQ(ReadRecords(file).names, Names({ "One", "Two", "Three" }));
        return;
    }
    ASSERT_EQ(told.messages.size(), 1u) << told.Titles();
    const juce::String& text = told.messages[0].text;
    EXPECT_EQ(told.messages[0].title, "Presets not saved");
    // The thing that failed, with the system's reason for it; the presets
    // file itself is not blamed.
    const juce::String failed = row.failed().getFullPathName();
    EXPECT_TRUE(text.contains("\n" + failed + "\ncould not be ")) << text;
    EXPECT_TRUE(text.contains(": " + juce::String(row.reason) + ".")) << text;
    EXPECT_FALSE(text.contains("could not be written")) << text;
    EXPECT_FALSE(text.contains("No such file or directory")) << text;
    EXPECT_TRUE(text.contains("The preset \"Two\" was not saved.")) << text;
    EXPECT_EQ(NamesOf(*s.bank), listed);
    if (written.existsAsFile())
    {
        EXPECT_EQ(Bytes(written), before);
    }
}
} // namespace

TEST_F(UserPresetFiles, LockFileThatCannotBeUsedIsReplacedInTheProductsFolderOrNamedWithItsReason)
{
    const auto rows = LockRows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        FreshFolders();
        Put(UserPresetsFile(), Rec("One"));
        const bool asNobody = rows[i].asOtherUser && ::geteuid() == 0;
        if (asNobody)
        {
            // Everything the user owns is nobody's; what the row makes stays root's.
            const juce::File home(TemporaryHome());
            for (const juce::File& f : { home.getChildFile(".config"), UserFolder().getParentDirectory(), UserFolder(),
                                         UserPresetsFile(), Elsewhere() })
                ASSERT_EQ(::chown(f.getFullPathName().toRawUTF8(), 65534, 65534), 0) << f.getFullPathName();
            MakeReachableByAll(UserFolder().getFullPathName().toStdString());
        }
        rows[i].make();
        if (asNobody)
        {
            SCOPED_TRACE(std::string(rows[i].name) + ", as nobody");
            const ChildResult child = RunInChild(
                [i] {
                    return ExecThisTestExecutable("UserPresetFilesChild.DISABLED_LockRowAsAnotherUser",
                                                  { "BR_CHILD_HOME=" + TemporaryHome(),
                                                    "BR_CHILD_ROW=" + std::to_string(i) });
                },
                60000, true);
            ASSERT_TRUE(child.started) << child.output;
            EXPECT_FALSE(child.timedOut) << child.output;
            EXPECT_EQ(child.exitCode, 0) << child.output;
            EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        }
        else
            RunLockRow(rows[i]);
        ::chmod(juce::File(TemporaryHome()).getChildFile(".config").getFullPathName().toRawUTF8(), 0755);
    }
}

// Run by the test above in a child process that is not root.
TEST(UserPresetFilesChild, DISABLED_LockRowAsAnotherUser)
{
    const char* home = std::getenv("BR_CHILD_HOME");
    const char* row = std::getenv("BR_CHILD_ROW");
    ASSERT_TRUE(home != nullptr && row != nullptr);
    ASSERT_NE(::geteuid(), 0u);
    ChildWithoutDisplay(home);
    juce::ScopedJuceInitialiser_GUI gui;
    RunLockRow(LockRows()[(size_t)std::atoi(row)]);
}

//==============================================================================
// Import from hostile files.

TEST_F(UserPresetFiles, ImportFromHostileFilesNeverBlocksAndSaysWhatWasNotRead)
{
    const juce::File import = Elsewhere().getChildFile("import.txt");
    struct Row
    {
        const char* name;
        std::function<void()> make;
        Names imported;
        // A partial import sets this as well: the truncated row brings in X and still tells the
        // user that the rest was not read.
        bool told; // "Import incomplete"
    };
    const std::vector<Row> rows = {
        { "whole file", [&] { Put(import, Rec("X") + Rec("Y")); }, { "X", "Y" }, false },
        { "bad line first", [&] { Put(import, "bogus\n" + Rec("X")); }, {}, true },
        { "truncated", [&] { Put(import, Rec("X") + Rec("Y").substr(0, 40)); }, { "X" }, true },
        { "binary", [&] { Put(import, kBinary); }, {}, true },
        { "name ending in a cut UTF-8 sequence", [&] { Put(import, Rec("Plate \xC3")); }, { "Plate \xEF\xBF\xBD" },
          false },
        { "FIFO", [&] { MakeFifo(import); }, {}, true },
        { "link to /dev/zero", [&] { MakeLink(import, "/dev/zero"); }, {}, true },
        { "link to a file elsewhere",
          [&] {
              Put(Elsewhere().getChildFile("real.txt"), Rec("X"));
              MakeLink(import, Elsewhere().getChildFile("real.txt").getFullPathName().toStdString());
          },
          { "X" }, false },
        { "directory", [&] { import.createDirectory(); }, {}, true },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FreshFolders();
        // The editor starts with one preset of its own, so each row also shows that imported
        // records go behind the existing ones and do not replace them.
        Put(UserPresetsFile(), Rec("Mine"));
        row.make();
        // Read before the import and only for a regular file, since reading the FIFO or the link
        // to /dev/zero here would hang the test itself.
        const std::string importBytes = IsRegular(import) ? Bytes(import) : std::string();
        Watchdog watchdog(std::string("import ") + row.name, std::chrono::seconds(20));
        Told told;
        EditorStack s;
        s.mgr->ImportPresetFile(import.getFullPathName());

        if (row.told)
        {
            ASSERT_EQ(told.messages.size(), 1u) << told.Titles();
            EXPECT_EQ(told.messages[0].title, "Import incomplete");
            EXPECT_TRUE(told.messages[0].text.contains(import.getFullPathName()));
        }
        else
            EXPECT_TRUE(told.messages.empty()) << told.Titles();
        Names expected = { "Mine" };
        expected.insert(expected.end(), row.imported.begin(), row.imported.end());
        EXPECT_EQ(NamesOf(*s.bank), expected);
        EXPECT_EQ(ReadRecords(UserPresetsFile()).names, expected);
        for (const auto& n : NamesOf(*s.bank))
            EXPECT_TRUE(ValidUtf8(n)) << n;
        if (IsRegular(import))
        {
            EXPECT_EQ(Bytes(import), importBytes); // never written
        }
        // True for the other rows whatever they hold; for the FIFO row the entry still has to be a
        // FIFO. The name is wrapped in a string so that text is compared and not pointers.
        EXPECT_TRUE(row.name != std::string("FIFO") || IsFifo(import));
    }
}

TEST_F(UserPresetFiles, ImportPastTheReadersBoundIsRefusedAndTheMenuStaysWhole)
{
    // An 18.6 MB library: once imported it fits; twice it would pass the
    // 32 MiB the reader takes, and is refused.
    const juce::File import = Elsewhere().getChildFile("library.txt");
    std::string library;
    TextPreset* p = NewRecord("Library", Row(0));
    for (int i = 0; library.size() < 18600000; ++i)
    {
        p->values[kWetMix] = (float)i / 100000.0f;
        TextPresetAppendText(p, library);
    }
    TextPresetFree(p);
    Put(import, library);
    Put(UserPresetsFile(), Rec("Mine"));
    Watchdog watchdog("import past the bound", std::chrono::seconds(60));
    Told told;
    EditorStack s;
    ASSERT_TRUE(s.mgr->ImportPresetFile(import.getFullPathName()));
    EXPECT_TRUE(told.messages.empty()) << told.Titles();
    const int listed = s.bank->GetNumUserPresets();
    const std::string once = Bytes(UserPresetsFile());
    EXPECT_GT(listed, 1);
    EXPECT_EQ(once.size(), Rec("Mine").size() + library.size());

    EXPECT_FALSE(s.mgr->ImportPresetFile(import.getFullPathName()));
    ASSERT_EQ(told.messages.size(), 1u) << told.Titles();
    EXPECT_EQ(told.messages[0].title, "Presets not saved");
    EXPECT_TRUE(told.messages[0].text.contains("imported preset(s) were not added")) << told.messages[0].text;
    EXPECT_TRUE(told.messages[0].text.contains(juce::String((juce::int64)OvPluginPresetMgr::kMaxPresetFileBytes)))
        << told.messages[0].text;
    // The menu and the file as after the first import; a new editor lists the same.
    EXPECT_EQ(s.bank->GetNumUserPresets(), listed);
    EXPECT_TRUE(Bytes(UserPresetsFile()) == once);
    EditorStack later;
    EXPECT_EQ(later.bank->GetNumUserPresets(), listed);
    EXPECT_FALSE(DamagedFile().exists());
}

//==============================================================================
// Export onto hostile targets.

TEST_F(UserPresetFiles, ExportOntoHostileTargetsWritesOrSaysWhyNot)
{
    struct Row
    {
        const char* name;
        std::function<juce::File()> make; // returns the chosen file
        const char* reason;                // null: written
    };
    const juce::File dir = Elsewhere();
    const std::vector<Row> rows = {
        { "new file", [&] { return dir.getChildFile("new.txt"); }, nullptr },
        { "file of mode 0600",
          [&] {
              Put(dir.getChildFile("private.txt"), "old");
              ::chmod(dir.getChildFile("private.txt").getFullPathName().toRawUTF8(), 0600);
              return dir.getChildFile("private.txt");
          },
          nullptr },
        { "link to a file elsewhere",
          [&] {
              // The link is relative, so writing through it has to resolve the target from the
              // link's folder.
              Put(dir.getChildFile("sub").getChildFile("target.txt"), "old");
              MakeLink(dir.getChildFile("link.txt"), "sub/target.txt");
              return dir.getChildFile("link.txt");
          },
          nullptr },
        { "FIFO",
          [&] {
              MakeFifo(dir.getChildFile("fifo"));
              return dir.getChildFile("fifo");
          },
          "not a regular file" },
        { "link to /dev/zero",
          [&] {
              MakeLink(dir.getChildFile("zero"), "/dev/zero");
              return dir.getChildFile("zero");
          },
          "not a regular file" },
        { "directory",
          [&] {
              dir.getChildFile("folder").createDirectory();
              return dir.getChildFile("folder");
          },
          "Is a directory" },
        { "missing folder", [&] { return dir.getChildFile("no folder").getChildFile("x.txt"); },
          "No such file or directory" },
        { "under a plain file",
          [&] {
              // Here a part of the path is a plain file, which the system reports differently from
              // a folder that does not exist. In both rows the export is refused and does not
              // create folders on the way.
              Put(dir.getChildFile("plain"), "x");
              return dir.getChildFile("plain").getChildFile("x.txt");
          },
          "Not a directory" },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FreshFolders();
        Put(UserPresetsFile(), Rec("One") + Rec("Two"));
        const juce::File target = row.make();
        Watchdog watchdog(std::string("export ") + row.name, std::chrono::seconds(20));
        Told told;
        EditorStack s;
        const bool ok = s.mgr->ExportPresetFile(target.getFullPathName());
        EXPECT_EQ(ok, row.reason == nullptr);
        if (row.reason == nullptr)
        {
            EXPECT_TRUE(told.messages.empty()) << told.Titles();
            // The records were made by Rec and not changed since, so exporting them gives the same
            // bytes as the file they came from. For the link row, Bytes reads through to the
            // target.
            EXPECT_EQ(Bytes(target), Bytes(UserPresetsFile()));
        }
        else
        {
            ASSERT_EQ(told.messages.size(), 1u);
            EXPECT_EQ(told.messages[0].title, "Presets not exported");
            EXPECT_TRUE(told.messages[0].text.contains(target.getFullPathName())) << told.messages[0].text;
            EXPECT_TRUE(told.messages[0].text.contains(row.reason)) << told.messages[0].text;
        }
        // Holds after success and after refusal. Where the parent is no folder, the search finds
        // nothing and the count is 0.
        EXPECT_EQ(TemporaryFilesIn(target.getParentDirectory()), 0);
    }

    // The 0600 file stayed private; the link is still a link to its target.
    FreshFolders();
    // The loop wipes the folders before each row, so the two targets are made again to look at
    // their mode and link after an export.
    Put(UserPresetsFile(), Rec("One"));
    Put(dir.getChildFile("private.txt"), "old");
    ::chmod(dir.getChildFile("private.txt").getFullPathName().toRawUTF8(), 0600);
    Put(dir.getChildFile("sub").getChildFile("target.txt"), "old");
    MakeLink(dir.getChildFile("link.txt"), "sub/target.txt");
    EditorStack s;
    ASSERT_TRUE(s.mgr->ExportPresetFile(dir.getChildFile("private.txt").getFullPathName()));
    ASSERT_TRUE(s.mgr->ExportPresetFile(dir.getChildFile("link.txt").getFullPathName()));
    struct stat st;
    ASSERT_EQ(::stat(dir.getChildFile("private.txt").getFullPathName().toRawUTF8(), &st), 0);
    // st_mode also holds the file type, so it is masked down to the permission bits. An export
    // that put a fresh file with default permissions in place of the old one would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LinkTarget(dir.getChildFile("link.txt")), "sub/target.txt");
    EXPECT_EQ(ReadRecords(dir.getChildFile("sub").getChildFile("target.txt")).names, Names({ "One" }));
}

//==============================================================================
// Writes that fail: every rewrite tells the user, the file stays whole and
// the menu shows what the file holds.

namespace
{
// Lowers the file-size limit of this process (writes past it fail with EFBIG
// instead of raising SIGXFSZ) and restores both on the way out.
class FullDisk
{
public:
    explicit FullDisk(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Ignored before the limit is lowered; in the other order a write in between could end the
        // process.
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        // Just the soft limit changes. The hard limit stays, so the destructor can raise the soft
        // one again without privileges. It applies to the whole process, so the guard should cover
        // no more than the operation under test.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The limit is lifted first and the signal handling second, the reverse of the
        // constructor, so no write can raise the signal in between.
        std::signal(SIGXFSZ, previous);
    }

private:
    rlimit saved {};
    void (*previous)(int) = SIG_DFL;
};

enum class Rewrite
{
    SaveAs,
    Save,
    Import,
    ManagerOk,
};

const char* RewriteName(Rewrite r)
{
    switch (r)
    {
    case Rewrite::SaveAs: return "Save As";
    case Rewrite::Save: return "Save";
    case Rewrite::Import: return "Import";
    case Rewrite::ManagerOk: return "preset manager OK";
    }
    return "?";
}

// Runs one rewrite with `fail` in force and checks that it failed loudly and
// harmlessly. `existing` tells whether the file can hold records.
void ExpectRewriteFails(Rewrite r, const char* reason, const std::function<std::unique_ptr<void, void (*)(void*)>()>& fail)
{
    // Expects the caller to have prepared the file and, for conditions that last, the folder. The
    // editor is opened and its list noted before `fail` is called, so the failure hits the rewrite
    // and not the reading.
    SCOPED_TRACE(RewriteName(r));
    const juce::File file = UserPresetsFile();
    const std::string before = file.existsAsFile() ? Bytes(file) : std::string();
    const juce::File import = juce::File(TemporaryHome()).getChildFile("import-src.txt");
    // Written before the guard takes effect, as a lowered size limit would apply to this file too.
    // It lies outside UserFolder(), so a read-only mode there does not concern it.
    Put(import, Rec("Imported"));

    Watchdog watchdog(std::string("failing ") + RewriteName(r), std::chrono::seconds(20));
    Told told;
    EditorStack s;
    const Names listed = NamesOf(*s.bank);
    std::string nameBefore;
    if (r == Rewrite::Save || r == Rewrite::ManagerOk)
    {
        ASSERT_FALSE(listed.empty());
    }
    {
        // The guard ends with this block, so a size limit is lifted before the checks below run. A
        // folder mode set by the caller is still in force during them.
        auto guard = fail();
        switch (r)
        {
        case Rewrite::SaveAs:
            s.Turn(kWetMix, 0.12f);
            s.bank->UpdateCurName();
            nameBefore = s.Name();
            s.mgr->SaveAsNewPreset("Not saved");
            break;
        case Rewrite::Save:
            s.mgr->SelectPreset(kF);
            s.Turn(kWetMix, 0.93f);
            s.bank->UpdateCurName();
            s.bank->SaveCurPreset();
            break;
        case Rewrite::Import:
            s.mgr->ImportPresetFile(import.getFullPathName());
            break;
        case Rewrite::ManagerOk:
        {
            OvPresetList edited = s.bank->CopyUserPresets();
            // RemoveAt hands the record back and it is freed here. The refused rewrite has to
            // bring this preset back into the menu, which the comparison with `listed` shows.
            TextPresetFree(edited.RemoveAt(0));
            s.bank->FinishUserPresetManager(1, edited);
            break;
        }
        }
    }
    ASSERT_EQ(told.messages.size(), 1u) << told.Titles();
    EXPECT_EQ(told.messages[0].title, "Presets not saved");
    EXPECT_TRUE(told.messages[0].text.contains(file.getFullPathName())) << told.messages[0].text;
    EXPECT_TRUE(told.messages[0].text.contains(reason)) << told.messages[0].text;
    // The menu shows what the file holds; the file is as it was.
    EXPECT_EQ(NamesOf(*s.bank), listed);
    if (r == Rewrite::SaveAs)
    {
        EXPECT_EQ(s.Name(), nameBefore);
    }
    if (r == Rewrite::Save)
    {
        // The preset in memory has to go back to the file's value rather than keep 0.93, while the
        // editor still counts as modified because the turned value was not saved.
        EXPECT_EQ(s.bank->GetUserPresets()[0]->values[kWetMix], ReadRecords(file).values[0][kWetMix]);
        EXPECT_TRUE(s.bank->IsModified());
    }
    EXPECT_EQ(file.existsAsFile() ? Bytes(file) : std::string(), before);
    // When a plain file stands in place of the parent folder there is no folder to search.
    if (UserFolder().isDirectory())
    {
        EXPECT_EQ(TemporaryFilesIn(UserFolder()), 0);
    }
}

// For conditions that the caller has already set up on disk. A unique_ptr that holds null does not
// call its deleter, so nothing happens at the end of the block.
std::unique_ptr<void, void (*)(void*)> NoGuard()
{
    return { nullptr, [](void*) {} };
}
} // namespace

TEST_F(UserPresetFiles, FullDiskIsToldAndLeavesTheFileWhole)
{
    for (Rewrite r : { Rewrite::SaveAs, Rewrite::Save, Rewrite::Import, Rewrite::ManagerOk })
    {
        FreshFolders();
        Put(UserPresetsFile(), Rec("One") + Rec("Two") + Rec("Three"));
        // Half the size is too little for each of the four rewrites. With three records of about s
        // bytes the limit is 1.5 s, and even the manager, which drops one record, still has to
        // write about 2 s.
        const rlim_t limit = (rlim_t)UserPresetsFile().getSize() / 2;
        ExpectRewriteFails(r, "File too large", [limit] {
            auto* disk = new FullDisk(limit);
            // The pointer is held as void, so the deleter casts it back; without the cast the
            // destructor that restores the limit would not run.
            return std::unique_ptr<void, void (*)(void*)>(disk, [](void* d) { delete static_cast<FullDisk*>(d); });
        });
    }
    // Export onto a full disk too.
    FreshFolders();
    Put(UserPresetsFile(), Rec("One") + Rec("Two"));
    Told told;
    EditorStack s;
    {
        // The block limits the lowered size to the export. The checks after it run with the old
        // limit again.
        FullDisk disk(64);
        EXPECT_FALSE(s.mgr->ExportPresetFile(Elsewhere().getChildFile("out.txt").getFullPathName()));
    }
    ASSERT_EQ(told.messages.size(), 1u);
    EXPECT_TRUE(told.messages[0].text.contains("File too large"));
    // A failed export leaves no half-written file at the chosen path.
    EXPECT_FALSE(Elsewhere().getChildFile("out.txt").exists());
    EXPECT_EQ(TemporaryFilesIn(Elsewhere()), 0);
}

// A save that fails after the file was removed or damaged under the editor
// still lists what the editor listed (not the nothing that is left on disk),
// and the next save that can write keeps all of it.
TEST_F(UserPresetFiles, FailedSaveOfARemovedOrDamagedFileKeepsTheEditorsList)
{
    for (const bool removed : { true, false })
    {
        SCOPED_TRACE(removed ? "removed" : "cut short");
        FreshFolders();
        const juce::File file = UserPresetsFile();
        TenOnDisk(file);
        Told told;
        EditorStack s;
        EditorStack other; // told by the broadcast of the saves below
        ASSERT_EQ(NamesOf(*s.bank), Listed10());
        if (removed)
            file.deleteFile();
        else
            Put(file, Bytes(file).substr(0, 700));
        const std::string left = file.existsAsFile() ? Bytes(file) : std::string();
        {
            FullDisk disk(100);
            s.mgr->SaveAsNewPreset("Not yet");
        }
        ASSERT_EQ(told.messages.size(), 1u) << told.Titles();
        EXPECT_TRUE(told.messages[0].text.contains("File too large")) << told.messages[0].text;
        EXPECT_EQ(NamesOf(*s.bank), Listed10());
        EXPECT_EQ(file.existsAsFile() ? Bytes(file) : std::string(), left);
        told.messages.clear();
        s.mgr->SaveAsNewPreset("Now");
        Names expected = Listed10();
        expected.push_back("Now");
        EXPECT_EQ(ReadRecords(file).names, expected);
        EXPECT_EQ(NamesOf(*s.bank), expected);
        EXPECT_EQ(told.messages.size(), removed ? 0u : 1u) << told.Titles();
        ASSERT_TRUE(DeliverPendingMessages());
        EXPECT_EQ(NamesOf(*other.bank), expected);
    }
}

TEST_F(UserPresetFiles, PerUserFolderUnderAPlainFileIsTold)
{
    // Without the folder there are no user presets, and Save and the manager need one to act on,
    // so just these two rewrites can be tried.
    for (Rewrite r : { Rewrite::SaveAs, Rewrite::Import })
    {
        FreshFolders();
        const juce::File orvant = UserFolder().getParentDirectory();
        // The fixture has made the folder already; it has to go before a plain file can take its
        // path. The last check of the round shows that the file was not replaced to make room.
        RemoveAll(orvant);
        Put(orvant, "a plain file where the folder should be");
        ExpectRewriteFails(r, "Not a directory", NoGuard);
        EXPECT_EQ(Bytes(orvant), "a plain file where the folder should be");
    }
}

TEST_F(UserPresetFiles, ReadOnlyFolderIsTold)
{
    if (::geteuid() == 0)
    {
        // Root writes into any folder: the same check as nobody.
        FreshFolders();
        const juce::File home(TemporaryHome());
        for (const juce::File& f : { home.getChildFile(".config"), UserFolder().getParentDirectory(), UserFolder() })
            ASSERT_EQ(::chown(f.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        MakeReachableByAll(UserFolder().getFullPathName().toStdString());
        const ChildResult child = RunInChild(
            [] {
                return ExecThisTestExecutable("UserPresetFilesChild.DISABLED_ReadOnlyFolder",
                                              { "BR_CHILD_HOME=" + TemporaryHome() });
            },
            60000, true);
        ASSERT_TRUE(child.started) << child.output;
        EXPECT_EQ(child.exitCode, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        return;
    }
    for (Rewrite r : { Rewrite::SaveAs, Rewrite::Save, Rewrite::Import, Rewrite::ManagerOk })
    {
        FreshFolders();
        // Written before the mode changes, because a folder with mode 0555 can be read and listed
        // but takes no new entries.
        Put(UserPresetsFile(), Rec("One") + Rec("Two"));
        ::chmod(UserFolder().getFullPathName().toRawUTF8(), 0555);
        ExpectRewriteFails(r, "Permission denied", NoGuard);
        ::chmod(UserFolder().getFullPathName().toRawUTF8(), 0755);
    }
}

TEST(UserPresetFilesChild, DISABLED_ReadOnlyFolder)
{
    const char* home = std::getenv("BR_CHILD_HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(::geteuid(), 0u);
    ChildWithoutDisplay(home);
    juce::ScopedJuceInitialiser_GUI gui;
    for (Rewrite r : { Rewrite::SaveAs, Rewrite::Save, Rewrite::Import, Rewrite::ManagerOk })
    {
        // Uses the folders the parent process has handed over and writes the file anew each round.
        // This depends on the mode 0755 put back at the end of the round before.
        Put(UserPresetsFile(), Rec("One") + Rec("Two"));
        ::chmod(UserFolder().getFullPathName().toRawUTF8(), 0555);
        ExpectRewriteFails(r, "Permission denied", NoGuard);
        ::chmod(UserFolder().getFullPathName().toRawUTF8(), 0755);
    }
}

//==============================================================================
// Two editors saving at once.

TEST_F(UserPresetFiles, TwoEditorsInOneProcessKeepEachOthersPresets)
{
    Put(UserPresetsFile(), Rec("Original 1") + Rec("Original 2"));
    Told told;
    EditorStack a;
    EditorStack b;
    Names expected = { "Original 1", "Original 2" };
    // No change message is delivered in between: each save finds the file
    // changed by the other.
    for (int i = 0; i < 10; ++i)
    {
        // After round 0 the order is the two originals, A0, B0. Ten rounds give 2 + 20 = 22 names,
        // in the order of the saves.
        a.mgr->SaveAsNewPreset(("A" + std::to_string(i)).c_str());
        b.mgr->SaveAsNewPreset(("B" + std::to_string(i)).c_str());
        expected.push_back("A" + std::to_string(i));
        expected.push_back("B" + std::to_string(i));
    }
    EXPECT_EQ(ReadRecords(UserPresetsFile()).names, expected);
    // B made the last save, so its list has to be complete. A saved before "B9" existed and is not
    // compared.
    EXPECT_EQ(NamesOf(*b.bank), expected);
    // With 22 names this is kF + 21. Presets taken over from A must not shift B's selection away
    // from the one it has just saved.
    EXPECT_EQ(b.bank->GetCurIndex(), kF + (int)expected.size() - 1); // its own last one
    EXPECT_EQ(b.Name(), "B9");

    // A deletes and renames in its preset manager, while B saved one more and
    // saved new values into "A0": both edits survive, nothing else is lost.
    OvPresetList edited = a.bank->CopyUserPresets();
    // Removed first; "Original 1" stays at index 0, so the rename below still reaches it.
    TextPresetFree(edited.RemoveAt(1)); // "Original 2"
    FxFree(edited[0]->name);
    edited[0]->name = FxStrDup("First");
    // Taken before B saves again, so it marks the state A's edits started from. Passed on to the
    // bank below, it lets A's changes be told apart from what B changed meanwhile.
    const OvUserFileSnapshot opened = a.mgr->GetSeenFile();
    b.mgr->SaveAsNewPreset("B late");
    // Position 2 in B's list, which still holds both originals because A's deletion has not been
    // written yet.
    b.mgr->SelectPreset(kF + 2); // A0
    b.Turn(kWetMix, 0.66f);
    b.bank->UpdateCurName();
    b.bank->SaveCurPreset();
    a.bank->FinishUserPresetManager(1, edited, &opened);
    const FileRecords file = ReadRecords(UserPresetsFile());
    // "Original 1" renamed in its place, "Original 2" gone, "A0" with B's new
    // values (A left it as it was), B's late one at the end.
    Names now = expected;
    // The rename uses index 0 and the removal index 1, matching the edits A made. The 22 names
    // become 21, and "B late" brings them back to 22.
    now[0] = "First";
    now.erase(now.begin() + 1);
    now.push_back("B late");
    EXPECT_EQ(file.names, now);
    for (size_t i = 0; i < file.size(); ++i)
        if (file.names[i] == "A0")
        {
            EXPECT_EQ(file.values[i][kWetMix], 0.66f);
        }
    EXPECT_TRUE(told.messages.empty()) << told.Titles();
    // Until now B's menu has not heard of A's deletion and rename. Delivering the waiting messages
    // has to bring it level with the file.
    ASSERT_TRUE(DeliverPendingMessages());
    EXPECT_EQ(NamesOf(*b.bank), file.names);
}

TEST_F(UserPresetFiles, TwoProcessesSavingAtOnceKeepAllTheirPresets)
{
    for (const bool linked : { false, true })
    {
        SCOPED_TRACE(linked ? "two config folders whose presets files link to one file" : "one config folder");
        FreshFolders();
        // Linked: each process has a home of its own, whose presets file is a
        // symbolic link to the one shared file both write.
        const juce::File shared = linked ? Elsewhere().getChildFile("shared presets.txt") : UserPresetsFile();
        std::vector<std::string> homes(2, TemporaryHome());
        if (linked)
            for (int k = 0; k < 2; ++k)
            {
                const juce::File home = Elsewhere().getChildFile(k == 0 ? "home a" : "home b");
                const juce::File presets = home.getChildFile(".config/Orvant/Brelmar 6/Brelmar 6 Presets.txt");
                MakeLink(presets, shared.getFullPathName().toStdString());
                homes[(size_t)k] = home.getFullPathName().toStdString();
            }
        Put(shared, Rec("Original 1") + Rec("Original 2") + Rec("Original 3"));
        const juce::File start = juce::File(TemporaryHome()).getChildFile("start-saving");
        start.deleteFile();
        std::vector<ChildResult> results(2);
        std::vector<std::thread> children;
        for (int k = 0; k < 2; ++k)
            children.emplace_back([k, &results, &homes, start] {
                const std::vector<std::string> env = { "BR_CHILD_HOME=" + homes[(size_t)k],
                                                       "BR_CHILD_TAG=" + std::string(k == 0 ? "P" : "Q"),
                                                       "BR_CHILD_START=" + start.getFullPathName().toStdString() };
                results[(size_t)k] = RunInChild(
                    [&env] { return ExecThisTestExecutable("UserPresetFilesChild.DISABLED_SaveFortyPresets", env); },
                    120000);
            });
        // Both children are up before either saves: they wait for this file.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Put(start, "go");
        for (auto& t : children)
            t.join();
        for (const auto& r : results)
        {
            EXPECT_TRUE(r.started);
            EXPECT_FALSE(r.timedOut) << r.output;
            EXPECT_EQ(r.exitCode, 0) << r.output;
        }
        const FileRecords file = ReadRecords(shared);
        EXPECT_EQ(file.result, 1);
        Names names = file.names;
        std::sort(names.begin(), names.end());
        Names expected = { "Original 1", "Original 2", "Original 3" };
        for (const char* tag : { "P", "Q" })
            for (int i = 0; i < 40; ++i)
                expected.push_back(std::string(tag) + " " + std::to_string(i));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        EXPECT_EQ(TemporaryFilesIn(shared.getParentDirectory()), 0);
        // One lock, beside the file both wrote.
        EXPECT_TRUE(IsRegular(shared.getSiblingFile("." + shared.getFileName() + ".lock")));
        EXPECT_TRUE(!linked || !Elsewhere().getChildFile("home a/.config/Orvant/Brelmar 6/.Brelmar 6 Presets.txt.lock").exists());
    }
}

TEST(UserPresetFilesChild, DISABLED_SaveFortyPresets)
{
    const char* home = std::getenv("BR_CHILD_HOME");
    const char* tag = std::getenv("BR_CHILD_TAG");
    const char* start = std::getenv("BR_CHILD_START");
    ASSERT_TRUE(home != nullptr && tag != nullptr && start != nullptr);
    ChildWithoutDisplay(home);
    juce::ScopedJuceInitialiser_GUI gui;
    Told told;
    EditorStack s;
    // If the start file does not appear within the limit, the child goes on and saves anyway, so
    // it cannot wait forever.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!juce::File(start).existsAsFile() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 40; ++i)
    {
        // Gives each preset a value of its own, from 0.00 to 0.39.
        s.Turn(kWetMix, 0.01f * (float)i);
        s.mgr->SaveAsNewPreset((std::string(tag) + " " + std::to_string(i)).c_str());
    }
    EXPECT_TRUE(told.messages.empty()) << told.Titles();
    // The three originals and this child's own forty make 43. What the other process saved by then
    // comes on top, so the number is a lower bound.
    EXPECT_GE(s.bank->GetNumUserPresets(), 43);
}

//==============================================================================
// The temporary files of a save that was killed are removed by the next one;
// those of a save still running are left alone.

TEST_F(UserPresetFiles, LeftoverTemporaryFileOfAKilledSaveIsRemoved)
{
    // A process that has ended and been waited for leaves an id that no longer names a live
    // process; without the wait it would linger as a zombie. _Exit leaves the forked copy without
    // running the exit handlers of the test program.
    const pid_t dead = ::fork();
    if (dead == 0)
        std::_Exit(0);
    ::waitpid(dead, nullptr, 0);
    const juce::File folder = UserFolder();
    // The number after "ovtmp-" is the process id of the writer, here the one that has just ended.
    // The next file has the same form with the id of a live process and has to stay.
    const juce::File leftover = folder.getChildFile(".Brelmar 6 Presets.txt.ovtmp-" + juce::String(dead) + "-1234abcd");
    const juce::File running = folder.getChildFile(".Brelmar 6 Presets.txt.ovtmp-1-feedbeef"); // pid 1 lives
    const juce::File olderBuild = folder.getChildFile(".Brelmar 6 Presets_temp5f3a9c21.txt");
    Put(leftover, "half a preset");
    Put(running, "half a preset");
    Put(olderBuild, "half a preset");
    // This name has no process id in it, so the file is made to look two hours old. The time is
    // set after writing, because writing would set it to now.
    olderBuild.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(2));

    EditorStack s;
    s.mgr->SaveAsNewPreset("Next");
    EXPECT_FALSE(leftover.exists());
    EXPECT_FALSE(olderBuild.exists());
    EXPECT_TRUE(running.exists());
    // The half-written contents of the leftovers must not find their way into the list.
    EXPECT_EQ(ReadRecords(UserPresetsFile()).names, Names({ "Next" }));
}

//==============================================================================
// On a display: the user sees the message in the editor's dialog form and
// the preset manager's rename opens safely on a name that was not UTF-8.

TEST_F(UserPresetFiles, MessageDialogShowsTheFileAndTheReason)
{
    if (!PrepareDisplay())
        GTEST_SKIP() << "no display";
    FreshFolders();
    UserPresetsFile().createDirectory(); // a folder in the way
    EditorStack s;
    ModalGuard guard;
    // These stay empty if no dialog appears, and then the comparisons after the save fail.
    juce::String seenTitle, seenText;
    // Arranged before the save, because the save itself brings up the dialog. No Told is alive
    // here, so the message takes its normal way to the screen.
    WhenModal(250, [&](juce::Component& modal) {
        auto* dialog = dynamic_cast<OvMessageDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->getName();
        seenText = dialog->content->getTextField().getText();
        EXPECT_TRUE(dialog->isAlwaysOnTop());
        // Comes last in the handler, after the texts have been copied out, because the click
        // closes the dialog.
        dialog->content->getOkButton().triggerClick();
    });
    s.mgr->SaveAsNewPreset("Blocked");
    EXPECT_EQ(seenTitle, "Presets not saved");
    EXPECT_TRUE(seenText.contains(UserPresetsFile().getFullPathName()));
    EXPECT_TRUE(seenText.contains("Is a directory"));
    EXPECT_TRUE(seenText.contains("The preset \"Blocked\" was not saved."));
    EXPECT_EQ(s.bank->GetNumUserPresets(), 0);
}

TEST_F(UserPresetFiles, RenameOpensSafelyOnANameThatWasNotUtf8)
{
    if (!PrepareDisplay())
        GTEST_SKIP() << "no display";
    FreshFolders();
    // The names end in two bytes of a three-byte sequence and two bytes of a four-byte one. Each
    // cut sequence becomes a single replacement character.
    Put(UserPresetsFile(), Rec("Hall \xE2\x82") + Rec("Room \xF0\x9F"));
    EditorStack s;
    ModalGuard guard;
    juce::String renameText;
    WhenModal(250, [&](juce::Component& modal) {
        auto* window = dynamic_cast<PresetMgrWindow*>(&modal);
        ASSERT_NE(window, nullptr);
        auto& list = window->getContent().getListEditor();
        list.getListBox().selectRow(1);
        // The inner handler has to be waiting before renameSelected opens its dialog. The
        // manager's own OK is clicked after the rename, so the new name is part of what gets
        // saved.
        WhenModal(250, [&](juce::Component& inner) {
            auto* dialog = dynamic_cast<RenameDialog*>(&inner);
            ASSERT_NE(dialog, nullptr);
            // The field holds the name as read, every character of it valid.
            renameText = dialog->content->getNameField().getText();
            dialog->content->getNameField().setText(renameText + " 2");
            dialog->content->getOkButton().triggerClick();
        });
        list.renameSelected();
        window->getContent().getOkButton().triggerClick();
    });
    s.bank->ShowUserPresetManager();
    EXPECT_EQ(renameText.toStdString(), "Room \xEF\xBF\xBD");
    const FileRecords file = ReadRecords(UserPresetsFile());
    // The first record was not touched, yet its name is written as it was read, with the
    // replacement character. After one save the file holds valid text throughout.
    EXPECT_EQ(file.names, Names({ "Hall \xEF\xBF\xBD", "Room \xEF\xBF\xBD 2" }));
    for (const auto& n : file.names)
        EXPECT_TRUE(ValidUtf8(n)) << n;
}

TEST_F(UserPresetFiles, ExportOntoTheUserPresetsFileItselfKeepsWhatOthersSaved)
{
    Put(UserPresetsFile(), Rec("Original"));
    EditorStack a;
    EditorStack b;
    // Both editors opened on the single record "Original", so this save happens behind A's back.
    b.mgr->SaveAsNewPreset("From B");
    // A's list lacks "From B"; exporting onto the file is a save like any other.
    Told told;
    // Writing A's list as it stands would leave just "Original" in the file and lose B's record.
    EXPECT_TRUE(a.mgr->ExportPresetFile(UserPresetsFile().getFullPathName()));
    EXPECT_TRUE(told.messages.empty()) << told.Titles();
    EXPECT_EQ(ReadRecords(UserPresetsFile()).names, Names({ "Original", "From B" }));
}
