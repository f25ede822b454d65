// The preset manager window: the list's rename, delete and reorder rules, its
// keys and painting, the window's form and results, and what reaches the
// user presets and their file through the preset bank after OK or Cancel.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "editor/OvDialogs.h"
#include "editor/PresetMgrWindow.h"
#include "fxlib/TextPreset.h"
#include "tests/common/TestDisplay.h"
#include "tests/editor/ModalTestUtil.h"
#include "tests/editor/PresetTestUtil.h"

using namespace brtest;

namespace
{
using Names = std::vector<std::string>;

// Records the test owns; whatever the list still holds at the end is freed.
struct Rows
{
    // Raw pointers with no destructor behind them. Once a list has deleted a row, the matching
    // pointer here dangles, so after that a test may look at the size of this array but not follow
    // its entries.
    juce::Array<TextPreset*> records;
    explicit Rows(const Names& names)
    {
        for (const auto& n : names)
            records.add(TextPresetNew(n.c_str(), "Brelmar 6", 611, 27));
    }
};

// Copies the names into strings, so the result can be compared with a literal list and stays valid
// after the records are freed.
Names NamesOf(const juce::Array<TextPreset*>& records)
{
    Names out;
    for (const TextPreset* p : records)
        out.emplace_back(p->name);
    return out;
}

// Tests pass the list's current presets here, not the array they handed in. The list has already
// freed the rows it deleted, and going through the original array would free those records twice.
void FreeAll(const juce::Array<TextPreset*>& records)
{
    for (TextPreset* p : records)
        TextPresetFree(p);
}

// Reads the bank's presets in memory. The file is checked separately through ReadRecords, because
// the two could disagree.
Names UserNames(const OvPresetMgr& bank)
{
    Names out;
    for (const TextPreset* p : bank.GetUserPresets())
        out.emplace_back(p->name);
    return out;
}

class PresetList : public ::testing::Test
{
protected:
    // Brings JUCE's GUI side up before the test body and down after it. Components and list boxes
    // need it even when they are never put on a screen.
    juce::ScopedJuceInitialiser_GUI gui;
};

class PresetMgrWindowOnDisplay : public PresetFixture
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so without a display the base SetUp is not run.
        // GoogleTest still calls TearDown, which deletes the user-preset file in that case too.
        if (!PrepareDisplay())
            GTEST_SKIP() << "no display";
        PresetFixture::SetUp();
    }
};
} // namespace

// The selection keeps its index and is then limited to the last remaining row. Deleting row 2 of
// three leaves two rows, so the selection becomes 1; deleting row 0 of one leaves none, so it
// becomes -1.
TEST_F(PresetList, DeleteRemovesTheSelectedRowAndMovesTheSelectionSensibly)
{
    struct Case
    {
        const char* label;
        Names names;
        int select; // -1: nothing selected
        Names after;
        // Compared with getSelectedRow(0), which gives -1 when no row is selected.
        int selectedAfter;
    };
    const Case cases[] = {
        { "last row: selection to the new last", { "A", "B", "C" }, 2, { "A", "B" }, 1 },
        { "middle row: same index, next preset", { "A", "B", "C" }, 1, { "A", "C" }, 1 },
        { "first row", { "A", "B", "C" }, 0, { "B", "C" }, 0 },
        { "only row: empty, nothing selected", { "A" }, 0, {}, -1 },
        { "nothing selected: nothing happens", { "A", "B" }, -1, { "A", "B" }, -1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Built anew for each case because a deletion frees one of the records.
        Rows rows(c.names);
        PresetListEditor list;
        list.setBounds(0, 0, 320, 288);
        list.setPresets(rows.records);
        // Filling the list must not select a row; the case with select -1 relies on this.
        EXPECT_EQ(list.getListBox().getNumSelectedRows(), 0);
        if (c.select >= 0)
            list.getListBox().selectRow(c.select);
        list.deleteSelected();
        EXPECT_EQ(NamesOf(list.getPresets()), c.after);
        EXPECT_EQ(list.getListBox().getSelectedRow(0), c.selectedAfter);
        EXPECT_EQ(list.getListBox().getNumSelectedRows(), c.selectedAfter >= 0 ? 1 : 0);
        // The list box asks its model for the row count, so the model has to shrink together with
        // the records.
        EXPECT_EQ(list.getListBox().getModel()->getNumRows(), (int)c.after.size());
        // The caller's array is a separate copy; the deleted record was freed.
        EXPECT_EQ(rows.records.size(), (int)c.names.size());
        FreeAll(list.getPresets());
    }
}

// A move swaps the preset with its neighbour and the selection follows the preset, not the index.
// Moving C up from row 2 gives A C B with row 1 selected. At either end the move does nothing and
// does not wrap.
TEST_F(PresetList, MovesCarryTheSelectionAndStopAtTheEnds)
{
    struct Case
    {
        const char* label;
        int select;
        bool up;
        Names after;
        int selectedAfter;
    };
    const Case cases[] = {
        { "up on the first row", 0, true, { "A", "B", "C" }, 0 },
        { "down on the last row", 2, false, { "A", "B", "C" }, 2 },
        { "up from the last row", 2, true, { "A", "C", "B" }, 1 },
        { "down from the first row", 0, false, { "B", "A", "C" }, 1 },
        { "up with nothing selected", -1, true, { "A", "B", "C" }, -1 },
        { "down with nothing selected", -1, false, { "A", "B", "C" }, -1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Rows rows({ "A", "B", "C" });
        PresetListEditor list;
        list.setBounds(0, 0, 320, 288);
        list.setPresets(rows.records);
        if (c.select >= 0)
            list.getListBox().selectRow(c.select);
        if (c.up)
            list.moveUp();
        else
            list.moveDown();
        EXPECT_EQ(NamesOf(list.getPresets()), c.after);
        EXPECT_EQ(list.getListBox().getSelectedRow(0), c.selectedAfter);
        // One row is selected in the cases that choose a row and none in the two that do not, so
        // at most one fits them all.
        EXPECT_LE(list.getListBox().getNumSelectedRows(), 1);
        FreeAll(list.getPresets());
    }
}

// The keys go straight to the list box, so no window or keyboard focus is needed. With row 1
// selected, Delete removes B and C slides into row 1; Backspace then removes C without a new
// selection and leaves D in row 1.
TEST_F(PresetList, DeleteAndBackspaceDeleteWithoutAskingReturnDoesNothing)
{
    Rows rows({ "A", "B", "C", "D" });
    PresetListEditor list;
    list.setBounds(0, 0, 320, 288);
    list.setPresets(rows.records);
    auto& box = list.getListBox();
    // Single selection: selecting another row without deselecting still
    // leaves one row selected.
    box.selectRow(0);
    box.selectRow(1, false, false);
    EXPECT_EQ(box.getNumSelectedRows(), 1);

    box.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(NamesOf(list.getPresets()), (Names { "A", "B", "C", "D" }));
    box.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_EQ(NamesOf(list.getPresets()), (Names { "A", "C", "D" }));
    box.keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey));
    EXPECT_EQ(NamesOf(list.getPresets()), (Names { "A", "D" }));
    EXPECT_EQ(box.getSelectedRow(0), 1);
    FreeAll(list.getPresets());
}

TEST_F(PresetList, FormAndRowPainting)
{
    PresetListEditor list;
    EXPECT_EQ(list.getName(), "PresetListEditor");
    list.setBounds(16, 16, 320, 288);
    // The list box is inset by 4 pixels on each side: 320 - 8 = 312 wide and 288 - 8 = 280 high.
    EXPECT_EQ(list.getListBox().getBounds(), juce::Rectangle<int>(4, 4, 312, 280));
    EXPECT_EQ(list.getListBox().getName(), "");
    // Smaller than the two 4-pixel insets together, so the plain subtraction would be negative (6
    // - 8 and 3 - 8). The size has to stop at 0.
    list.setBounds(0, 0, 6, 3);
    EXPECT_EQ(list.getListBox().getWidth(), 0);
    EXPECT_EQ(list.getListBox().getHeight(), 0);

    // A selected row is filled with the text editor's highlight colour; the
    // name starts 5 pixels in.
    Rows rows({ "Big Hall" });
    list.setPresets(rows.records);
    auto* model = list.getListBox().getModel();
    const auto highlight =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::TextEditor::highlightColourId);
    for (bool selected : { true, false })
    {
        // The image starts fully transparent, so an unselected row, which has no fill, must leave
        // the sampled pixel at exactly 0.
        juce::Image img(juce::Image::ARGB, 200, 22, true);
        {
            // The inner scope destroys the Graphics before the pixels are read, so that all its
            // drawing has reached the image.
            juce::Graphics g(img);
            model->paintListBoxItem(0, g, 200, 22, selected);
        }
        // Left of the 5-pixel text inset and half way down the row, so this pixel shows the fill
        // without any part of the name.
        const auto fill = img.getPixelAt(2, 11);
        if (selected)
        {
            // The tolerances allow for rounding: an ARGB image stores colours premultiplied by
            // alpha, and a translucent colour read back can differ slightly from the one drawn.
            EXPECT_NEAR(fill.getAlpha(), highlight.getAlpha(), 1);
            EXPECT_NEAR(fill.getRed(), highlight.getRed(), 2);
            EXPECT_NEAR(fill.getGreen(), highlight.getGreen(), 2);
            EXPECT_NEAR(fill.getBlue(), highlight.getBlue(), 2);
        }
        else
        {
            EXPECT_EQ(fill.getARGB(), 0u);
        }
        // A pixel between x 5 and 39 that differs from the row's fill counts as text. Comparing
        // with the fill lets the same search serve the selected and the unselected row.
        bool inked = false;
        for (int y = 0; y < 22 && !inked; ++y)
            for (int x = 5; x < 40 && !inked; ++x)
                inked = img.getPixelAt(x, y) != img.getPixelAt(2, 11);
        EXPECT_TRUE(inked) << "name not drawn";
        // A row past the records draws no text.
        juce::Image none(juce::Image::ARGB, 200, 22, true);
        {
            juce::Graphics g(none);
            model->paintListBoxItem(3, g, 200, 22, false);
        }
        EXPECT_EQ(none.getPixelAt(10, 11).getAlpha(), 0);
    }
    FreeAll(list.getPresets());
}

TEST_F(PresetMgrWindowOnDisplay, RenameTakesTheTextAsTypedAndCancelKeepsTheName)
{
    struct Case
    {
        const char* label;
        const char* typed;
        bool ok;
        Names after;
    };
    const Case cases[] = {
        { "new name", "Cathedral", true, { "A", "Cathedral", "C" } },
        { "empty name accepted", "", true, { "A", "", "C" } },
        { "another preset's name accepted", "A", true, { "A", "A", "C" } },
        { "cancel keeps the name", "Cathedral", false, { "A", "B", "C" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Declared before the dialog is opened, so it covers the whole modal run of this case.
        ModalGuard guard;
        Rows rows({ "A", "B", "C" });
        PresetMgrComponent content;
        content.setPresets(rows.records);
        content.getListEditor().getListBox().selectRow(1);
        // Has to be queued before buttonClicked below, which does not return until the dialog has
        // closed. The callback runs inside that call, so its captured references are still valid.
        WhenModal(250, [&](juce::Component& modal) {
            auto* dialog = dynamic_cast<RenameDialog*>(&modal);
            // A failed ASSERT returns from the callback alone; the test body carries on after the
            // modal call.
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->getName(), "Rename");
            // The field opens with the old name fully highlighted, so typing replaces it. This
            // also shows that the dialog was opened for row 1.
            EXPECT_EQ(dialog->content->getNameField().getHighlightedText(), "B");
            dialog->content->getNameField().setText(c.typed);
            (c.ok ? dialog->content->getOkButton() : dialog->content->getCancelButton()).triggerClick();
        });
        // Calls the handler directly, so the rename is complete when this line returns. A
        // triggerClick would only post a message.
        content.buttonClicked(&content.getRenameButton());
        EXPECT_EQ(NamesOf(content.getPresets()), c.after);
        // A rename, accepted or cancelled, leaves the same row selected.
        EXPECT_EQ(content.getListEditor().getListBox().getSelectedRow(0), 1);
        FreeAll(content.getPresets());
    }
}

TEST_F(PresetMgrWindowOnDisplay, RenameWithNothingSelectedOpensNoDialog)
{
    Rows rows({ "A" });
    PresetListEditor list;
    list.setPresets(rows.records);
    list.renameSelected(); // would block in a modal loop if it opened one
    EXPECT_EQ(NamesOf(list.getPresets()), (Names { "A" }));
    FreeAll(list.getPresets());
}

// The form is checked first on an idle window; then the same edits are made in each case and the
// window is closed in three ways. Only the modal result tells OK from the other two.
TEST_F(PresetMgrWindowOnDisplay, WindowFormAndResults)
{
    enum class End
    {
        Ok,
        Cancel,
        Close
    };
    struct Case
    {
        const char* label;
        End end;
        // The value runModalLoop returns: 1 for OK, 0 for Cancel and for the close button.
        int expected;
    };
    for (const Case& c : { Case { "OK", End::Ok, 1 }, Case { "Cancel", End::Cancel, 0 },
                           Case { "close button", End::Close, 0 } })
    {
        SCOPED_TRACE(c.label);
        ModalGuard guard;
        Rows rows({ "A", "B", "C" });
        PresetMgrWindow window;
        EXPECT_EQ(window.getName(), "Preset Manager");
        EXPECT_EQ(window.getBackgroundColour(), juce::Colour(0xffffffff));
        EXPECT_NE(window.getCloseButton(), nullptr);
        EXPECT_NE(window.getMinimiseButton(), nullptr);
        EXPECT_NE(window.getMaximiseButton(), nullptr);
        EXPECT_TRUE(window.isAlwaysOnTop());
        EXPECT_TRUE(window.isVisible());

        // A quarter of the monitor's width and height from its top-left, and
        // just large enough for the 352 x 408 content.
        const auto monitor = window.getParentMonitorArea();
        // The product is cut down to a whole number, not rounded: a monitor 1366 wide gives 341.5
        // and so x 341.
        EXPECT_EQ(window.getX(), (int)((float)monitor.getWidth() * 0.25f));
        EXPECT_EQ(window.getY(), (int)((float)monitor.getHeight() * 0.25f));
        ASSERT_EQ(window.getContentComponent(), &window.getContent());
        EXPECT_EQ(window.getContent().getWidth(), 352);
        EXPECT_EQ(window.getContent().getHeight(), 408);
        // Takes title bar and frame off the window's bounds; what remains must be exactly the
        // content's size, with no slack.
        EXPECT_EQ(window.getContentComponentBorder().subtractedFrom(window.getLocalBounds()).getWidth(), 352);
        EXPECT_EQ(window.getContentComponentBorder().subtractedFrom(window.getLocalBounds()).getHeight(), 408);

        auto& content = window.getContent();
        struct B
        {
            // A reference, so the checks below look at the window's real button and not at a copy.
            juce::TextButton& b;
            const char* name;
            const char* text;
            juce::Rectangle<int> r;
        };
        // The buttons are 72 x 24 and those in the upper row are 80 apart, a gap of 8: 16, 96,
        // 176, 256. That row starts 16 below the list (304 + 16 = 320), and the lower row ends 16
        // above the bottom edge (368 + 24 + 16 = 408).
        for (const B& b : { B { content.getRenameButton(), "renameButton", "Rename", { 16, 320, 72, 24 } },
                            B { content.getDeleteButton(), "deleteButton", "Delete", { 96, 320, 72, 24 } },
                            B { content.getUpButton(), "upButton", "Move Up", { 176, 320, 72, 24 } },
                            B { content.getDownButton(), "downButton", "Move Dn", { 256, 320, 72, 24 } },
                            B { content.getCancelButton(), "cancelButton", "Cancel", { 16, 368, 72, 24 } },
                            B { content.getOkButton(), "okButton", "OK", { 256, 368, 72, 24 } } })
        {
            EXPECT_EQ(b.b.getName(), b.name);
            EXPECT_EQ(b.b.getButtonText(), b.text);
            EXPECT_EQ(b.b.getBounds(), b.r);
        }
        EXPECT_EQ(content.getListEditor().getBounds(), juce::Rectangle<int>(16, 16, 320, 288));

        window.setPresets(rows.records);
        WhenModal(250, [&](juce::Component& modal) {
            EXPECT_EQ(&modal, &window);
            auto& box = content.getListEditor().getListBox();
            box.selectRow(0);
            // A moves to row 1 and the selection goes with it, so row 2 has to be selected
            // explicitly before C can be deleted.
            content.buttonClicked(&content.getDownButton()); // B A C
            box.selectRow(2);
            content.buttonClicked(&content.getDeleteButton()); // B A
            switch (c.end)
            {
            case End::Ok:
                // triggerClick posts a message, so the window closes after this callback has
                // returned, not in the middle of it.
                content.getOkButton().triggerClick();
                break;
            case End::Cancel:
                content.getCancelButton().triggerClick();
                break;
            case End::Close:
                window.getCloseButton()->triggerClick();
                break;
            }
        });
        // Blocks until the queued callback has closed the window, so the callback must be set up
        // before this line.
        EXPECT_EQ(window.runModalLoop(), c.expected);
        // The edited list is still there after Cancel and close as well. The window does not undo
        // anything; its caller must look at the result before taking the list over.
        EXPECT_EQ(NamesOf(window.getPresets()), (Names { "B", "A" }));
        FreeAll(window.getPresets());
    }
}

// Calls paint directly, so the child components are not drawn and the area of the list shows the
// bare background. The list covers x 16 to 335 and y 16 to 303, which puts the frame at 15 and 336
// across and at 15 and 304 down.
TEST_F(PresetList, ContentPaintsItsFrameAroundTheList)
{
    PresetMgrComponent content;
    juce::Image img(juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    {
        juce::Graphics g(img);
        content.paint(g);
    }
    EXPECT_EQ(img.getPixelAt(5, 5).getARGB(), 0xff323e44u);
    EXPECT_EQ(img.getPixelAt(15, 100).getARGB(), 0xff808080u); // one pixel left of the list
    EXPECT_EQ(img.getPixelAt(336, 100).getARGB(), 0xff808080u); // one pixel right of it
    EXPECT_EQ(img.getPixelAt(100, 15).getARGB(), 0xff808080u);
    EXPECT_EQ(img.getPixelAt(100, 304).getARGB(), 0xff808080u);
    EXPECT_EQ(img.getPixelAt(100, 100).getARGB(), 0xff323e44u);
}

// Through the bank, as the preset menu opens it: edits in the window reach the
// user presets and their file only after OK.
TEST_F(PresetMgrWindowOnDisplay, BankTakesTheEditedListOnlyAfterOk)
{
    std::vector<TextPreset*> seed = { NewRecord("U1", nullptr), NewRecord("U2", nullptr), NewRecord("U3", nullptr) };
    // The file must exist before the EditorStack is built, because its constructor reads the user
    // presets.
    WriteRecords(UserPresetsFile(), seed);
    // Writing stores the records as text and does not take them over, so they are freed here.
    for (TextPreset* p : seed)
        TextPresetFree(p);

    EditorStack stack;
    ASSERT_EQ(UserNames(*stack.bank), (Names { "U1", "U2", "U3" }));
    // The whole text is kept, so Cancel is held to leaving the file unchanged to the character,
    // not merely the names.
    const juce::String fileBefore = UserPresetsFile().loadFileAsString();

    struct Case
    {
        const char* label;
        bool ok;
        bool deleteAll;
    };
    // The cases share one stack and their order matters. Cancel comes first and must leave U1, U2,
    // U3 for the second case, which in turn leaves three presets for the last one to delete.
    for (const Case& c : { Case { "cancel after renames, moves and deletions", false, false },
                           Case { "OK after a move and a rename", true, false },
                           Case { "OK with an empty list", true, true } })
    {
        SCOPED_TRACE(c.label);
        ModalGuard guard;
        WhenModal(250, [&](juce::Component& modal) {
            auto* window = dynamic_cast<PresetMgrWindow*>(&modal);
            ASSERT_NE(window, nullptr);
            auto& list = window->getContent().getListEditor();
            if (c.deleteAll)
            {
                // The size is read again on each pass, and row 0 is selected explicitly so the
                // loop does not depend on where a deletion leaves the selection.
                while (list.getPresets().size() > 0)
                {
                    list.getListBox().selectRow(0);
                    list.deleteSelected();
                }
            }
            else
            {
                list.getListBox().selectRow(2);
                list.moveUp(); // U1 U3 U2
                // This pointer is the list's own record, so changing it changes the list. After
                // Cancel the bank must still say U1, which holds only if the window works on
                // copies of the bank's records.
                TextPreset* p = list.getPresets()[0];
                // The record owns its name as a heap string. The old one is released and the new
                // one is made with the matching Fx allocator, since the record's own clean-up will
                // free it later.
                FxFree(p->name);
                p->name = FxStrDup("First");
                if (!c.ok)
                {
                    // Row 1 is U3 after the move, so the cancelled case has a rename, a move and a
                    // deletion to discard.
                    list.getListBox().selectRow(1);
                    list.deleteSelected();
                }
            }
            (c.ok ? window->getContent().getOkButton() : window->getContent().getCancelButton()).triggerClick();
        });
        // Runs the window modally and returns once the callback has closed it; bank and file can
        // be checked straight away.
        stack.bank->ShowUserPresetManager();

        if (!c.ok)
        {
            EXPECT_EQ(UserNames(*stack.bank), (Names { "U1", "U2", "U3" }));
            EXPECT_EQ(UserPresetsFile().loadFileAsString(), fileBefore);
        }
        else if (!c.deleteAll)
        {
            EXPECT_EQ(UserNames(*stack.bank), (Names { "First", "U3", "U2" }));
            EXPECT_EQ(ReadRecords(UserPresetsFile()).names, (std::vector<std::string> { "First", "U3", "U2" }));
        }
        else
        {
            EXPECT_TRUE(UserNames(*stack.bank).empty());
            // An empty list is saved as a file with no records; the file is not removed.
            EXPECT_TRUE(UserPresetsFile().existsAsFile());
            EXPECT_EQ(ReadRecords(UserPresetsFile()).size(), 0u);
        }
    }
}
