// The preferences dialog on a real display (Xvfb in CI); skipped without one.
#include "tests/plugin/PluginTestUtil.h"

#include <functional>

#include "plugin/OvFileLocations.h"
#include "plugin/OvPrefsDialog.h"
#include "tests/common/ComponentSearch.h"
#include "tests/common/TestDisplay.h"

using namespace brtest;

namespace
{
// Each test starts without a preferences file and removes its own afterwards, so that values
// stored by one test cannot reach the next.
class PrefsDialog : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        if (!PrepareDisplay())
            GTEST_SKIP() << "no display";
        // Deleted before the test body makes a processor, which then starts from the defaults.
        GetPrefsFile("Brelmar 6").deleteFile();
    }
    void TearDown() override { GetPrefsFile("Brelmar 6").deleteFile(); }

    // Runs the dialog; `act` gets the open dialog once it is modal.
    bool Run(Br6Processor& p, bool showLogging, std::function<void(OvPrefsDialog&)> act)
    {
        // Stays -1 if the dialog is never found, so a count left by an earlier run cannot pass for
        // this one.
        seenRows = -1;
        // ShowPrefsDialog blocks until the dialog closes, so the action is scheduled beforehand
        // and runs from the message loop while the dialog is open.
        juce::Timer::callAfterDelay(300, [this, act] {
            auto* dialog = dynamic_cast<OvPrefsDialog*>(juce::Component::getCurrentlyModalComponent());
            if (dialog == nullptr)
            {
                ADD_FAILURE() << "no modal preferences dialog";
                // Whatever else is modal gets closed, as otherwise its loop would keep the test
                // waiting.
                if (auto* m = juce::Component::getCurrentlyModalComponent())
                    m->exitModalState(0);
                return;
            }
            EXPECT_EQ(dialog->getName(), "Preferences");
            EXPECT_TRUE(dialog->isAlwaysOnTop());
            juce::Array<juce::PropertyComponent*> rows;
            FindAll(dialog, rows);
            // Counted before the action, which may close the dialog.
            seenRows = rows.size();
            act(*dialog);
        });
        // Returns once the dialog is gone: true after OK, false after cancel, close or escape.
        return p.ShowPrefsDialog(showLogging);
    }

    int seenRows = -1;
};

// triggerClick only posts the click, so it is handled after the action has returned. Row changes
// therefore have to come before it.
void Click(OvPrefsDialog& d, const char* name)
{
    auto* b = dynamic_cast<juce::Button*>(FindNamed(&d, name));
    ASSERT_NE(b, nullptr) << name;
    b->triggerClick();
}

// The selected item of a choice row: -1 when its value is none of the choices.
int Selected(OvPrefsDialog& d, const char* row)
{
    juce::Array<juce::ChoicePropertyComponent*> rows;
    FindAll(&d, rows);
    for (auto* r : rows)
        if (r->getName() == row)
        {
            // A choice row is expected to hold exactly one combo box. Failures return -2, which
            // keeps them apart from the -1 of a box with nothing selected.
            juce::Array<juce::ComboBox*> boxes;
            FindAll(r, boxes);
            return boxes.size() == 1 ? boxes[0]->getSelectedItemIndex() : -2;
        }
    ADD_FAILURE() << "no row " << row;
    return -2;
}

void Choose(OvPrefsDialog& d, const char* row, int index)
{
    juce::Array<juce::ChoicePropertyComponent*> rows;
    FindAll(&d, rows);
    for (auto* r : rows)
        if (r->getName() == row)
        {
            juce::Array<juce::ComboBox*> boxes;
            FindAll(r, boxes);
            ASSERT_EQ(boxes.size(), 1);
            // The synchronous notification lets the row take the new choice before this returns,
            // and so before a following OK.
            boxes[0]->setSelectedItemIndex(index, juce::sendNotificationSync);
            return;
        }
    ADD_FAILURE() << "no row " << row;
}
} // namespace

TEST_F(PrefsDialog, OkWritesTheRowsBack)
{
    auto p = MakeProcessor();
    p->GetPropsFile()->setValue("MeterUpdateMsec", 1000); // reads as 500
    p->GetPropsFile()->setValue("LogLevel", 9);           // reads as 5
    // Only the drag mode is touched; the other rows show what OK does with values nobody changed.
    const bool ok = Run(*p, false, [](OvPrefsDialog& d) {
        Choose(d, "Knob drag mode:", 0);
        Click(d, "okButton");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(seenRows, 4); // three framework rows and the mix lock; no logging row
    auto* props = p->GetPropsFile();
    // OK stores the value as read, within its limits, so the raw 1000 is replaced by 500.
    EXPECT_EQ(props->getIntValue("MeterUpdateMsec"), 500);
    EXPECT_EQ(props->getIntValue("KnobDragMode"), 0);
    // Never stored before, yet OK writes the default.
    EXPECT_EQ(props->getIntValue("InterfaceScale"), 100);
    EXPECT_EQ(props->getIntValue("LogLevel"), 5); // written although its row was hidden
    // The key is checked as well, because GetLockMix also returns false when nothing is stored.
    EXPECT_TRUE(props->containsKey("LockMix"));
    EXPECT_FALSE(p->GetLockMix());
}

// A hand-edited scale or meter time the dialog does not offer shows no choice
// and is written back unchanged by an OK that changed something else: a
// stored 300 stays 300 (the editor opens at it), 30 ms stays 30.
TEST_F(PrefsDialog, ValuesNotOfferedShowNoChoiceAndOkKeepsThem)
{
    auto p = MakeProcessor();
    p->GetPropsFile()->setValue("InterfaceScale", 300);
    p->GetPropsFile()->setValue("MeterUpdateMsec", 30);
    EXPECT_EQ(p->GetInterfaceScale(), 300);
    EXPECT_EQ(p->GetMeterUpdateMsec(), 30);
    // Starting at -2 keeps a value that was never read from looking like "no choice", which is -1.
    int scaleShown = -2, meterShown = -2, dragShown = -2;
    // Capturing the locals by reference works because Run returns only after the dialog has
    // closed.
    const bool ok = Run(*p, false, [&](OvPrefsDialog& d) {
        scaleShown = Selected(d, "Interface scale:");
        meterShown = Selected(d, "Meter update time:");
        dragShown = Selected(d, "Knob drag mode:");
        Choose(d, "Knob drag mode:", 1);
        Click(d, "okButton");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(scaleShown, -1);
    EXPECT_EQ(meterShown, -1);
    EXPECT_EQ(dragShown, 2); // the default, Vertical, for comparison
    auto* props = p->GetPropsFile();
    EXPECT_EQ(props->getIntValue("InterfaceScale"), 300);
    EXPECT_EQ(props->getIntValue("MeterUpdateMsec"), 30);
    EXPECT_EQ(props->getIntValue("KnobDragMode"), 1);
    EXPECT_EQ(p->GetInterfaceScale(), 300);

    // Below 1 reads as 100, and that is what OK writes.
    props->setValue("InterfaceScale", -5);
    EXPECT_TRUE(Run(*p, false, [&](OvPrefsDialog& d) {
        scaleShown = Selected(d, "Interface scale:");
        Click(d, "okButton");
    }));
    // Item 0 is 100%, the first of the scales 100, 125, 150 and 200, so the stored -5 appears as
    // an ordinary choice.
    EXPECT_EQ(scaleShown, 0);
    EXPECT_EQ(props->getIntValue("InterfaceScale"), 100);
}

TEST_F(PrefsDialog, LoggingRowAndChoices)
{
    auto p = MakeProcessor();
    const bool ok = Run(*p, true, [](OvPrefsDialog& d) {
        // Indices count from 0 through the offered choices, so 2 picks 150 from 100, 125, 150 and
        // 200.
        Choose(d, "Interface scale:", 2);  // 150%
        Choose(d, "Meter update time:", 2); // 100 msec
        Choose(d, "Logging:", 3);          // Info
        juce::Array<juce::BooleanPropertyComponent*> locks;
        FindAll(&d, locks);
        // A plain test instead of an assertion, so that a missing row is reported and OK is still
        // clicked to end the dialog.
        if (locks.size() == 1)
        {
            EXPECT_EQ(locks[0]->getName(), "Lock wet/dry mix and gain");
            juce::Array<juce::ToggleButton*> toggles;
            FindAll(locks[0], toggles);
            ASSERT_EQ(toggles.size(), 1);
            toggles[0]->setToggleState(true, juce::sendNotificationSync);
        }
        else
            ADD_FAILURE() << "no mix lock row";
        Click(d, "okButton");
    });
    EXPECT_TRUE(ok);
    // One row more than without logging, where four are seen.
    EXPECT_EQ(seenRows, 5);
    EXPECT_EQ(p->GetInterfaceScale(), 150);
    EXPECT_EQ(p->GetMeterUpdateMsec(), 100);
    // For logging the choice index is itself the stored level.
    EXPECT_EQ(p->GetLogLevel(), 3);
    EXPECT_TRUE(p->GetLockMix());
}

TEST_F(PrefsDialog, CancelCloseAndEscapeWriteNothing)
{
    auto p = MakeProcessor();
    const std::function<void(OvPrefsDialog&)> ways[] = {
        [](OvPrefsDialog& d) {
            // Changing a row first shows that Cancel drops a real edit.
            Choose(d, "Knob drag mode:", 0);
            Click(d, "cancelButton");
        },
        [](OvPrefsDialog& d) { d.closeButtonPressed(); },
        [](OvPrefsDialog& d) { static_cast<juce::Component&>(d).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); },
    };
    // One processor serves all three ways, since none of them may leave a key behind for the next.
    for (const auto& way : ways)
    {
        EXPECT_FALSE(Run(*p, true, way));
        auto* props = p->GetPropsFile();
        // OK writes keys even for untouched rows, so their absence shows that nothing was written
        // back at all.
        for (const char* key : { "InterfaceScale", "KnobDragMode", "MeterUpdateMsec", "LogLevel", "LockMix" })
            EXPECT_FALSE(props->containsKey(key)) << key;
    }
}
