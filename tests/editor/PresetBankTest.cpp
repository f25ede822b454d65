// The preset bank: factory and user records, navigation, pushing a preset,
// the name check with its "*" mark, saving, and the user-preset manager
// window's result.
#include <cmath>
#include <cstring>

#include "editor/PresetMgrWindow.h"
#include "fxlib/FxUIParam.h"
#include "tests/common/TestDisplay.h"
#include "tests/editor/PresetTestUtil.h"

using namespace brtest;

namespace
{
// Three user presets in the user-preset file: copies of two factory rows
// with other names, and one of their own.
void WriteThreeUserPresets()
{
    float own[27];
    std::memcpy(own, Row(1), sizeof own);
    own[kWetMix] = 0.123f;
    TextPreset* a = NewRecord("User Room", Row(kRoom));
    TextPreset* b = NewRecord("User Room 2", Row(kRoom));
    TextPreset* c = NewRecord("Own", own);
    WriteRecords(UserPresetsFile(), { a, b, c });
    TextPresetFree(a);
    TextPresetFree(b);
    TextPresetFree(c);
}

// The plain value whose normalised value lies `delta` from that of `plain`.
float ShiftNormalised(Br6Processor& p, int index, float plain, float delta)
{
    const FxUIParam* d = p.getParamDesc(index);
    return FxUIParamDenormalize(d, FxUIParamNormalize(d, plain) + delta);
}
} // namespace

using PresetBank = PresetFixture;

TEST_F(PresetBank, FactoryRecordsFromTheProductRecord)
{
    OvPresetMgr bank(OvGetPluginInfo());
    EXPECT_STREQ(bank.GetPlugName(), "Brelmar 6");
    ASSERT_EQ(bank.GetNumFactoryPresets(), 69);
    EXPECT_EQ(bank.GetNumUserPresets(), 0);
    EXPECT_EQ(bank.GetCurIndex(), 0);
    EXPECT_STREQ(bank.GetCurName(), "");
    EXPECT_FALSE(bank.IsModified());
    const juce::StringArray names = bank.GetFactoryPresetNames();
    ASSERT_EQ(names.size(), 69);
    for (int i = 0; i < kF; ++i)
    {
        const TextPreset* p = bank.GetPreset(i);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name, kBr6FactoryPresets[i].name);
        EXPECT_EQ(names[i], kBr6FactoryPresets[i].name);
        EXPECT_STREQ(p->plug, "Brelmar 6");
        EXPECT_EQ(p->version, 611);
        ASSERT_EQ(p->numparam, 27);
        EXPECT_EQ(0, std::memcmp(p->values, Row(i), 27 * sizeof(float))) << i;
    }
    // Clamped, never rejected; without an owner nothing matches.
    EXPECT_EQ(bank.GetPreset(-5), bank.GetPreset(0));
    EXPECT_EQ(bank.GetPreset(1000), bank.GetPreset(68));
    EXPECT_EQ(bank.FindMatchingPreset(0), -1);

    // A bank of an empty table yields no record and does nothing on a push.
    OvPresetMgr empty("Nothing", 1, nullptr, 0, 27);
    EXPECT_EQ(empty.GetPreset(0), nullptr);
    EXPECT_EQ(empty.ClampIndex(7), 0);
    empty.NextPreset();
    empty.PrevPreset();
    EXPECT_EQ(empty.GetCurIndex(), 0);
}

TEST_F(PresetBank, NavigationWrapsAndClampsOverFactoryAndUserPresets)
{
    WriteThreeUserPresets();
    EditorStack s;
    ASSERT_EQ(s.bank->GetNumUserPresets(), 3);
    EXPECT_EQ(s.bank->GetUserPresetNames(), juce::StringArray({ "User Room", "User Room 2", "Own" }));

    s.bank->SelectPreset(71);
    EXPECT_EQ(s.bank->GetCurIndex(), 71);
    s.bank->NextPreset();
    EXPECT_EQ(s.bank->GetCurIndex(), 0);
    EXPECT_EQ(s.Name(), "Default");
    s.bank->PrevPreset();
    EXPECT_EQ(s.bank->GetCurIndex(), 71);
    EXPECT_EQ(s.Name(), "Own");
    s.bank->SelectPreset(500);
    EXPECT_EQ(s.bank->GetCurIndex(), 71);
    s.bank->SelectPreset(-3);
    EXPECT_EQ(s.bank->GetCurIndex(), 0);
    s.mgr->NextPreset();
    EXPECT_EQ(s.bank->GetCurIndex(), 1);
    s.mgr->PrevPreset();
    s.mgr->PrevPreset();
    EXPECT_EQ(s.bank->GetCurIndex(), 71);
}

TEST_F(PresetBank, PuttingAPresetPushesEveryValueAsOneEdit)
{
    EditorStack s;
    s.Turn(kWetMix, 0.9f); // something to undo to
    std::vector<float> before(s.Active()->values, s.Active()->values + 27);
    s.editor->Clear();

    s.bank->SelectPreset(kRoom);
    // Every value through the editor, in index order, then one presetLoaded.
    ASSERT_EQ(s.editor->sets.size(), 27u);
    for (int i = 0; i < 27; ++i)
    {
        EXPECT_EQ(s.editor->sets[size_t(i)].first, i);
        EXPECT_EQ(s.editor->sets[size_t(i)].second, Row(kRoom)[i]);
        const FxUIParam* d = s.processor->getParamDesc(i);
        EXPECT_NEAR(FxUIParamNormalize(d, s.Value(i)), FxUIParamNormalize(d, Row(kRoom)[i]), 1e-6) << i;
    }
    EXPECT_EQ(s.editor->loads, std::vector<bool>({ true }));
    EXPECT_EQ(0, std::memcmp(s.Active()->values, Row(kRoom), 27 * sizeof(float)));
    EXPECT_EQ(s.Name(), "Room");
    EXPECT_STREQ(s.Active()->name, "Room");
    EXPECT_FALSE(s.mgr->IsEditing());
    // The undo copy holds the values from before the load.
    const TextPreset* undo = s.mgr->GetUndoRecord(0);
    EXPECT_EQ(std::vector<float>(undo->values, undo->values + 27), before);

    // The editor's poll after the load finds the preset itself.
    s.Poll();
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.Name(), "Room");
    EXPECT_FALSE(s.bank->IsModified());
}

TEST_F(PresetBank, NameGetsOneStarOnMismatchAndLosesItOnReturn)
{
    EditorStack s;
    s.bank->SelectPreset(kRoom);
    s.Poll();

    s.Turn(kWetMix, 0.61f);
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.Name(), "Room*");
    EXPECT_STREQ(s.bank->GetDisplayName(), "Room*");
    EXPECT_STREQ(s.mgr->GetActiveRecordName(), "Room*");
    EXPECT_TRUE(s.bank->IsModified());
    EXPECT_TRUE(s.mgr->IsModified());
    EXPECT_EQ(s.bank->GetCurIndex(), kRoom);

    s.Turn(kWetMix, 0.62f);
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.Name(), "Room*");
    // Without a change nothing is compared again.
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.Name(), "Room*");

    s.Turn(kWetMix, Row(kRoom)[kWetMix]);
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.Name(), "Room");
    EXPECT_FALSE(s.bank->IsModified());

    // Values that equal another preset select it.
    for (int i = 0; i < 27; ++i)
        s.mgr->SetParam(i, Row(17)[i], true);
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.bank->GetCurIndex(), 17);
    EXPECT_EQ(s.Name(), kBr6FactoryPresets[17].name);

    // An empty name takes no star.
    s.bank->ClearCurName();
    s.Turn(kWetMix, 0.01f);
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.Name(), "");
    EXPECT_TRUE(s.bank->IsModified());
}

TEST_F(PresetBank, MatchingToleranceIsInNormalisedTerms)
{
    struct Case
    {
        int index;
        float delta;
        bool matches;
    };
    // Wet Mix is linear, EDamp LoFreq (3) and LDamp HiFreq (14) logarithmic:
    // the tolerance is the same fraction of the knob's travel.
    const Case cases[] = {
        { kWetMix, 0.0009f, true },  { kWetMix, -0.0009f, true },  { kWetMix, 0.0011f, false },
        { kWetMix, -0.0011f, false }, { 3, 0.0009f, true },         { 3, 0.0011f, false },
        { 14, -0.0009f, true },       { 14, -0.0011f, false },
    };
    EditorStack s;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.index) + " " + juce::String(c.delta, 5));
        s.bank->SelectPreset(kRoom);
        s.mgr->SetParam(c.index, ShiftNormalised(*s.processor, c.index, Row(kRoom)[c.index], c.delta), true);
        s.mgr->UpdateAllNames();
        EXPECT_EQ(s.bank->IsModified(), !c.matches);
        EXPECT_EQ(s.Name(), c.matches ? "Room" : "Room*");
        EXPECT_EQ(s.bank->PresetMatches(s.bank->GetPreset(kRoom)), c.matches);
    }
    // A NaN in the record matches nothing.
    s.bank->SelectPreset(kRoom);
    s.mgr->SetParam(kWetMix, std::nanf(""), true);
    EXPECT_FALSE(s.bank->PresetMatches(s.bank->GetPreset(kRoom)));
}

TEST_F(PresetBank, IdenticalPresetsTheCurrentOneWins)
{
    WriteThreeUserPresets(); // 69 and 70 equal factory "Room" (4); 71 does not
    EditorStack s;
    for (int current : { kRoom, kF, kF + 1 })
    {
        s.bank->SelectPreset(current);
        s.bank->Recheck();
        EXPECT_EQ(s.bank->GetCurIndex(), current);
        EXPECT_FALSE(s.bank->IsModified());
    }
    // The current preset does not match: the first match after it ...
    s.bank->SelectPreset(kRoom);
    s.bank->SetCurIndex(10);
    s.bank->Recheck();
    EXPECT_EQ(s.bank->GetCurIndex(), kF);
    EXPECT_EQ(s.Name(), "User Room");
    // ... else the first from the top.
    s.bank->SetCurIndex(kF + 2);
    s.bank->Recheck();
    EXPECT_EQ(s.bank->GetCurIndex(), kRoom);
    EXPECT_EQ(s.Name(), "Room");
    EXPECT_EQ(s.bank->FindMatchingPreset(kRoom + 1), kF);
    EXPECT_EQ(s.bank->FindMatchingPreset(kF + 2), -1);
}

TEST_F(PresetBank, SavingOnlyOverANamedUserPreset)
{
    WriteThreeUserPresets();
    EditorStack s;
    const juce::String original = UserPresetsFile().loadFileAsString();

    // A factory preset, edited: refused, the file untouched.
    s.bank->SelectPreset(kRoom);
    s.Turn(kWetMix, 0.77f);
    s.mgr->UpdateAllNames();
    EXPECT_FALSE(s.mgr->CanSaveCurPreset());
    s.mgr->SaveCurPreset();
    EXPECT_EQ(UserPresetsFile().loadFileAsString(), original);
    EXPECT_EQ(s.Name(), "Room*");

    // A user preset, edited: its record and the file take the values.
    s.bank->SelectPreset(kF + 2);
    s.Turn(kWetMix, 0.77f);
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.Name(), "Own*");
    EXPECT_TRUE(s.mgr->CanSaveCurPreset());
    s.mgr->SaveCurPreset();
    EXPECT_EQ(s.Name(), "Own");
    EXPECT_FALSE(s.bank->IsModified());
    EXPECT_EQ(s.bank->GetUserPresets()[2]->values[kWetMix], 0.77f);
    const FileRecords file = ReadRecords(UserPresetsFile());
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file.names[2], "Own");
    EXPECT_FLOAT_EQ(file.values[2][size_t(kWetMix)], 0.77f);

    // An empty name cannot be saved over.
    s.bank->ClearCurName();
    EXPECT_FALSE(s.bank->CanSaveCurPreset());
}

TEST_F(PresetBank, AddingAndReplacingUserPresets)
{
    EditorStack s;
    ASSERT_TRUE(s.bank->AddUserPreset(NewRecord("One", Row(2)), false));
    EXPECT_EQ(s.bank->GetCurIndex(), 0);
    ASSERT_TRUE(s.bank->AddUserPreset(NewRecord("Two", Row(3)), true));
    EXPECT_EQ(s.bank->GetCurIndex(), kF + 1);
    EXPECT_EQ(s.Name(), "Two");

    // Deep copies, not the records themselves.
    OvPresetList copies = s.bank->CopyUserPresets();
    ASSERT_EQ(copies.size(), 2);
    EXPECT_NE(copies[0], s.bank->GetUserPresets()[0]);
    EXPECT_STREQ(copies[1]->name, "Two");

    // A shorter list: the current index is clamped to the new end.
    TextPresetFree(copies.RemoveAt(1));
    s.bank->SetUserPresets(copies);
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(s.bank->GetNumUserPresets(), 1);
    EXPECT_EQ(s.bank->GetCurIndex(), kF);
}

TEST_F(PresetBank, ManagerWindowResultCancelKeepsOkSaves)
{
    WriteThreeUserPresets();
    EditorStack s;
    s.bank->SelectPreset(kF + 2);
    const juce::String original = UserPresetsFile().loadFileAsString();
    const TextPreset* firstUser = s.bank->GetUserPresets()[0];

    // Cancel after edits of the copy: nothing changes.
    OvPresetList copy = s.bank->CopyUserPresets();
    FxFree(copy[0]->name);
    copy[0]->name = FxStrDup("Renamed");
    TextPresetFree(copy.RemoveAt(2));
    s.bank->FinishUserPresetManager(0, copy);
    EXPECT_EQ(s.bank->GetNumUserPresets(), 3);
    EXPECT_EQ(s.bank->GetUserPresets()[0], firstUser);
    EXPECT_EQ(s.bank->GetCurIndex(), kF + 2);
    EXPECT_EQ(UserPresetsFile().loadFileAsString(), original);

    // OK with a reordered, shortened list: saved, the index clamped, and the
    // name check picks the preset that equals the values ("Own").
    OvPresetList edited = s.bank->CopyUserPresets();
    TextPreset* own = edited.RemoveAt(2);
    TextPresetFree(edited.RemoveAt(1));
    edited.Insert(0, own);
    s.bank->FinishUserPresetManager(1, edited);
    EXPECT_EQ(s.bank->GetUserPresetNames(), juce::StringArray({ "Own", "User Room" }));
    EXPECT_EQ(s.bank->GetCurIndex(), kF);
    EXPECT_EQ(s.Name(), "Own");
    const FileRecords file = ReadRecords(UserPresetsFile());
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file.names[0], "Own");

    // OK with an empty list empties the user presets and the file.
    OvPresetList none;
    s.bank->FinishUserPresetManager(1, none);
    EXPECT_EQ(s.bank->GetNumUserPresets(), 0);
    EXPECT_EQ(s.bank->GetCurIndex(), kF - 1);
    EXPECT_EQ(ReadRecords(UserPresetsFile()).size(), 0u);
}

TEST_F(PresetBank, ManagerWindowRunsModallyOnCopies)
{
    if (!PrepareDisplay())
        GTEST_SKIP() << "no display";
    WriteThreeUserPresets();
    EditorStack s;
    const juce::String original = UserPresetsFile().loadFileAsString();

    // Delete the first row in the window, then Cancel: nothing changes.
    juce::Timer::callAfterDelay(200, [] {
        for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<PresetMgrWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(i)))
            {
                EXPECT_EQ(w->getPresets().size(), 3);
                w->getContent().getListEditor().getListBox().selectRow(0);
                w->getContent().getListEditor().deleteSelected();
                w->getContent().getCancelButton().triggerClick();
            }
    });
    s.bank->ShowUserPresetManager();
    EXPECT_EQ(s.bank->GetNumUserPresets(), 3);
    EXPECT_EQ(UserPresetsFile().loadFileAsString(), original);

    // The same with OK: the first preset is gone from the list and the file.
    juce::Timer::callAfterDelay(200, [] {
        for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<PresetMgrWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(i)))
            {
                w->getContent().getListEditor().getListBox().selectRow(0);
                w->getContent().getListEditor().deleteSelected();
                w->getContent().getOkButton().triggerClick();
            }
    });
    s.bank->ShowUserPresetManager();
    EXPECT_EQ(s.bank->GetUserPresetNames(), juce::StringArray({ "User Room 2", "Own" }));
    EXPECT_EQ(ReadRecords(UserPresetsFile()).names, std::vector<std::string>({ "User Room 2", "Own" }));
}

TEST_F(PresetBank, EditorClosedWhileTheManagerWindowRuns)
{
    if (!PrepareDisplay())
        GTEST_SKIP() << "no display";
    WriteThreeUserPresets();
    const juce::String original = UserPresetsFile().loadFileAsString();
    auto s = std::make_unique<EditorStack>();
    OvPresetMgr* bank = s->bank.get();

    // The host closes the editor (bank and manager go with it), then the
    // user presses OK on the still open window: nothing may reach the bank.
    juce::Timer::callAfterDelay(200, [&s] {
        for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<PresetMgrWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(i)))
            {
                w->getContent().getListEditor().getListBox().selectRow(0);
                w->getContent().getListEditor().deleteSelected();
                s.reset();
                w->getContent().getOkButton().triggerClick();
            }
    });
    bank->ShowUserPresetManager();
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(UserPresetsFile().loadFileAsString(), original);
}
