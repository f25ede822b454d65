// A preferences file of arbitrary bytes, read as a new processor reads it:
// its initialisation (which also configures the log from it), the typed
// getters, a few played blocks and the destruction.
//
// Whatever the file holds, every getter gives a value within its clamp, the
// log settings stay within theirs, the processor plays, the last processor
// closes the log and gives up the broadcaster, and the file itself is left
// as it was (reading a damaged file must not overwrite what the user has):
// either untouched, or, when JUCE could not read it safely, moved aside whole
// with an empty file in its place.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

#include "fxlib/OvLog.h"
#include "plugin/Br6Processor.h"
#include "plugin/OvPrefsFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/StateBlobCheck.h"

namespace brfuzz
{
inline juce::File PrefsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Orvant")
        .getChildFile("Brelmar 6");
}

inline juce::File PrefsFile() { return PrefsFolder().getChildFile("Brelmar 6 Prefs.xml"); }

inline juce::Array<juce::File> SetAsideFiles()
{
    return PrefsFolder().findChildFiles(juce::File::findFiles, false, "Brelmar 6 Prefs damaged*.xml");
}

inline bool HoldsBytes(const juce::File& file, const uint8_t* data, size_t size)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return false;
    return bytes.getSize() == size && (size == 0 || std::memcmp(bytes.getData(), data, size) == 0);
}

inline std::string CheckPrefsFile(const uint8_t* data, size_t size)
{
    Failures fail;
    if (!PrefsFolder().createDirectory())
        return "cannot create the preferences folder";
    PrefsFolder().getChildFile("Brelmar 6 log.txt").deleteFile();
    for (const juce::File& f : SetAsideFiles())
        f.deleteFile();
    const juce::File file = PrefsFile();
    if (!file.replaceWithData(data, size))
        return "cannot write the preferences file";
    // The log's settings as at load, so that every input starts alike.
    gOvLogLevel = 3;
    gOvLogDecor = 0x0E;
    gOvLogFlushLevel = 2;

    {
        std::unique_ptr<juce::AudioProcessor> base(createPluginFilter());
        auto* p = dynamic_cast<Br6Processor*>(base.get());
        if (p == nullptr)
            return "createPluginFilter gave no Br6Processor";
        const int scale = p->GetInterfaceScale();
        if (scale < 1)
            fail.Add("interface scale " + std::to_string(scale));
        const int drag = p->GetKnobDragMode();
        if (drag < 0 || drag > 3)
            fail.Add("knob drag mode " + std::to_string(drag));
        const int meter = p->GetMeterUpdateMsec();
        if (meter < 20 || meter > 500)
            fail.Add("meter update time " + std::to_string(meter));
        const int level = p->GetLogLevel();
        if (level < 0 || level > 5)
            fail.Add("log level " + std::to_string(level));
        if (gOvLogLevel < 0 || gOvLogLevel > 5 || gOvLogFlushLevel < 0 || gOvLogFlushLevel > 5)
            fail.Add("log settings out of range: level " + std::to_string(gOvLogLevel.load()) + ", flush " +
                     std::to_string(gOvLogFlushLevel.load()));
        if (gOvLogLevel != level)
            fail.Add("the log's level differs from the preference's");
        (void)p->GetShowValuePopups();
        (void)p->GetLockMix();
        if (p->getParameters().size() != 27)
            fail.Add("processor has " + std::to_string(p->getParameters().size()) + " parameters");

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        p->setBusesLayout(layout);
        p->setRateAndBufferSizeDetails(44100.0, 256);
        p->prepareToPlay(44100.0, 256);
        std::string why;
        if (!PlayBlocks(*p, 2, 256, &why))
            fail.Add(why);
    }

    if (Br6ProcessorConfig::GetLogUseCount() != 0 || Br6ProcessorConfig::GetSharedLog() != nullptr)
        fail.Add("the log outlives the last processor");
    if (gOvLogSink != nullptr || gOvLogFile != nullptr)
        fail.Add("the log file is still open");
    if (Br6ProcessorConfig::GetPresetChangeMgrUseCount() != 0)
        fail.Add("the broadcaster outlives the last processor");

    const juce::Array<juce::File> aside = SetAsideFiles();
    if (OvPrefsBytesAreReadable(data, size))
    {
        if (!HoldsBytes(file, data, size) || !aside.isEmpty())
            fail.Add("a readable preferences file was changed by reading it");
    }
    else if (aside.size() != 1 || !HoldsBytes(aside[0], data, size) || file.getSize() != 0)
        fail.Add("an unreadable preferences file was not set aside whole");
    return fail.text;
}
} // namespace brfuzz
