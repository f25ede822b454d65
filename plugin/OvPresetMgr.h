#pragma once
// The editor's preset bank: the factory presets as text preset records,
// followed by the user presets read from the user-preset file, with one
// combined index for the current preset (factory 0..F-1, then user F..F+U-1).
//
// The bank pushes a preset's values through its owner, the user-preset
// manager (which records them in the active A/B record and sets the
// parameters through the editor), and keeps the name the menu bar shows,
// marked with "*" when the current values match no preset.
//
// The first bank of its owner shares its current name with the owner's active
// A/B record: that record's name is the bank's name.
//
// Records, names and the lists' storage come from the library's allocation
// hooks. Message thread only.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>

struct TextPreset;
struct OvFactoryPreset;
struct OvPluginInfo;
class OvPluginPresetMgr;

// The user-preset file as an editor last read or wrote it: its bytes and how
// the read went (an OvReadStatus; -1 before the first read). A rewrite
// compares the file with it to learn whether another editor changed it.
struct OvUserFileSnapshot
{
    juce::MemoryBlock bytes;
    int status = -1;
};

// A growable array of preset record pointers, its storage from FxAlloc. The
// list does not free the records itself unless FreeAll is called.
class OvPresetList
{
public:
    OvPresetList() = default;
    ~OvPresetList(); // releases the storage, not the records
    OvPresetList(OvPresetList&& other) noexcept;
    OvPresetList& operator=(OvPresetList&& other) noexcept;

    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    // The record at i, or null when i is outside 0..size-1.
    TextPreset* operator[](int i) const { return (i >= 0 && i < count) ? items[i] : nullptr; }
    TextPreset* const* begin() const { return items; }
    TextPreset* const* end() const { return items + count; }

    // Appends (or inserts at i, clamped) a record; false when memory runs out
    // (the list is then unchanged and the caller still owns the record).
    bool Add(TextPreset* p);
    bool Insert(int i, TextPreset* p);
    // Takes the record at i out of the list and gives it to the caller.
    TextPreset* RemoveAt(int i);
    // Replaces the record at i (the old one goes back to the caller).
    TextPreset* Set(int i, TextPreset* p);
    // Empties the list, keeping the records (the caller's).
    void Clear();
    // Frees every record and the storage.
    void FreeAll();

private:
    bool Reserve(int needed);

    TextPreset** items = nullptr;
    int count = 0;
    int capacity = 0;

    OvPresetList(const OvPresetList&) = delete;
    OvPresetList& operator=(const OvPresetList&) = delete;
};

class OvPresetMgr
{
public:
    // One record per table row (row name, plugName, version, count values
    // copied from the row); first 0, current 0, no user presets, no owner.
    OvPresetMgr(const char* plugName, int version, const OvFactoryPreset* table, int tableCount, int count);
    // The same from the product record: its name, the version of product
    // row 0, the factory table and the values per preset.
    explicit OvPresetMgr(const OvPluginInfo& info);
    ~OvPresetMgr();

    const char* GetPlugName() const { return plugName; }
    bool IsLinked() const { return linked; }
    void SetOwner(OvPluginPresetMgr* newOwner) { owner = newOwner; }
    OvPluginPresetMgr* GetOwner() const { return owner; }
    int GetFirstParam() const { return first; }
    int GetNumParams() const { return count; }

    // The user list (the one the link leads to, if linked).
    OvPresetList& GetUserPresets();
    const OvPresetList& GetUserPresets() const;
    int GetNumUserPresets() const;
    int GetNumFactoryPresets() const { return factory.size(); }
    const OvPresetList& GetFactoryPresets() const { return factory; }
    // Factory plus user presets.
    int GetNumPresets() const;

    // 0 for a negative i, the last combined index for one beyond the end.
    int ClampIndex(int i) const;
    // The record at ClampIndex(i); null for an empty bank.
    TextPreset* GetPreset(int i) const;
    const float* GetPresetValues(int i) const;

    int GetCurIndex() const { return current; }
    // current := ClampIndex(i), without pushing anything (the menu bar then
    // calls PutCurPreset).
    void SetCurIndex(int i) { current = ClampIndex(i); }
    void SelectPreset(int i);
    void NextPreset(); // wraps from the last preset to 0
    void PrevPreset(); // wraps from 0 to the last preset
    // Pushes the current preset's values into the parameters through the
    // owner (one edit, so one undo step) and takes its name. A record with
    // fewer values than the bank covers gives the parameters' defaults for
    // the rest (also when it is compared).
    void PutCurPreset();

    bool IsFirstBank() const;
    // For the first bank the owner's active record name, else displayName.
    const char* GetCurName() const;
    // The bank's own display name (the first bank's copy of it).
    const char* GetDisplayName() const { return displayName != nullptr ? displayName : ""; }
    void SetCurName(const char* name);
    void ClearCurName();

    // A covered parameter changed: the name is compared again at the next
    // UpdateCurName.
    void MarkIfCovers(int index);
    bool NeedsCheck() const { return needsCheck; }
    // Selects the preset that equals the current values, or marks the name
    // with "*" when none does.
    void UpdateCurName();
    // The combined index of the first matching preset at start or later, or
    // -1 (also with no owner).
    int FindMatchingPreset(int start) const;
    int FindMatchingPresetFromCurrent() const;
    // Whether the owner's active record equals the record within 0.001 in
    // normalised terms on every covered parameter.
    bool PresetMatches(const TextPreset* record) const;
    void Recheck();
    bool IsModified() const { return modified; }

    juce::StringArray GetFactoryPresetNames() const;
    juce::StringArray GetUserPresetNames() const;

    // Appends the record (the bank takes it over); with select it becomes
    // current and its name the bank's name. False (the caller keeps the
    // record) when memory runs out.
    bool AddUserPreset(TextPreset* record, bool select);
    // A user preset is current and the name is not empty.
    bool CanSaveCurPreset() const;
    // Overwrites the current user preset with the owner's active values and
    // saves the user-preset file; nothing while a factory preset is current.
    void SaveCurPreset();

    // What the menu shows of the current preset: index, names and flags. A
    // save that fails puts them back as they were before the edit.
    struct NameState
    {
        int current = 0;
        std::string displayName;
        std::string activeName; // the owner's active record name (first bank)
        bool modified = false;
        bool needsCheck = false;
    };
    NameState GetNameState() const;
    void SetNameState(const NameState& state);

    // Deep copies of the user records (the caller owns them).
    OvPresetList CopyUserPresets() const;
    // Frees the user records and takes over the list's records in order (the
    // list is left empty); the current index is clamped to the new end.
    void SetUserPresets(OvPresetList& records);
    void ClearUserPresets();
    void ClearFactoryPresets();
    // Writes every user record (unless linked) to an open file.
    void WriteUserPresets(FILE* file) const;

    // The modal preset manager window on copies of the user list; OK takes
    // the edited list over and saves it, Cancel changes nothing. Message
    // thread; defined with the window in the editor library.
    void ShowUserPresetManager();
    // What ShowUserPresetManager does with the window's result: 0 frees the
    // copies; otherwise the edited records become the user list and are
    // saved, and the name is checked again.
    // `base` is the file as it was when the window opened (by default as the
    // owner last saw it): what others saved since then is kept.
    void FinishUserPresetManager(int result, OvPresetList& edited, const OvUserFileSnapshot* base = nullptr);

private:
    // The bank whose user list this bank uses (itself unless linked).
    OvPresetMgr* UserBank();
    const OvPresetMgr* UserBank() const;
    // Value i of a record; past the record's own values the default of the
    // parameter it covers.
    float PresetValue(const TextPreset* record, int i) const;

    const char* plugName;
    int first = 0;
    int count = 0;
    int current = 0;
    OvPresetList factory;
    OvPresetList user;
    bool linked = false;
    OvPresetMgr* link = nullptr;
    OvPluginPresetMgr* owner = nullptr;
    char* displayName = nullptr;
    bool needsCheck = false;
    bool modified = false;

    OvPresetMgr(const OvPresetMgr&) = delete;
    OvPresetMgr& operator=(const OvPresetMgr&) = delete;
};
