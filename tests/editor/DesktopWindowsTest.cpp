// The editor's menus and windows on a desktop, as a user meets them in a
// host's window: real X clicks and keys (XTest) on the test's own X server,
// bare and under a click-to-focus window manager (openbox). Menus opened by
// a click whose press and release come together, the file choosers' name
// field, minimising the preset manager, the manual's opener, and a stored
// interface scale far beyond the offered ones.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/Br6Editor.h"
#include "editor/PresetMgrWindow.h"
#include "fxlib/OvLog.h"
#include "plugin/Br6Processor.h"
#include "plugin/OvFileLocations.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/ComponentSearch.h"
#include "tests/common/MessageLoop.h"
#include "tests/common/TestDisplay.h"
#include "tests/common/TestHome.h"
#include "tests/editor/DesktopEvents.h"
#include "tests/editor/EditorTestUtil.h"
#include "tests/editor/PresetTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

using namespace brtest;

namespace
{
juce::Component* Modal()
{
    return juce::Component::getCurrentlyModalComponent();
}

// The open popup menu: the modal window that is no dialog.
juce::Component* OpenMenu()
{
    auto* modal = Modal();
    return modal != nullptr && modal->isOnDesktop() && dynamic_cast<juce::TopLevelWindow*>(modal) == nullptr ? modal
                                                                                                                : nullptr;
}

// The item of the open menu that shows `text`.
juce::Component* MenuItem(const juce::String& text)
{
    auto* menu = OpenMenu();
    if (menu == nullptr)
        return nullptr;
    for (auto* item : menu->getChildren())
        if (auto* handler = item->getAccessibilityHandler())
            if (handler->getTitle() == text)
                return item;
    return nullptr;
}

// The children of this process that have ended and are not waited for.
std::vector<std::string> ZombieChildren()
{
    std::vector<std::string> found;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent* e = readdir(proc))
    {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...; comm may hold blanks and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
            continue;
        if (ppid == self && state == 'Z')
            found.push_back(line.substr(0, close + 1));
    }
    closedir(proc);
    return found;
}

class DesktopWindowsFixture : public ProcessorFixture
{
protected:
    // The editor in a host's window on the process's own server, with or
    // without the window manager; false (after a skip reason) when that
    // cannot be had. The host's window is not one of this JUCE's: an
    // installed plug-in brings its own copy of JUCE, to which the host's
    // window (and its keyboard focus) belongs to someone else.
    bool OpenDesktop(bool withWindowManager)
    {
        if (!desk::Ready(withWindowManager, skipReason))
            return false;
        UseGeneratedImages();
        GetUserPresetsFile("Brelmar 6").deleteFile();
        processor = MakeProcessor();
        if (processor == nullptr)
            return false;
        editor = std::make_unique<Br6Editor>(*processor);
        host = desk::OpenForeignHost(*editor, withWindowManager);
        if (host == 0)
            return false;
        const bool up = RunMessagesUntil(
            [this] {
                return editor->isShowing() && desk::IsMapped(*editor) && desk::IsWindowMapped(host)
                       && desk::FocusedTopLevel() == host;
            },
            8000);
        EXPECT_TRUE(up) << "the host window never got the keyboard (" << Describe() << ")";
        return up;
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        desk::CloseForeignWindow(host);
        host = 0;
        processor.reset();
        GetUserPresetsFile("Brelmar 6").deleteFile();
    }

    // The host's window is up, and, under a window manager, not iconified.
    bool HostOnScreen() const
    {
        return desk::IsWindowMapped(host) && (!desk::WindowManagerRunning() || desk::WmStateOf(host) == 1);
    }

    std::string Describe()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* modal = Modal();
        char text[400];
        std::snprintf(text, sizeof text,
                      "JUCE focus %s, modal %s, X focus 0x%lx, editor 0x%lx, host 0x%lx (state %d), top 0x%lx",
                      focused != nullptr ? typeid(*focused).name() : "none",
                      modal != nullptr ? typeid(*modal).name() : "none", desk::FocusWindow(),
                      editor != nullptr ? desk::WindowOf(*editor) : 0ul, host, desk::WmStateOf(host), desk::TopWindow());
        return text;
    }

    // A click on the target as a user makes it, at its centre or at the
    // point `where` gives (its local coordinates): the press, then after
    // holdMs the release (0: both at once, as a touch screen, an
    // accessibility tool or xdotool's click send them).
    using Where = std::function<juce::Point<int>(juce::Component&)>;
    static void AddClick(DesktopScript& s, const std::string& what, std::function<juce::Component*()> target,
                         int holdMs, Where where = {})
    {
        auto pressedAt = std::make_shared<juce::uint32>(0);
        s.then("press " + what, [target] { return target() != nullptr; },
               [target, pressedAt, holdMs, where] {
                   juce::Component* c = target();
                   const auto at = where ? where(*c) : c->getLocalBounds().getCentre();
                   if (holdMs == 0)
                   {
                       desk::Click(*c, at);
                       return;
                   }
                   desk::Press(*c, at);
                   *pressedAt = juce::Time::getMillisecondCounter();
               });
        if (holdMs > 0)
            s.then("hold the press on " + what,
                   [pressedAt, holdMs] { return juce::Time::getMillisecondCounter() - *pressedAt >= (juce::uint32)holdMs; },
                   [] { desk::Release(); });
    }

    // A click on an item of the menu that opens, as a person makes it: the
    // pointer gets there some time after the menu opened (JUCE's menu takes
    // a release within 250 ms of its opening as the end of the click that
    // opened it).
    static void AddMenuItemClick(DesktopScript& s, const juce::String& text)
    {
        auto since = std::make_shared<juce::uint32>(0);
        s.then("the menu with " + text.toStdString() + " has been open a while", [text, since] {
            if (MenuItem(text) == nullptr)
                return false;
            if (*since == 0)
                *since = juce::Time::getMillisecondCounter();
            return juce::Time::getMillisecondCounter() - *since >= 400;
        });
        AddClick(s, text.toStdString(), [text] { return MenuItem(text); }, 80);
    }

    std::string skipReason;
    std::unique_ptr<Br6Processor> processor;
    std::unique_ptr<Br6Editor> editor;
    unsigned long host = 0;
};

#define BR_OPEN_DESKTOP_OR_SKIP(withWm)                                                                                \
    if (!OpenDesktop(withWm))                                                                                          \
    {                                                                                                                  \
        if (!skipReason.empty())                                                                                       \
            GTEST_SKIP() << skipReason;                                                                                \
        return;                                                                                                        \
    }

std::string DesktopName(bool withWm)
{
    return withWm ? "WindowManager" : "BareServer";
}

// ---------------------------------------------------------------------------
// Menus stay open after one click, however short.

enum class MenuControl
{
    PresetButton,
    ToolsButton,
    Selector,
};

struct MenuCase
{
    MenuControl control;
    const char* name;
};

const MenuCase kMenuCases[] = {
    { MenuControl::PresetButton, "Preset" },
    { MenuControl::ToolsButton, "Tools" },
    { MenuControl::Selector, "Selector" },
};

class DesktopMenus : public DesktopWindowsFixture,
                     public ::testing::WithParamInterface<std::tuple<MenuCase, int, bool>>
{
};

TEST_P(DesktopMenus, AClickOpensTheMenuAndItStaysOpen)
{
    const MenuCase c = std::get<0>(GetParam());
    const int holdMs = std::get<1>(GetParam());
    const bool withWm = std::get<2>(GetParam());
    BR_OPEN_DESKTOP_OR_SKIP(withWm);
    juce::Component* control = nullptr;
    switch (c.control)
    {
    case MenuControl::PresetButton:
        control = &editor->getMenuBar().getPresetButton();
        break;
    case MenuControl::ToolsButton:
        control = &editor->getMenuBar().getToolsButton();
        break;
    case MenuControl::Selector:
        control = &editor->getReflTypePopup();
        break;
    }
    const float reflType = processor->getParamNormalised(kBr6ReflType);

    DesktopScript s;
    s.describe = [this] { return Describe(); };
    auto openedAt = std::make_shared<juce::uint32>(0);
    AddClick(s, c.name, [control] { return control; }, holdMs);
    s.then("the menu opens", [openedAt] {
        if (OpenMenu() == nullptr)
            return false;
        *openedAt = juce::Time::getMillisecondCounter();
        return true;
    });
    // A menu that closes again is never opened a second time: the script
    // would wait in vain.
    s.then("the menu is still open 300 ms after the click", [openedAt] {
        if (OpenMenu() == nullptr)
        {
            ADD_FAILURE() << "the menu closed " << juce::Time::getMillisecondCounter() - *openedAt
                          << " ms after it opened";
            *openedAt = 0;
            return true;
        }
        return juce::Time::getMillisecondCounter() - *openedAt >= 300;
    });
    s.then("the menu holds the keys", [openedAt] { return *openedAt == 0 || OpenMenu() != nullptr; },
           [] { desk::Key("Escape"); });
    s.then("Escape closes it", [] { return Modal() == nullptr; });
    // Without a window manager the keyboard goes back to the root window
    // when the menu's window goes; keys then reach the window under the
    // pointer, and the editor's lets them pass to the host.
    s.then("the editor does not keep the keys",
           [this, withWm] { return !desk::HasKeyboard(*editor) && (!withWm || desk::FocusedTopLevel() == host); });
    ASSERT_TRUE(s.run()) << s.failure;
    // Nothing was chosen.
    EXPECT_EQ(processor->getParamNormalised(kBr6ReflType), reflType);
    EXPECT_TRUE(editor->getPresetBank().GetUserPresets().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Clicks, DesktopMenus,
                         ::testing::Combine(::testing::ValuesIn(kMenuCases), ::testing::Values(0, 80), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<MenuCase, int, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_Held"
                                    + std::to_string(std::get<1>(info.param)) + "ms_"
                                    + DesktopName(std::get<2>(info.param));
                         });

// ---------------------------------------------------------------------------
// The file choosers take typing in their name field at once.

struct ChooserCase
{
    const char* item;
    const char* name;
};

const ChooserCase kChooserCases[] = {
    { "Import...", "Import" },
    { "Export...", "Export" },
};

class DesktopChoosers : public DesktopWindowsFixture,
                        public ::testing::WithParamInterface<std::tuple<ChooserCase, bool>>
{
};

juce::TextEditor* ChooserNameField()
{
    auto* modal = Modal();
    if (modal == nullptr || dynamic_cast<juce::FileChooserDialogBox*>(modal) == nullptr)
        return nullptr;
    juce::Array<juce::FileBrowserComponent*> browsers;
    FindAll(modal, browsers);
    if (browsers.size() != 1)
        return nullptr;
    for (auto* child : browsers[0]->getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*>(child))
            return field;
    return nullptr;
}

TEST_P(DesktopChoosers, TypingGoesIntoTheNameField)
{
    const ChooserCase c = std::get<0>(GetParam());
    BR_OPEN_DESKTOP_OR_SKIP(std::get<1>(GetParam()));
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own file chooser (zenity or kdialog) is used";

    DesktopScript s;
    s.describe = [this] {
        auto* field = ChooserNameField();
        return Describe() + (field != nullptr ? ", name field \"" + field->getText().toStdString() + "\"" : "");
    };
    auto* presetButton = &editor->getMenuBar().getPresetButton();
    AddClick(s, "the preset menu button", [presetButton] { return presetButton; }, 80);
    AddMenuItemClick(s, c.item);
    s.then("the file chooser is up on top with the keyboard in its name field",
           [] {
               auto* modal = Modal();
               auto* field = ChooserNameField();
               return field != nullptr && desk::HasKeyboard(*modal) && desk::TopWindow() == desk::WindowOf(*modal)
                      && field->hasKeyboardFocus(false)
                      && field->getHighlightedRegion() == juce::Range<int>(0, field->getTotalNumChars());
           },
           [] { desk::Type("mine"); });
    s.then("the typed name is in the name field",
           [] { return ChooserNameField() != nullptr && ChooserNameField()->getText() == "mine"; },
           [] {
               // Tab and the arrows work there too: the caret moves.
               desk::Key("Left");
               desk::Type("X");
           });
    s.then("the arrow moved the caret", [] { return ChooserNameField() != nullptr && ChooserNameField()->getText() == "minXe"; },
           [] { desk::Key("Escape"); });
    s.then("Escape closes the chooser", [] { return Modal() == nullptr; });
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_TRUE(editor->getPresetBank().GetUserPresets().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopChoosers,
                         ::testing::Combine(::testing::ValuesIn(kChooserCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<ChooserCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + DesktopName(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Minimising or closing the preset manager leaves the host on screen.

class DesktopPresetManager : public DesktopWindowsFixture, public ::testing::WithParamInterface<bool>
{
protected:
    static PresetMgrWindow* Manager() { return dynamic_cast<PresetMgrWindow*>(Modal()); }

    void AddOpenManager(DesktopScript& s)
    {
        auto* presetButton = &editor->getMenuBar().getPresetButton();
        AddClick(s, "the preset menu button", [presetButton] { return presetButton; }, 80);
        AddMenuItemClick(s, "User Preset Manager");
        s.then("the preset manager is up on top with the keyboard", [this] {
            auto* w = Manager();
            opened = w;
            return w != nullptr && desk::IsMapped(*w) && desk::HasKeyboard(*w) && desk::TopWindow() == desk::WindowOf(*w);
        });
    }

    // Minimised (under a window manager; without one nothing minimises),
    // and for half a second the host stays on screen and the manager open.
    void AddMinimisedAWhile(DesktopScript& s)
    {
        s.then("the preset manager is minimised", [this] {
            if (opened == nullptr)
            {
                ADD_FAILURE() << "minimising closed the preset manager";
                return true;
            }
            return !withWm || desk::WmState(*opened) == 3;
        });
        s.then("for a while the host stays on screen and the manager open",
               [this, since = std::make_shared<juce::uint32>(0)] {
                   if (*since == 0)
                       *since = juce::Time::getMillisecondCounter();
                   if (!HostOnScreen())
                   {
                       ADD_FAILURE() << "the host window went with the preset manager (WM_STATE "
                                     << desk::WmStateOf(host) << ")";
                       return true;
                   }
                   // (JUCE ends the modal state of a window that stops
                   // showing; the window is run modally again at once.)
                   if (opened == nullptr)
                   {
                       ADD_FAILURE() << "minimising closed the preset manager";
                       return true;
                   }
                   return juce::Time::getMillisecondCounter() - *since >= 500;
               });
    }

    // A click on the editor, which the manager's modal loop blocks, brings
    // the manager back on top with the keyboard.
    void AddRestore(DesktopScript& s)
    {
        AddClick(s, "the editor", [this] { return Manager() != nullptr ? &editor->getBackground() : nullptr; }, 80);
        s.then("the preset manager is back on top with the keyboard", [this] {
            auto* w = Manager();
            return w != nullptr && desk::IsMapped(*w) && desk::HasKeyboard(*w) && desk::TopWindow() == desk::WindowOf(*w)
                   && HostOnScreen();
        });
    }

    bool withWm = false;
    // The preset manager's window once it is up; null when it is gone.
    juce::Component::SafePointer<PresetMgrWindow> opened;
};

// Minimised from its title bar, the manager goes alone; restored (a click
// on the editor, which its modal loop blocks, brings it back), it goes on
// with what was done in it.
TEST_P(DesktopPresetManager, MinimisingItLeavesTheHostOnScreenAndKeepsTheEdits)
{
    withWm = GetParam();
    BR_OPEN_DESKTOP_OR_SKIP(withWm);
    editor->getPresetMgr().SaveAsNewPreset("Mine");
    editor->getPresetMgr().SaveAsNewPreset("Yours");

    DesktopScript s;
    s.describe = [this] { return Describe(); };
    AddOpenManager(s);
    AddClick(
        s, "the first row",
        [] {
            return Manager() != nullptr ? (juce::Component*)&Manager()->getContent().getListEditor().getListBox()
                                        : nullptr;
        },
        80, [](juce::Component& list) { return ((juce::ListBox&)list).getRowPosition(0, true).getCentre(); });
    s.then("the first row is selected", [] {
        return Manager() != nullptr && Manager()->getContent().getListEditor().getListBox().getSelectedRow(0) == 0;
    });
    AddClick(s, "Delete", [] { return Manager() != nullptr ? &Manager()->getContent().getDeleteButton() : nullptr; },
             80);
    s.then("one row is left", [] { return Manager() != nullptr && Manager()->getPresets().size() == 1; });
    AddClick(s, "the minimise button", [] { return Manager() != nullptr ? Manager()->getMinimiseButton() : nullptr; },
             80);
    AddMinimisedAWhile(s);
    AddRestore(s);
    AddClick(s, "OK", [] { return Manager() != nullptr ? &Manager()->getContent().getOkButton() : nullptr; }, 80);
    s.then("OK closes it", [] { return Modal() == nullptr; });
    s.then("the host is still on screen", [this] { return HostOnScreen(); });
    ASSERT_TRUE(s.run()) << s.failure;
    const auto& user = editor->getPresetBank().GetUserPresets();
    ASSERT_EQ(user.size(), 1);
    EXPECT_STREQ(user[0]->name, "Yours");
}

// What a taskbar's or a pager's minimise does; then the close button.
TEST_P(DesktopPresetManager, IconifiedByTheDesktopItLeavesTheHostOnScreen)
{
    withWm = GetParam();
    BR_OPEN_DESKTOP_OR_SKIP(withWm);
    if (!withWm)
        GTEST_SKIP() << "iconifying is the window manager's";
    editor->getPresetMgr().SaveAsNewPreset("Mine");

    DesktopScript s;
    s.describe = [this] { return Describe(); };
    AddOpenManager(s);
    s.act("iconify it", [] { desk::Iconify(*Manager()); });
    AddMinimisedAWhile(s);
    AddRestore(s);
    AddClick(s, "the close button", [] { return Manager() != nullptr ? Manager()->getCloseButton() : nullptr; }, 80);
    s.then("the close button closes it", [] { return Modal() == nullptr; });
    s.then("the host is still on screen", [this] { return HostOnScreen(); });
    ASSERT_TRUE(s.run()) << s.failure;
    ASSERT_EQ(editor->getPresetBank().GetUserPresets().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopPresetManager, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return DesktopName(info.param); });

// ---------------------------------------------------------------------------
// The manual's opener leaves no child behind.

class DesktopManual : public DesktopWindowsFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DesktopManual, OpeningTheManualLeavesNoChildBehind)
{
    BR_OPEN_DESKTOP_OR_SKIP(GetParam());
    ASSERT_TRUE(ZombieChildren().empty());
    // The manual as it is installed, a document; the desktop's opener is
    // one that notes what it is asked to open.
    const juce::File machine = juce::File(TemporaryHome()).getNonexistentChildFile("manual-machine", "");
    SetCommonAppDataOverride(machine);
    const juce::File manual = processor->GetConfig()->GetManualFile();
    ASSERT_TRUE(manual.getParentDirectory().createDirectory());
    ASSERT_TRUE(manual.replaceWithText("%PDF-1.4\n"));
    const juce::File marks = machine.getChildFile("marks");
    const juce::File bin = machine.getChildFile("bin");
    ASSERT_TRUE(bin.createDirectory());
    const juce::File opener = bin.getChildFile("xdg-open");
    ASSERT_TRUE(opener.replaceWithText("#!/bin/sh\necho \"$1\" >> '" + marks.getFullPathName() + "'\n", false, false,
                                       "\n"));
    ASSERT_TRUE(opener.setExecutePermission(true));
    const juce::String path = juce::SystemStats::getEnvironmentVariable("PATH", "/usr/bin:/bin");
    setenv("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1);

    auto opened = [marks] {
        juce::StringArray lines;
        marks.readLines(lines);
        lines.removeEmptyStrings();
        return lines.size();
    };
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    auto* tools = &editor->getMenuBar().getToolsButton();
    for (int time = 1; time <= 2; ++time)
    {
        AddClick(s, "the tools menu button", [tools] { return tools; }, 80);
        AddMenuItemClick(s, "Open User Manual");
        s.then("the manual is opened", [opened, time] { return opened() >= time; });
    }
    const bool ran = s.run(10000);
    setenv("PATH", path.toRawUTF8(), 1);
    ASSERT_TRUE(ran) << s.failure;
    juce::StringArray lines;
    marks.readLines(lines);
    lines.removeEmptyStrings();
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], manual.getFullPathName());
    // The opener's own processes have ended by now (the mark is written).
    RunMessagesUntil([] { return ZombieChildren().empty(); }, 1000);
    const auto zombies = ZombieChildren();
    EXPECT_TRUE(zombies.empty()) << zombies.size() << " ended children not waited for, the first "
                                 << (zombies.empty() ? "" : zombies[0]);
    UseGeneratedImages();
    machine.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopManual, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return DesktopName(info.param); });

// ---------------------------------------------------------------------------
// A stored interface scale far beyond the offered ones: the editor opens, in
// a child process with a time bound, and draws at a bounded scale while the
// stored value reads back as it is.

class DesktopScaleChild : public DesktopWindowsFixture
{
};

// The child: the row's "InterfaceScale" stored as text, the editor opened in
// the host's window and painted; reports what it read and drew.
TEST_F(DesktopScaleChild, DISABLED_OpenWithStoredScale)
{
    const char* stored = std::getenv("BR_TEST_STORED_SCALE");
    ASSERT_NE(stored, nullptr);
    if (!desk::Available())
        GTEST_SKIP() << "no X server with XTest";
    UseGeneratedImages();
    processor = MakeProcessor();
    ASSERT_NE(processor, nullptr);
    processor->GetPropsFile()->setValue("InterfaceScale", juce::String(stored));
    LogCapture log;
    editor = std::make_unique<Br6Editor>(*processor);
    host = desk::OpenForeignHost(*editor, false);
    ASSERT_NE(host, 0ul);
    ASSERT_TRUE(RunMessagesUntil([this] { return desk::IsMapped(*editor) && desk::IsWindowMapped(host); }, 10000));
    editor->repaint();
    RunMessagesUntil([] { return false; }, 500); // painted meanwhile
    std::printf("read %d drawn %.4f bound %d errors %d clamp logged %d\n", processor->GetInterfaceScale(),
                (double)juce::Desktop::getInstance().getGlobalScaleFactor(), editor->getLargestDrawnScale(),
                DisplayErrorCount(), (int)LogCapture::Contains("InterfaceScale"));
    std::fflush(stdout);
}

struct ScaleRow
{
    const char* stored;
    int readBack;
};

const ScaleRow kScaleRows[] = {
    { "5000", 5000 }, // JUCE's window image overflowed its size arithmetic
    { "100000", 100000 },         // took 2 GB, then crashed
    { "1000000000", 1000000000 }, // X refused the window (BadValue)
    { "1e9", 1 },                 // JUCE reads the digits before the "e"
    { "300", 300 },               // not offered, kept as written
    { "150", 150 },
};

// One row in its own child: what it read and drew.
void CheckScaleRow(const ScaleRow& row)
{
    const ChildResult child = RunInChild(
        [&row] {
            return ExecThisTestExecutable("DesktopScaleChild.DISABLED_OpenWithStoredScale",
                                          { std::string("BR_TEST_STORED_SCALE=") + row.stored });
        },
        60000);
    ASSERT_TRUE(child.started);
    ASSERT_FALSE(child.timedOut) << child.output;
    ASSERT_EQ(child.signal, 0) << child.output;
    ASSERT_EQ(child.exitCode, 0) << child.output;
    int read = 0, bound = 0, errors = -1, logged = -1;
    double drawn = 0.0;
    const auto at = child.output.find("read ");
    ASSERT_NE(at, std::string::npos) << child.output;
    ASSERT_EQ(std::sscanf(child.output.c_str() + at, "read %d drawn %lf bound %d errors %d clamp logged %d", &read,
                          &drawn, &bound, &errors, &logged),
              5)
        << child.output;
    EXPECT_EQ(read, row.readBack);
    EXPECT_EQ(errors, 0) << "X errors";
    // At least the largest scale offered, at most what the largest display
    // holds beyond it; the test's own screen (1280 x 1024) holds 200 %.
    EXPECT_GE(bound, 200);
    EXPECT_LE(bound, 1000);
    if (std::getenv("BR_TEST_SHARED_DISPLAY") == nullptr)
    {
        EXPECT_EQ(bound, 200);
    }
    EXPECT_NEAR(drawn, std::min(read, bound) / 100.0, 1e-4);
    EXPECT_EQ(logged, read > bound ? 1 : 0);
}

TEST(DesktopScale, AStoredScaleBeyondTheOfferedOnesOpensAtABoundedScale)
{
    if (!desk::Available())
        GTEST_SKIP() << "no X server with XTest";
    for (const ScaleRow& row : kScaleRows)
    {
        SCOPED_TRACE(row.stored);
        CheckScaleRow(row);
    }
}
} // namespace
