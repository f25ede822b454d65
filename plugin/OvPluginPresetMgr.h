#pragma once
// The editor's manager of presets and edits: the two compare records A and B
// (one active) with an undo copy each, the preset banks (one in this
// product), and the user-preset file.
//
// It is the processor's ParamEditIFace while it exists: every edit made from
// the editor, and every change the editor's poll sees, reaches the active
// record, so the banks can re-name themselves after the values. Saving the
// user presets rewrites the file and posts a change message on the
// process-wide preset-change broadcaster; every other manager in the process
// then reloads the file.
//
// The editor owns the manager (constructed after its bank) and the banks.
// Only the virtual operations and the inline members of OvEditor are used, so
// this library does not need the editor library. Message thread only.

#include <juce_events/juce_events.h>

#include "plugin/ParamEditIFace.h"

struct TextPreset;
struct OvPluginInfo;
class OvEditor;
class OvProcessor;
class OvPresetMgr;

class OvPluginPresetMgr : public juce::ChangeListener, public ParamEditIFace
{
public:
    // Both records hold factory preset 0, their undo copies equal them; the
    // manager listens to the processor's preset-change broadcaster and
    // becomes the processor's edit interface.
    explicit OvPluginPresetMgr(OvEditor* editor);
    explicit OvPluginPresetMgr(OvEditor& editor) : OvPluginPresetMgr(&editor) {}
    ~OvPluginPresetMgr() override;

    // juce::ChangeListener: another manager saved the user-preset file.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // ParamEditIFace
    void BeginEdit() override;
    void SetParam(int index, float plainValue, bool quiet) override;
    void EndEdit() override;
    bool IsEditing() override;

    // Banks (not owned).
    void AddBank(OvPresetMgr* bank);
    int GetNumBanks() const { return banks.size(); }
    bool HasMultipleBanks() const { return banks.size() > 1; }
    OvPresetMgr* GetBank(int i) const;
    bool IsFirstBank(const OvPresetMgr* bank) const;

    OvEditor* GetEditor() const { return editor; }
    OvProcessor* GetProcessor() const;
    const OvPluginInfo& GetInfo() const { return *info; }
    const juce::String& GetUserPresetsFile() const { return userPresetsFile; }

    // The compare records: 0 = A, 1 = B.
    int GetActiveBank() const { return activeBank; }
    TextPreset* GetActiveRecord() const;
    const char* GetActiveRecordName() const;
    // The active record's name := a copy of name (the first bank's name).
    void SetActiveRecordName(const char* name);
    TextPreset* GetBankRecord(int bank) const { return bank == 0 ? bankA : bankB; }
    TextPreset* GetUndoRecord(int bank) const { return bank == 0 ? undoA : undoB; }

    // Pushes the active record's values into the parameters.
    void PutCurBank();
    void SelectBankA();
    void SelectBankB();
    void ToggleBank();
    // The inactive record := a copy of the active one; nothing is pushed.
    void CopyBank();
    // Swaps the active record with its undo copy and pushes it, so a second
    // Undo returns to the state before the first.
    void Undo();
    void SaveUndoPoints();
    void SetEditorParam(int index, float plainValue);
    // The editor's presetLoaded (all values of a preset or bank are pushed).
    void NotifyPresetLoaded(bool firstBank);
    void SetBypass(bool bypassed);

    // The first bank's preset navigation, names and saving.
    void SelectPreset(int i);
    void NextPreset();
    void PrevPreset();
    juce::StringArray GetFactoryPresetNames() const;
    juce::StringArray GetUserPresetNames() const;
    bool IsModified() const;
    bool CanSaveCurPreset() const;
    void SaveCurPreset();
    // A new user preset with the active values, selected and saved.
    void SaveAsNewPreset(const juce::String& name);

    void UpdateAllNames();
    void ClearOtherBankNames();
    void UpdatePresetNames();

    // Writes every bank's user presets to path (also the Export target);
    // a file that cannot be opened is silently not written.
    void WritePresetFile(const juce::String& path);
    // Reads a preset file and appends its records, converted from the earlier
    // products where needed, to the banks of their plug names (also the
    // Import source). Records of no bank are dropped.
    void ReadPresetFile(const juce::String& path);
    // Rewrites the user-preset file and tells the other managers.
    void SaveUserPresets();
    // The user presets again from the user-preset file alone.
    void ReloadUserPresets();

private:
    TextPreset*& ActiveSlot() { return activeBank == 0 ? bankA : bankB; }
    TextPreset*& UndoSlot() { return activeBank == 0 ? undoA : undoB; }

    bool ownChange = false;
    OvEditor* editor;
    juce::Array<OvPresetMgr*> banks;
    juce::String userPresetsFile;
    const OvPluginInfo* info;
    int activeBank = 0;
    TextPreset* bankA = nullptr;
    TextPreset* bankB = nullptr;
    TextPreset* undoA = nullptr;
    TextPreset* undoB = nullptr;
    bool editing = false;
    juce::ChangeBroadcaster* broadcaster = nullptr; // the processor's, listened to

    JUCE_DECLARE_NON_COPYABLE(OvPluginPresetMgr)
};
