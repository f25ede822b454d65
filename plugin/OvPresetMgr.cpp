/*
 * Keeps a bank of presets, factory records first and user records after them, and moves values
 * between those records and the parameters by way of the owner. Selecting a preset ends in
 * PutCurPreset, which sends the record's values as one edit. A later parameter change only raises
 * needsCheck; UpdateCurName then compares the values with the records and settles index, name and
 * star together. Changes to the user list are made in memory and then handed to the owner for
 * saving, with a NameState taken first so that a failed save can put the shown name back. User
 * records are reached through UserBank, while index, name and flags belong to each bank.
 */
#include "plugin/OvPresetMgr.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "fxlib/Fx.h"
#include "fxlib/FxUIParam.h"
#include "fxlib/OvLog.h"
#include "fxlib/TextPreset.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPluginInfo.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvProcessor.h"

namespace
{
constexpr const char* kTag = "OvPresetMgr";
// Banks linked to banks linked to ...: the walk stops after this many steps.
constexpr int kMaxLinkDepth = 16;

// A missing record and a missing name both read as "", so the result can go straight into string
// functions and log lines.
const char* NameOf(const TextPreset* p)
{
    return (p != nullptr && p->name != nullptr) ? p->name : "";
}
} // namespace

// ---------------------------------------------------------------------------
// OvPresetList

OvPresetList::~OvPresetList()
{
    FxFree(items);
}

OvPresetList::OvPresetList(OvPresetList&& other) noexcept
    : items(other.items), count(other.count), capacity(other.capacity)
{
    // The source has to forget the array, or both destructors would free it.
    other.items = nullptr;
    other.count = 0;
    other.capacity = 0;
}

OvPresetList& OvPresetList::operator=(OvPresetList&& other) noexcept
{
    if (this != &other)
    {
        // Only the pointer array is released here. Records the target still holds are not freed,
        // which is why SetUserPresets calls FreeAll before it assigns.
        FxFree(items);
        items = other.items;
        count = other.count;
        capacity = other.capacity;
        other.items = nullptr;
        other.count = 0;
        other.capacity = 0;
    }
    return *this;
}

bool OvPresetList::Reserve(int needed)
{
    if (needed <= capacity)
        return true;
    // Capacity starts at 8 and doubles: with 8 records held, a ninth asks for 9 and gets 16.
    int newCapacity = capacity < 8 ? 8 : capacity;
    while (newCapacity < needed)
    {
        // Stops the doubling before it could overflow an int; the largest capacity handed out is
        // 2^29.
        if (newCapacity > (1 << 28))
            return false;
        newCapacity *= 2;
    }
    // The old array stays in use until the new one exists, so a failed allocation leaves the list
    // as it was.
    auto* grown = static_cast<TextPreset**>(FxAlloc(sizeof(TextPreset*) * static_cast<size_t>(newCapacity)));
    if (grown == nullptr)
        return false;
    if (count > 0)
        std::memcpy(grown, items, sizeof(TextPreset*) * static_cast<size_t>(count));
    FxFree(items);
    items = grown;
    capacity = newCapacity;
    return true;
}

bool OvPresetList::Add(TextPreset* p)
{
    return Insert(count, p);
}

bool OvPresetList::Insert(int i, TextPreset* p)
{
    if (!Reserve(count + 1))
        return false;
    // An index below 0 inserts at the front and one past the end appends, so the position alone
    // never makes Insert fail.
    if (i < 0)
        i = 0;
    if (i > count)
        i = count;
    // Source and target overlap by all but one slot, which memmove allows and memcpy does not.
    if (i < count)
        std::memmove(items + i + 1, items + i, sizeof(TextPreset*) * static_cast<size_t>(count - i));
    items[i] = p;
    ++count;
    return true;
}

TextPreset* OvPresetList::RemoveAt(int i)
{
    if (i < 0 || i >= count)
        return nullptr;
    // Later records move down by one, so indexes above i that a caller kept now mean the next
    // record. Capacity is kept.
    TextPreset* p = items[i];
    if (i < count - 1)
        std::memmove(items + i, items + i + 1, sizeof(TextPreset*) * static_cast<size_t>(count - 1 - i));
    --count;
    return p;
}

TextPreset* OvPresetList::Set(int i, TextPreset* p)
{
    if (i < 0 || i >= count)
        return nullptr;
    TextPreset* old = items[i];
    items[i] = p;
    return old;
}

void OvPresetList::Clear()
{
    // The array and its capacity stay for reuse; whoever calls this must already hold the record
    // pointers elsewhere, or they are lost.
    count = 0;
}

void OvPresetList::FreeAll()
{
    for (int i = 0; i < count; ++i)
        TextPresetFree(items[i]);
    FxFree(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

// ---------------------------------------------------------------------------
// OvPresetMgr

OvPresetMgr::OvPresetMgr(const char* plugName_, int version, const OvFactoryPreset* table, int tableCount, int count_)
    : plugName(plugName_ != nullptr ? plugName_ : ""), count(count_ > 0 ? count_ : 0)
{
    // A null table gives an empty bank. A row whose record cannot be allocated is left out, and
    // the rows after it then take lower indexes than in the table.
    for (int r = 0; table != nullptr && r < tableCount; ++r)
    {
        TextPreset* p = TextPresetNew(table[r].name, plugName, version, count);
        if (p == nullptr)
            continue;
        if (table[r].values != nullptr && count > 0)
            TextPresetSetValues(table[r].values, p);
        // A failed Add leaves the record with the caller, so it is freed here.
        if (!factory.Add(p))
            TextPresetFree(p);
    }
    displayName = FxStrDup("");
}

OvPresetMgr::OvPresetMgr(const OvPluginInfo& info)
    : OvPresetMgr(info.productName, info.products != nullptr ? info.products[0].version : 0, info.factoryPresets,
                  info.numFactoryPresets, info.numPresetParams)
{
}

OvPresetMgr::~OvPresetMgr()
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "~OvPresetMgr");
    ClearFactoryPresets();
    ClearUserPresets();
    FxFree(displayName);
}

OvPresetMgr* OvPresetMgr::UserBank()
{
    // Follows the links to the bank that holds the user list. The depth limit ends the walk even
    // if banks link to each other in a ring.
    OvPresetMgr* bank = this;
    for (int depth = 0; bank->linked && bank->link != nullptr && depth < kMaxLinkDepth; ++depth)
        bank = bank->link;
    return bank;
}

const OvPresetMgr* OvPresetMgr::UserBank() const
{
    return const_cast<OvPresetMgr*>(this)->UserBank();
}

OvPresetList& OvPresetMgr::GetUserPresets()
{
    return UserBank()->user;
}

const OvPresetList& OvPresetMgr::GetUserPresets() const
{
    return UserBank()->user;
}

int OvPresetMgr::GetNumUserPresets() const
{
    return GetUserPresets().size();
}

int OvPresetMgr::GetNumPresets() const
{
    return factory.size() + GetNumUserPresets();
}

// With 3 factory and 2 user presets, 7 becomes 4 and -1 becomes 0. An empty bank also gives 0,
// which is then no valid index, so GetPreset tests for that case first.
int OvPresetMgr::ClampIndex(int i) const
{
    if (i < 0)
        return 0;
    const int last = GetNumPresets() - 1;
    if (i <= last)
        return i;
    return last < 0 ? 0 : last;
}

TextPreset* OvPresetMgr::GetPreset(int i) const
{
    if (GetNumPresets() == 0)
        return nullptr;
    i = ClampIndex(i);
    const int f = factory.size();
    // Past the factory records the index is shifted down: with 3 factory presets, index 4 is user
    // record 1.
    return i < f ? factory[i] : GetUserPresets()[i - f];
}

const float* OvPresetMgr::GetPresetValues(int i) const
{
    const TextPreset* p = GetPreset(i);
    return p != nullptr ? p->values : nullptr;
}

void OvPresetMgr::SelectPreset(int i)
{
    current = ClampIndex(i);
    PutCurPreset();
}

void OvPresetMgr::NextPreset()
{
    const int n = GetNumPresets();
    // With 5 presets, index 4 goes on to 0. An empty bank also ends at 0, since 1 is greater than
    // -1.
    current = (current + 1 > n - 1) ? 0 : current + 1;
    PutCurPreset();
}

void OvPresetMgr::PrevPreset()
{
    const int n = GetNumPresets();
    current = current - 1 < 0 ? (n > 0 ? n - 1 : 0) : current - 1;
    PutCurPreset();
}

void OvPresetMgr::PutCurPreset()
{
    // The user list may have shrunk since the index was set.
    current = ClampIndex(current);
    const TextPreset* record = GetPreset(current);
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "PutCurPreset %d (%s)", current, NameOf(record));
    // An empty bank has nothing to send; name and flags stay as they are.
    if (record == nullptr)
        return;

    if (owner != nullptr)
    {
        // One edit, so one undo step.
        owner->BeginEdit();
        // Value i of the record belongs to parameter first + i, as the bank may cover only a part
        // of the parameters.
        for (int i = 0; i < count; ++i)
            owner->SetParam(first + i, PresetValue(record, i), false);
        owner->EndEdit();
    }

    // The record may have been replaced meanwhile (an editor callback), so
    // its name is taken again.
    record = GetPreset(current);
    SetCurName(NameOf(record));
    // Cleared after the values are sent, so a check that MarkIfCovers asked for during the edit
    // does not run for the preset's own values.
    needsCheck = false;
    // The values are now the preset's own: the menu ticks it again.
    modified = false;

    if (owner != nullptr)
    {
        const bool firstBank = IsFirstBank();
        if (firstBank && owner->HasMultipleBanks())
            owner->UpdatePresetNames();
        owner->NotifyPresetLoaded(firstBank);
    }
}

bool OvPresetMgr::IsFirstBank() const
{
    // True implies that there is an owner, so callers use the owner without a further test once
    // this has returned true.
    return owner != nullptr && owner->IsFirstBank(this);
}

const char* OvPresetMgr::GetCurName() const
{
    if (IsFirstBank())
        return owner->GetActiveRecordName();
    return GetDisplayName();
}

void OvPresetMgr::SetCurName(const char* name)
{
    if (name == nullptr)
        name = "";
    // The copy comes before anything is released: if memory runs out, the bank keeps its old name
    // and the owner's record is not touched.
    char* copy = FxStrDup(name);
    if (copy == nullptr)
        return;
    FxFree(displayName);
    displayName = copy;
    if (IsFirstBank())
        owner->SetActiveRecordName(name);
}

void OvPresetMgr::ClearCurName()
{
    SetCurName("");
}

void OvPresetMgr::MarkIfCovers(int index)
{
    // Only marks; the comparison waits for UpdateCurName, so many changes in a row cost one
    // search. With first 10 and count 4, indexes 10 to 13 count.
    if (index >= first && index < first + count)
        needsCheck = true;
}

void OvPresetMgr::UpdateCurName()
{
    if (!needsCheck)
        return;

    // Searching from the current preset first keeps the selection when several presets hold equal
    // values: if 1 and 3 both match and 3 is current, 3 stays. Only when nothing from there to the
    // end matches does the search start again at 0.
    int k = FindMatchingPreset(current);
    if (k < 0)
        k = FindMatchingPreset(0);

    if (k >= 0)
    {
        modified = false;
        SetCurName(NameOf(GetPreset(k)));
        current = k;
    }
    else
    {
        const char* name = IsFirstBank() ? owner->GetActiveRecordName() : GetDisplayName();
        if (name == nullptr)
            name = "";
        modified = true;
        const size_t len = std::strlen(name);
        // "Warm" becomes "Warm*" once; a name that already ends in a star is left alone, so
        // further changes add no more. An empty name gets no star, though modified is set all the
        // same.
        if (len > 0 && name[len - 1] != '*')
        {
            char starred[256];
            FxSnprintf(starred, sizeof starred, "%s*", name);
            char* copy = FxStrDup(starred);
            if (copy != nullptr)
            {
                FxFree(displayName);
                displayName = copy;
                if (IsFirstBank())
                    owner->SetActiveRecordName(starred);
            }
        }
    }
    needsCheck = false;
}

float OvPresetMgr::PresetValue(const TextPreset* record, int i) const
{
    // The index i counts within the bank. For a bank of 12 and a record of 10 values, 10 and 11
    // fall through to the defaults below, or to 0 when no parameter can be found.
    if (i < record->numparam && record->values != nullptr)
        return record->values[i];
    // A record with fewer values than the bank covers (from an older or a
    // hand-made file) stands for the parameters' defaults in the rest.
    OvProcessor* processor = owner != nullptr ? owner->GetProcessor() : nullptr;
    const OvParameter* param = processor != nullptr ? processor->GetOvParam(first + i) : nullptr;
    return param != nullptr ? param->getDesc()->defaultValue : 0.0f;
}

bool OvPresetMgr::PresetMatches(const TextPreset* record) const
{
    // A bank that covers no parameters matches everything, even a null record or a bank without an
    // owner, so this test must stay first.
    if (count == 0)
        return true;
    if (record == nullptr || owner == nullptr)
        return false;
    const TextPreset* active = owner->GetActiveRecord();
    OvProcessor* processor = owner->GetProcessor();
    if (active == nullptr || processor == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int index = first + i;
        // The active record may end before the bank's range does; what lies beyond is not compared
        // and does not prevent a match.
        if (index >= active->numparam)
            break;
        const OvParameter* param = processor->GetOvParam(index);
        if (param == nullptr)
            continue;
        // Both values are normalised so that one tolerance suits parameters of very different
        // ranges: 0.5000 and 0.5008 match, 0.5000 and 0.5020 do not.
        const float a = param->convertToNormalised(active->values[index]);
        const float b = param->convertToNormalised(PresetValue(record, i));
        const float d = a - b;
        // A NaN on either side is a difference, not a match.
        if (!(std::fabs(d) <= 0.001))
            return false;
    }
    return true;
}

int OvPresetMgr::FindMatchingPreset(int start) const
{
    if (owner == nullptr)
        return -1;
    if (start < 0)
        start = 0;
    const int f = factory.size();
    for (int i = start; i < f; ++i)
        if (PresetMatches(factory[i]))
            return i;
    const OvPresetList& users = GetUserPresets();
    // With 5 factory presets, start 7 begins at user record 2, while start 3 tries factory 3 and 4
    // and then the user records from 0.
    for (int j = start - f > 0 ? start - f : 0; j < users.size(); ++j)
        if (PresetMatches(users[j]))
            return f + j;
    return -1;
}

int OvPresetMgr::FindMatchingPresetFromCurrent() const
{
    const int k = FindMatchingPreset(current);
    return k >= 0 ? k : FindMatchingPreset(0);
}

void OvPresetMgr::Recheck()
{
    current = ClampIndex(current);
    // UpdateCurName returns at once without this flag, so it is raised to force a comparison.
    needsCheck = true;
    UpdateCurName();
}

juce::StringArray OvPresetMgr::GetFactoryPresetNames() const
{
    juce::StringArray names;
    // A record without a name still adds an empty entry, so positions in the array equal preset
    // indexes.
    for (const TextPreset* p : factory)
        names.add(juce::String::fromUTF8(NameOf(p)));
    return names;
}

juce::StringArray OvPresetMgr::GetUserPresetNames() const
{
    juce::StringArray names;
    for (const TextPreset* p : GetUserPresets())
        names.add(juce::String::fromUTF8(NameOf(p)));
    return names;
}

bool OvPresetMgr::AddUserPreset(TextPreset* record, bool select)
{
    if (record == nullptr)
        return false;
    // The list keeps the order from here on. The link is dropped before Add, so it is gone even if
    // Add fails and the caller keeps the record.
    record->next = nullptr;
    OvPresetList& users = GetUserPresets();
    if (!users.Add(record))
        return false;
    if (select)
    {
        // The new record is the last one in the combined order.
        current = factory.size() + users.size() - 1;
        SetCurName(NameOf(record));
        modified = false;
    }
    return true;
}

bool OvPresetMgr::CanSaveCurPreset() const
{
    const int f = factory.size();
    return current >= f && current < GetNumPresets() && displayName != nullptr && displayName[0] != '\0';
}

OvPresetMgr::NameState OvPresetMgr::GetNameState() const
{
    NameState state;
    state.current = current;
    state.displayName = GetDisplayName();
    state.activeName = IsFirstBank() ? owner->GetActiveRecordName() : "";
    state.modified = modified;
    state.needsCheck = needsCheck;
    return state;
}

void OvPresetMgr::SetNameState(const NameState& state)
{
    // The list may have another length than when the state was taken.
    current = ClampIndex(state.current);
    // Written directly and not through SetCurName, which would give the owner's record the same
    // text; the two names were saved apart and are put back apart.
    if (char* copy = FxStrDup(state.displayName.c_str()))
    {
        FxFree(displayName);
        displayName = copy;
    }
    if (IsFirstBank())
        owner->SetActiveRecordName(state.activeName.c_str());
    modified = state.modified;
    needsCheck = state.needsCheck;
}

void OvPresetMgr::SaveCurPreset()
{
    if (!CanSaveCurPreset() || owner == nullptr)
        return;
    TextPreset* record = GetUserPresets()[current - factory.size()];
    const TextPreset* active = owner->GetActiveRecord();
    if (record == nullptr || active == nullptr)
        return;
    // Taken before the star goes, since this is what the menu shows again if the save fails.
    const NameState before = GetNameState();
    const juce::String notSaved = "The preset \"" + juce::String::fromUTF8(NameOf(record)) + "\" was not saved.";
    // The active record is indexed over all parameters, the stored one over the bank only. With 20
    // active values, first 8 and a record of 10, the smaller of 12 and 10 is copied.
    int n = active->numparam - first;
    if (n > record->numparam)
        n = record->numparam;
    for (int i = 0; i < n; ++i)
        record->values[i] = active->values[first + i];
    modified = false;
    SetCurName(NameOf(record));
    needsCheck = false;
    // A failed save leaves the bank as the file is: the preset keeps its
    // stored values and the name its star.
    owner->SaveUserPresets(notSaved, nullptr, [this, before] { SetNameState(before); });
}

OvPresetList OvPresetMgr::CopyUserPresets() const
{
    OvPresetList copies;
    for (const TextPreset* p : GetUserPresets())
    {
        TextPreset* copy = nullptr;
        // A record that cannot be copied is skipped, so the result can be shorter than the user
        // list.
        if (!TextPresetCopyInto(p, &copy))
            continue;
        if (!copies.Add(copy))
            TextPresetFree(copy);
    }
    return copies;
}

void OvPresetMgr::SetUserPresets(OvPresetList& records)
{
    OvPresetList& users = GetUserPresets();
    // Moving a list in does not free the old records, so this comes first. Pointers to user
    // records taken before this call are invalid afterwards.
    users.FreeAll();
    users = std::move(records);
    for (TextPreset* p : users)
        if (p != nullptr)
            p->next = nullptr;
    const int last = factory.size() + users.size() - 1;
    if (current > last)
        current = last < 0 ? 0 : last;
}

void OvPresetMgr::ClearUserPresets()
{
    GetUserPresets().FreeAll();
}

void OvPresetMgr::ClearFactoryPresets()
{
    factory.FreeAll();
}

void OvPresetMgr::WriteUserPresets(FILE* file) const
{
    // A linked bank's user presets belong to the bank it links to; writing them here as well would
    // put them in the file twice.
    if (linked || file == nullptr)
        return;
    for (const TextPreset* p : user)
        if (p != nullptr)
            TextPresetWrite(file, p);
}

void OvPresetMgr::FinishUserPresetManager(int result, OvPresetList& edited, const OvUserFileSnapshot* base)
{
    // Cancel: only the copies are freed, and the bank, its name and the file stay as they are.
    if (result == 0)
    {
        edited.FreeAll();
        return;
    }
    // Taken before SetUserPresets, which may already move the current index.
    const NameState before = GetNameState();
    SetUserPresets(edited);
    if (owner != nullptr
        && !owner->SaveUserPresets("The changes made in the preset manager were not saved.", base, [this, before] {
               // The list is the file's again.
               SetNameState(before);
               Recheck();
           }))
        return;
    // Reached after a successful save or without an owner. The edited list may hold another preset
    // at the current index, so the name is settled anew.
    current = ClampIndex(current);
    needsCheck = true;
    UpdateCurName();
}
