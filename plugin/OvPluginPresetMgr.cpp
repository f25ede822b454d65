#include "plugin/OvPluginPresetMgr.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "editor/OvEditor.h" // the class only: its virtual operations and inline members
#include "fxlib/OvFileIO.h"
#include "fxlib/OvLog.h"
#include "fxlib/TextPreset.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvPluginInfo.h"
#include "plugin/OvPresetMgr.h"
#include "plugin/OvProcessor.h"
#include "plugin/OvUserMessage.h"

namespace
{
constexpr const char* kTag = "OvPresetMgr";
// How long a save waits for another editor's save of the same file.
constexpr int kLockTimeoutMs = 10000;

// A record holding factory preset 0, or null when memory runs out.
TextPreset* NewDefaultRecord(const OvPluginInfo& info)
{
    const int version = info.products != nullptr ? info.products[0].version : 0;
    const OvFactoryPreset* row = info.numFactoryPresets > 0 ? &info.factoryPresets[0] : nullptr;
    TextPreset* p = TextPresetNew(row != nullptr ? row->name : "", info.productName, version, info.numPresetParams);
    if (p != nullptr && row != nullptr && row->values != nullptr && p->numparam > 0)
        TextPresetSetValues(row->values, p);
    return p;
}

TextPreset* CopyOf(const TextPreset* p)
{
    TextPreset* copy = nullptr;
    TextPresetCopyInto(p, &copy);
    return copy;
}

} // namespace

OvPluginPresetMgr::OvPluginPresetMgr(OvEditor* editor_) : editor(editor_), info(&OvGetPluginInfo())
{
    userPresetsFile = ::GetUserPresetsFile(info->productName).getFullPathName();

    bankA = NewDefaultRecord(*info);
    bankB = NewDefaultRecord(*info);
    // The undo copies start equal to the compare records, so an Undo before the first edit swaps
    // equal contents.
    undoA = CopyOf(bankA);
    undoB = CopyOf(bankB);

    if (OvProcessor* processor = GetProcessor())
    {
        // The broadcaster is remembered so that the destructor deregisters from the same object.
        broadcaster = processor->GetPresetChangeMgr();
        if (broadcaster != nullptr)
            broadcaster->addChangeListener(this);
        processor->SetParamEditIFace(this);
    }
}

OvPluginPresetMgr::~OvPluginPresetMgr()
{
    TextPresetFree(bankA);
    TextPresetFree(bankB);
    TextPresetFree(undoA);
    TextPresetFree(undoB);
    if (broadcaster != nullptr)
        broadcaster->removeChangeListener(this);
    // Another manager may have registered with the processor since, so only this manager's own
    // registration is withdrawn.
    if (OvProcessor* processor = GetProcessor())
        if (processor->GetParamEditIFace() == this)
            processor->SetParamEditIFace(nullptr);
}

// ---------------------------------------------------------------------------
// Edit reports

void OvPluginPresetMgr::BeginEdit()
{
    editing = true;
    // The undo copy is taken before the edit's first SetParam. A drag from 0.2 to 0.7 therefore
    // leaves 0.2 here, however many values it passes through.
    TextPresetCopyInto(GetActiveRecord(), &UndoSlot());
}

// Takes one plain value into the active record and marks the banks that cover the index. An index
// outside the preset's parameters is ignored.
void OvPluginPresetMgr::SetParam(int index, float plainValue, bool quiet)
{
    if (index < 0 || index >= info->numPresetParams)
        return;
    TextPreset* active = GetActiveRecord();
    // An equal value marks no bank as modified. The test is written as a negated ==, so a NaN,
    // which equals nothing, counts as a change.
    if (active != nullptr && index < active->numparam && !(active->values[index] == plainValue))
    {
        active->values[index] = plainValue;
        for (OvPresetMgr* bank : banks)
            bank->MarkIfCovers(index);
    }
    // `quiet` holds back only the call to the editor; the record has been updated by now. When not
    // quiet, the editor is told even if the record already held the value.
    if (!quiet && editor != nullptr)
        editor->setParameterFromPreset(index, plainValue);
}

void OvPluginPresetMgr::EndEdit()
{
    editing = false;
}

bool OvPluginPresetMgr::IsEditing()
{
    return editing;
}

// ---------------------------------------------------------------------------
// Banks

void OvPluginPresetMgr::AddBank(OvPresetMgr* bank)
{
    if (bank == nullptr)
        return;
    // The order of adding matters: bank 0 is the one the preset commands work on, and Distribute
    // gives a record to the first bank whose plug name matches.
    banks.add(bank);
    bank->SetOwner(this);
}

OvPresetMgr* OvPluginPresetMgr::GetBank(int i) const
{
    return (i >= 0 && i < banks.size()) ? banks.getUnchecked(i) : nullptr;
}

// With no banks at all, a null pointer counts as the first bank.
bool OvPluginPresetMgr::IsFirstBank(const OvPresetMgr* bank) const
{
    if (banks.isEmpty())
        return bank == nullptr;
    return banks.getUnchecked(0) == bank;
}

OvProcessor* OvPluginPresetMgr::GetProcessor() const
{
    return editor != nullptr ? editor->getProcessor() : nullptr;
}

TextPreset* OvPluginPresetMgr::GetActiveRecord() const
{
    return activeBank == 0 ? bankA : bankB;
}

const char* OvPluginPresetMgr::GetActiveRecordName() const
{
    const TextPreset* active = GetActiveRecord();
    return (active != nullptr && active->name != nullptr) ? active->name : "";
}

void OvPluginPresetMgr::SetActiveRecordName(const char* name)
{
    TextPreset* active = GetActiveRecord();
    if (active == nullptr)
        return;
    // The new name is copied before the old one is freed. A failed allocation then leaves the old
    // name in place, and a caller may pass the record's own name.
    char* copy = FxStrDup(name != nullptr ? name : "");
    if (copy == nullptr)
        return;
    FxFree(active->name);
    active->name = copy;
}

// ---------------------------------------------------------------------------
// Compare records and undo

void OvPluginPresetMgr::PutCurBank()
{
    const TextPreset* active = GetActiveRecord();
    // Values go out straight from the record, not through SetParam, so switching or undoing marks
    // no bank by itself.
    if (active != nullptr && editor != nullptr)
        for (int i = 0; i < info->numPresetParams && i < active->numparam; ++i)
            editor->setParameterFromPreset(i, active->values[i]);
    UpdatePresetNames();
    NotifyPresetLoaded(true);
}

// Choosing the record that is already active returns early, so the editor is not sent all its
// values again.
void OvPluginPresetMgr::SelectBankA()
{
    if (activeBank == 0)
        return;
    activeBank = 0;
    PutCurBank();
}

void OvPluginPresetMgr::SelectBankB()
{
    if (activeBank == 1)
        return;
    activeBank = 1;
    PutCurBank();
}

void OvPluginPresetMgr::ToggleBank()
{
    activeBank = activeBank == 0 ? 1 : 0;
    PutCurBank();
}

// Overwrites the inactive record with the active one: with A active, B becomes a copy of A. What
// is heard does not change, so nothing is sent to the editor.
void OvPluginPresetMgr::CopyBank()
{
    TextPresetCopyInto(GetActiveRecord(), activeBank == 0 ? &bankB : &bankA);
}

void OvPluginPresetMgr::Undo()
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "Undo");
    // Swapping instead of copying makes a second Undo a redo: with 0.7 active and 0.2 stored, the
    // first call makes 0.2 active and stores 0.7, and the next call reverses that.
    std::swap(ActiveSlot(), UndoSlot());
    PutCurBank();
}

void OvPluginPresetMgr::SaveUndoPoints()
{
    // Both records get a new undo point, whichever of them is active.
    TextPresetCopyInto(bankA, &undoA);
    TextPresetCopyInto(bankB, &undoB);
}

void OvPluginPresetMgr::SetEditorParam(int index, float plainValue)
{
    if (editor != nullptr)
        editor->setParameterFromPreset(index, plainValue);
}

void OvPluginPresetMgr::NotifyPresetLoaded(bool firstBank)
{
    if (editor != nullptr)
        editor->presetLoaded(firstBank);
}

void OvPluginPresetMgr::SetBypass(bool bypassed)
{
    // The parameter at bypassParamIndex is an enable switch, so the value is inverted: bypassed
    // sends 0, not bypassed sends 1.
    SetEditorParam(info->bypassParamIndex, bypassed ? 0.0f : 1.0f);
}

// ---------------------------------------------------------------------------
// The first bank

void OvPluginPresetMgr::SelectPreset(int i)
{
    if (OvPresetMgr* bank = GetBank(0))
        bank->SelectPreset(i);
}

void OvPluginPresetMgr::NextPreset()
{
    if (OvPresetMgr* bank = GetBank(0))
        bank->NextPreset();
}

void OvPluginPresetMgr::PrevPreset()
{
    if (OvPresetMgr* bank = GetBank(0))
        bank->PrevPreset();
}

juce::StringArray OvPluginPresetMgr::GetFactoryPresetNames() const
{
    const OvPresetMgr* bank = GetBank(0);
    return bank != nullptr ? bank->GetFactoryPresetNames() : juce::StringArray();
}

juce::StringArray OvPluginPresetMgr::GetUserPresetNames() const
{
    const OvPresetMgr* bank = GetBank(0);
    return bank != nullptr ? bank->GetUserPresetNames() : juce::StringArray();
}

bool OvPluginPresetMgr::IsModified() const
{
    const OvPresetMgr* bank = GetBank(0);
    return bank != nullptr && bank->IsModified();
}

bool OvPluginPresetMgr::CanSaveCurPreset() const
{
    const OvPresetMgr* bank = GetBank(0);
    return bank != nullptr && bank->CanSaveCurPreset();
}

void OvPluginPresetMgr::SaveCurPreset()
{
    if (OvPresetMgr* bank = GetBank(0))
        bank->SaveCurPreset();
}

// Stores the current sound as a new user preset in the first bank and saves the file. The values
// come from the active record, so unsaved edits are included.
void OvPluginPresetMgr::SaveAsNewPreset(const juce::String& name)
{
    OvPresetMgr* bank = GetBank(0);
    if (bank == nullptr)
        return;
    const int version = info->products != nullptr ? info->products[0].version : 0;
    TextPreset* record = TextPresetNew(name.toRawUTF8(), info->productName, version, info->numPresetParams);
    if (record == nullptr)
        return;
    if (const TextPreset* active = GetActiveRecord())
    {
        const int n = active->numparam < record->numparam ? active->numparam : record->numparam;
        for (int i = 0; i < n; ++i)
            record->values[i] = active->values[i];
    }
    // Taken before AddUserPreset changes the bank, since a failed save has to return to this name
    // state.
    const OvPresetMgr::NameState before = bank->GetNameState();
    // A record the bank refuses is still ours and is freed here; an accepted one belongs to the
    // bank and must not be touched again.
    if (!bank->AddUserPreset(record, true))
    {
        TextPresetFree(record);
        return;
    }
    // A preset that could not be saved is not listed: the menu shows what the
    // file holds, and the sound stays in the active record for another try.
    SaveUserPresets("The preset \"" + name + "\" was not saved.", nullptr, [bank, before] {
        // SaveFailed runs this after it has reloaded the banks from the file, so the old name
        // state is put back over a list without the new preset.
        bank->SetNameState(before);
        bank->Recheck();
    });
}

// ---------------------------------------------------------------------------
// Names

void OvPluginPresetMgr::UpdateAllNames()
{
    for (OvPresetMgr* bank : banks)
        bank->UpdateCurName();
}

void OvPluginPresetMgr::ClearOtherBankNames()
{
    // Starts at 1 because the first bank keeps its name.
    for (int i = 1; i < banks.size(); ++i)
        banks.getUnchecked(i)->ClearCurName();
}

void OvPluginPresetMgr::UpdatePresetNames()
{
    // Clearing has to come first; the other way round would wipe whatever Recheck sets in the
    // other banks.
    ClearOtherBankNames();
    for (OvPresetMgr* bank : banks)
        bank->Recheck();
}

// ---------------------------------------------------------------------------
// Files

namespace
{
// A preset file as read: its bytes, how the read went and the records.
struct PresetFile
{
    OvReadStatus status = OvReadStatus::Missing;
    juce::MemoryBlock bytes;
    juce::String problem; // why it was not read whole (empty when it was, or is missing)
    // Owned by this struct until Distribute takes the records out and leaves the list empty.
    TextPresetList records = { nullptr, nullptr };

    PresetFile() = default;
    // Two copies would hold the same record list and both destructors would free it, so copying is
    // ruled out.
    PresetFile(const PresetFile&) = delete;
    PresetFile& operator=(const PresetFile&) = delete;
    ~PresetFile() { TextPresetListFree(&records); }

    // There is something at the path, and not all of it could be read.
    bool Damaged() const { return problem.isNotEmpty(); }
};

// The records of a file's bytes; a syntax error is the file's problem.
void ReadPresetText(const juce::MemoryBlock& bytes, PresetFile& out)
{
    char error[256] = { 0 };
    // Zero means a syntax error. Records read before the error stay in out.records, which is why
    // an import can still use the first part of a damaged file.
    if (TextPresetReadText(static_cast<const char*>(bytes.getData()), bytes.getSize(), &out.records, error) == 0)
        out.problem = juce::String::fromUTF8(error);
}

// Reads a preset file: only a regular file, never more than the limit, never
// blocking on a FIFO. The user-preset file is written by us alone, every line
// ended: there a last line without its end is a file cut short, and it is
// not read (a number cut in two would read as another value, a header cut
// short as a preset without values).
void ReadPresetFileAt(const juce::File& file, PresetFile& out, bool ownFile)
{
    juce::String reason;
    out.status = OvReadRegularFile(file, OvPluginPresetMgr::kMaxPresetFileBytes, out.bytes, reason);
    if (out.status == OvReadStatus::Ok)
    {
        const char* text = static_cast<const char*>(out.bytes.getData());
        const size_t size = out.bytes.getSize();
        if (ownFile && size > 0 && text[size - 1] != '\n')
        {
            size_t whole = size;
            while (whole > 0 && text[whole - 1] != '\n')
                --whole;
            const juce::MemoryBlock complete(text, whole);
            ReadPresetText(complete, out);
            if (out.problem.isEmpty())
                out.problem = "cut short: its last line has no end";
        }
        else
            ReadPresetText(out.bytes, out);
    }
    else if (out.status != OvReadStatus::Missing)
        out.problem = reason.isNotEmpty() ? reason : juce::String(OvReadStatusName(out.status));
}

bool SameFile(const OvUserFileSnapshot& seen, const PresetFile& now)
{
    // (Compared by hand: JUCE's comparison hands null pointers to memcmp
    // when both blocks are empty.)
    const size_t n = seen.bytes.getSize();
    // Status and bytes both count: a missing file and an empty one each have zero bytes but are
    // not the same.
    return seen.status == static_cast<int>(now.status) && n == now.bytes.getSize()
           && (n == 0 || std::memcmp(seen.bytes.getData(), now.bytes.getData(), n) == 0);
}

// The written text serves as a record's identity, so a changed name or value makes it a different
// record.
std::string RecordText(const TextPreset* p)
{
    std::string text;
    TextPresetAppendText(p, text);
    return text;
}

// The edits that turned `base` into `ours`, applied to `theirs` (records are
// the same when they write the same text):
// - records ours removed, or replaced (renamed, saved with new values), leave
//   theirs; a record ours left as it was but that a whole `theirs` no longer
//   has (another editor changed or removed it) is not brought back. When
//   theirs was not read whole (damaged, cut short, missing), what it lacks
//   was not removed by anyone: such records of ours stay, as if added;
// - records ours added take their place after the record they follow in
//   ours, or the end when they come after all of ours's other records;
// - a new order of ours's records is kept, in the places theirs has them;
// - everything theirs gained meanwhile stays where it is.
OvPresetList Merge(const OvPresetList& base, const OvPresetList& ours, const OvPresetList& theirs, bool theirsWhole)
{
    const int n = ours.size();
    std::vector<std::string> ourTexts;
    std::map<std::string, int> baseLeft;
    for (const TextPreset* p : base)
        ++baseLeft[RecordText(p)];
    std::vector<bool> added;
    for (const TextPreset* p : ours)
    {
        ourTexts.push_back(RecordText(p));
        int& left = baseLeft[ourTexts.back()];
        added.push_back(left == 0);
        if (left > 0)
            --left;
    }

    // Theirs without what ours removed (what remains of base).
    std::vector<const TextPreset*> kept;
    std::vector<std::string> keptTexts;
    for (const TextPreset* p : theirs)
    {
        std::string text = RecordText(p);
        auto removed = baseLeft.find(text);
        if (removed != baseLeft.end() && removed->second > 0)
        {
            --removed->second;
            continue;
        }
        kept.push_back(p);
        keptTexts.push_back(std::move(text));
    }

    // Ours's records that theirs still has, and where.
    std::vector<int> at((size_t)n, -1);
    std::vector<bool> used(kept.size(), false);
    std::vector<int> slots;
    for (int i = 0; i < n; ++i)
    {
        if (added[(size_t)i])
            continue;
        for (size_t k = 0; k < kept.size(); ++k)
            if (!used[k] && keptTexts[k] == ourTexts[(size_t)i])
            {
                used[k] = true;
                at[(size_t)i] = (int)k;
                slots.push_back((int)k);
                break;
            }
    }
    if (!theirsWhole)
        for (int i = 0; i < n; ++i)
            if (at[(size_t)i] < 0)
                added[(size_t)i] = true;

    // Ours's order in the places they take in theirs.
    std::sort(slots.begin(), slots.end());
    std::vector<const TextPreset*> skeleton = kept;
    for (int i = 0, next = 0; i < n; ++i)
        if (at[(size_t)i] >= 0)
        {
            skeleton[(size_t)slots[(size_t)next]] = ours[i];
            at[(size_t)i] = slots[(size_t)next++];
        }

    // Ours's additions: after the record they follow, or at the end.
    std::vector<std::vector<const TextPreset*>> after(skeleton.size() + 1); // [0]: before the first
    std::vector<const TextPreset*> atEnd;
    int lastPlaced = -1;
    int lastMatched = -1;
    for (int i = 0; i < n; ++i)
        if (at[(size_t)i] >= 0)
            lastMatched = i;
    for (int i = 0; i < n; ++i)
    {
        if (at[(size_t)i] >= 0)
            lastPlaced = at[(size_t)i];
        else if (added[(size_t)i])
        {
            if (i > lastMatched)
                atEnd.push_back(ours[i]);
            else
                after[(size_t)(lastPlaced + 1)].push_back(ours[i]);
        }
    }

    OvPresetList result;
    auto add = [&result](const TextPreset* p) {
        TextPreset* copy = CopyOf(p);
        if (copy != nullptr && !result.Add(copy))
            TextPresetFree(copy);
    };
    for (const TextPreset* p : after[0])
        add(p);
    for (size_t k = 0; k < skeleton.size(); ++k)
    {
        add(skeleton[k]);
        for (const TextPreset* p : after[k + 1])
            add(p);
    }
    for (const TextPreset* p : atEnd)
        add(p);
    return result;
}

bool IsWhole(const PresetFile& f)
{
    return f.status == OvReadStatus::Ok && !f.Damaged();
}

juce::String TooLargeReason(size_t bytes)
{
    return "the presets would take " + juce::String((juce::int64)bytes) + " bytes, more than the "
           + juce::String((juce::int64)OvPluginPresetMgr::kMaxPresetFileBytes) + " bytes a presets file may hold";
}

} // namespace

juce::File OvPluginPresetMgr::GetLockFile(const juce::File& presetsFile)
{
    // Beside the file that is written: every path that links to it takes the
    // same lock.
    juce::String ignored;
    juce::File written = OvResolveLinks(presetsFile, ignored);
    if (written == juce::File())
        written = presetsFile;
    return written.getSiblingFile("." + written.getFileName() + ".lock");
}

// Empties `records` into one list per bank. Each record ends up owned by a list or freed, so
// afterwards the caller has only the lists to look after.
void OvPluginPresetMgr::Distribute(TextPresetList& records, std::vector<OvPresetList>& perBank) const
{
    perBank.clear();
    // One list per bank, even when there are no records, so that bank and list indexes agree.
    perBank.resize((size_t)banks.size());

    // Records of the earlier products become records of this one; at most
    // one converter runs per record.
    for (TextPreset** slot = &records.head; *slot != nullptr; slot = &(*slot)->next)
    {
        TextPreset* old = *slot;
        for (int r = 0; r < info->numConverters; ++r)
        {
            const OvPresetConverter& row = info->converters[r];
            if (row.oldPlugName == nullptr || old->plug == nullptr || std::strcmp(row.oldPlugName, old->plug) != 0)
                continue;
            if (row.convert != nullptr)
                if (TextPreset* converted = row.convert(old))
                {
                    // The new record takes over the link before the old one is freed; the loop
                    // then moves on through it. If the conversion gives null, the old record stays
                    // in the chain.
                    converted->next = old->next;
                    *slot = converted;
                    TextPresetFree(old);
                }
            // Leaves after the first matching row, even if its conversion failed, so a converted
            // record is not converted again.
            break;
        }
    }

    // Each record to the first bank of its plug name; the others are lost.
    TextPreset* p = records.head;
    // Detached first, so that freeing the emptied list later does not touch records the banks now
    // own.
    records.head = nullptr;
    records.tail = nullptr;
    while (p != nullptr)
    {
        // The link is saved before it is cut, because the record may be freed below.
        TextPreset* next = p->next;
        p->next = nullptr;
        int target = -1;
        for (int b = 0; b < banks.size() && target < 0; ++b)
            if (p->plug != nullptr && std::strcmp(banks.getUnchecked(b)->GetPlugName(), p->plug) == 0)
                target = b;
        if (target < 0 || !perBank[(size_t)target].Add(p))
            TextPresetFree(p);
        p = next;
    }
}

// Puts merged lists into the banks while keeping the selected user preset selected, though its
// position may have moved.
void OvPluginPresetMgr::InstallUserPresets(std::vector<OvPresetList>& perBank)
{
    for (int b = 0; b < banks.size() && b < (int)perBank.size(); ++b)
    {
        OvPresetMgr* bank = banks.getUnchecked(b);
        const int f = bank->GetNumFactoryPresets();
        const int cur = bank->GetCurIndex();
        // Indexes count factory presets first: with 69 of them, index 70 is user preset 1. A lower
        // index is a factory preset and needs no new search.
        const TextPreset* current = cur >= f ? bank->GetUserPresets()[cur - f] : nullptr;
        // The text is taken before SetUserPresets replaces the list, because the record behind
        // `current` may not outlive that call. Later the pointer is only compared with null.
        const std::string currentText = current != nullptr ? RecordText(current) : std::string();
        bank->SetUserPresets(perBank[(size_t)b]);
        if (current != nullptr)
        {
            const OvPresetList& users = bank->GetUserPresets();
            // The first record with equal text is chosen. If the merge dropped the preset, the
            // index stays as SetUserPresets left it.
            for (int j = 0; j < users.size(); ++j)
                if (RecordText(users[j]) == currentText)
                {
                    bank->SetCurIndex(f + j);
                    break;
                }
        }
    }
}

std::string OvPluginPresetMgr::FileText(const std::vector<OvPresetList>& perBank)
{
    std::string text;
    for (const OvPresetList& list : perBank)
        for (const TextPreset* p : list)
            TextPresetAppendText(p, text);
    return text;
}

bool OvPluginPresetMgr::WritePresetFile(const juce::String& path, juce::String* reason)
{
    juce::String why;
    bool written = false;
    if (path.isEmpty())
        why = "no file name";
    else
    {
        const juce::File target = juce::File::isAbsolutePath(path)
                                      ? juce::File(path)
                                      : juce::File::getCurrentWorkingDirectory().getChildFile(path);
        std::string text;
        for (const OvPresetMgr* bank : banks)
            if (bank != nullptr && !bank->IsLinked())
                for (const TextPreset* p : bank->GetUserPresets())
                    TextPresetAppendText(p, text);
        // Never a file that would not be read back whole.
        if (text.size() > kMaxPresetFileBytes)
            why = TooLargeReason(text.size());
        else
            written = OvWriteFileReplacing(target, text.data(), text.size(), why);
    }
    if (reason != nullptr)
        *reason = why;
    return written;
}

int OvPluginPresetMgr::ReadPresetFile(const juce::String& path, juce::String* problem)
{
    int added = 0;
    PresetFile file;
    if (path.isNotEmpty())
        ReadPresetFileAt(juce::File::isAbsolutePath(path) ? juce::File(path)
                                                          : juce::File::getCurrentWorkingDirectory().getChildFile(path),
                         file, false);
    if (file.Damaged() && gOvLogLevel >= 2)
        OvLogError(kTag, "error reading preset file %s:\n%s", path.toRawUTF8(), file.problem.toRawUTF8());

    std::vector<OvPresetList> perBank;
    Distribute(file.records, perBank);
    for (int b = 0; b < banks.size() && b < (int)perBank.size(); ++b)
    {
        OvPresetList& list = perBank[(size_t)b];
        for (int i = 0; i < list.size(); ++i)
            if (banks.getUnchecked(b)->AddUserPreset(list[i], false))
                ++added;
            else
                TextPresetFree(list[i]);
        list.Clear();
    }
    if (problem != nullptr)
        *problem = file.problem;
    UpdatePresetNames();
    return added;
}

bool OvPluginPresetMgr::SaveFailed(const juce::String& whatIsLost, const juce::String& problem, const juce::File& kept,
                                   const std::function<void()>& undo)
{
    if (gOvLogLevel >= 2)
        OvLogError(kTag, "cannot write preset file %s: %s", userPresetsFile.toRawUTF8(),
                   problem.replaceCharacter('\n', ' ').toRawUTF8());
    // The banks show what the file holds (and, when it cannot be read whole,
    // still what this editor listed).
    ReloadUserPresets();
    if (undo)
        undo();
    juce::String text;
    if (whatIsLost.isNotEmpty())
        text << whatIsLost << "\n\n";
    text << problem << "\n\nThe file on disk was not changed.";
    if (kept != juce::File())
        text << "\n\nIt could not be read whole, and a copy of it was kept as:\n" << kept.getFullPathName();
    OvTellUser(editor, "Presets not saved", text);
    return false;
}

bool OvPluginPresetMgr::SaveUserPresets(const juce::String& whatIsLost, const OvUserFileSnapshot* base,
                                        const std::function<void()>& undo)
{
    const juce::File file(userPresetsFile);
    juce::File kept;
    juce::String damage;
    juce::String failure; // what could not be done, for the user
    bool installed = false;
    bool missingAgain = false;
    const juce::String notSaved = "The user presets file\n" + file.getFullPathName() + "\nwas not saved: ";
    // Under the lock; nothing here waits for the user.
    [&] {
        // The per-user folder may not exist yet on a first save.
        juce::File badFolder;
        juce::String why;
        if (!OvMakeFolders(file.getParentDirectory(), badFolder, why))
        {
            failure = notSaved + "the folder\n" + badFolder.getFullPathName() + "\ncould not be made: " + why + ".";
            return;
        }
        const juce::File lockFile = GetLockFile(file);
        // In the per-user folder the lock file is the product's own: one that
        // cannot be used (left by another user, a folder, a link) is replaced.
        const OvFileLock lock(lockFile, kLockTimeoutMs, lockFile.getParentDirectory() == file.getParentDirectory());
        if (!lock.isLocked())
        {
            failure = notSaved + "the lock file that guards it,\n" + lockFile.getFullPathName() + "\ncould not be used: "
                      + lock.getReason() + ".";
            return;
        }
        if (lock.getReplaced().isNotEmpty() && gOvLogLevel >= 2)
            OvLogError(kTag, "lock file %s could not be used (%s); replaced", lockFile.getFullPathName().toRawUTF8(),
                       lock.getReplaced().toRawUTF8());

        PresetFile now;
        ReadPresetFileAt(file, now, true);
        const OvUserFileSnapshot& since = base != nullptr ? *base : seen;
        const bool changed = !SameFile(since, now);
        // Only a file read whole says what another writer removed; from one
        // that is damaged, cut short or gone nothing this editor lists is
        // taken as removed.
        const bool whole = IsWhole(now);
        missingAgain = now.status == OvReadStatus::Missing && since.status == static_cast<int>(OvReadStatus::Ok);

        std::vector<OvPresetList> lists((size_t)banks.size());
        if (!changed)
            for (int b = 0; b < banks.size(); ++b)
                lists[(size_t)b] = banks.getUnchecked(b)->CopyUserPresets();
        else
        {
            // Another editor saved since: our edits go onto its records.
            PresetFile then;
            if (since.status == static_cast<int>(OvReadStatus::Ok))
                ReadPresetText(since.bytes, then);
            std::vector<OvPresetList> baseLists, theirLists;
            Distribute(then.records, baseLists);
            Distribute(now.records, theirLists);
            for (int b = 0; b < banks.size(); ++b)
            {
                lists[(size_t)b] = Merge(baseLists[(size_t)b], banks.getUnchecked(b)->GetUserPresets(),
                                         theirLists[(size_t)b], whole);
                baseLists[(size_t)b].FreeAll();
                theirLists[(size_t)b].FreeAll();
            }
        }
        for (int b = 0; b < banks.size(); ++b)
            if (banks.getUnchecked(b)->IsLinked())
                lists[(size_t)b].FreeAll();
        const std::string text = FileText(lists);
        auto freeLists = [&lists] {
            for (OvPresetList& l : lists)
                l.FreeAll();
        };

        // Never a file that would not read back whole.
        if (text.size() > kMaxPresetFileBytes)
        {
            freeLists();
            failure = notSaved + TooLargeReason(text.size()) + ".";
            return;
        }

        // A file not read whole is kept before it is replaced: what could not
        // be read is still the user's.
        bool replaceItself = false;
        if (now.Damaged() && !file.isDirectory())
        {
            if (!OvKeepFileAside(file, file.getFileNameWithoutExtension() + " damaged",
                                 file.getFileExtension().trimCharactersAtStart("."), kept, why))
            {
                freeLists();
                failure = "The user presets file could not be written:\n" + file.getFullPathName()
                          + "\nit could not be read whole (" + now.problem + "), and no copy of it could be kept ("
                          + why + ").";
                return;
            }
            damage = now.problem;
            if (gOvLogLevel >= 2)
                OvLogError(kTag, "preset file %s could not be read whole (%s); kept as %s",
                           userPresetsFile.toRawUTF8(), damage.toRawUTF8(), kept.getFullPathName().toRawUTF8());
            // A FIFO or a link to a device was moved aside as it was: the
            // new file takes its place instead of being written through it.
            replaceItself = now.status == OvReadStatus::NotRegular;
        }

        juce::String reason;
        if (!OvWriteFileReplacing(file, text.data(), text.size(), reason, !replaceItself))
        {
            freeLists();
            failure = "The user presets file could not be written:\n" + file.getFullPathName() + "\n" + reason + ".";
            return;
        }
        if (changed)
            InstallUserPresets(lists);
        installed = changed;
        freeLists();
        seen.bytes = juce::MemoryBlock(text.data(), text.size());
        seen.status = static_cast<int>(OvReadStatus::Ok);
    }();
    if (failure.isNotEmpty())
        return SaveFailed(whatIsLost, failure, kept, undo);
    if (installed)
        UpdatePresetNames();
    if (missingAgain && gOvLogLevel >= 3)
        OvLogInfo(kTag, "preset file %s was gone; written again with the presets this editor lists",
                  userPresetsFile.toRawUTF8());

    ownChange = true;
    if (broadcaster != nullptr)
        broadcaster->sendChangeMessage();

    if (kept != juce::File())
        OvTellUser(editor, "User presets file damaged",
                   "The user presets file\n" + file.getFullPathName() + "\ncould not be read whole (" + damage
                       + ").\n\nBefore it was saved again, the file as it was has been kept as:\n"
                       + kept.getFullPathName()
                       + "\n\nEvery preset this editor listed, and every one that could still be read, is in the "
                         "user presets file again.");
    return true;
}

void OvPluginPresetMgr::ReloadUserPresets()
{
    PresetFile file;
    ReadPresetFileAt(juce::File(userPresetsFile), file, true);
    if (file.Damaged() && gOvLogLevel >= 2)
        OvLogError(kTag, "error reading preset file %s:\n%s", userPresetsFile.toRawUTF8(), file.problem.toRawUTF8());
    std::vector<OvPresetList> perBank;
    if (!IsWhole(file) && seen.status == static_cast<int>(OvReadStatus::Ok))
    {
        // A file that is damaged, cut short or gone says nothing about what
        // was removed: the records of the version this editor last saw stay,
        // with whatever else can still be read. That version stays the one
        // seen, so that the next save merges onto it.
        PresetFile then;
        ReadPresetText(seen.bytes, then);
        std::vector<OvPresetList> seenLists, theirLists;
        Distribute(then.records, seenLists);
        Distribute(file.records, theirLists);
        perBank.resize((size_t)banks.size());
        for (int b = 0; b < banks.size(); ++b)
        {
            perBank[(size_t)b] = Merge(seenLists[(size_t)b], seenLists[(size_t)b], theirLists[(size_t)b], false);
            seenLists[(size_t)b].FreeAll();
            theirLists[(size_t)b].FreeAll();
        }
    }
    else
    {
        seen.bytes.swapWith(file.bytes);
        seen.status = static_cast<int>(file.status);
        Distribute(file.records, perBank);
    }
    for (OvPresetMgr* bank : banks)
        bank->ClearUserPresets();
    for (int b = 0; b < banks.size() && b < (int)perBank.size(); ++b)
    {
        OvPresetList& list = perBank[(size_t)b];
        for (int i = 0; i < list.size(); ++i)
            if (!banks.getUnchecked(b)->AddUserPreset(list[i], false))
                TextPresetFree(list[i]);
        list.Clear();
    }
    UpdatePresetNames();
}

bool OvPluginPresetMgr::ImportPresetFile(const juce::String& path)
{
    OvPresetMgr* first = GetBank(0);
    // Taken before ReadPresetFile adds presets, so a failed save can restore the first bank's name
    // state.
    const OvPresetMgr::NameState before = first != nullptr ? first->GetNameState() : OvPresetMgr::NameState();
    juce::String problem;
    const int added = ReadPresetFile(path, &problem);
    if (problem.isNotEmpty())
        OvTellUser(editor, "Import incomplete",
                   "The file\n" + path + "\ncould not be read whole (" + problem + ").\n\n"
                       + (added > 0 ? juce::String(added) + " preset(s) read before that point are imported."
                                    : juce::String("No preset was imported.")));
    // With nothing added there is nothing to save. A file without presets, or a missing one,
    // counts as success; a read problem gives false.
    if (added == 0)
        return problem.isEmpty();
    const bool saved = SaveUserPresets(juce::String(added) + " imported preset(s) were not added.", nullptr,
                                       [first, before] {
                                           if (first != nullptr)
                                           {
                                               first->SetNameState(before);
                                               first->Recheck();
                                           }
                                       });
    // A partly read file gives false even though the presets it yielded were saved.
    return saved && problem.isEmpty();
}

bool OvPluginPresetMgr::ExportPresetFile(const juce::String& path)
{
    // Exported onto the user-preset file itself: a save like any other, so
    // that what other editors saved there stays.
    juce::String ignored;
    // Links are resolved on both sides, so a link that leads to the user presets file is
    // recognised as that file.
    const juce::File target = OvResolveLinks(juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File(), ignored);
    if (target != juce::File() && target == OvResolveLinks(juce::File(userPresetsFile), ignored))
        return SaveUserPresets("Nothing was exported.");
    juce::String reason;
    if (WritePresetFile(path, &reason))
        return true;
    if (gOvLogLevel >= 2)
        OvLogError(kTag, "cannot write preset file %s: %s", path.toRawUTF8(), reason.toRawUTF8());
    OvTellUser(editor, "Presets not exported",
               "The presets could not be written to\n" + path + "\n" + reason + ".\n\nNothing was exported.");
    return false;
}

void OvPluginPresetMgr::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (gOvLogLevel >= 4)
        OvLogDebug(kTag, "changeListenerCallback");
    // Several saves may arrive as one message, this manager's own among
    // them: the file tells whether anything but our own save changed it.
    ownChange = false;
    PresetFile now;
    ReadPresetFileAt(juce::File(userPresetsFile), now, true);
    if (!SameFile(seen, now))
        ReloadUserPresets();
}
