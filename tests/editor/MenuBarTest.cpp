// The menu bar over a real processor, user-preset manager and bank: its
// buttons driving the manager, the preset menu's items, the preset commands,
// the tools and the 100 ms name refresh.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "editor/OvDialogs.h"
#include "editor/OvPluginMenuBar.h"
#include "editor/PresetMgrWindow.h"
#include "fxlib/TextPreset.h"
#include "plugin/OvParameter.h"
#include "tests/common/MessageLoop.h"
#include "tests/common/TestDisplay.h"
#include "tests/common/TestHome.h"
#include "tests/editor/EditorTestUtil.h"
#include "tests/editor/ModalTestUtil.h"
#include "tests/editor/PresetTestUtil.h"

using namespace brtest;

namespace
{
// Index of the "Enable" parameter. The bypass button shows its inverse: 0 is bypassed and lit, 1
// is running and unlit.
constexpr int kEnable = 0;

class MenuTestEditor : public RecordingEditor
{
public:
    using RecordingEditor::RecordingEditor;
    // Counts the call and still runs the base version, so a test can compare the count before and
    // after a dialog.
    void applyPrefs() override
    {
        ++prefsApplied;
        RecordingEditor::applyPrefs();
    }
    int prefsApplied = 0;
};

// What the product editor builds around its menu bar, in its order.
struct BarStack
{
    std::unique_ptr<Br6Processor> processor;
    std::unique_ptr<MenuTestEditor> editor;
    std::unique_ptr<OvBitmapFont> font;
    std::unique_ptr<OvPresetMgr> bank;
    std::unique_ptr<OvPluginPresetMgr> mgr;
    std::unique_ptr<OvPluginMenuBar> bar;

    // The manager is built on the editor, and the bar on the manager, the editor and the font, all
    // as raw pointers, so these have to exist first.
    BarStack()
    {
        processor = MakeProcessor();
        editor = std::make_unique<MenuTestEditor>(*processor);
        font = std::make_unique<OvBitmapFont>(GetGuiFile("Orvant_STANDARDS_displayfont_blue.png"));
        bank = std::make_unique<OvPresetMgr>(OvGetPluginInfo());
        mgr = std::make_unique<OvPluginPresetMgr>(editor.get());
        bar = std::make_unique<OvPluginMenuBar>(mgr.get(), editor.get(), font.get());
        mgr->AddBank(bank.get());
        mgr->ReloadUserPresets();
        bar->setBounds(0, 0, 670, 30);
        Poll();
        // The setup may already have pushed values through the editor. Clearing the record here
        // lets each test count only the pushes it causes itself.
        editor->Clear();
    }
    // Takes the objects down in reverse order of building: the bar before the manager, editor and
    // font it points to, and the processor after the editor that refers to it. A test may already
    // have reset the bar, and resetting an empty pointer does nothing.
    ~BarStack()
    {
        bar.reset();
        mgr.reset();
        bank.reset();
        font.reset();
        editor.reset();
        processor.reset();
    }

    // The editor's parameter refresh: every value to the manager, quietly,
    // and the bypass button after "Enable".
    void Poll()
    {
        // The manager learns of parameter changes only through this loop, so a test that changes
        // the processor directly has to call Poll before it looks at the manager or the bar.
        for (int i = 0; i < processor->getNumParams(); ++i)
            mgr->SetParam(i, processor->getParamValue(i), true);
        bar->setBypassButton(processor->getParamValue(kEnable) == 0.0f);
    }
    // One knob gesture in the editor, then its refresh.
    void Turn(int index, float plain)
    {
        // The index is registered before the edit begins and the value changes between begin and
        // end, so the change counts as one complete gesture. The name text is not refreshed here;
        // tests call timerCallback for that.
        processor->AddEditParam(index);
        processor->BeginParamEdit();
        processor->setParamValueNotifyingHost(index, plain);
        processor->EndParamEdit();
        Poll();
    }
    float Value(int index) const { return processor->getParamValue(index); }
    std::string Name() const { return bar->getNameText().getText().toStdString(); }
    int NumFactory() const { return bank->GetNumFactoryPresets(); }
};

// A click as the user makes it: the button toggles, then tells its listener
// (delivered through the message loop).
void Click(juce::Button& b)
{
    // triggerClick only posts a message. Without the delivery below, the button would not have
    // toggled and its handler would not have run when the test goes on.
    b.triggerClick();
    EXPECT_TRUE(DeliverPendingMessages());
}

// Appends one user preset per name, through the bank and not through the bar. The ASSERT below
// leaves only this helper when it fails, not the calling test.
void AddUserPresets(BarStack& s, const std::vector<std::string>& names)
{
    for (const auto& n : names)
    {
        TextPreset* p = TextPresetNew(n.c_str(), "Brelmar 6", 611, 27);
        TextPresetSetValues(s.bank->GetPresetValues(1), p); // values of factory 1
        // The distance from the start of the vector is the index of the name. Index 0 gets 0.1,
        // index 8 gets 0.9 and index 9 starts again at 0.1, so neighbouring presets differ and a
        // test can tell which one was loaded.
        p->values[kWetMix] = 0.1f * (float)((&n - names.data()) % 9 + 1);
        // With false the user preset file is not written: the cancel case of the Save As test
        // still finds none after three presets were added here.
        ASSERT_TRUE(s.bank->AddUserPreset(p, false));
    }
}

// A flat copy of one menu item. `sub` is not a copy: it points into the menu the item came from,
// so it is valid only while that menu lives.
struct MenuItemInfo
{
    int id;
    std::string text;
    bool enabled;
    bool ticked;
    const juce::PopupMenu* sub;
};

// Lists one level only. A submenu appears as a single item whose `sub` can be passed to this
// function again.
std::vector<MenuItemInfo> Items(const juce::PopupMenu& menu)
{
    std::vector<MenuItemInfo> out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back({ item.itemID, item.text.toStdString(), item.isEnabled, item.isTicked, item.subMenu.get() });
    }
    return out;
}

// The second iterator argument makes it descend into submenus, so one call finds the ticked preset
// whether it is in "Factory" or in "User".
std::vector<int> TickedIds(const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().isTicked)
            ids.push_back(it.getItem().itemID);
    return ids;
}

// Items that open a submenu are passed over, so only an item that can be chosen matches. The
// result points into the given vector and is null when the id is missing; the tests below
// dereference it directly for ids they expect to be there.
const MenuItemInfo* FindId(const std::vector<MenuItemInfo>& items, int id)
{
    for (const auto& i : items)
        if (i.id == id && i.sub == nullptr)
            return &i;
    return nullptr;
}

class MenuBar : public PresetFixture
{
protected:
    void SetUp() override
    {
        PresetFixture::SetUp();
        // Comes after the base setup and before a test builds its BarStack, because the bar's
        // strips and the font are loaded from these images.
        UseGeneratedImages();
    }
};

class MenuBarOnDisplay : public MenuBar
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the base setup has run, and googletest then leaves
        // out the test body.
        if (!PrepareDisplay())
            GTEST_SKIP() << "no display";
        MenuBar::SetUp();
    }
};
} // namespace

TEST_F(MenuBar, LayoutStripsAndButtonForms)
{
    BarStack s;
    auto& bar = *s.bar;
    juce::Component* elements[10] = { &bar.getBypassButton(), &bar.getUndoButton(),  &bar.getCopyButton(),
                                      &bar.getBankAButton(),  &bar.getBankBButton(), &bar.getPrevButton(),
                                      &bar.getNameText(),     &bar.getNextButton(),  &bar.getPresetButton(),
                                      &bar.getToolsButton() };
    // Most neighbours share one pixel column: Undo covers 47 to 87 and Copy starts at 87. Only
    // Bypass and Undo, and the name text and the next arrow, meet without sharing one.
    const juce::Rectangle<int> bounds[10] = { { 0, 0, 47, 30 },   { 47, 0, 41, 30 },  { 87, 0, 41, 30 },
                                              { 127, 0, 21, 30 }, { 147, 0, 21, 30 }, { 167, 0, 21, 30 },
                                              { 187, 6, 174, 18 }, { 361, 0, 21, 30 }, { 381, 0, 41, 30 },
                                              { 421, 0, 41, 30 } };
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i]->getBounds(), bounds[i]);
        EXPECT_TRUE(elements[i]->isVisible());
        EXPECT_EQ(elements[i]->getParentComponent(), &bar);
        // The name text is not a button, so the cast gives null for it and the button checks are
        // left out.
        if (auto* b = dynamic_cast<juce::Button*>(elements[i]))
        {
            EXPECT_EQ(b->getName(), "");
            EXPECT_TRUE(b->getClickingTogglesState());
        }
    }
    // The two menu buttons act on the press; the arrow acts on the release like an ordinary
    // button.
    EXPECT_TRUE(bar.getPresetButton().getTriggeredOnMouseDown());
    EXPECT_TRUE(bar.getToolsButton().getTriggeredOnMouseDown());
    EXPECT_FALSE(bar.getNextButton().getTriggeredOnMouseDown());

    // Each button shows its own strip, one column of the row's frames.
    const int frames[9] = { 4, 2, 2, 4, 4, 2, 2, 2, 2 };
    // In the order of getStrip(0) to getStrip(8). The name text has no strip, so from the next
    // arrow on the index is one lower than in `elements`. The four-frame strips belong to Bypass,
    // A and B, the buttons that can stay lit.
    OvImageButton* buttons[9] = { &bar.getBypassButton(), &bar.getUndoButton(),   &bar.getCopyButton(),
                                  &bar.getBankAButton(),  &bar.getBankBButton(),  &bar.getPrevButton(),
                                  &bar.getNextButton(),   &bar.getPresetButton(), &bar.getToolsButton() };
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->getStrip(), &bar.getStrip(i));
        EXPECT_TRUE(bar.getStrip(i).getImage().isValid()) << "generated image missing";
        EXPECT_EQ(bar.getStrip(i).getNumFrames(), frames[i]);
    }

    // Bank A is lit, nothing else; the name refresh runs every 100 ms.
    EXPECT_TRUE(bar.getBankAButton().getToggleState());
    for (OvImageButton* b : buttons)
    {
        if (b != &bar.getBankAButton())
        {
            EXPECT_FALSE(b->getToggleState());
        }
    }
    EXPECT_TRUE(bar.isTimerRunning());
    EXPECT_EQ(bar.getTimerInterval(), 100);
}

TEST_F(MenuBar, BypassButtonLitMeansEnableZeroWithoutAnUndoPoint)
{
    BarStack s;
    ASSERT_EQ(s.Value(kEnable), 1.0f);
    TextPreset* undoBefore = nullptr;
    // The values are copied because the record belongs to the manager and could change in place.
    // The copy is released with TextPresetFree after the comparison.
    ASSERT_TRUE(TextPresetCopyInto(s.mgr->GetUndoRecord(0), &undoBefore));

    Click(s.bar->getBypassButton());
    EXPECT_TRUE(s.bar->getBypassButton().getToggleState());
    EXPECT_EQ(s.Value(kEnable), 0.0f);
    // One click makes exactly one push, of the Enable parameter alone, and leaves no edit open in
    // the manager.
    ASSERT_EQ(s.editor->sets.size(), 1u);
    EXPECT_EQ(s.editor->sets[0], std::make_pair(kEnable, 0.0f));
    EXPECT_FALSE(s.mgr->IsEditing());

    Click(s.bar->getBypassButton());
    EXPECT_FALSE(s.bar->getBypassButton().getToggleState());
    EXPECT_EQ(s.Value(kEnable), 1.0f);
    EXPECT_EQ(s.editor->sets.back(), std::make_pair(kEnable, 1.0f));
    // After two clicks the undo record still holds the 27 values it had before the first, so
    // neither click stored a new undo state.
    EXPECT_EQ(std::vector<float>(s.mgr->GetUndoRecord(0)->values, s.mgr->GetUndoRecord(0)->values + 27),
              std::vector<float>(undoBefore->values, undoBefore->values + 27));
    TextPresetFree(undoBefore);

    // The editor's refresh lights and unlights it without a click.
    s.editor->Clear();
    // The value is changed behind the bar's back. Only Poll tells the button, and setBypassButton
    // must not send the value on again, which the empty record at the end confirms.
    s.processor->setParamValueNotifyingHost(kEnable, 0.0f); // as a host or preset does
    s.Poll();
    EXPECT_TRUE(s.bar->getBypassButton().getToggleState());
    s.processor->setParamValueNotifyingHost(kEnable, 1.0f);
    s.Poll();
    EXPECT_FALSE(s.bar->getBypassButton().getToggleState());
    EXPECT_TRUE(s.editor->sets.empty());
}

TEST_F(MenuBar, UndoTogglesBetweenTheLastTwoStates)
{
    BarStack s;
    s.Turn(kWetMix, 0.5f);
    s.Turn(kWetMix, 0.7f);
    ASSERT_EQ(s.Value(kWetMix), 0.7f);

    // Undo exchanges the current state with the stored one: 0.7 gives 0.5, and a second undo gives
    // 0.7 again instead of going further back.
    Click(s.bar->getUndoButton());
    EXPECT_EQ(s.Value(kWetMix), 0.5f);
    // A click toggles the button by itself, so the handler has to turn it off again or it would
    // stay lit.
    EXPECT_FALSE(s.bar->getUndoButton().getToggleState());
    Click(s.bar->getUndoButton());
    EXPECT_EQ(s.Value(kWetMix), 0.7f);
    EXPECT_FALSE(s.bar->getUndoButton().getToggleState());
}

TEST_F(MenuBar, CopyAndTheBankButtonsBehaveAsARadioPair)
{
    BarStack s;
    s.Turn(kWetMix, 0.33f);
    // Calls the timer's handler directly, so the test does not wait for the period to pass. The
    // wet mix no longer matches the preset, which adds the star to the name.
    s.bar->timerCallback();
    const std::string nameA = s.Name();
    EXPECT_EQ(nameA, "Default*");

    // The active bank's button clicked again: stays lit, nothing pushed.
    s.editor->Clear();
    // The click itself would turn the lit button off. The handler has to light it again without
    // treating the click as a bank switch.
    Click(s.bar->getBankAButton());
    EXPECT_TRUE(s.bar->getBankAButton().getToggleState());
    EXPECT_FALSE(s.bar->getBankBButton().getToggleState());
    EXPECT_TRUE(s.editor->sets.empty());
    EXPECT_EQ(s.mgr->GetActiveBank(), 0);

    // B holds factory preset 0: switching pushes it and unlights A.
    Click(s.bar->getBankBButton());
    EXPECT_EQ(s.mgr->GetActiveBank(), 1);
    EXPECT_TRUE(s.bar->getBankBButton().getToggleState());
    EXPECT_FALSE(s.bar->getBankAButton().getToggleState());
    // A switch pushes all 27 parameters, not only those that differ.
    EXPECT_EQ(s.editor->sets.size(), 27u);
    EXPECT_EQ(s.Value(kWetMix), s.bank->GetPresetValues(0)[kWetMix]);
    s.bar->timerCallback();
    EXPECT_EQ(s.Name(), "Default");

    // Back to A, copy A onto B (nothing pushed), then B shows A's values and name.
    Click(s.bar->getBankAButton());
    EXPECT_EQ(s.Value(kWetMix), 0.33f);
    // Clears the pushes of the switch back to A, so the check below sees only what the copy
    // causes. A copy fills the inactive bank and leaves the sounding values alone.
    s.editor->Clear();
    Click(s.bar->getCopyButton());
    EXPECT_FALSE(s.bar->getCopyButton().getToggleState());
    EXPECT_TRUE(s.editor->sets.empty());
    Click(s.bar->getBankBButton());
    EXPECT_EQ(s.Value(kWetMix), 0.33f);
    s.bar->timerCallback();
    // The copy carries the name with its star, so B shows "Default*" and not the plain preset
    // name.
    EXPECT_EQ(s.Name(), nameA);
}

TEST_F(MenuBar, ArrowsStepAndWrapOverFactoryAndUserPresets)
{
    BarStack s;
    const int F = s.NumFactory();
    // With 69 factory presets the indices run from 0 to 68, and user presets follow from 69.
    ASSERT_EQ(F, 69);

    // Without user presets: previous on 0 is the last factory preset.
    Click(s.bar->getPrevButton());
    EXPECT_EQ(s.bank->GetCurIndex(), F - 1);
    EXPECT_FALSE(s.bar->getPrevButton().getToggleState());
    EXPECT_EQ(s.Value(kWetMix), s.bank->GetPresetValues(F - 1)[kWetMix]);
    Click(s.bar->getNextButton());
    EXPECT_EQ(s.bank->GetCurIndex(), 0);
    EXPECT_FALSE(s.bar->getNextButton().getToggleState());

    AddUserPresets(s, { "U1", "U2" });
    Click(s.bar->getPrevButton());
    // Two user presets take the indices 69 and 70, so stepping back from 0 now lands on 70, which
    // is F + 1.
    EXPECT_EQ(s.bank->GetCurIndex(), F + 1);
    EXPECT_EQ(s.Value(kWetMix), s.bank->GetPresetValues(F + 1)[kWetMix]);
    Click(s.bar->getNextButton());
    EXPECT_EQ(s.bank->GetCurIndex(), 0);
    Click(s.bar->getNextButton());
    EXPECT_EQ(s.bank->GetCurIndex(), 1);

    // A modified preset steps from its index all the same.
    s.Turn(kWetMix, 0.97f);
    // The refresh runs before IsModified is read, as it would have done in the running editor.
    s.bar->timerCallback();
    ASSERT_TRUE(s.bank->IsModified());
    Click(s.bar->getNextButton());
    // The step counts from the current index, 1, and lands on 2. The changed value neither blocks
    // the step nor makes it return to preset 1 first.
    EXPECT_EQ(s.bank->GetCurIndex(), 2);
}

TEST_F(MenuBar, PresetMenuItemsIdsAndTicks)
{
    BarStack s;
    const int F = s.NumFactory();
    {
        // No user presets: an empty "User" submenu and the manager disabled.
        const auto menu = s.bar->buildPresetMenu();
        const auto items = Items(menu);
        // Two submenus followed by five commands, which is why the commands are read from items[2]
        // on.
        ASSERT_EQ(items.size(), 7u);
        EXPECT_EQ(items[0].text, "Factory");
        ASSERT_NE(items[0].sub, nullptr);
        EXPECT_EQ(items[1].text, "User");
        ASSERT_NE(items[1].sub, nullptr);
        EXPECT_TRUE(Items(*items[1].sub).empty());
        const std::vector<std::pair<int, std::string>> commands = {
            { 1000, "Save As..." }, { 1001, "Save" }, { 1002, "Import..." }, { 1003, "Export..." },
            { 1004, "User Preset Manager" }
        };
        for (size_t i = 0; i < commands.size(); ++i)
        {
            EXPECT_EQ(items[2 + i].id, commands[i].first);
            EXPECT_EQ(items[2 + i].text, commands[i].second);
            EXPECT_FALSE(items[2 + i].ticked);
        }
        EXPECT_TRUE(FindId(items, 1000)->enabled);
        // Save needs a user preset that has been modified; here an unmodified factory preset is
        // current.
        EXPECT_FALSE(FindId(items, 1001)->enabled);
        EXPECT_TRUE(FindId(items, 1002)->enabled);
        EXPECT_TRUE(FindId(items, 1003)->enabled);
        EXPECT_FALSE(FindId(items, 1004)->enabled);

        const auto factory = Items(*items[0].sub);
        ASSERT_EQ((int)factory.size(), F);
        for (int i = 0; i < F; ++i)
        {
            // Ids are the preset index plus one, because a popup menu returns 0 when it is
            // dismissed.
            EXPECT_EQ(factory[(size_t)i].id, i + 1);
            EXPECT_EQ(factory[(size_t)i].text, s.bank->GetPreset(i)->name);
            EXPECT_TRUE(factory[(size_t)i].enabled);
        }
        // The tick marks the current preset, index 0, and no other item in either submenu.
        EXPECT_EQ(TickedIds(menu), std::vector<int> { 1 });
    }

    AddUserPresets(s, { "U1", "U2", "U3" });
    // Item id F + 2 is preset index F + 1, the second user preset.
    s.bar->presetMenuCallback(F + 2); // "U2"
    EXPECT_EQ(s.bank->GetCurIndex(), F + 1);
    EXPECT_EQ(s.Value(kWetMix), s.bank->GetPresetValues(F + 1)[kWetMix]);
    s.bar->timerCallback();
    {
        const auto menu = s.bar->buildPresetMenu();
        const auto items = Items(menu);
        // `sub` points into `menu`, which is kept in a variable of this block and so outlives the
        // use here.
        const auto user = Items(*items[1].sub);
        ASSERT_EQ(user.size(), 3u);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(user[(size_t)j].id, F + j + 1);
        EXPECT_EQ(user[1].text, "U2");
        EXPECT_EQ(TickedIds(menu), std::vector<int> { F + 2 });
        EXPECT_TRUE(FindId(items, 1004)->enabled);
        EXPECT_FALSE(FindId(items, 1001)->enabled) << "Save needs a modified preset";
    }

    // Modified: no tick anywhere, and Save is offered for the user preset.
    s.Turn(kWetMix, 0.99f);
    // Without this refresh the name would still be the old one, and the checks below would look at
    // a state the user does not see.
    s.bar->timerCallback();
    EXPECT_EQ(s.Name(), "U2*");
    {
        const auto menu = s.bar->buildPresetMenu();
        EXPECT_TRUE(TickedIds(menu).empty());
        EXPECT_TRUE(FindId(Items(menu), 1001)->enabled);
    }

    // A modified factory preset cannot be saved.
    s.bar->presetMenuCallback(3);
    s.Turn(kWetMix, 0.98f);
    s.bar->timerCallback();
    ASSERT_TRUE(s.bank->IsModified());
    // The menu, the item list and the pointer into it are all temporaries, which live until the
    // end of this statement. Keeping the pointer in a variable would leave it dangling.
    EXPECT_FALSE(FindId(Items(s.bar->buildPresetMenu()), 1001)->enabled);
}

TEST_F(MenuBar, PresetMenuCallbackSelectsClampsAndIgnoresOtherIds)
{
    BarStack s;
    const int F = s.NumFactory();
    LogCapture log;

    // Stands in for the toggle a click would have made, so the test can see the callback turn the
    // button off.
    s.bar->getPresetButton().setToggleState(true, juce::dontSendNotification);
    s.bar->presetMenuCallback(5);
    EXPECT_EQ(s.bank->GetCurIndex(), 4);
    EXPECT_EQ(s.Value(kWetMix), s.bank->GetPresetValues(4)[kWetMix]);
    EXPECT_FALSE(s.bar->getPresetButton().getToggleState());
    EXPECT_TRUE(LogCapture::Contains("presetMenuCallback 5"));

    s.bar->presetMenuCallback(500); // beyond the last preset: the last one
    // Id 500 asks for index 499, which is past the last preset, 68, and is held there.
    EXPECT_EQ(s.bank->GetCurIndex(), F - 1);

    // 0 is a dismissed menu; the others belong neither to a preset nor to a command. The last
    // preset is current here, and the pushes are checked as well, so choosing the same preset
    // again would also be noticed.
    for (int id : { 0, 1500, 9999, -3 })
    {
        SCOPED_TRACE(id);
        s.editor->Clear();
        s.bar->getPresetButton().setToggleState(true, juce::dontSendNotification);
        s.bar->presetMenuCallback(id);
        EXPECT_EQ(s.bank->GetCurIndex(), F - 1);
        EXPECT_TRUE(s.editor->sets.empty());
        EXPECT_FALSE(s.bar->getPresetButton().getToggleState());
    }
    // "Save" with a factory preset current does nothing.
    s.bar->presetMenuCallback(OvPluginMenuBar::kSaveId);
    // The test has not written a user preset file, so one found here could only come from the
    // Save.
    EXPECT_FALSE(UserPresetsFile().existsAsFile());
}

TEST_F(MenuBar, PresetsBeyondTheNineHundredNinetyNinthKeepClearOfTheCommands)
{
    BarStack s;
    const int F = s.NumFactory();
    std::vector<std::string> names;
    // 1000 - 69 + 5 = 936 user presets, which makes 1005 in all and passes the point where index
    // plus one would reach the command ids.
    for (int j = 0; j < 1000 - F + 5; ++j)
        names.push_back("U" + std::to_string(j));
    AddUserPresets(s, names);
    const int total = s.bank->GetNumPresets();
    ASSERT_EQ(total, 1005);

    const auto menu = s.bar->buildPresetMenu();
    std::vector<int> presetIds;
    // The inner list is gone once the loop starts, but `sub` points into `menu`, which lives on,
    // and the outer list is a separate vector held by the loop.
    for (const auto& item : Items(*Items(menu)[0].sub))
        presetIds.push_back(item.id);
    for (const auto& item : Items(*Items(menu)[1].sub))
        presetIds.push_back(item.id);
    ASSERT_EQ((int)presetIds.size(), total);
    for (int i = 0; i < total; ++i)
    {
        EXPECT_TRUE(presetIds[(size_t)i] < 1000 || presetIds[(size_t)i] >= OvPluginMenuBar::kFirstExtraPresetId)
            << "preset " << i << " takes command id " << presetIds[(size_t)i];
        // The way back from item id to index has to match the way the menu numbered the item, for
        // each preset on both sides of the gap.
        EXPECT_EQ(OvPluginMenuBar::PresetIndexOfItemId(presetIds[(size_t)i]), i);
    }
    // Indices 0 to 998 use the ids 1 to 999. Index 999 would get 1000, the id of "Save As...", so
    // it moves to the first extra id.
    EXPECT_EQ(presetIds[998], 999);
    EXPECT_EQ(presetIds[999], OvPluginMenuBar::kFirstExtraPresetId);

    s.bar->presetMenuCallback(presetIds[1002]);
    EXPECT_EQ(s.bank->GetCurIndex(), 1002);
    EXPECT_EQ(s.Value(kWetMix), s.bank->GetPresetValues(1002)[kWetMix]);
    // A command id is not a preset, and -1 keeps it from being taken for index 1000.
    EXPECT_EQ(OvPluginMenuBar::PresetIndexOfItemId(1001), -1);
}

TEST_F(MenuBar, ImportAppendsThisProductsRecordsAndExportWritesTheUserPresets)
{
    BarStack s;
    AddUserPresets(s, { "Mine" });
    // Under this process's own HOME: nothing another test run can meet.
    const juce::File tmp = juce::File(brtest::TemporaryHome()).getNonexistentChildFile("menubar-import", "");
    TextPreset* ours = NewRecord("Imported", s.bank->GetPresetValues(2));
    // Differs from the plug-in in product name and in its number of values, so the import has to
    // pass over it.
    TextPreset* other = NewRecord("Foreign", nullptr, 5, "Some Other Plug");
    WriteRecords(tmp, { ours, other });
    TextPresetFree(ours);
    TextPresetFree(other);

    s.bar->importPresetFile(tmp);
    EXPECT_EQ(s.bank->GetNumUserPresets(), 2);
    EXPECT_STREQ(s.bank->GetUserPresets()[1]->name, "Imported");
    // The import also stores the user presets. "Mine" appears in the file only now, as
    // AddUserPresets had not written it.
    EXPECT_EQ(ReadRecords(UserPresetsFile()).names, (std::vector<std::string> { "Mine", "Imported" }));

    const juce::File out = tmp.getSiblingFile("menubar-export-no-extension");
    // The records are read back from exactly this path, so the export must not add an extension to
    // the name it is given.
    s.bar->exportPresetFile(out);
    const auto exported = ReadRecords(out);
    EXPECT_EQ(exported.names, (std::vector<std::string> { "Mine", "Imported" }));
    EXPECT_EQ(exported.plugs, (std::vector<std::string> { "Brelmar 6", "Brelmar 6" }));
    EXPECT_EQ(exported.values[1], std::vector<float>(s.bank->GetPresetValues(2), s.bank->GetPresetValues(2) + 27));

    // A cancelled chooser hands over no file: nothing happens.
    const juce::String before = UserPresetsFile().loadFileAsString();
    // A default-constructed juce::File has an empty path. The file is compared as text, so
    // rewriting it with other contents would show up.
    s.bar->importPresetFile(juce::File());
    s.bar->exportPresetFile(juce::File());
    EXPECT_EQ(UserPresetsFile().loadFileAsString(), before);
    EXPECT_EQ(s.bank->GetNumUserPresets(), 2);
    tmp.deleteFile();
    out.deleteFile();
}

TEST_F(MenuBar, NameRefreshShowsTheActiveRecordAndLogsOnlyChanges)
{
    BarStack s;
    LogCapture log;
    s.bar->timerCallback();
    EXPECT_EQ(s.Name(), "Default");
    // The text was empty until this first refresh, hence the gap after "from".
    EXPECT_TRUE(LogCapture::Contains("preset name changing from  to Default"));

    s.Turn(kWetMix, 0.12f);
    s.bar->timerCallback();
    // The name has not changed since the previous call, so this one must not log it again.
    s.bar->timerCallback();
    EXPECT_EQ(s.Name(), "Default*");
    int changes = 0;
    for (const auto& l : LogCapture::Lines())
        if (l.find("preset name changing from Default to Default*") != std::string::npos)
            ++changes;
    EXPECT_EQ(changes, 1);
    // A second mismatch keeps one star.
    s.Turn(kWetMix, 0.13f);
    s.bar->timerCallback();
    EXPECT_EQ(s.Name(), "Default*");

    // Back to the preset's values: the plain name again.
    s.Turn(kWetMix, s.bank->GetPresetValues(0)[kWetMix]);
    s.bar->timerCallback();
    EXPECT_EQ(s.Name(), "Default");

    // A bank switch shows the other record's name within one period.
    s.bar->presetMenuCallback(4);
    s.bar->timerCallback();
    const std::string fourth = s.bank->GetPreset(3)->name;
    EXPECT_EQ(s.Name(), fourth);
    Click(s.bar->getBankBButton());
    // No direct call here: the bar's own timer has to run through the message loop. The check
    // after it reports a failure if the wait ended without the name.
    RunMessagesUntil([&] { return s.Name() == "Default"; });
    EXPECT_EQ(s.Name(), "Default");
}

TEST_F(MenuBar, HandlersLogTheirNames)
{
    BarStack s;
    LogCapture log;
    struct Case
    {
        const char* name;
        // A pointer to member lets the table call each handler directly, without its button or the
        // message loop.
        void (OvPluginMenuBar::*handler)();
    };
    const Case cases[] = {
        { "doBypassButton", &OvPluginMenuBar::doBypassButton },
        { "doUndoButton", &OvPluginMenuBar::doUndoButton },
        { "doCopyButton", &OvPluginMenuBar::doCopyButton },
        { "doBankAButton", &OvPluginMenuBar::doBankAButton },
        { "doBankBButton", &OvPluginMenuBar::doBankBButton },
        { "doLeftArrowButton", &OvPluginMenuBar::doLeftArrowButton },
        { "doRightArrowButton", &OvPluginMenuBar::doRightArrowButton },
    };
    for (const Case& c : cases)
    {
        // Cleared for each handler, so a line left by an earlier one cannot satisfy the search.
        LogCapture::Lines().clear();
        (s.bar.get()->*c.handler)();
        bool found = false;
        // The line end is trimmed first, because endsWith would otherwise compare against it.
        for (const auto& l : LogCapture::Lines())
            found = found || juce::String(l).trimEnd().endsWith(c.name);
        EXPECT_TRUE(found) << c.name;
    }
    // Below Info nothing is written.
    gOvLogLevel = 2;
    LogCapture::Lines().clear();
    // The handler still runs; only its log line is held back by the lower level.
    s.bar->doUndoButton();
    EXPECT_FALSE(LogCapture::Contains("doUndoButton"));
}

TEST_F(MenuBar, ManualOpensOnlyWhenItIsAnExistingFile)
{
    BarStack s;
    const juce::File machine = juce::File(brtest::TemporaryHome()).getNonexistentChildFile("menubar-machine", "");
    // Moves the common data folder under the test's own home, and the assertion below makes sure
    // the manual path followed, so no installed manual is touched.
    SetCommonAppDataOverride(machine);
    const juce::File manual = s.processor->GetConfig()->GetManualFile();
    ASSERT_TRUE(manual.isAChildOf(machine));

    // Missing, or a folder of that name: nothing.
    EXPECT_FALSE(OvPluginMenuBar::OpenManualFile(manual));
    EXPECT_FALSE(OvPluginMenuBar::OpenManualFile(juce::File()));
    // A folder with the manual's name exists, but not as a file, which is the condition for
    // opening.
    ASSERT_TRUE(manual.createDirectory());
    EXPECT_FALSE(OvPluginMenuBar::OpenManualFile(manual));
    {
        LogCapture log;
        s.bar->toolsMenuCallback(OvPluginMenuBar::kOpenManualId);
        // The command is logged even though nothing can be opened, so the log shows that the
        // callback reached its handler.
        EXPECT_TRUE(LogCapture::Contains("doOpenManual"));
    }
    // The folder has to go before a file can be written at the same path.
    ASSERT_TRUE(manual.deleteRecursively());

    // An existing file is handed to the system, which runs an executable one
    // itself: this one leaves a mark.
    const juce::File mark = machine.getChildFile("opened");
    // The line ending is given because JUCE writes "\r\n" by default, and a carriage return after
    // /bin/sh would keep the script from starting.
    ASSERT_TRUE(manual.replaceWithText("#!/bin/sh\necho opened > '" + mark.getFullPathName() + "'\n", false, false,
                                       "\n"));
    ASSERT_TRUE(manual.setExecutePermission(true));
    s.bar->getToolsButton().setToggleState(true, juce::dontSendNotification);
    s.bar->toolsMenuCallback(OvPluginMenuBar::kOpenManualId);
    EXPECT_FALSE(s.bar->getToolsButton().getToggleState());
    // The script runs as a process of its own, so its mark can appear later. The wait ends when it
    // does, or after 100 x 50 ms = 5 seconds.
    for (int i = 0; i < 100 && !mark.existsAsFile(); ++i)
        juce::Thread::sleep(50);
    EXPECT_TRUE(mark.existsAsFile());

    UseGeneratedImages();
    machine.deleteRecursively();
}

TEST_F(MenuBar, ToolsMenuItems)
{
    BarStack s;
    const auto items = Items(s.bar->buildToolsMenu());
    ASSERT_EQ(items.size(), 3u);
    // The ids are not consecutive: 2 and 3 have no item, and 2 is used below as an id that does
    // nothing.
    const std::vector<std::pair<int, std::string>> expected = { { 1, "About" }, { 4, "Open User Manual" },
                                                                { 5, "Preferences" } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(items[i].id, expected[i].first);
        EXPECT_EQ(items[i].text, expected[i].second);
        EXPECT_TRUE(items[i].enabled);
        EXPECT_FALSE(items[i].ticked);
    }
    // Other ids do nothing but unlight the button.
    s.bar->getToolsButton().setToggleState(true, juce::dontSendNotification);
    s.bar->toolsMenuCallback(0);
    s.bar->toolsMenuCallback(2);
    EXPECT_FALSE(s.bar->getToolsButton().getToggleState());
}

TEST_F(MenuBarOnDisplay, SaveAsAddsTheTypedNameAndCancelChangesNothing)
{
    BarStack s;
    const int F = s.NumFactory();
    AddUserPresets(s, { "U1", "U2", "U3" });
    // The changed value is what Save As has to store. Each case that is confirmed checks for 0.44
    // and not for a value of U1 to U3.
    s.Turn(kWetMix, 0.44f);

    struct Case
    {
        const char* label;
        const char* typed;
        bool ok;
    };
    // The cancel case has to come first: it expects no user preset file, and each case after it
    // writes one.
    for (const Case& c : { Case { "cancel", "Nope", false }, Case { "a new name", "Chapel", true },
                           Case { "an existing name", "U1", true }, Case { "an empty name", "", true } })
    {
        SCOPED_TRACE(c.label);
        ModalGuard guard;
        const int before = s.bank->GetNumUserPresets();
        // Scheduled before the callback below, because the callback does not return until the
        // dialog is closed. This code runs inside the dialog's own loop.
        WhenModal(250, [&](juce::Component& modal) {
            auto* dialog = dynamic_cast<SaveAsDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->content->getPresetName().isEmpty());
            dialog->content->getNameField().setText(c.typed);
            (c.ok ? dialog->content->getOkButton() : dialog->content->getCancelButton()).triggerClick();
        });
        s.bar->presetMenuCallback(OvPluginMenuBar::kSaveAsId);
        EXPECT_FALSE(s.bar->getPresetButton().getToggleState());
        if (!c.ok)
        {
            EXPECT_EQ(s.bank->GetNumUserPresets(), before);
            EXPECT_FALSE(UserPresetsFile().existsAsFile());
            continue;
        }
        // One more each time, also for "U1", which is already taken: Save As adds a second preset
        // of that name and leaves the first one as it is.
        ASSERT_EQ(s.bank->GetNumUserPresets(), before + 1);
        const TextPreset* added = s.bank->GetUserPresets()[before];
        EXPECT_STREQ(added->name, c.typed);
        EXPECT_EQ(added->values[kWetMix], 0.44f);
        // The new preset becomes the current one. It is appended, so its index is F plus the
        // number of user presets there were before.
        EXPECT_EQ(s.bank->GetCurIndex(), F + before);
        EXPECT_EQ(ReadRecords(UserPresetsFile()).size(), (size_t)(before + 1));
    }

    // For the preset with the empty name "Save" stays disabled, modified or not.
    s.Turn(kWetMix, 0.45f);
    s.bar->timerCallback();
    // Three presets from the setup and three saved ones, so the last, with the empty name, is user
    // preset 5.
    EXPECT_EQ(s.bank->GetCurIndex(), F + 5);
    EXPECT_FALSE(FindId(Items(s.bar->buildPresetMenu()), 1001)->enabled);
}

TEST_F(MenuBarOnDisplay, SaveOverwritesTheModifiedUserPreset)
{
    BarStack s;
    const int F = s.NumFactory();
    AddUserPresets(s, { "U1", "U2" });
    // Id F + 1 is index F, the first user preset, "U1".
    s.bar->presetMenuCallback(F + 1);
    s.Turn(kWetMix, 0.61f);
    s.bar->timerCallback();
    ASSERT_EQ(s.Name(), "U1*");
    s.bar->presetMenuCallback(OvPluginMenuBar::kSaveId);
    EXPECT_EQ(s.bank->GetUserPresets()[0]->values[kWetMix], 0.61f);
    s.bar->timerCallback();
    // The stored values now equal the current ones, so the star goes away without the preset being
    // chosen again.
    EXPECT_EQ(s.Name(), "U1");
    const auto file = ReadRecords(UserPresetsFile());
    // Still two records: the first was replaced in place and nothing was appended.
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file.values[0][kWetMix], 0.61f);
}

TEST_F(MenuBarOnDisplay, UserPresetManagerItemOpensTheWindow)
{
    BarStack s;
    AddUserPresets(s, { "U1", "U2" });
    ModalGuard guard;
    bool opened = false;
    WhenModal(250, [&](juce::Component& modal) {
        auto* window = dynamic_cast<PresetMgrWindow*>(&modal);
        ASSERT_NE(window, nullptr);
        // Checks inside the callback count only if it ran. The flag makes the test fail if no
        // window came up or it was of another type.
        opened = true;
        EXPECT_EQ(window->getPresets().size(), 2);
        window->getContent().getCancelButton().triggerClick();
    });
    s.bar->presetMenuCallback(OvPluginMenuBar::kUserPresetManagerId);
    EXPECT_TRUE(opened);
    EXPECT_EQ(s.bank->GetNumUserPresets(), 2);
}

TEST_F(MenuBarOnDisplay, PresetAndToolsMenusRunModallyAndADismissChangesNothing)
{
    BarStack s;
    // Makes the bar a window of its own, so the process has one that can be brought to the front.
    s.bar->addToDesktop(0);
    s.bar->setVisible(true);
    // A popup menu closes itself unless a window of the process is active.
    s.bar->toFront(true);
    RunMessagesUntil([] { return juce::Process::isForegroundProcess(); });
    LogCapture log;
    for (OvImageButton* b : { (OvImageButton*)&s.bar->getPresetButton(), &s.bar->getToolsButton() })
    {
        ModalGuard guard;
        bool shown = false;
        // Runs inside the menu's own loop, as the click does not return while the menu is open.
        // dismissAllActiveMenus returns true only if there was a menu to close.
        juce::Timer::callAfterDelay(300, [&] {
            shown = juce::PopupMenu::dismissAllActiveMenus();
        });
        s.editor->Clear();
        Click(*b);
        // 400 ms is longer than the 300 ms delay, so the callback has run before `shown`, which it
        // holds by reference, goes out of scope, even if no menu opened.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(400);
        EXPECT_TRUE(shown) << "no menu was open";
        EXPECT_FALSE(b->getToggleState());
        EXPECT_TRUE(s.editor->sets.empty());
    }
    EXPECT_TRUE(LogCapture::Contains("doPresetButton"));
    // A dismissed menu still reaches the callback, with id 0, which turns the button off and
    // selects nothing.
    EXPECT_TRUE(LogCapture::Contains("presetMenuCallback 0"));
    EXPECT_TRUE(LogCapture::Contains("doToolsButton"));
    EXPECT_EQ(s.bank->GetCurIndex(), 0);
}

TEST_F(MenuBarOnDisplay, AboutAndPreferencesFromTheToolsMenu)
{
    BarStack s;
    {
        ModalGuard guard;
        bool sawAbout = false;
        WhenModal(250, [&](juce::Component& modal) {
            auto* about = dynamic_cast<AboutDialog*>(&modal);
            ASSERT_NE(about, nullptr);
            sawAbout = true;
            about->content->getOkButton().triggerClick();
        });
        s.bar->toolsMenuCallback(OvPluginMenuBar::kAboutId);
        EXPECT_TRUE(sawAbout);
        // The dialog has to be gone when the callback returns; one left modal would block the
        // dialogs opened next.
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    }
    // Preferences: applied to the editor only when confirmed.
    for (int result : { 0, 1 })
    {
        SCOPED_TRACE(result);
        ModalGuard guard;
        const int before = s.editor->prefsApplied;
        WhenModal(300, [result](juce::Component& modal) {
            EXPECT_EQ(modal.getName(), "Preferences");
            modal.exitModalState(result);
        });
        s.bar->toolsMenuCallback(OvPluginMenuBar::kPrefsId);
        // The dialog's result doubles as the expected increase: 0 for cancelled, 1 for confirmed.
        EXPECT_EQ(s.editor->prefsApplied, before + result);
    }
    // Removes the preferences file, so one written by the confirmed run does not reach later
    // tests.
    GetPrefsFile("Brelmar 6").deleteFile();
}

// A host may close the editor while a menu or dialog of the bar is open: once
// the loop returns, the bar touches nothing of itself or of the editor.
TEST_F(MenuBarOnDisplay, EditorClosedDuringAMenuOrDialog)
{
    {
        BarStack s;
        s.bar->addToDesktop(0);
        s.bar->setVisible(true);
        s.bar->toFront(true);
        RunMessagesUntil([] { return juce::Process::isForegroundProcess(); });
        LogCapture log;
        ModalGuard guard;
        bool deleted = false;
        juce::Timer::callAfterDelay(300, [&] {
            // The bar is deleted while its own doPresetButton is still waiting in the menu's loop.
            // Dismissing the menu afterwards lets that call go on with the bar already gone.
            s.bar.reset();
            deleted = true;
            juce::PopupMenu::dismissAllActiveMenus();
        });
        s.bar->doPresetButton();
        EXPECT_TRUE(deleted);
        EXPECT_TRUE(LogCapture::Contains("doPresetButton"));
        // The log line of the callback is missing, so the handler stopped after the loop and did
        // not call back into the deleted bar.
        EXPECT_FALSE(LogCapture::Contains("presetMenuCallback"));
    }
    {
        BarStack s;
        AddUserPresets(s, { "U1" });
        ModalGuard guard;
        WhenModal(250, [&](juce::Component& modal) {
            auto* dialog = dynamic_cast<SaveAsDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            // The dialog outlives the bar and is confirmed with a valid name, so only the check
            // for the deleted bar can keep "Late" from being added.
            s.bar.reset();
            dialog->content->getNameField().setText("Late");
            dialog->content->getOkButton().triggerClick();
        });
        s.bar->presetMenuCallback(OvPluginMenuBar::kSaveAsId);
        EXPECT_EQ(s.bar, nullptr);
        // Only the preset from the setup is left, and no file was written, although the dialog was
        // closed with OK.
        EXPECT_EQ(s.bank->GetNumUserPresets(), 1);
        EXPECT_FALSE(UserPresetsFile().existsAsFile());
    }
}
