// The editor in a host's window on a desktop: keyboard focus and the stacking
// of its dialogs, driven by real X pointer and key events, on a bare X server
// and under a click-to-focus window manager (openbox). The editor sits inside
// the host's window as a plug-in's view does (a child window of it).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/Br6Editor.h"
#include "editor/OvDialogs.h"
#include "editor/PresetMgrWindow.h"
#include "fxlib/FxUIParam.h"
#include "fxlib/TextPreset.h"
#include "plugin/Br6Processor.h"
#include "plugin/OvFileLocations.h"
#include "tests/common/MessageLoop.h"
#include "tests/common/TestDisplay.h"
#include "tests/editor/DesktopEvents.h"
#include "tests/editor/EditorTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

using namespace brtest;

namespace
{
constexpr int kOutputGainRow = 22; // value text of Output Gain (-18..18 dB)
constexpr int kOutputGain = 25;
constexpr int kEnvThreshRow = 0;
constexpr int kEnvThresh = 17;

// The host's window: counts the keys that reach it. A host's own toolkit
// keeps a focus of its own; this one runs on the same JUCE as the editor, so
// it must not take JUCE's focus when its window hears the plug-in's window
// take the X focus (a focus change inside it).
class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow() : juce::DocumentWindow("Host", juce::Colours::darkgrey, 0, false)
    {
        setUsingNativeTitleBar(true);
        setWantsKeyboardFocus(false);
    }
    bool keyPressed(const juce::KeyPress&) override
    {
        ++keys;
        return true;
    }
    void closeButtonPressed() override {}
    int keys = 0;
};

// What the host hears of each parameter: gestures and value changes.
struct HostEvents : juce::AudioProcessorListener
{
    std::map<int, int> begun, ended, changed;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { ++changed[index]; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ended[index]; }
    void clear()
    {
        begun.clear();
        ended.clear();
        changed.clear();
    }
    int of(const std::map<int, int>& m, int index) const
    {
        const auto it = m.find(index);
        return it != m.end() ? it->second : 0;
    }
};

// Counts the finished clicks anywhere in the editor.
struct ClickCounter : juce::MouseListener
{
    void mouseUp(const juce::MouseEvent&) override { ++ups; }
    int ups = 0;
};

bool AnythingModal()
{
    return juce::Component::getCurrentlyModalComponent() != nullptr;
}

// The host's window: one of this process's JUCE windows, or a foreign one
// (a plain X window of the test's own connection, as an installed plug-in
// meets a host that brings its own toolkit). JUCE treats a window of its own
// as part of the application its focus belongs to, which can hide what a
// foreign host's window shows.
enum class HostKind
{
    Juce,
    Foreign,
};

const char* HostSuffix(HostKind kind)
{
    return kind == HostKind::Foreign ? "_ForeignHost" : "";
}

const HostKind kHostKinds[] = { HostKind::Juce, HostKind::Foreign };

class DesktopFixture : public ProcessorFixture
{
protected:
    // Host window and editor on the process's own server, with or without
    // the window manager; false (after a skip) when that cannot be had.
    // hostMargin: rows of the host's own window below the editor, to click.
    bool OpenDesktop(bool withWindowManager, int hostMargin = 0, HostKind kind = HostKind::Juce)
    {
        if (!desk::Ready(withWindowManager, skipReason))
            return false;
        UseGeneratedImages();
        GetUserPresetsFile("Brelmar 6").deleteFile();
        processor = MakeProcessor();
        if (processor == nullptr)
            return false;
        editor = std::make_unique<Br6Editor>(*processor);
        if (kind == HostKind::Foreign)
        {
            foreignHost = desk::OpenForeignHost(*editor, withWindowManager, hostMargin);
            if (foreignHost == 0)
                return false;
        }
        else
        {
            host = std::make_unique<HostWindow>();
            host->centreWithSize(editor->getWidth(), editor->getHeight() + hostMargin);
            host->addToDesktop();
            host->setVisible(true);
            host->toFront(true);
            if (withWindowManager && !TakenOnByTheWindowManager())
                return false;
            // The plug-in's view: a window of its own inside the host's.
            editor->setTopLeftPosition(0, 0);
            editor->addToDesktop(0, host->getPeer()->getNativeHandle());
            editor->setVisible(true);
        }
        editor->addMouseListener(&clicks, true);
        processor->addListener(&hostEvents);
        const bool up = RunMessagesUntil(
            [this] {
                return editor->isShowing() && desk::IsMapped(*editor) && desk::IsWindowMapped(HostId())
                       && desk::FocusedTopLevel() == HostId();
            },
            8000);
        EXPECT_TRUE(up) << "the host window never got the keyboard (" << Describe() << ")";
        desk::WatchFocusOf(HostId());
        desk::WatchFocus(*editor);
        desk::FocusLog();
        return up;
    }

    // The window manager has taken the host window on. openbox announces
    // itself before it has finished starting, and now and then (seen under
    // heavy load) a window mapped in that moment is never taken on: it stays
    // on screen unmanaged, and the focus on openbox's own window. Mapping it
    // again hands the window manager a fresh map request. This is the test's
    // desktop coming up, not the editor's behaviour under test.
    bool TakenOnByTheWindowManager()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (RunMessagesUntil([this] { return desk::IsManaged(*host); }, 2500))
                return true;
            host->setVisible(false);
            RunMessagesUntil([this] { return !desk::IsMapped(*host); }, 1000);
            host->setVisible(true);
            host->toFront(true);
        }
        ADD_FAILURE() << "the window manager never took the host window on (" << Describe() << ")";
        return false;
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->removeListener(&hostEvents);
        if (editor != nullptr)
        {
            editor->removeMouseListener(&clicks);
            editor->removeFromDesktop();
        }
        editor.reset();
        host.reset();
        desk::CloseForeignWindow(foreignHost);
        foreignHost = 0;
        processor.reset();
        GetUserPresetsFile("Brelmar 6").deleteFile();
    }

    std::vector<float> Values() const
    {
        std::vector<float> v;
        for (int i = 0; i < processor->getNumParams(); ++i)
            v.push_back(processor->getParamNormalised(i));
        return v;
    }
    float Plain(int i) const { return FxUIParamGetValue(Param(*processor, i)->getDesc()); }

    // A click on a control, then waiting until the editor has heard it end.
    void AddClick(DesktopScript& s, const std::string& what, juce::Component& c)
    {
        auto ups = std::make_shared<int>(0);
        s.act("click " + what, [this, &c, ups] {
            *ups = clicks.ups;
            desk::ClickCentre(c);
        });
        s.then("the editor hears the click on " + what, [this, ups] { return clicks.ups > *ups; });
    }

    // A press on a control that opens a menu, until the menu has stayed open
    // for a moment. Under load JUCE's menu can close itself at once: when the
    // click's release reaches it more than 250 ms after it opened, away from
    // its items (as after a drag), or when a window manager moves the
    // keyboard focus while it opens. Then the control is pressed again
    // (three presses at most).
    void AddMenuPress(DesktopScript& s, const std::string& what, juce::Component& c)
    {
        auto tries = std::make_shared<int>(0);
        auto since = std::make_shared<juce::uint32>(0);
        auto openSince = std::make_shared<juce::uint32>(0);
        auto press = [&c, tries, since, openSince] {
            ++*tries;
            *since = juce::Time::getMillisecondCounter();
            *openSince = 0;
            desk::ClickCentre(c);
        };
        s.act("press " + what, press);
        s.then("the menu of " + what + " stays open", [press, tries, since, openSince] {
            const auto now = juce::Time::getMillisecondCounter();
            if (AnythingModal())
            {
                if (*openSince == 0)
                    *openSince = now;
                return now - *openSince >= 300;
            }
            *openSince = 0;
            if (*tries < 3 && now - *since > 1000)
                press();
            return false;
        });
    }

    // A value text is clicked (twice: its whole text selected), typed over
    // and Return pressed: exactly its parameter changes; then the host has
    // the keyboard again and stray keys change nothing.
    void AddEditAndStrayKeys(DesktopScript& s, int row, int param, const std::string& typed, float expectedPlain)
    {
        auto before = std::make_shared<std::vector<float>>();
        auto hostKeys = std::make_shared<int>(0);
        OvEditText* field = editor->getKnobText(row);
        s.act("note the values", [this, before] { *before = Values(); });
        s.act("double click the value text", [field] { desk::ClickCentre(*field, 2); });
        s.then("the value text is being edited with the keyboard",
               [this, field] { return field->isEditing() && desk::HasKeyboard(*editor); });
        s.act("type " + typed + " and Return", [typed] {
            desk::Type(typed);
            desk::Key("Return");
        });
        s.then("the parameter takes the typed value",
               [this, param, expectedPlain] { return std::fabs(Plain(param) - expectedPlain) < 1e-3f; });
        s.act("only that parameter changed", [this, before, param, field] {
            const auto now = Values();
            for (size_t i = 0; i < now.size(); ++i)
            {
                if ((int)i != param)
                {
                    EXPECT_EQ(now[i], (*before)[i]) << "parameter " << i;
                }
            }
            EXPECT_FALSE(field->isEditing());
            EXPECT_FALSE(field->getWantsKeyboardFocus());
        });
        s.then("the host's window has the keyboard again", [this] {
            return !desk::HasKeyboard(*editor) && desk::FocusedTopLevel() == HostId();
        });
        s.act("stray keys", [this, before, hostKeys] {
            *before = Values();
            *hostKeys = host->keys;
            desk::Type("5");
            desk::Key("Return");
            desk::Key("Tab");
            desk::Type("9");
            desk::Key("BackSpace");
            desk::Key("Escape");
        });
        s.then("the host gets the stray keys", [this, hostKeys] { return host->keys >= *hostKeys + 6; });
        s.act("the stray keys changed nothing", [this, before] {
            EXPECT_EQ(Values(), *before);
            EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent() == nullptr
                          || !editor->isParentOf(juce::Component::getCurrentlyFocusedComponent()),
                      true);
        });
    }

    // The focus as JUCE and the server see it, for failure messages.
    std::string Describe()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* modal = juce::Component::getCurrentlyModalComponent();
        char text[400];
        std::snprintf(text, sizeof text, "clicks %d, under pointer 0x%lx, JUCE focus %s, modal %s, X focus 0x%lx, editor 0x%lx, host 0x%lx, top 0x%lx",
                      clicks.ups, desk::WindowUnderPointer(),
                      focused != nullptr ? typeid(*focused).name() : "none", modal != nullptr ? typeid(*modal).name() : "none",
                      desk::FocusWindow(), editor != nullptr ? desk::WindowOf(*editor) : 0ul,
                      HostId(), desk::TopWindow());
        return text + std::string("; focus events: ") + desk::FocusLog();
    }

    std::string skipReason;
    HostEvents hostEvents;
    std::unique_ptr<Br6Processor> processor;
    std::unique_ptr<Br6Editor> editor;
    std::unique_ptr<HostWindow> host;
    unsigned long foreignHost = 0;
    ClickCounter clicks;

    // The X window of the host, of either kind.
    unsigned long HostId() const
    {
        if (foreignHost != 0)
            return foreignHost;
        return host != nullptr ? desk::WindowOf(*host) : 0ul;
    }
};

// What was clicked before the value text.
enum class Before
{
    Nothing,
    UndoButton,
    BankB,
    NextArrow,
    Bypass,
    SelectButton,
    EnvButton,
    MenuClosedByEscape,
    MenuClosedByAClickAway,
    SelectorMenu,
    AboutDialog,
    EarlierEditThenMenu,
};

struct FocusCase
{
    Before before;
    const char* name;
};

const FocusCase kFocusCases[] = {
    { Before::Nothing, "Nothing" },
    { Before::UndoButton, "UndoButton" },
    { Before::BankB, "BankB" },
    { Before::NextArrow, "NextArrow" },
    { Before::Bypass, "Bypass" },
    { Before::SelectButton, "SelectButton" },
    { Before::EnvButton, "EnvButton" },
    { Before::MenuClosedByEscape, "MenuClosedByEscape" },
    { Before::MenuClosedByAClickAway, "MenuClosedByAClickAway" },
    { Before::SelectorMenu, "SelectorMenu" },
    { Before::AboutDialog, "AboutDialog" },
    { Before::EarlierEditThenMenu, "EarlierEditThenMenu" },
};

class DesktopFocus : public DesktopFixture, public ::testing::WithParamInterface<std::tuple<FocusCase, bool>>
{
};

TEST_P(DesktopFocus, TypingReachesTheClickedValueTextAndStrayKeysChangeNothing)
{
    const FocusCase c = std::get<0>(GetParam());
    const bool withWm = std::get<1>(GetParam());
    if (!OpenDesktop(withWm))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    OvPluginMenuBar& bar = editor->getMenuBar();
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    switch (c.before)
    {
    case Before::Nothing:
        break;
    case Before::UndoButton:
        AddClick(s, "undo", bar.getUndoButton());
        break;
    case Before::BankB:
        AddClick(s, "bank B", bar.getBankBButton());
        s.then("bank B is active", [this] { return editor->getPresetMgr().GetActiveBank() == 1; });
        break;
    case Before::NextArrow:
        AddClick(s, "next preset", bar.getNextButton());
        s.then("the next preset is put", [this] { return editor->getPresetBank().GetCurIndex() == 1; });
        break;
    case Before::Bypass:
        AddClick(s, "bypass", bar.getBypassButton());
        s.then("bypassed", [this] { return processor->getParamNormalised(0) == 0.0f; });
        break;
    case Before::SelectButton:
        AddClick(s, "the reflection type's select button", editor->getReflTypeSelectButton());
        break;
    case Before::EnvButton:
        AddClick(s, "Env Enable", editor->getEnvEnableButton());
        break;
    case Before::MenuClosedByEscape:
        AddMenuPress(s, "the preset menu button", bar.getPresetButton());
        s.act("Escape", [] { desk::Key("Escape"); });
        s.then("the menu closed", [] { return !AnythingModal(); });
        break;
    case Before::MenuClosedByAClickAway:
        AddMenuPress(s, "the tools menu button", bar.getToolsButton());
        s.act("click away", [this] { desk::Click(editor->getBackground(), { 8, 330 }); });
        s.then("the menu closed", [] { return !AnythingModal(); });
        break;
    case Before::SelectorMenu:
        AddMenuPress(s, "the reflection type's text", editor->getReflTypePopup());
        s.act("Escape", [] { desk::Key("Escape"); });
        s.then("the menu closed", [] { return !AnythingModal(); });
        break;
    case Before::AboutDialog:
        AddMenuPress(s, "the tools menu button", bar.getToolsButton());
        s.act("About", [] {
            desk::Key("Down");
            desk::Key("Return");
        });
        s.then("the About box is up with the keyboard",
               [] {
                   auto* about = dynamic_cast<AboutDialog*>(juce::Component::getCurrentlyModalComponent());
                   return about != nullptr && desk::HasKeyboard(*about) && desk::TopWindow() == desk::WindowOf(*about);
               },
               [] { desk::Key("Return"); });
        s.then("the About box closed", [] { return !AnythingModal(); });
        break;
    case Before::EarlierEditThenMenu:
        AddEditAndStrayKeys(s, kEnvThreshRow, kEnvThresh, "-20", -20.0f);
        AddMenuPress(s, "the preset menu button", bar.getPresetButton());
        s.act("Escape", [] { desk::Key("Escape"); });
        s.then("the menu closed", [] { return !AnythingModal(); });
        break;
    }
    AddEditAndStrayKeys(s, kOutputGainRow, kOutputGain, "7", 7.0f);
    EXPECT_TRUE(s.run()) << s.failure;
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, DesktopFocus, ::testing::Combine(::testing::ValuesIn(kFocusCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<FocusCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_WindowManager" : "_BareServer");
    });

class DesktopEdits : public DesktopFixture, public ::testing::WithParamInterface<bool>
{
};

// Tab goes on to the next value text with its whole text selected; Tab past
// the last one ends the edit and the host has the keys again.
TEST_P(DesktopEdits, TabWalksTheValueTextsAndPastTheLastGivesTheKeysBack)
{
    if (!OpenDesktop(GetParam()))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    constexpr int kWetMixRow = 21, kWetMix = 23;
    OvEditText* wet = editor->getKnobText(kWetMixRow);
    OvEditText* gain = editor->getKnobText(kOutputGainRow);
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    s.act("double click Wet Mix", [wet] { desk::ClickCentre(*wet, 2); });
    s.then("Wet Mix is being edited", [this, wet] { return wet->isEditing() && desk::HasKeyboard(*editor); }, [] {
        desk::Type("40");
        desk::Key("Tab");
    });
    s.then("Output Gain is being edited, all of it selected",
           [gain] {
               return gain->isEditing() && gain->getSelectionStart() == 0
                      && gain->getSelectionEnd() == gain->getText().length();
           },
           [this, kWetMix] {
               EXPECT_NEAR(Plain(kWetMix), 0.4f, 1e-4f); // a fraction, shown in percent
               desk::Type("3");
               desk::Key("Tab");
           });
    s.then("past the last value text the host has the keys", [this, gain] {
        return !gain->isEditing() && !desk::HasKeyboard(*editor) && desk::FocusedTopLevel() == HostId();
    });
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_NEAR(Plain(kOutputGain), 3.0f, 1e-3f);
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
}

// Closing the editor during an edit: the focus goes, the host has the keys,
// and what was typed is not applied.
TEST_P(DesktopEdits, ClosingDuringAnEditGivesTheKeysBack)
{
    if (!OpenDesktop(GetParam()))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    const float before = processor->getParamNormalised(kOutputGain);
    OvEditText* gain = editor->getKnobText(kOutputGainRow);
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    s.act("double click Output Gain", [gain] { desk::ClickCentre(*gain, 2); });
    s.then("it is being edited", [this, gain] { return gain->isEditing() && desk::HasKeyboard(*editor); },
           [] { desk::Type("9"); });
    s.then("the key is in", [gain] { return gain->getText() == "9"; }, [this] {
        editor->removeMouseListener(&clicks);
        editor.reset();
    });
    s.then("the host has the keys", [this] { return desk::FocusedTopLevel() == HostId(); });
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_EQ(processor->getParamNormalised(kOutputGain), before);
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopEdits, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "WindowManager" : "BareServer");
});

// ---------------------------------------------------------------------------
// Dialogs on top

class DesktopDialogs : public DesktopFixture, public ::testing::WithParamInterface<bool>
{
protected:
    // The modal window of type T, up, topmost and with the keyboard, its
    // name field focused with the whole text selected.
    template <typename T>
    static T* NameDialogOnTop(const juce::String& initialText)
    {
        auto* dialog = dynamic_cast<T*>(juce::Component::getCurrentlyModalComponent());
        if (dialog == nullptr || !desk::HasKeyboard(*dialog) || desk::TopWindow() != desk::WindowOf(*dialog))
            return nullptr;
        auto& field = dialog->content->getNameField();
        if (!field.hasKeyboardFocus(false) || field.getText() != initialText
            || field.getHighlightedRegion() != juce::Range<int>(0, initialText.length()))
            return nullptr;
        return dialog;
    }
};

TEST_P(DesktopDialogs, SaveAsOpensOnTopWithTheKeyboard)
{
    if (!OpenDesktop(GetParam()))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    OvPluginMenuBar& bar = editor->getMenuBar();
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    AddMenuPress(s, "the preset menu button", bar.getPresetButton());
    // Factory, then Save As... (with no user presets the User submenu is
    // disabled, and the keys pass over it).
    s.act("Save As...", [] {
        desk::Key("Down");
        desk::Key("Down");
        desk::Key("Return");
    });
    s.then("Save As is on top with the keyboard", [] { return NameDialogOnTop<SaveAsDialog>("") != nullptr; },
           [] {
               desk::Type("Mine");
               desk::Key("Return");
           });
    s.then("the dialog closed", [] { return !AnythingModal(); });
    ASSERT_TRUE(s.run()) << s.failure;
    const auto& user = editor->getPresetBank().GetUserPresets();
    ASSERT_EQ(user.size(), 1);
    EXPECT_STREQ(user[0]->name, "Mine");
}

TEST_P(DesktopDialogs, RenameOpensOverThePresetManagerWithTheKeyboard)
{
    if (!OpenDesktop(GetParam()))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    editor->getPresetMgr().SaveAsNewPreset("Old name");
    ASSERT_EQ(editor->getPresetBank().GetUserPresets().size(), 1);

    OvPluginMenuBar& bar = editor->getMenuBar();
    auto manager = [] { return dynamic_cast<PresetMgrWindow*>(juce::Component::getCurrentlyModalComponent()); };
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    AddMenuPress(s, "the preset menu button", bar.getPresetButton());
    // The last item: User Preset Manager.
    s.act("User Preset Manager", [] {
        desk::Key("Up");
        desk::Key("Return");
    });
    s.then("the preset manager is up with the keyboard",
           [manager] {
               auto* w = manager();
               return w != nullptr && desk::HasKeyboard(*w) && desk::TopWindow() == desk::WindowOf(*w);
           },
           [manager] {
               auto& list = manager()->getContent().getListEditor().getListBox();
               desk::Click(list, list.getRowPosition(0, true).getCentre());
           });
    s.then("the row is selected",
           [manager] {
               auto* w = manager();
               return w != nullptr && w->getContent().getListEditor().getListBox().getSelectedRow(0) == 0;
           },
           [manager] { desk::ClickCentre(manager()->getContent().getRenameButton()); });
    s.then("Rename is on top of the preset manager with the keyboard",
           [] { return NameDialogOnTop<RenameDialog>("Old name") != nullptr; },
           [] {
               desk::Type("New");
               desk::Key("Return");
           });
    s.then("back in the preset manager", [manager] { return manager() != nullptr; },
           [manager] { desk::ClickCentre(manager()->getContent().getOkButton()); });
    s.then("the preset manager closed", [] { return !AnythingModal(); });
    ASSERT_TRUE(s.run()) << s.failure;
    const auto& user = editor->getPresetBank().GetUserPresets();
    ASSERT_EQ(user.size(), 1);
    EXPECT_STREQ(user[0]->name, "New");
}

// The tools menu's Preferences and the preset menu's Import file chooser
// open on top of the host, with the keyboard; Escape closes them.
TEST_P(DesktopDialogs, PreferencesAndTheFileChooserOpenOnTopWithTheKeyboard)
{
    if (!OpenDesktop(GetParam()))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    OvPluginMenuBar& bar = editor->getMenuBar();
    auto upWithTheKeys = [] {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && modal->isOnDesktop() && dynamic_cast<juce::ResizableWindow*>(modal) != nullptr
               && desk::HasKeyboard(*modal) && desk::TopWindow() == desk::WindowOf(*modal)
               && juce::Component::getCurrentlyFocusedComponent() != nullptr
               && (modal == juce::Component::getCurrentlyFocusedComponent()
                   || modal->isParentOf(juce::Component::getCurrentlyFocusedComponent()));
    };
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    AddMenuPress(s, "the tools menu button", bar.getToolsButton());
    // The last item: Preferences.
    s.act("Preferences", [] {
        desk::Key("Up");
        desk::Key("Return");
    });
    s.then("Preferences is on top with the keyboard", upWithTheKeys, [] { desk::Key("Escape"); });
    s.then("Preferences closed", [] { return !AnythingModal(); });
    AddMenuPress(s, "the preset menu button", bar.getPresetButton());
    // Factory, Save As..., Import... (User and Save are disabled).
    s.act("Import...", [] {
        desk::Key("Down");
        desk::Key("Down");
        desk::Key("Down");
        desk::Key("Return");
    });
    s.then("the file chooser is on top with the keyboard", upWithTheKeys, [] { desk::Key("Escape"); });
    s.then("the file chooser closed", [] { return !AnythingModal(); });
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_TRUE(editor->getPresetBank().GetUserPresets().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopDialogs, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WindowManager" : "BareServer");
                         });

// ---------------------------------------------------------------------------
// The value fields under a person's clicks (the button held about 80 ms):
// which field gets the keys, which ends of an edit apply it, and what every
// field shows afterwards.

constexpr int kLateMixRow = 20, kLateMix = 24;
constexpr int kWetMixRow = 21, kWetMix = 23;
constexpr int kLateDecayRow = 14;
constexpr juce::uint32 kHoldMs = 80;

// What the host hears of a parameter in a row.
enum class Heard
{
    Nothing, // no gesture, no value
    Gesture, // gestures begun and ended in pairs, and the value
    Any,     // not checked
};

struct Outcome
{
    int param;
    float plain; // NAN: the value in force before
    Heard heard;
};

class DesktopValueFields : public DesktopFixture
{
protected:
    static juce::uint32 Now() { return juce::Time::getMillisecondCounter(); }

    // Press, hold, release (twice for a double click); with instantClicks
    // set, press and release together as tools click. heardByEditor: wait
    // until the editor has heard the click end.
    void AddHeldClick(DesktopScript& s, const std::string& what, juce::Component& c, juce::Point<int> local,
                      int count = 1, bool heardByEditor = true)
    {
        AddHeldClickBy(
            s, what, [&c, local] { desk::Press(c, local); }, [&c, local](int n) { desk::Click(c, local, n); }, count,
            heardByEditor);
    }
    // The same, pressing and clicking through the functions given.
    void AddHeldClickBy(DesktopScript& s, const std::string& what, std::function<void()> press,
                        std::function<void(int)> click, int count = 1, bool heardByEditor = true)
    {
        auto since = std::make_shared<juce::uint32>(0);
        auto ups = std::make_shared<int>(0);
        s.act("note the clicks heard", [this, ups] { *ups = clicks.ups; });
        if (instantClicks)
            s.act("click " + what, [click, count] { click(count); });
        for (int i = 0; i < count && !instantClicks; ++i)
        {
            if (i > 0)
                s.then("a moment between the clicks on " + what, [since] { return Now() - *since >= 40; });
            s.act("press " + what, [press, since] {
                press();
                *since = Now();
            });
            s.then("hold the button on " + what, [since] { return Now() - *since >= kHoldMs; }, [since] {
                desk::Release();
                *since = Now();
            });
        }
        if (heardByEditor)
            s.then("the editor hears the click on " + what, [this, ups, count] { return clicks.ups >= *ups + count; });
    }
    void AddHeldClickCentre(DesktopScript& s, const std::string& what, juce::Component& c, int clicks = 1,
                            bool heardByEditor = true)
    {
        AddHeldClick(s, what, c, c.getLocalBounds().getCentre(), clicks, heardByEditor);
    }

    // A held press on a control that opens a menu, until the menu has
    // stayed open for a moment; then Escape closes it.
    void AddMenuOpenedAndClosed(DesktopScript& s, const std::string& what, juce::Component& c)
    {
        AddHeldClickCentre(s, what, c, 1, false);
        auto openSince = std::make_shared<juce::uint32>(0);
        s.then("the menu of " + what + " stays open", [openSince] {
            if (!AnythingModal())
            {
                *openSince = 0;
                return false;
            }
            if (*openSince == 0)
                *openSince = Now();
            return Now() - *openSince >= 300;
        });
        s.act("Escape", [] { desk::Key("Escape"); });
        s.then("the menu of " + what + " closed", [] { return !AnythingModal(); });
    }

    // Late Mix double-clicked and 9 typed over its text.
    void AddLateMixTypedOver(DesktopScript& s)
    {
        OvEditText* field = Field(kLateMixRow);
        AddHeldClickCentre(s, "Late Mix", *field, 2);
        s.then("Late Mix is being edited with the keyboard", [this] { return FieldEdited(kLateMixRow); },
               [] { desk::Type("9"); });
        s.then("the field shows 9", [field] { return field->getText() == "9"; });
    }

    bool instantClicks = false;

    OvEditText* Field(int row) const { return editor->getKnobText(row); }
    juce::String ValueText(int param) const
    {
        const OvParameter* p = Param(*processor, param);
        return p->getDisplayText(p->getValue());
    }
    bool FieldEdited(int row) const { return Field(row)->isEditing() && desk::HasKeyboard(*editor); }
    bool NoFieldEdited() const
    {
        for (int row = 0; row < editor->getNumKnobs(); ++row)
            if (Field(row)->isFocused() || Field(row)->isEditing())
                return false;
        return true;
    }
    // Only `editedRow` (-1: none) shows a caret; every other field shows its
    // parameter's value.
    void ExpectFields(int editedRow, const std::string& when) const
    {
        for (int row = 0; row < editor->getNumKnobs(); ++row)
        {
            OvEditText* f = Field(row);
            if (row == editedRow)
            {
                EXPECT_TRUE(f->isFocused()) << "row " << row << " " << when;
                continue;
            }
            EXPECT_FALSE(f->isFocused()) << "row " << row << " " << when;
            EXPECT_EQ(f->getText(), ValueText(f->getParamIndex())) << "row " << row << " " << when;
        }
    }
    void ExpectOutcomes(const std::vector<Outcome>& outcomes, const std::vector<float>& before) const
    {
        for (const Outcome& o : outcomes)
        {
            if (std::isnan(o.plain))
                EXPECT_EQ(processor->getParamNormalised(o.param), before[(size_t)o.param]) << "parameter " << o.param;
            else
                EXPECT_NEAR(Plain(o.param), o.plain, 1e-3f) << "parameter " << o.param;
            const int begun = hostEvents.of(hostEvents.begun, o.param);
            const int ended = hostEvents.of(hostEvents.ended, o.param);
            const int changed = hostEvents.of(hostEvents.changed, o.param);
            if (o.heard == Heard::Nothing)
            {
                EXPECT_EQ(begun, 0) << "parameter " << o.param;
                EXPECT_EQ(ended, 0) << "parameter " << o.param;
                EXPECT_EQ(changed, 0) << "parameter " << o.param;
            }
            else if (o.heard == Heard::Gesture)
            {
                EXPECT_GE(begun, 1) << "parameter " << o.param;
                EXPECT_EQ(ended, begun) << "parameter " << o.param;
                EXPECT_GE(changed, 1) << "parameter " << o.param;
            }
        }
    }
    bool HostHasTheKeys() const
    {
        return !desk::HasKeyboard(*editor) && desk::FocusedTopLevel() == HostId();
    }
};

// Field then field: clicks, typing and Tab in turn.
enum class Op
{
    Click,       // a single click on a field
    DoubleClick, // a double click on a field: its whole text selected
    Type,        // into the field being edited, whose text was all selected
    Tab,
    End,         // Return or Escape (text)
};

struct FieldStep
{
    Op op;
    int row;
    const char* text;
};

struct FieldCase
{
    const char* name;
    std::vector<FieldStep> steps;
    std::vector<Outcome> outcomes;
};

const FieldCase kFieldCases[] = {
    { "ClickThenClick",
      { { Op::Click, kLateMixRow, "" }, { Op::DoubleClick, kWetMixRow, "" }, { Op::Type, 0, "9" }, { Op::End, 0, "Escape" } },
      { { kLateMix, NAN, Heard::Nothing }, { kWetMix, 0.09f, Heard::Gesture } } },
    { "TypedThenClick",
      { { Op::DoubleClick, kLateMixRow, "" },
        { Op::Type, 0, "33" },
        { Op::DoubleClick, kWetMixRow, "" },
        { Op::Type, 0, "9" },
        { Op::End, 0, "Return" } },
      { { kLateMix, NAN, Heard::Nothing }, { kWetMix, 0.09f, Heard::Gesture } } },
    { "TypedThenTab",
      { { Op::DoubleClick, kLateMixRow, "" }, { Op::Type, 0, "33" }, { Op::Tab, 0, "" }, { Op::Type, 0, "9" }, { Op::End, 0, "Escape" } },
      { { kLateMix, 0.33f, Heard::Gesture }, { kWetMix, 0.09f, Heard::Gesture } } },
    { "TabThenClick",
      { { Op::DoubleClick, kLateMixRow, "" },
        { Op::Tab, 0, "" },
        { Op::DoubleClick, kOutputGainRow, "" },
        { Op::Type, 0, "-6" },
        { Op::End, 0, "Return" } },
      { { kLateMix, NAN, Heard::Any }, { kWetMix, NAN, Heard::Nothing }, { kOutputGain, -6.0f, Heard::Gesture } } },
    { "BackToTheFirst",
      { { Op::DoubleClick, kLateMixRow, "" },
        { Op::Type, 0, "33" },
        { Op::DoubleClick, kWetMixRow, "" },
        { Op::Type, 0, "1" },
        { Op::DoubleClick, kLateMixRow, "" },
        { Op::Type, 0, "7" },
        { Op::End, 0, "Return" } },
      { { kLateMix, 0.07f, Heard::Gesture }, { kWetMix, NAN, Heard::Nothing } } },
};

class DesktopFieldToField : public DesktopValueFields,
                            public ::testing::WithParamInterface<std::tuple<FieldCase, bool, bool, HostKind>>
{
};

// At most one field is edited: a click on a field gives it the keys and
// ends an edit elsewhere without applying it; Tab and the keys that end an
// edit apply it.
TEST_P(DesktopFieldToField, TheClickedFieldGetsTheKeysAndOnlyItsEditApplies)
{
    const FieldCase c = std::get<0>(GetParam());
    instantClicks = std::get<2>(GetParam());
    if (!OpenDesktop(std::get<1>(GetParam()), 0, std::get<3>(GetParam())))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    const std::vector<float> before = Values();
    hostEvents.clear();
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    auto row = std::make_shared<int>(-1); // the field being edited
    for (const FieldStep& step : c.steps)
    {
        switch (step.op)
        {
        case Op::Click:
        case Op::DoubleClick: {
            const int r = step.row;
            const std::string what = "value field " + std::to_string(r);
            AddHeldClickCentre(s, what, *Field(r), step.op == Op::DoubleClick ? 2 : 1);
            s.then(what + " is being edited with the keyboard", [this, r] { return FieldEdited(r); }, [this, r, row] {
                *row = r;
                ExpectFields(r, "once it was clicked");
            });
            break;
        }
        case Op::Type: {
            const std::string typed = step.text;
            s.act("type " + typed, [typed] { desk::Type(typed); });
            s.then("the field shows " + typed,
                   [this, row, typed] { return Field(*row)->getText() == juce::String(typed); });
            break;
        }
        case Op::Tab:
            s.act("Tab", [] { desk::Key("Tab"); });
            s.then("the next field is being edited, all of it selected",
                   [this, row] {
                       OvEditText* next = Field(*row + 1);
                       return FieldEdited(*row + 1) && next->getSelectionStart() == 0
                              && next->getSelectionEnd() == next->getText().length();
                   },
                   [this, row] {
                       ++*row;
                       ExpectFields(*row, "after Tab");
                   });
            break;
        case Op::End: {
            const std::string key = step.text;
            s.act(key, [key] { desk::Key(key.c_str()); });
            s.then("the edit is over and the host has the keys",
                   [this] { return NoFieldEdited() && HostHasTheKeys(); },
                   [this, key] { ExpectFields(-1, "after " + key); });
            break;
        }
        }
    }
    ASSERT_TRUE(s.run()) << s.failure;
    ExpectOutcomes(c.outcomes, before);
    // Nothing else moved.
    const auto now = Values();
    for (size_t i = 0; i < now.size(); ++i)
    {
        bool listed = false;
        for (const Outcome& o : c.outcomes)
            listed = listed || o.param == (int)i;
        if (!listed)
        {
            EXPECT_EQ(now[i], before[i]) << "parameter " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopFieldToField,
    ::testing::Combine(::testing::ValuesIn(kFieldCases), ::testing::Bool(), ::testing::Bool(),
                       ::testing::ValuesIn(kHostKinds)),
    [](const ::testing::TestParamInfo<std::tuple<FieldCase, bool, bool, HostKind>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<2>(info.param) ? "_InstantClicks" : "")
               + (std::get<1>(info.param) ? "_WindowManager" : "_BareServer") + HostSuffix(std::get<3>(info.param));
    });

// A click on the panel background commits the edit: the parameter takes
// the typed value, the host hears it in a gesture, and the field shows it
// as its unit formats it.
struct PanelCase
{
    const char* name;
    int row;
    int param;
    const char* typed;
    float plain;
};

const PanelCase kPanelCases[] = {
    { "LateMix", kLateMixRow, kLateMix, "33", 0.33f },
    { "OutputGain", kOutputGainRow, kOutputGain, "-6", -6.0f },
};

class DesktopPanelCommit : public DesktopValueFields,
                           public ::testing::WithParamInterface<std::tuple<PanelCase, bool, HostKind>>
{
};

TEST_P(DesktopPanelCommit, AClickOnThePanelAppliesTheTypedValue)
{
    const PanelCase c = std::get<0>(GetParam());
    if (!OpenDesktop(std::get<1>(GetParam()), 0, std::get<2>(GetParam())))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    const std::vector<float> before = Values();
    hostEvents.clear();
    OvEditText* field = Field(c.row);
    const std::string typed = c.typed;
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    AddHeldClickCentre(s, "the value field", *field, 2);
    s.then("the field is being edited with the keyboard", [this, c] { return FieldEdited(c.row); },
           [typed] { desk::Type(typed); });
    s.then("the field shows " + typed, [field, typed] { return field->getText() == juce::String(typed); });
    AddHeldClick(s, "the panel", editor->getBackground(), { 8, 330 });
    s.then("the edit is over and the host has the keys", [this] { return NoFieldEdited() && HostHasTheKeys(); });
    ASSERT_TRUE(s.run()) << s.failure;
    ExpectOutcomes({ { c.param, c.plain, Heard::Gesture } }, before);
    EXPECT_EQ(hostEvents.of(hostEvents.begun, c.param), 1);
    EXPECT_EQ(field->getText(), ValueText(c.param));
    ExpectFields(-1, "after the panel click");
    const auto now = Values();
    for (size_t i = 0; i < now.size(); ++i)
        if ((int)i != c.param)
        {
            EXPECT_EQ(now[i], before[i]) << "parameter " << i;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopPanelCommit,
    ::testing::Combine(::testing::ValuesIn(kPanelCases), ::testing::Bool(), ::testing::ValuesIn(kHostKinds)),
    [](const ::testing::TestParamInfo<std::tuple<PanelCase, bool, HostKind>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_WindowManager" : "_BareServer")
               + HostSuffix(std::get<2>(info.param));
    });

// Any other press ends an edit without applying it: the parameter keeps its
// value, the host hears nothing of it, the field shows the value in force at
// once, and the next edit starts from that value. Held clicks and clicks
// whose press and release come together (a touch screen, a tool): on a host
// window that does not take the keyboard for a click, without a window
// manager, only the press itself tells.
enum class Away
{
    Knob,
    Button,
    MenuBarButton,
    SelectorMenu,
    PresetMenu,
    Display,
    XYPad,
    Host,
};

struct AwayCase
{
    Away away;
    const char* name;
};

const AwayCase kAwayCases[] = {
    { Away::Knob, "Knob" },
    { Away::Button, "Button" },
    { Away::MenuBarButton, "MenuBarButton" },
    { Away::SelectorMenu, "SelectorMenu" },
    { Away::PresetMenu, "PresetMenu" },
    { Away::Display, "Display" },
    { Away::XYPad, "XYPad" },
    { Away::Host, "Host" },
};

class DesktopClickAway : public DesktopValueFields,
                         public ::testing::WithParamInterface<std::tuple<AwayCase, bool, HostKind, bool>>
{
};

TEST_P(DesktopClickAway, AnotherPressEndsTheEditWithoutApplyingIt)
{
    constexpr int kHostMargin = 60;
    const AwayCase c = std::get<0>(GetParam());
    instantClicks = std::get<3>(GetParam());
    if (!OpenDesktop(std::get<1>(GetParam()), kHostMargin, std::get<2>(GetParam())))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    const std::vector<float> before = Values();
    const juce::String shownBefore = ValueText(kLateMix);
    hostEvents.clear();
    OvEditText* field = Field(kLateMixRow);
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    AddLateMixTypedOver(s);
    OvPluginMenuBar& bar = editor->getMenuBar();
    switch (c.away)
    {
    case Away::Knob:
        AddHeldClickCentre(s, "the Late Decay knob", *editor->getKnob(kLateDecayRow));
        break;
    case Away::Button:
        AddHeldClickCentre(s, "Env Enable", editor->getEnvEnableButton());
        break;
    case Away::MenuBarButton:
        AddHeldClickCentre(s, "bypass", bar.getBypassButton());
        break;
    case Away::SelectorMenu:
        AddMenuOpenedAndClosed(s, "the reflection type's text", editor->getReflTypePopup());
        break;
    case Away::PresetMenu:
        AddMenuOpenedAndClosed(s, "the preset menu button", bar.getPresetButton());
        break;
    case Away::Display:
        AddHeldClickCentre(s, "the energy-decay display", *editor->getEdrDisplay());
        break;
    case Away::XYPad:
        AddHeldClickCentre(s, "the XY pad", *editor->getXYControl());
        break;
    case Away::Host:
        if (host != nullptr)
            AddHeldClick(s, "the host's window", *host, { 20, editor->getHeight() + kHostMargin / 2 }, 1, false);
        else
        {
            // The host's own rows below the editor, in its pixels.
            const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
            const juce::Point<int> at(juce::roundToInt(20 * scale),
                                      juce::roundToInt((editor->getHeight() + kHostMargin / 2) * scale));
            const unsigned long w = foreignHost;
            AddHeldClickBy(
                s, "the host's window", [w, at] { desk::PressIn(w, at); }, [w, at](int n) { desk::ClickIn(w, at, n); },
                1, false);
        }
        s.then("the host has the keys", [this] { return HostHasTheKeys(); });
        break;
    }
    s.then("the edit is over", [this] { return NoFieldEdited(); }, [this, field, shownBefore] {
        EXPECT_EQ(field->getText(), shownBefore);
        ExpectFields(-1, "right after the press");
        ExpectOutcomes({ { kLateMix, NAN, Heard::Nothing } }, Values());
    });
    // The next edit starts from the value in force: Escape commits it as
    // shown.
    AddHeldClickCentre(s, "Late Mix again", *field);
    s.then("Late Mix is being edited again", [this] { return FieldEdited(kLateMixRow); },
           [field, shownBefore] {
               EXPECT_EQ(field->getText(), shownBefore);
               desk::Key("Escape");
           });
    s.then("that edit is over and the host has the keys", [this] { return NoFieldEdited() && HostHasTheKeys(); });
    ASSERT_TRUE(s.run()) << s.failure;
    EXPECT_EQ(ValueText(kLateMix), shownBefore);
    EXPECT_NEAR(processor->getParamNormalised(kLateMix), before[kLateMix], 0.006f);
    EXPECT_EQ(field->getText(), shownBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopClickAway,
    ::testing::Combine(::testing::ValuesIn(kAwayCases), ::testing::Bool(), ::testing::ValuesIn(kHostKinds),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<AwayCase, bool, HostKind, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<3>(info.param) ? "_InstantClicks" : "")
               + (std::get<1>(info.param) ? "_WindowManager" : "_BareServer") + HostSuffix(std::get<2>(info.param));
    });

class DesktopKeyboardLoss : public DesktopValueFields, public ::testing::WithParamInterface<std::tuple<bool, HostKind>>
{
protected:
    void TearDown() override
    {
        desk::CloseForeignWindow(other);
        DesktopValueFields::TearDown();
    }
    unsigned long other = 0;
};

// Another program takes the keyboard while a value field is edited and the
// pointer rests over the editor: no press follows, and the edit ends
// unapplied; the keys go to that program.
TEST_P(DesktopKeyboardLoss, ALastingLossOfTheKeyboardEndsTheEditUnapplied)
{
    if (!OpenDesktop(std::get<0>(GetParam()), 0, std::get<1>(GetParam())))
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        return;
    }
    const std::vector<float> before = Values();
    const juce::String shownBefore = ValueText(kLateMix);
    hostEvents.clear();
    OvEditText* field = Field(kLateMixRow);
    DesktopScript s;
    s.describe = [this] { return Describe(); };
    AddLateMixTypedOver(s);
    s.act("another program opens a window", [this] { other = desk::OpenOtherWindow(); });
    s.then("the other program's window is up", [this] { return desk::IsWindowMapped(other); },
           [this] { desk::FocusOn(other); });
    s.then("it has the keyboard", [this] { return desk::FocusWindow() == other; });
    // The window waits a moment for a press that may have taken the keyboard.
    s.then("the edit is over and the field shows the value in force",
           [this, field, shownBefore] { return NoFieldEdited() && field->getText() == shownBefore; },
           [this] {
               ExpectFields(-1, "after the keyboard went");
               EXPECT_FALSE(Field(kLateMixRow)->isEditPending());
               desk::Type("5");
               desk::Key("Return");
           });
    ASSERT_TRUE(s.run()) << s.failure;
    DeliverPendingMessages();
    ExpectOutcomes({ { kLateMix, NAN, Heard::Nothing } }, before);
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(field->getText(), shownBefore);
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopKeyboardLoss, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kHostKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, HostKind>>& info) {
                             return std::string(std::get<0>(info.param) ? "WindowManager" : "BareServer")
                                    + HostSuffix(std::get<1>(info.param));
                         });
} // namespace
