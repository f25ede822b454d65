// The Save As, Rename and About dialogs on a display (Xvfb in CI): the
// results of their modal loops, the name field, and what the About box shows.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OvDialogs.h"
#include "plugin/OvProcessor.h"
#include "tests/common/TestDisplay.h"
#include "tests/editor/ModalTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

using namespace brtest;

namespace
{
// Fixture for the tests that open a dialog as a real window. runModalLoop blocks until the dialog
// closes, so each such test first hands its user actions to WhenModal and only then starts the
// loop; the actions run inside it. The loop's return value is what the test compares.
class Dialogs : public ::testing::Test
{
protected:
    // A skip raised in SetUp keeps the test body from running, so without a display no dialog is
    // constructed at all.
    void SetUp() override
    {
        if (!PrepareDisplay())
            GTEST_SKIP() << "no display";
    }
    // As a member it is built before SetUp and destroyed after the test body's locals, so JUCE is
    // up for the whole life of each dialog.
    juce::ScopedJuceInitialiser_GUI gui;
};

// The dialogs' contents, painted and read without a window.
class DialogContent : public ::testing::Test
{
protected:
    // Components and images need JUCE initialised even when no window is opened; there is no
    // display check here, so these tests are not skipped on a machine without one.
    juce::ScopedJuceInitialiser_GUI gui;
};

// What the user does in a name dialog once it runs.
enum class NameAction
{
    ClickOk,
    ClickCancel,
    CloseButton,
    ReturnInField,
    EscapeKey,
};

struct NameCase
{
    const char* label;
    NameAction action;
    // The return value of the modal loop: 1 when the name is accepted, 0 when the dialog is
    // dismissed.
    int expected;
};

// What the Save As, Rename and About dialogs have in common, checked before the modal loop starts,
// so the constructor alone must have made the window visible and placed it. It is a template
// because the type of content differs between dialogs. A failed ASSERT leaves only this helper;
// the calling test goes on.
template <typename Dialog>
void CheckSharedForm(Dialog& d, const char* title)
{
    EXPECT_EQ(d.getName(), title);
    EXPECT_TRUE(d.isAlwaysOnTop());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.getBackgroundColour(), juce::Colour(0xfff0ffff));
    EXPECT_NE(d.getCloseButton(), nullptr);
    EXPECT_EQ(d.getMinimiseButton(), nullptr);
    EXPECT_EQ(d.getMaximiseButton(), nullptr);
    // Owned content, the window sized around it.
    ASSERT_EQ(d.getContentComponent(), d.content);
    EXPECT_EQ(d.getContentComponent()->getParentComponent(), &d);
    // The width may equal the content's, but the height must exceed it, since the title bar sits
    // above the content.
    EXPECT_GE(d.getWidth(), d.content->getWidth());
    EXPECT_GT(d.getHeight(), d.content->getHeight());
    // Centred on the main display's work area.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // One pixel of slack, because halving odd sizes in whole numbers can shift the centre by one.
    EXPECT_NEAR(d.getBounds().getCentreX(), area.getCentreX(), 1);
    EXPECT_NEAR(d.getBounds().getCentreY(), area.getCentreY(), 1);
}

// Performs one user action on a name dialog whose modal loop is already running. triggerClick only
// posts a message, so the button reacts after this function has returned, when the loop handles
// that message.
void Act(juce::Component& modal, SaveAsPresetComponent& c, NameAction action)
{
    switch (action)
    {
    case NameAction::ClickOk:
        c.getOkButton().triggerClick();
        break;
    case NameAction::ClickCancel:
        c.getCancelButton().triggerClick();
        break;
    case NameAction::CloseButton:
        if (auto* w = dynamic_cast<juce::DocumentWindow*>(&modal))
            w->getCloseButton()->triggerClick();
        break;
    case NameAction::ReturnInField:
        // The key goes in through the window and reaches whichever component has the focus, so
        // this case also depends on the name field having it.
        PeerKey(modal, juce::KeyPress(juce::KeyPress::returnKey));
        break;
    case NameAction::EscapeKey:
        // The field swallows Escape; after a while the test closes with OK to
        // show that the dialog was still open.
        PeerKey(modal, juce::KeyPress(juce::KeyPress::escapeKey));
        // The timer fires after this function has returned. The captured references then still
        // name the dialog and its content, which live in the calling test while it waits in
        // runModalLoop. The result 1 of this case comes from the OK click here.
        juce::Timer::callAfterDelay(200, [&modal, &c] {
            EXPECT_TRUE(modal.isCurrentlyModal()) << "Escape closed the dialog";
            EXPECT_TRUE(modal.isShowing());
            c.getOkButton().triggerClick();
        });
        break;
    }
}
} // namespace

// Builds a fresh dialog for each way of ending it. The result alone tells accepting from
// dismissing: the typed name can be read afterwards in both cases, so a caller has to look at the
// result before using the name.
TEST_F(Dialogs, SaveAsResultsAndTypedName)
{
    const NameCase cases[] = {
        { "OK", NameAction::ClickOk, 1 },
        { "Cancel", NameAction::ClickCancel, 0 },
        { "close button", NameAction::CloseButton, 0 },
        { "Return in the field", NameAction::ReturnInField, 1 },
        { "Escape in the field does nothing", NameAction::EscapeKey, 1 },
    };
    for (const NameCase& nc : cases)
    {
        SCOPED_TRACE(nc.label);
        // Declared before the dialog, so it is destroyed after it.
        ModalGuard guard;
        auto dialog = std::make_unique<SaveAsDialog>(juce::String());
        CheckSharedForm(*dialog, "Save As");
        // Owned by the dialog; the pointer stays good after the modal loop ends because the dialog
        // object itself is still there.
        SaveAsPresetComponent* c = dialog->content;
        EXPECT_EQ(c->getWidth(), SaveAsPresetComponent::kWidth);
        EXPECT_EQ(c->getHeight(), SaveAsPresetComponent::kHeight);
        // The window does not ask for the focus itself, which leaves it to the name field.
        EXPECT_FALSE(dialog->getWantsKeyboardFocus());

        bool sawFocus = false;
        WhenModal(250, [&](juce::Component& modal) {
            EXPECT_EQ(&modal, dialog.get());
            // An empty field with the focus, so typing goes there.
            sawFocus = c->getNameField().hasKeyboardFocus(false);
            EXPECT_TRUE(c->getNameField().isEmpty());
            // Typed before the action, so that even Cancel and the close button leave a text to
            // compare.
            PeerType(modal, "Big Hall");
            Act(modal, *c, nc.action);
        });
        const int result = dialog->runModalLoop();
        EXPECT_EQ(result, nc.expected);
        // Starts out false, so this also fails when the callback never ran.
        EXPECT_TRUE(sawFocus);
        EXPECT_EQ(c->getPresetName(), "Big Hall");
    }
}

// The dialog does not refuse an empty name: OK still gives 1, and dealing with the empty text is
// left to the caller.
TEST_F(Dialogs, SaveAsGivesAnEmptyNameAsTyped)
{
    ModalGuard guard;
    SaveAsDialog dialog("");
    WhenModal(150, [&](juce::Component&) { dialog.content->getOkButton().triggerClick(); });
    EXPECT_EQ(dialog.runModalLoop(), 1);
    EXPECT_EQ(dialog.content->getPresetName(), "");
}

TEST_F(DialogContent, SaveAsContentLayout)
{
    SaveAsPresetComponent c("x");
    auto* label = FindNamed<juce::Label>(&c, "new label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Preset Name:");
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(16, 16, 96, 24));
    EXPECT_FALSE(label->isEditable());
    EXPECT_EQ(c.getNameField().getName(), "presetName");
    // The field and the OK button end at the same right edge: 120 + 272 = 392 and 288 + 104 = 392.
    EXPECT_EQ(c.getNameField().getBounds(), juce::Rectangle<int>(120, 16, 272, 24));
    EXPECT_FALSE(c.getNameField().isMultiLine());
    EXPECT_FALSE(c.getNameField().isReadOnly());
    EXPECT_EQ(c.getCancelButton().getName(), "cancelButton");
    EXPECT_EQ(c.getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ(c.getCancelButton().getBounds(), juce::Rectangle<int>(24, 64, 104, 24));
    EXPECT_EQ(c.getOkButton().getName(), "OK");
    EXPECT_EQ(c.getOkButton().getButtonText(), "OK");
    EXPECT_EQ(c.getOkButton().getBounds(), juce::Rectangle<int>(288, 64, 104, 24));

    juce::Image img(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(img);
    c.paintEntireComponent(g, false);
    // The point (4, 100) lies below the buttons, which end at 64 + 24 = 88, and left of everything
    // else, so it shows the bare background. The image starts out transparent, so an opaque colour
    // proves that painting happened.
    EXPECT_EQ(img.getPixelAt(4, 100).getARGB(), 0xff323e44u);
}

TEST_F(Dialogs, RenameStartsWithTheOldNameSelectedAndTypingReplacesIt)
{
    struct Case
    {
        NameAction action;
        int expected;
    };
    for (const Case& rc : { Case { NameAction::ClickOk, 1 }, Case { NameAction::ClickCancel, 0 },
                            Case { NameAction::CloseButton, 0 } })
    {
        ModalGuard guard;
        RenameDialog dialog("Old Room");
        CheckSharedForm(dialog, "Rename");
        SaveAsPresetComponent* c = dialog.content;
        EXPECT_EQ(c->getPresetName(), "Old Room");
        // "Old Room" has 8 characters, so 0 to 8 is the whole text, selected before the loop has
        // even started.
        EXPECT_EQ(c->getNameField().getHighlightedRegion(), juce::Range<int>(0, 8));

        WhenModal(250, [&](juce::Component& modal) {
            EXPECT_TRUE(c->getNameField().hasKeyboardFocus(false));
            EXPECT_EQ(c->getNameField().getHighlightedText(), "Old Room");
            PeerType(modal, "New");
            Act(modal, *c, rc.action);
        });
        EXPECT_EQ(dialog.runModalLoop(), rc.expected);
        // Had the old name not been selected, the typing would have been added to it. The new text
        // is there after Cancel too; only the result differs.
        EXPECT_EQ(c->getPresetName(), "New");
    }
}

TEST_F(DialogContent, AboutShowsTheWrapperNameOfItsBuild)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        const char* line;
    };
    for (const Case& ac : { Case { juce::AudioProcessor::wrapperType_VST3, "Brelmar 6 v6.11 VST3 64-bit x86" },
                            Case { juce::AudioProcessor::wrapperType_AAX, "Brelmar 6 v6.11 AAX 64-bit x86" } })
    {
        // Declared before the component that is given its raw pointer, so it outlives it in each
        // round.
        auto processor = MakeProcessor(ac.wrapper);
        ASSERT_NE(processor, nullptr);
        AboutComponent c(processor.get());
        EXPECT_EQ(c.getProductLabel().getText(), ac.line);
        EXPECT_EQ(c.getProductLabel().getName(), "product");
        EXPECT_EQ(c.getBuildDateLabel().getText(), "Build date: " + GetBuildDate());
        EXPECT_EQ(c.getBuildDateLabel().getName(), "new label");
        EXPECT_EQ(c.getOkButton().getName(), "okButton");
        EXPECT_EQ(c.getOkButton().getButtonText(), "OK");
        EXPECT_EQ(c.getProductLabel().getBounds(), juce::Rectangle<int>(32, 146, 300, 24));
        EXPECT_EQ(c.getBuildDateLabel().getBounds(), juce::Rectangle<int>(32, 168, 300, 24));
        EXPECT_EQ(c.getOkButton().getBounds(), juce::Rectangle<int>(137, 232, 79, 24));
        EXPECT_EQ(c.getWidth(), 348);
        EXPECT_EQ(c.getHeight(), 272);
    }
}

TEST_F(DialogContent, AboutLogoIsTheProgramsOwnPictureDrawnInItsPlace)
{
    // A PNG held in the program, 254 x 114 with alpha, decoded through the
    // image cache, which hands out the same image while it holds it.
    const juce::MemoryBlock& png = AboutComponent::GetLogoPng();
    // Also guards the comparison below, which reads the first four bytes of the PNG signature.
    ASSERT_GT(png.getSize(), 8u);
    EXPECT_EQ(std::memcmp(png.getData(), "\x89PNG", 4), 0);
    const juce::Image logo = AboutComponent::GetLogoImage();
    ASSERT_TRUE(logo.isValid());
    EXPECT_EQ(logo.getWidth(), 254);
    EXPECT_EQ(logo.getHeight(), 114);
    EXPECT_TRUE(logo.hasAlphaChannel());
    // Equality of JUCE images means shared pixel data, not equal looking pixels, so this shows
    // that the second call did not decode the picture again.
    EXPECT_EQ(AboutComponent::GetLogoImage(), logo);

    // The logo and the background do not need a processor.
    AboutComponent c(nullptr);
    EXPECT_EQ(c.getLogo(), logo);
    juce::Image img(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        // The scope ends the Graphics object before the pixels are read.
        juce::Graphics g(img);
        // paint draws the component without its children, so the labels and the button cannot
        // disturb the background check below.
        c.paint(g);
    }
    // The logo sits centred in (44, 4, 254, 132): 9 rows below its top, so
    // rows 4..12 and 127..135 stay the background, as does everything left of
    // x = 44 and right of x = 298.
    const juce::uint32 bg = 0xff323e44;
    int logoPixels = 0;
    for (int y = 0; y < c.getHeight(); ++y)
        for (int x = 0; x < c.getWidth(); ++x)
        {
            const bool inLogo = x >= 44 && x < 298 && y >= 13 && y < 127;
            const auto px = img.getPixelAt(x, y).getARGB();
            // ASSERT stops at the first wrong pixel instead of reporting thousands of them.
            if (!inLogo)
                ASSERT_EQ(px, bg) << x << "," << y;
            else if (px != bg)
                ++logoPixels;
        }
    // The logo covers 254 x 114 = 28956 pixels; the low bound only shows that a picture was drawn
    // and leaves room for its transparent parts.
    EXPECT_GT(logoPixels, 1000);
    // The picture is exactly the logo composed over the background.
    for (auto pt : { juce::Point<int>(30, 57), juce::Point<int>(60, 57), juce::Point<int>(150, 40) })
    {
        // Point (30, 57) of the logo, for example, is read at (74, 70) in the component. The
        // tolerance of 2 per channel allows for rounding when alpha is blended.
        const auto expected = juce::Colour(bg).overlaidWith(logo.getPixelAt(pt.x, pt.y));
        const auto got = img.getPixelAt(44 + pt.x, 13 + pt.y);
        EXPECT_NEAR(got.getRed(), expected.getRed(), 2);
        EXPECT_NEAR(got.getGreen(), expected.getGreen(), 2);
        EXPECT_NEAR(got.getBlue(), expected.getBlue(), 2);
    }
}

TEST_F(Dialogs, AboutResults)
{
    // Inside this test the name hides the helper function Act, which serves the name dialogs only.
    enum class Act
    {
        Ok,
        Return,
        BackgroundClick,
        CloseButton,
        EscapeThenOk,
    };
    struct Case
    {
        const char* label;
        Act act;
        int expected;
    };
    const Case cases[] = {
        { "OK", Act::Ok, 1 },
        { "Return", Act::Return, 1 },
        { "click on the background", Act::BackgroundClick, 0 },
        { "close button", Act::CloseButton, 0 },
        { "Escape does not close", Act::EscapeThenOk, 1 },
    };
    // Shared by all cases and declared outside the loop, so it outlives each dialog that points to
    // it.
    auto processor = MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
    for (const Case& ac : cases)
    {
        SCOPED_TRACE(ac.label);
        ModalGuard guard;
        AboutDialog dialog(processor.get());
        CheckSharedForm(dialog, "About");
        // A real Escape key reaches the close button through its shortcut,
        // which a key handed to the window does not show.
        ASSERT_NE(dialog.getCloseButton(), nullptr);
        EXPECT_FALSE(dialog.getCloseButton()->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
        AboutComponent* c = dialog.content;
        WhenModal(250, [&](juce::Component& modal) {
            switch (ac.act)
            {
            case Act::Ok:
                PeerClick(c->getOkButton(), { 10, 10 });
                break;
            case Act::Return:
                PeerKey(modal, juce::KeyPress(juce::KeyPress::returnKey));
                break;
            case Act::BackgroundClick:
                // Below the OK button, which ends at 232 + 24 = 256, and left of the labels at x =
                // 32, so the click lands on the content itself. It dismisses the box with 0,
                // unlike OK and Return.
                PeerClick(*c, { 8, 260 });
                break;
            case Act::CloseButton:
                dialog.getCloseButton()->triggerClick();
                break;
            case Act::EscapeThenOk:
                PeerKey(modal, juce::KeyPress(juce::KeyPress::escapeKey));
                // Runs after the outer callback has returned; dialog and c belong to the loop
                // body, which is still waiting in runModalLoop.
                juce::Timer::callAfterDelay(200, [&] {
                    EXPECT_TRUE(dialog.isCurrentlyModal());
                    EXPECT_TRUE(dialog.isShowing());
                    c->getOkButton().triggerClick();
                });
                break;
            }
        });
        EXPECT_EQ(dialog.runModalLoop(), ac.expected);
    }
}
