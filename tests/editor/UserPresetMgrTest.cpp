// The user-preset manager: edit reports, undo, the A/B records, Save As and
// the preset-change broadcast, import with the legacy converters, and the
// user-preset file.
#include <cmath>
#include <cstring>

#include "fxlib/FxUIParam.h"
#include "tests/common/MessageLoop.h"
#include "tests/editor/PresetTestUtil.h"

using namespace brtest;

namespace
{
std::vector<float> Values(const TextPreset* p)
{
    return std::vector<float>(p->values, p->values + p->numparam);
}

std::vector<float> Current(Br6Processor& p)
{
    std::vector<float> v;
    for (int i = 0; i < 27; ++i)
        v.push_back(p.getParamValue(i));
    return v;
}

// Delivers the pending preset-change message.
void Deliver()
{
    ASSERT_TRUE(DeliverPendingMessages());
}

juce::File ImportFile(const char* name)
{
    return juce::File(TemporaryHome()).getChildFile("import").getChildFile(name);
}

void WriteText(const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE(f.replaceWithText(text));
}
} // namespace

using UserPresetMgr = PresetFixture;

TEST_F(UserPresetMgr, ConstructionAndDestruction)
{
    auto s = std::make_unique<EditorStack>();
    Br6Processor* processor = s->processor.get();
    EXPECT_EQ(processor->GetParamEditIFace(), s->mgr.get());
    EXPECT_EQ(s->mgr->GetEditor(), s->editor.get());
    EXPECT_EQ(s->mgr->GetProcessor(), processor);
    EXPECT_EQ(s->mgr->GetActiveBank(), 0);
    EXPECT_EQ(s->mgr->GetNumBanks(), 1);
    EXPECT_FALSE(s->mgr->HasMultipleBanks());
    EXPECT_EQ(s->mgr->GetBank(0), s->bank.get());
    EXPECT_EQ(s->mgr->GetBank(1), nullptr);
    EXPECT_EQ(s->mgr->GetUserPresetsFile(), UserPresetsFile().getFullPathName());
    // Both records start as factory preset 0; the first refresh made A the
    // current values and left B alone.
    for (int b : { 0, 1 })
    {
        const TextPreset* r = s->mgr->GetBankRecord(b);
        EXPECT_STREQ(r->plug, "Brelmar 6");
        EXPECT_EQ(r->version, 611);
        EXPECT_EQ(Values(s->mgr->GetUndoRecord(b)), std::vector<float>(Row(0), Row(0) + 27));
        EXPECT_STREQ(s->mgr->GetUndoRecord(b)->name, "Default");
    }
    EXPECT_EQ(Values(s->mgr->GetBankRecord(1)), std::vector<float>(Row(0), Row(0) + 27));
    EXPECT_STREQ(s->mgr->GetBankRecord(1)->name, "Default");
    EXPECT_EQ(Values(s->Active()), Current(*processor));
    EXPECT_EQ(s->Name(), "Default"); // the first bank's name is the active record's

    s->mgr.reset();
    EXPECT_EQ(processor->GetParamEditIFace(), nullptr);
}

TEST_F(UserPresetMgr, EditReports)
{
    EditorStack s;
    // Outside 0..26: ignored.
    s.mgr->SetParam(-1, 5.0f, false);
    s.mgr->SetParam(27, 5.0f, false);
    EXPECT_TRUE(s.editor->sets.empty());

    // Quiet: stored, the editor not asked.
    s.mgr->SetParam(kWetMix, 0.25f, true);
    EXPECT_EQ(s.Active()->values[kWetMix], 0.25f);
    EXPECT_TRUE(s.editor->sets.empty());
    EXPECT_TRUE(s.bank->NeedsCheck());
    s.mgr->UpdateAllNames();

    // Not quiet: set through the editor even when the value is the same.
    s.mgr->SetParam(kWetMix, 0.25f, false);
    ASSERT_EQ(s.editor->sets.size(), 1u);
    EXPECT_EQ(s.editor->sets[0], std::make_pair(kWetMix, 0.25f));
    EXPECT_FALSE(s.bank->NeedsCheck()); // no change, no check
    EXPECT_FLOAT_EQ(s.Value(kWetMix), 0.25f);

    // A NaN counts as different and is stored.
    s.mgr->SetParam(kWetMix, std::nanf(""), true);
    EXPECT_TRUE(std::isnan(s.Active()->values[kWetMix]));
    EXPECT_TRUE(s.bank->NeedsCheck());

    // The processor wraps a single edit outside a gesture into its own edit.
    s.processor->setParamValueNotifyingHost(kWetMix, 0.3f);
    EXPECT_FALSE(s.mgr->IsEditing());
    EXPECT_FLOAT_EQ(s.Active()->values[kWetMix], 0.3f);
    EXPECT_TRUE(std::isnan(s.mgr->GetUndoRecord(0)->values[kWetMix]));
}

TEST_F(UserPresetMgr, UndoTogglesBetweenTheLastTwoStates)
{
    EditorStack s;
    s.Turn(kWetMix, 0.5f);
    // One gesture of several steps is one edit.
    s.processor->AddEditParam(kWetMix);
    s.processor->BeginParamEdit();
    EXPECT_TRUE(s.mgr->IsEditing());
    for (float v : { 0.55f, 0.6f, 0.7f })
        s.processor->setParamValueNotifyingHost(kWetMix, v);
    s.processor->EndParamEdit();
    EXPECT_FLOAT_EQ(s.Value(kWetMix), 0.7f);

    LogCapture log;
    s.editor->Clear();
    s.mgr->Undo();
    EXPECT_FLOAT_EQ(s.Value(kWetMix), 0.5f);
    EXPECT_TRUE(log.Contains("Undo"));
    EXPECT_EQ(s.editor->sets.size(), 27u); // the whole record is pushed
    EXPECT_EQ(s.editor->loads, std::vector<bool>({ true }));
    s.mgr->Undo();
    EXPECT_FLOAT_EQ(s.Value(kWetMix), 0.7f);
    s.mgr->Undo();
    EXPECT_FLOAT_EQ(s.Value(kWetMix), 0.5f);

    // Undo of a preset load: every value as the active record held it.
    s.Poll();
    const std::vector<float> before = Values(s.Active());
    s.bank->SelectPreset(20);
    EXPECT_NE(Values(s.Active()), before);
    s.mgr->Undo();
    EXPECT_EQ(Values(s.Active()), before);
    for (int i = 0; i < 27; ++i)
    {
        const FxUIParam* d = s.processor->getParamDesc(i);
        EXPECT_NEAR(FxUIParamNormalize(d, s.Value(i)), FxUIParamNormalize(d, before[size_t(i)]), 1e-6) << i;
    }
    // Those were Default's values: the name check finds it again.
    EXPECT_EQ(s.bank->GetCurIndex(), 0);
    EXPECT_EQ(s.Name(), "Default");
}

TEST_F(UserPresetMgr, CompareBanksAndCopy)
{
    EditorStack s;
    s.bank->SelectPreset(kRoom);
    s.Turn(kWetMix, 0.66f);
    s.mgr->UpdateAllNames();
    ASSERT_EQ(s.Name(), "Room*");

    // Selecting the active bank pushes nothing.
    s.editor->Clear();
    s.mgr->SelectBankA();
    EXPECT_TRUE(s.editor->sets.empty());

    // Copy, then B: the same values and name as A.
    s.mgr->CopyBank();
    EXPECT_TRUE(s.editor->sets.empty()); // nothing pushed by the copy
    s.mgr->SelectBankB();
    EXPECT_EQ(s.mgr->GetActiveBank(), 1);
    EXPECT_EQ(s.editor->sets.size(), 27u);
    EXPECT_EQ(s.editor->loads, std::vector<bool>({ true }));
    EXPECT_EQ(Values(s.mgr->GetBankRecord(1)), Values(s.mgr->GetBankRecord(0)));
    EXPECT_STREQ(s.mgr->GetActiveRecordName(), "Room*");
    EXPECT_NEAR(s.Value(kWetMix), 0.66f, 1e-5);

    // An edit on B, then Undo: B's state before that edit, not A's.
    s.Turn(3, 500.0f);
    s.Turn(kWetMix, 0.2f);
    s.mgr->Undo();
    EXPECT_NEAR(s.Value(kWetMix), 0.66f, 1e-5);
    EXPECT_NEAR(s.Active()->values[3], 500.0f, 0.01);

    // Switching back to A shows A's values; the name follows the active record.
    s.Poll();
    s.mgr->SelectBankA();
    EXPECT_EQ(s.mgr->GetActiveBank(), 0);
    EXPECT_NEAR(s.Value(3), Row(kRoom)[3], 0.01);
    EXPECT_NEAR(s.Value(kWetMix), 0.66f, 1e-5);
    s.mgr->ToggleBank();
    EXPECT_EQ(s.mgr->GetActiveBank(), 1);
    EXPECT_NEAR(s.Value(3), 500.0f, 0.01);

    // Bypass through the editor: Enable 0 when bypassed.
    s.editor->Clear();
    s.mgr->SetBypass(true);
    EXPECT_EQ(s.editor->sets, (std::vector<std::pair<int, float>>{ { 0, 0.0f } }));
    EXPECT_EQ(s.Value(0), 0.0f);
    s.mgr->SetBypass(false);
    EXPECT_EQ(s.Value(0), 1.0f);
}

TEST_F(UserPresetMgr, SaveAsReachesEveryOtherOpenEditor)
{
    {
        EditorStack seed;
        for (const char* name : { "One", "Two", "Three" })
            seed.mgr->SaveAsNewPreset(name);
        Deliver();
    }
    EditorStack saver;
    EditorStack other;
    ASSERT_EQ(saver.bank->GetNumUserPresets(), 3);
    ASSERT_EQ(other.bank->GetNumUserPresets(), 3);
    const TextPreset* saverFirst = saver.bank->GetUserPresets()[0];
    const TextPreset* otherFirst = other.bank->GetUserPresets()[0];

    saver.Turn(kWetMix, 0.42f);
    saver.mgr->SaveAsNewPreset("Fourth");
    EXPECT_EQ(saver.bank->GetNumUserPresets(), 4);
    EXPECT_EQ(saver.bank->GetCurIndex(), kF + 3);
    EXPECT_EQ(saver.Name(), "Fourth");
    EXPECT_FALSE(saver.bank->IsModified());
    const FileRecords file = ReadRecords(UserPresetsFile());
    ASSERT_EQ(file.size(), 4u);
    EXPECT_EQ(file.names[3], "Fourth");
    EXPECT_EQ(file.plugs[3], "Brelmar 6");
    EXPECT_FLOAT_EQ(file.values[3][size_t(kWetMix)], 0.42f);

    // Not yet delivered: the other editor still lists three.
    EXPECT_EQ(other.bank->GetNumUserPresets(), 3);
    Deliver();
    EXPECT_EQ(other.bank->GetUserPresetNames(), juce::StringArray({ "One", "Two", "Three", "Fourth" }));
    EXPECT_NE(other.bank->GetUserPresets()[0], otherFirst); // reloaded
    EXPECT_EQ(saver.bank->GetUserPresets()[0], saverFirst); // the saver did not reload
    EXPECT_EQ(saver.bank->GetCurIndex(), kF + 3);

    // The saver's flag was cleared: a later save by the other reaches it.
    other.mgr->SaveAsNewPreset("Fifth");
    Deliver();
    EXPECT_EQ(saver.bank->GetNumUserPresets(), 5);
    EXPECT_EQ(other.bank->GetNumUserPresets(), 5);

    // A manager that is gone is no longer told.
    {
        EditorStack brief;
        brief.mgr->SaveAsNewPreset("Sixth");
    }
    Deliver();
    EXPECT_EQ(saver.bank->GetNumUserPresets(), 6);
}

TEST_F(UserPresetMgr, ImportConvertsLegacyRecordsAndDropsForeignOnes)
{
    EditorStack s;
    s.mgr->SaveAsNewPreset("Existing");
    Deliver();

    const juce::File f = ImportFile("mixed.txt");
    WriteText(f, "; exported elsewhere\n"
                 "preset name = \"Ours\", plug = Brelmar 6, version = 611, numparam = 27\n"
                 "1 0 1 200 0 0 2000 0 0 2.5 1 200 1 1 2000 1 0 -36 1 250 50 0 0 0.2 0.5 0 0.5\n"
                 "preset name = \"Foreign\", plug = Other Verb, version = 3, numparam = 2\n"
                 "1 2\n"
                 "preset name = \"Old Five\", plug = Brelmar 5, version = 500, numparam = 20\n"
                 "1 5 0.6 200 0 0 2500 -9 0 0.6 0.5 250 1.1 1 2000 0.45 0 -36 1 250\n"
                 "preset name = \"Old One\", plug = Brelmar, version = 100, numparam = 10\n"
                 "1 0.4 -3 2.2 0.6 0.03 8000 500 1.2 0.7\n"
                 "preset name = \"Wrong Case\", plug = brelmar 5, version = 500, numparam = 1\n"
                 "1\n");
    s.mgr->ReadPresetFile(f.getFullPathName());
    s.mgr->SaveUserPresets();

    EXPECT_EQ(s.bank->GetUserPresetNames(), juce::StringArray({ "Existing", "Ours", "Old Five", "Old One" }));
    const OvPresetList& users = s.bank->GetUserPresets();
    for (const TextPreset* p : users)
    {
        EXPECT_STREQ(p->plug, "Brelmar 6");
        EXPECT_EQ(p->numparam, 27);
    }
    EXPECT_EQ(users[1]->values[kWetMix], 0.2f);
    // "Brelmar 5": the first 20 values, the rest 0.
    EXPECT_EQ(users[2]->values[1], 5.0f);
    EXPECT_EQ(users[2]->values[19], 250.0f);
    for (int i = 20; i < 27; ++i)
        EXPECT_EQ(users[2]->values[i], 0.0f) << i;
    EXPECT_EQ(users[2]->version, 611);
    // "Brelmar": the ten old values mapped.
    EXPECT_EQ(users[3]->values[6], 8000.0f);
    EXPECT_EQ(users[3]->values[7], -24.0f);
    EXPECT_FLOAT_EQ(users[3]->values[22], 30.0f);

    const FileRecords file = ReadRecords(UserPresetsFile());
    EXPECT_EQ(file.names, std::vector<std::string>({ "Existing", "Ours", "Old Five", "Old One" }));
    EXPECT_EQ(file.plugs, std::vector<std::string>(4, "Brelmar 6"));

    // Export writes the same records elsewhere.
    const juce::File out = ImportFile("export.txt");
    s.mgr->WritePresetFile(out.getFullPathName());
    EXPECT_EQ(ReadRecords(out).names, file.names);
    EXPECT_EQ(out.loadFileAsString(), UserPresetsFile().loadFileAsString());
}

TEST_F(UserPresetMgr, ReadErrorsAreLoggedWithThePath)
{
    EditorStack s;
    const juce::File f = ImportFile("broken.txt");
    WriteText(f, "preset name = \"Good\", plug = Brelmar 6, version = 611, numparam = 27\n"
                 "1 0 1 200 0 0 2000 0 0 2.5 1 200 1 1 2000 1 0 -36 1 250 50 0 0 0.2 0.5 0 0.5\n"
                 "bogus line\n"
                 "preset name = \"Lost\", plug = Brelmar 6, version = 611, numparam = 27\n"
                 "1\n");
    {
        LogCapture log;
        s.mgr->ReadPresetFile(f.getFullPathName());
        EXPECT_TRUE(log.Contains("error reading preset file " + f.getFullPathName().toStdString() +
                                 ":\nunknown command 'bogus', line 3"));
    }
    EXPECT_EQ(s.bank->GetUserPresetNames(), juce::StringArray({ "Good" }));

    // A file that cannot be opened adds nothing and logs nothing.
    {
        LogCapture log;
        s.mgr->ReadPresetFile(ImportFile("missing.txt").getFullPathName());
        EXPECT_FALSE(log.Contains("error reading"));
    }
    EXPECT_EQ(s.bank->GetNumUserPresets(), 1);

    // A file that cannot be written is not written; the others stay whole.
    const juce::File blocked = ImportFile("no such folder").getChildFile("out.txt");
    s.mgr->WritePresetFile(blocked.getFullPathName());
    EXPECT_FALSE(blocked.exists());
}

TEST_F(UserPresetMgr, RewritingTheFileLeavesNoTemporaryFiles)
{
    EditorStack s;
    s.mgr->SaveAsNewPreset("A");
    s.mgr->SaveAsNewPreset("B");
    Deliver();
    const juce::File folder = UserPresetsFile().getParentDirectory();
    for (const juce::File& child : folder.findChildFiles(juce::File::findFiles, false, "*"))
        EXPECT_FALSE(child.getFileName().containsIgnoreCase("temp")) << child.getFileName();
    EXPECT_EQ(ReadRecords(UserPresetsFile()).names, std::vector<std::string>({ "A", "B" }));
}

TEST_F(UserPresetMgr, SecondBankTakesItsOwnRecords)
{
    EditorStack s;
    const OvPluginInfo& info = OvGetPluginInfo();
    OvPresetMgr second("Side Plug", 1, info.factoryPresets, 2, 27);
    s.mgr->AddBank(&second);
    EXPECT_TRUE(s.mgr->HasMultipleBanks());
    EXPECT_EQ(second.GetOwner(), s.mgr.get());
    EXPECT_FALSE(second.IsFirstBank());
    EXPECT_TRUE(s.bank->IsFirstBank());

    const juce::File f = ImportFile("two banks.txt");
    WriteText(f, "preset name = \"Main\", plug = Brelmar 6, version = 611, numparam = 1\n1\n"
                 "preset name = \"Side\", plug = Side Plug, version = 1, numparam = 1\n0.5\n");
    s.mgr->ReadPresetFile(f.getFullPathName());
    EXPECT_EQ(s.bank->GetUserPresetNames(), juce::StringArray({ "Main" }));
    EXPECT_EQ(second.GetUserPresetNames(), juce::StringArray({ "Side" }));

    // The second bank's push says so to the editor.
    s.editor->Clear();
    second.SelectPreset(1);
    EXPECT_EQ(s.editor->loads, std::vector<bool>({ false }));
    EXPECT_EQ(second.GetCurName(), std::string(info.factoryPresets[1].name));
    // The first bank's push clears the other banks' names.
    s.editor->Clear();
    s.bank->SelectPreset(0);
    EXPECT_EQ(s.editor->loads, std::vector<bool>({ true }));

    // A short user record (one value) stands for the defaults in the rest,
    // when it is loaded and when it is compared.
    s.Turn(kWetMix, 0.9f);
    s.editor->Clear();
    s.bank->SelectPreset(kF);
    ASSERT_EQ(s.editor->sets.size(), 27u);
    EXPECT_EQ(s.editor->sets[0], std::make_pair(0, 1.0f));
    EXPECT_EQ(s.editor->sets[size_t(kWetMix)], std::make_pair(kWetMix, Row(0)[kWetMix]));
    EXPECT_NEAR(s.Value(kWetMix), Row(0)[kWetMix], 1e-6);
    s.Poll();
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.Name(), "Main");

    // Both banks' records go to the file.
    s.mgr->SaveUserPresets();
    EXPECT_EQ(ReadRecords(UserPresetsFile()).names, std::vector<std::string>({ "Main", "Side" }));
    s.mgr.reset(); // the bank outlives the manager in the editor too
}

TEST_F(UserPresetMgr, EditorDecidesWhatAPresetMaySet)
{
    // A product editor may keep some parameters (its "LockMix" preference):
    // the manager always goes through the editor's operation.
    EditorStack s;
    s.Turn(kWetMix, 0.9f);
    s.editor->blocked = { kWetMix, 25 };
    s.bank->SelectPreset(kRoom);
    EXPECT_FLOAT_EQ(s.Value(kWetMix), 0.9f);
    EXPECT_NEAR(s.Value(3), Row(kRoom)[3], 0.01);
    // The record says Room, the editor's poll then reports what is set.
    s.Poll();
    s.mgr->UpdateAllNames();
    EXPECT_EQ(s.Name(), "Room*");
}
