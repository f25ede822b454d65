#include "tests/plugin/PluginTestUtil.h"

#include "plugin/OvFileLocations.h"

using namespace brtest;

namespace
{
class Preferences : public ProcessorFixture
{
protected:
    void SetUp() override { GetPrefsFile("Brelmar 6").deleteFile(); }
    void TearDown() override { GetPrefsFile("Brelmar 6").deleteFile(); }

    // Stores a raw value as a damaged or hand-edited file would hold it.
    static void Store(Br6Processor& p, const char* key, const juce::var& v) { p.GetPropsFile()->setValue(key, v); }
};
} // namespace

TEST_F(Preferences, DefaultsWhenAbsent)
{
    auto p = MakeProcessor();
    EXPECT_EQ(p->GetInterfaceScale(), 100);
    EXPECT_EQ(p->GetKnobDragMode(), 2);
    EXPECT_EQ(p->GetMeterUpdateMsec(), 50);
    EXPECT_EQ(p->GetLogLevel(), 0);
    EXPECT_TRUE(p->GetShowValuePopups());
    EXPECT_FALSE(p->GetLockMix());
    EXPECT_EQ(p->getInterfaceScales(), juce::Array<int>({ 100, 125, 150, 200 }));
}

TEST_F(Preferences, StoredValuesAreKeptInTheirLimits)
{
    auto p = MakeProcessor();
    struct Row
    {
        const char* key;
        int stored, read;
    };
    const Row rows[] = {
        // Below 1 reads as 100; no upper limit, and values the dialog does not
        // offer are used as they stand.
        { "InterfaceScale", 0, 100 },    { "InterfaceScale", -5, 100 },  { "InterfaceScale", 125, 125 },
        { "InterfaceScale", 300, 300 },  { "InterfaceScale", 130, 130 }, { "InterfaceScale", 1, 1 },
        { "InterfaceScale", 100000, 100000 },
        { "MeterUpdateMsec", 10, 20 },   { "MeterUpdateMsec", 1000, 500 }, { "MeterUpdateMsec", 30, 30 },
        { "KnobDragMode", -1, 0 },       { "KnobDragMode", 7, 3 },       { "KnobDragMode", 1, 1 },
        { "LogLevel", 9, 5 },            { "LogLevel", -2, 0 },          { "LogLevel", 4, 4 },
    };
    for (const auto& r : rows)
    {
        Store(*p, r.key, r.stored);
        int got = 0;
        if (juce::String(r.key) == "InterfaceScale")
            got = p->GetInterfaceScale();
        else if (juce::String(r.key) == "MeterUpdateMsec")
            got = p->GetMeterUpdateMsec();
        else if (juce::String(r.key) == "KnobDragMode")
            got = p->GetKnobDragMode();
        else
            got = p->GetLogLevel();
        EXPECT_EQ(got, r.read) << r.key << " " << r.stored;
    }
    // The setters store unchanged.
    p->SetMeterUpdateMsec(7);
    EXPECT_EQ(p->GetPropsFile()->getIntValue("MeterUpdateMsec"), 7);
    p->SetLockMix(true);
    EXPECT_TRUE(p->GetLockMix());
    EXPECT_EQ(p->GetPropsFile()->getValue("LockMix"), "1");
    Store(*p, "ShowValuePopups", false);
    EXPECT_FALSE(p->GetShowValuePopups());
}

// A change is written 3 s later on the message thread, or when the
// processor goes, whichever comes first; an instance opened afterwards sees it.
TEST_F(Preferences, DelayedSave)
{
    const juce::File file = GetPrefsFile("Brelmar 6");
    auto p = MakeProcessor();
    p->SetKnobDragMode(3);
    EXPECT_FALSE(file.loadFileAsString().contains("KnobDragMode"));
    const auto start = juce::Time::getMillisecondCounter();
    while (!file.loadFileAsString().contains("KnobDragMode") && juce::Time::getMillisecondCounter() - start < 10000)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(file.loadFileAsString().contains("KnobDragMode"));
    EXPECT_GE(juce::Time::getMillisecondCounter() - start, 2500u);
    EXPECT_EQ(MakeProcessor()->GetKnobDragMode(), 3);

    p->SetMeterUpdateMsec(250);
    p.reset(); // the destructor writes what is pending
    EXPECT_EQ(MakeProcessor()->GetMeterUpdateMsec(), 250);
}
