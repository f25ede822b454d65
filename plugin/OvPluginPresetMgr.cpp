#include "plugin/OvPluginPresetMgr.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "editor/OvEditor.h" // the class only: its virtual operations and inline members
#include "fxlib/OvLog.h"
#include "fxlib/TextPreset.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvPluginInfo.h"
#include "plugin/OvPresetMgr.h"
#include "plugin/OvProcessor.h"

namespace
{
constexpr const char* kTag = "OvPresetMgr";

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

// Writes every bank's user records; false when a write failed.
bool WriteBanks(FILE* f, const juce::Array<OvPresetMgr*>& banks)
{
    for (const OvPresetMgr* bank : banks)
        if (bank != nullptr)
            bank->WriteUserPresets(f);
    return std::ferror(f) == 0;
}
} // namespace

OvPluginPresetMgr::OvPluginPresetMgr(OvEditor* editor_) : editor(editor_), info(&OvGetPluginInfo())
{
    userPresetsFile = ::GetUserPresetsFile(info->productName).getFullPathName();

    bankA = NewDefaultRecord(*info);
    bankB = NewDefaultRecord(*info);
    undoA = CopyOf(bankA);
    undoB = CopyOf(bankB);

    if (OvProcessor* processor = GetProcessor())
    {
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
    if (OvProcessor* processor = GetProcessor())
        if (processor->GetParamEditIFace() == this)
            processor->SetParamEditIFace(nullptr);
}

// ---------------------------------------------------------------------------
// Edit reports

void OvPluginPresetMgr::BeginEdit()
{
    editing = true;
    TextPresetCopyInto(GetActiveRecord(), &UndoSlot());
}

void OvPluginPresetMgr::SetParam(int index, float plainValue, bool quiet)
{
    if (index < 0 || index >= info->numPresetParams)
        return;
    TextPreset* active = GetActiveRecord();
    if (active != nullptr && index < active->numparam && !(active->values[index] == plainValue))
    {
        active->values[index] = plainValue;
        for (OvPresetMgr* bank : banks)
            bank->MarkIfCovers(index);
    }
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
    banks.add(bank);
    bank->SetOwner(this);
}

OvPresetMgr* OvPluginPresetMgr::GetBank(int i) const
{
    return (i >= 0 && i < banks.size()) ? banks.getUnchecked(i) : nullptr;
}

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
    if (active != nullptr && editor != nullptr)
        for (int i = 0; i < info->numPresetParams && i < active->numparam; ++i)
            editor->setParameterFromPreset(i, active->values[i]);
    UpdatePresetNames();
    NotifyPresetLoaded(true);
}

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

void OvPluginPresetMgr::CopyBank()
{
    TextPresetCopyInto(GetActiveRecord(), activeBank == 0 ? &bankB : &bankA);
}

void OvPluginPresetMgr::Undo()
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "Undo");
    std::swap(ActiveSlot(), UndoSlot());
    PutCurBank();
}

void OvPluginPresetMgr::SaveUndoPoints()
{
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
    if (!bank->AddUserPreset(record, true))
    {
        TextPresetFree(record);
        return;
    }
    SaveUserPresets();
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
    for (int i = 1; i < banks.size(); ++i)
        banks.getUnchecked(i)->ClearCurName();
}

void OvPluginPresetMgr::UpdatePresetNames()
{
    ClearOtherBankNames();
    for (OvPresetMgr* bank : banks)
        bank->Recheck();
}

// ---------------------------------------------------------------------------
// Files

void OvPluginPresetMgr::WritePresetFile(const juce::String& path)
{
    if (path.isEmpty())
        return;
    const juce::File target(juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File());
    if (target == juce::File())
    {
        // Not a full path: written in place.
        FILE* f = std::fopen(path.toRawUTF8(), "w");
        if (f == nullptr)
            return;
        WriteBanks(f, banks);
        std::fclose(f);
        return;
    }

    // The records go to a temporary file beside the target, which then
    // replaces the target in one step: a failed write (a full disk, a crash
    // half-way) leaves the previous file whole.
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    FILE* f = std::fopen(temp.getFile().getFullPathName().toRawUTF8(), "w");
    if (f == nullptr)
        return;
    const bool written = WriteBanks(f, banks);
    const bool closed = std::fclose(f) == 0;
    if (written && closed)
        temp.overwriteTargetFileWithTemporary();
}

void OvPluginPresetMgr::ReadPresetFile(const juce::String& path)
{
    FILE* f = path.isNotEmpty() ? std::fopen(path.toRawUTF8(), "r") : nullptr;
    if (f != nullptr)
    {
        TextPresetList list = { nullptr, nullptr };
        char error[256] = { 0 };
        if (TextPresetReadFile(f, &list, error) == 0 && gOvLogLevel >= 2)
            OvLogError(kTag, "error reading preset file %s:\n%s", path.toRawUTF8(), error);

        // Records of the earlier products become records of this one; at most
        // one converter runs per record.
        for (TextPreset** slot = &list.head; *slot != nullptr; slot = &(*slot)->next)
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
                        converted->next = old->next;
                        *slot = converted;
                        TextPresetFree(old);
                    }
                break;
            }
        }

        // Each record to the first bank of its plug name; the others are lost.
        TextPreset* p = list.head;
        while (p != nullptr)
        {
            TextPreset* next = p->next;
            p->next = nullptr;
            OvPresetMgr* target = nullptr;
            for (OvPresetMgr* bank : banks)
                if (p->plug != nullptr && std::strcmp(bank->GetPlugName(), p->plug) == 0)
                {
                    target = bank;
                    break;
                }
            if (target == nullptr || !target->AddUserPreset(p, false))
                TextPresetFree(p);
            p = next;
        }
        std::fclose(f);
    }
    UpdatePresetNames();
}

void OvPluginPresetMgr::SaveUserPresets()
{
    // The per-user folder may not exist yet on a first save.
    juce::File(userPresetsFile).getParentDirectory().createDirectory();
    WritePresetFile(userPresetsFile);
    ownChange = true;
    if (broadcaster != nullptr)
        broadcaster->sendChangeMessage();
}

void OvPluginPresetMgr::ReloadUserPresets()
{
    for (OvPresetMgr* bank : banks)
        bank->ClearUserPresets();
    ReadPresetFile(userPresetsFile);
}

void OvPluginPresetMgr::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (gOvLogLevel >= 4)
        OvLogDebug(kTag, "changeListenerCallback");
    if (ownChange)
    {
        ownChange = false;
        return;
    }
    ReloadUserPresets();
}
