#pragma once
// Helpers of the preset tests: an editor that records what the preset
// managers ask of it, the editor's preset objects built in the product
// editor's order, preset files and a log capture.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/OvEditor.h"
#include "fxlib/OvLog.h"
#include "fxlib/TextPreset.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvPresetMgr.h"
#include "tests/common/TestHome.h"
#include "tests/plugin/PluginTestUtil.h"

namespace brtest
{
constexpr int kF = kBr6NumFactoryPresets; // factory presets in the bank
constexpr int kRoom = 4;                  // factory preset "Room"
constexpr int kWetMix = 23;

// Factory row i's plain values.
inline const float* Row(int i)
{
    return kBr6FactoryPresets[i].values;
}

// Records setParameterFromPreset and presetLoaded and forwards to the base.
// Indices in `blocked` are left alone, as a product editor may do.
class RecordingEditor : public OvEditor
{
public:
    explicit RecordingEditor(OvProcessor& p) : OvEditor(p) {}

    void setParameterFromPreset(int index, float plainValue) override
    {
        sets.emplace_back(index, plainValue);
        for (int b : blocked)
            if (b == index)
                return;
        OvEditor::setParameterFromPreset(index, plainValue);
    }
    void presetLoaded(bool firstBank) override
    {
        loads.push_back(firstBank);
        OvEditor::presetLoaded(firstBank);
    }
    void Clear()
    {
        sets.clear();
        loads.clear();
    }

    std::vector<std::pair<int, float>> sets;
    std::vector<bool> loads;
    std::vector<int> blocked;
};

inline juce::File UserPresetsFile()
{
    return GetUserPresetsFile(OvGetPluginInfo().productName);
}

// What the product editor builds: processor, editor, bank, then the manager,
// which takes the bank and reads the user-preset file; then the editor's
// first refresh reports every value with the quiet flag.
struct EditorStack
{
    std::unique_ptr<Br6Processor> processor;
    std::unique_ptr<RecordingEditor> editor;
    std::unique_ptr<OvPresetMgr> bank;
    std::unique_ptr<OvPluginPresetMgr> mgr;

    EditorStack()
    {
        processor = MakeProcessor();
        editor = std::make_unique<RecordingEditor>(*processor);
        bank = std::make_unique<OvPresetMgr>(OvGetPluginInfo());
        mgr = std::make_unique<OvPluginPresetMgr>(editor.get());
        mgr->AddBank(bank.get());
        mgr->ReloadUserPresets();
        Poll();
        editor->Clear();
    }
    ~EditorStack()
    {
        mgr.reset();
        bank.reset();
        editor.reset();
        processor.reset();
    }

    // The editor's poll: every value it sees, with the quiet flag.
    void Poll()
    {
        for (int i = 0; i < processor->getNumParams(); ++i)
            mgr->SetParam(i, processor->getParamValue(i), true);
    }
    // One knob gesture from the editor.
    void Turn(int index, float plain)
    {
        processor->AddEditParam(index);
        processor->BeginParamEdit();
        processor->setParamValueNotifyingHost(index, plain);
        processor->EndParamEdit();
    }
    float Value(int index) const { return processor->getParamValue(index); }
    const TextPreset* Active() const { return mgr->GetActiveRecord(); }
    std::string Name() const { return bank->GetCurName(); }
};

// A record of this product with the given values (the rest 0).
inline TextPreset* NewRecord(const char* name, const float* values, int n = 27, const char* plug = "Brelmar 6")
{
    TextPreset* p = TextPresetNew(name, plug, 611, n);
    if (p != nullptr && values != nullptr)
        TextPresetSetValues(values, p);
    return p;
}

// The records of a preset file, in order (empty when it cannot be read).
struct FileRecords
{
    std::vector<std::string> names;
    std::vector<std::string> plugs;
    std::vector<std::vector<float>> values;
    int result = -1;
    size_t size() const { return names.size(); }
};

inline FileRecords ReadRecords(const juce::File& file)
{
    FileRecords r;
    FILE* f = std::fopen(file.getFullPathName().toRawUTF8(), "r");
    if (f == nullptr)
        return r;
    TextPresetList list = { nullptr, nullptr };
    char error[256] = { 0 };
    r.result = TextPresetReadFile(f, &list, error);
    std::fclose(f);
    for (TextPreset* p = list.head; p != nullptr; p = p->next)
    {
        r.names.emplace_back(p->name);
        r.plugs.emplace_back(p->plug);
        r.values.emplace_back(p->values, p->values + p->numparam);
    }
    TextPresetListFree(&list);
    return r;
}

// Writes records as the user-preset file does.
inline void WriteRecords(const juce::File& file, const std::vector<TextPreset*>& records)
{
    file.getParentDirectory().createDirectory();
    FILE* f = std::fopen(file.getFullPathName().toRawUTF8(), "w");
    ASSERT_NE(f, nullptr);
    for (const TextPreset* p : records)
        TextPresetWrite(f, p);
    std::fclose(f);
}

// Collects the log's lines while it exists.
class LogCapture
{
public:
    LogCapture() : previousSink(gOvLogSink.load()), previousLevel(gOvLogLevel.load())
    {
        Lines().clear();
        gOvLogLevel = 4;
        gOvLogSink = &Sink;
    }
    ~LogCapture()
    {
        gOvLogSink = previousSink;
        gOvLogLevel = previousLevel;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static bool Contains(const std::string& text)
    {
        for (const auto& l : Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static void Sink(FILE*, int, const char* line) { Lines().emplace_back(line); }
    OvLogSinkFn previousSink;
    int previousLevel;
};

// Every preset test starts without a user-preset file.
class PresetFixture : public ProcessorFixture
{
protected:
    void SetUp() override { UserPresetsFile().deleteFile(); }
    void TearDown() override { UserPresetsFile().deleteFile(); }
};
} // namespace brtest
