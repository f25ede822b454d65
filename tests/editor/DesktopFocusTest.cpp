// The editor in a host's window on a desktop: keyboard focus and the stacking
// of its dialogs, driven by real X pointer and key events, on a bare X server
// and under a click-to-focus window manager (openbox). The editor sits inside
// the host's window as a plug-in's view does (a child window of it).
#include <gtest/gtest.h>

#include <cmath>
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

class DesktopFixture : public ProcessorFixture
{
protected:
    // Host window and editor on the process's own server, with or without
    // the window manager; false (after a skip) when that cannot be had.
    bool OpenDesktop(bool withWindowManager)
    {
        if (!desk::Available())
        {
            skipReason = "no X server with XTest";
            return false;
        }
        if (withWindowManager && !desk::StartWindowManager())
        {
            skipReason = "openbox cannot be started";
            return false;
        }
        UseGeneratedImages();
        GetUserPresetsFile("Brelmar 6").deleteFile();
        processor = MakeProcessor();
        if (processor == nullptr)
            return false;
        editor = std::make_unique<Br6Editor>(*processor);
        host = std::make_unique<HostWindow>();
        host->centreWithSize(editor->getWidth(), editor->getHeight());
        host->addToDesktop();
        host->setVisible(true);
        host->toFront(true);
        if (withWindowManager && !TakenOnByTheWindowManager())
            return false;
        // The plug-in's view: a window of its own inside the host's.
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0, host->getPeer()->getNativeHandle());
        editor->setVisible(true);
        editor->addMouseListener(&clicks, true);
        const bool up = RunMessagesUntil(
            [this] {
                return editor->isShowing() && desk::IsMapped(*editor) && desk::IsMapped(*host)
                       && desk::FocusedTopLevel() == desk::WindowOf(*host);
            },
            8000);
        EXPECT_TRUE(up) << "the host window never got the keyboard (" << Describe() << ")";
        desk::WatchFocus(*host);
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
        if (editor != nullptr)
        {
            editor->removeMouseListener(&clicks);
            editor->removeFromDesktop();
        }
        editor.reset();
        host.reset();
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
            return !desk::HasKeyboard(*editor) && desk::FocusedTopLevel() == desk::WindowOf(*host);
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
                      host != nullptr ? desk::WindowOf(*host) : 0ul, desk::TopWindow());
        return text + std::string("; focus events: ") + desk::FocusLog();
    }

    std::string skipReason;
    std::unique_ptr<Br6Processor> processor;
    std::unique_ptr<Br6Editor> editor;
    std::unique_ptr<HostWindow> host;
    ClickCounter clicks;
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
        return !gain->isEditing() && !desk::HasKeyboard(*editor) && desk::FocusedTopLevel() == desk::WindowOf(*host);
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
    s.then("the host has the keys", [this] { return desk::FocusedTopLevel() == desk::WindowOf(*host); });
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
} // namespace
