/*
 * Builds the paths of the plug-in's files from two base folders, one per user and one
 * machine-wide. The public functions append folder and file names to a base; no function here
 * creates a folder or checks that a path exists. The machine-wide base can be replaced at run
 * time, and a mutex guards that shared setting.
 */
#include "plugin/OvFileLocations.h"

#include <mutex>

#include "plugin/OvPluginInfo.h"

namespace
{
std::mutex gOverrideMutex;
juce::String gCommonOverride; // full path, or empty

juce::File UserBase()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

// The base is looked up on each call, so a redirect affects later calls, while File objects
// already handed out keep their old path. The inner scope releases the mutex before JUCE is asked
// for its folder.
juce::File CommonBase()
{
    {
        const std::lock_guard<std::mutex> g(gOverrideMutex);
        if (gCommonOverride.isNotEmpty())
            return juce::File(gCommonOverride);
    }
    return juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);
}

// Part of the folder paths and of the lock name: with another value, existing preferences and
// presets would no longer be found.
const char* const kMaker = "Orvant";
} // namespace

void SetCommonAppDataOverride(const juce::File& folder)
{
    const std::lock_guard<std::mutex> g(gOverrideMutex);
    gCommonOverride = folder == juce::File() ? juce::String() : folder.getFullPathName();
}

juce::File GetUserAppDataFolder(const juce::String& name)
{
    return UserBase().getChildFile(name);
}

juce::File GetCommonAppDataFolder(const juce::String& name)
{
    return CommonBase().getChildFile(name);
}

juce::File GetUserAppDataFile(const juce::String& name, const juce::String& folder)
{
    return UserBase().getChildFile(folder).getChildFile(name);
}

juce::File GetUserPresetsFile(const juce::String& name)
{
    return UserBase().getChildFile(kMaker).getChildFile(name).getChildFile(name + " Presets" + ".txt");
}

juce::File GetProductUserFolder(const juce::String& productName)
{
    return GetUserAppDataFolder(kMaker).getChildFile(productName);
}

juce::File GetProductCommonFolder(const juce::String& productName)
{
    return GetCommonAppDataFolder(kMaker).getChildFile(productName);
}

juce::File GetGuiFile(const juce::String& fileName)
{
    return GetProductCommonFolder(kBr6PluginInfo.productName).getChildFile("gui").getChildFile(fileName);
}

juce::File GetLocalAppDataFolder()
{
    return UserBase().getChildFile(kMaker);
}

juce::File GetPrefsFile(const juce::String& productName)
{
    return GetProductUserFolder(productName).getChildFile(productName + " Prefs.xml");
}

juce::String GetPrefsLockName(const juce::File& prefsFile)
{
    const juce::String path = prefsFile.getFullPathName();
    // The hash keeps apart preferences files that share a name but lie in different folders.
    const auto hash = static_cast<juce::uint64>(path.hashCode64());
    return juce::String(kMaker) + "-" + juce::String::toHexString(static_cast<juce::int64>(hash)) + "-" +
           juce::File::createLegalFileName(prefsFile.getFileName()).replaceCharacter(' ', '_') + ".lock";
}
