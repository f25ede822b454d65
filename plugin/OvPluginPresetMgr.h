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

#include <functional>
#include <string>
#include <vector>

#include "plugin/OvPresetMgr.h"
#include "plugin/ParamEditIFace.h"

struct TextPreset;
struct TextPresetList;
struct OvPluginInfo;
class OvEditor;
class OvProcessor;

class OvPluginPresetMgr : public juce::ChangeListener, public ParamEditIFace
{
public:
    // Both records hold factory preset 0, their undo copies equal them; the
    // manager listens to the processor's preset-change broadcaster and
    // becomes the processor's edit interface.
    explicit OvPluginPresetMgr(OvEditor* editor);
    explicit OvPluginPresetMgr(OvEditor& editor) : OvPluginPresetMgr(&editor) {}
    ~OvPluginPresetMgr() override;

    // juce::ChangeListener: a manager saved the user-preset file; the file is
    // read again unless it is as this manager last saw it.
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

    // Writes every bank's user presets to path (also the Export target),
    // replacing the file there whole. False with the system's reason when
    // nothing was written (the file there is then unchanged); a text longer
    // than kMaxPresetFileBytes, which would not be read back whole, is never
    // written.
    bool WritePresetFile(const juce::String& path, juce::String* reason = nullptr);
    // Reads a preset file and appends its records, converted from the earlier
    // products where needed, to the banks of their plug names (also the
    // Import source). Records of no bank are dropped. Only regular files are
    // read, and at most kMaxPresetFileBytes of them. Returns the number of
    // records added; `problem` says why the file was not read whole (empty
    // when it was, or when there is no file).
    int ReadPresetFile(const juce::String& path, juce::String* problem = nullptr);
    // Rewrites the user-preset file and tells the other managers. The file
    // is locked against other editors and processes while it is rewritten;
    // when it changed since this manager last read it (or since `base`), the
    // edits made here are applied to its present records, so nothing another
    // editor saved is lost. Only a file read whole tells what another editor
    // removed: from one that is damaged, cut short or gone, every record this
    // manager lists is kept, with those that can still be read. A file that
    // could not be read whole is first kept aside under a free name
    // ("... damaged.txt"). When the file cannot be written (or would pass
    // kMaxPresetFileBytes) the failure is logged, the file stays as it was,
    // the banks are read from it again, `undo` puts back what the caller
    // changed (the selection, the name), and then the user is told
    // (`whatIsLost`, the thing that failed and the system's reason for it);
    // the result is then false.
    bool SaveUserPresets(const juce::String& whatIsLost = {}, const OvUserFileSnapshot* base = nullptr,
                         const std::function<void()>& undo = {});
    // The user presets again from the user-preset file alone; when it cannot
    // be read whole, the records of the version this manager last saw stay
    // too.
    void ReloadUserPresets();
    // The menu's Import: reads the file into the user presets and saves them;
    // the user is told when the file could not be read whole or the user
    // presets could not be saved (the imported records are then not added).
    bool ImportPresetFile(const juce::String& path);
    // The menu's Export: the user is told when the file cannot be written.
    bool ExportPresetFile(const juce::String& path);

    // The user-preset file as this manager last read or wrote it.
    const OvUserFileSnapshot& GetSeenFile() const { return seen; }
    // The lock file that guards the user-preset file: beside the file its
    // symbolic links lead to, the one actually written.
    static juce::File GetLockFile(const juce::File& presetsFile);

    // The largest preset file read (a larger one is not read whole).
    static constexpr size_t kMaxPresetFileBytes = 32u << 20;

private:
    TextPreset*& ActiveSlot() { return activeBank == 0 ? bankA : bankB; }
    TextPreset*& UndoSlot() { return activeBank == 0 ? undoA : undoB; }
    // Converts the records of a list and hands each to the list of the first
    // bank of its plug name (one list per bank); the others are freed.
    void Distribute(TextPresetList& records, std::vector<OvPresetList>& perBank) const;
    // Puts per-bank lists into the banks, keeping each bank's current user
    // preset where it is still in its list.
    void InstallUserPresets(std::vector<OvPresetList>& perBank);
    // The text of the file that holds the lists.
    static std::string FileText(const std::vector<OvPresetList>& perBank);
    bool SaveFailed(const juce::String& whatIsLost, const juce::String& reason, const juce::File& kept,
                    const std::function<void()>& undo);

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
    OvUserFileSnapshot seen;
    juce::ChangeBroadcaster* broadcaster = nullptr; // the processor's, listened to

    JUCE_DECLARE_NON_COPYABLE(OvPluginPresetMgr)
};
