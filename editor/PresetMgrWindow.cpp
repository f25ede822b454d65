/*
 * Shows a modal window where the user renames, deletes and reorders text presets. Button clicks,
 * double clicks and the delete key all end in the list editor, which changes its own array of
 * record pointers and then refreshes or repaints the list box. The list model keeps no rows itself
 * but reads that array through its owner. Moves change only the copied array, while rename and
 * delete change or free the shared records at once, so Cancel does not undo them. Fill the list
 * before running the modal loop, and read it back before the window is destroyed.
 */
#include "editor/PresetMgrWindow.h"

#include "editor/OvDialogs.h"
#include "editor/OvWindowFocus.h"

//==============================================================================
int PresetListItemModel::getNumRows()
{
    return owner->records.size();
}

void PresetListItemModel::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height,
                                           bool rowIsSelected)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    const juce::Colour highlight = lf.findColour(juce::TextEditor::highlightColourId);
    const juce::Colour text = lf.findColour(juce::TextEditor::textColourId);

    if (rowIsSelected)
        g.fillAll(highlight);

    g.setColour(text);
    g.setFont((float)height * 0.7f);

    // The list box can ask for a row past the last record, for which only the background is drawn.
    if (rowNumber >= 0 && rowNumber < owner->records.size())
    {
        const TextPreset* record = owner->records.getUnchecked(rowNumber);
        const char* name = (record != nullptr && record->name != nullptr) ? record->name : "";
        g.drawText(juce::String::fromUTF8(name), 5, 0, width, height, juce::Justification::centredLeft, true);
    }
}

void PresetListItemModel::listBoxItemDoubleClicked(int, const juce::MouseEvent&)
{
    owner->renameSelected();
}

void PresetListItemModel::selectedRowsChanged(int) {}

void PresetListItemModel::deleteKeyPressed(int)
{
    owner->deleteSelected();
}

//==============================================================================
PresetListEditor::PresetListEditor() : model(this), listBox(juce::String(), nullptr)
{
    setName("PresetListEditor");
    // Attached here and not in the initialiser list: records is declared after listBox, so it
    // exists only once the body runs, and the model reads it.
    listBox.setModel(&model);
    listBox.setMultipleSelectionEnabled(false);
    addAndMakeVisible(listBox);
}

PresetListEditor::~PresetListEditor()
{
    // records is destroyed before listBox, so the list must lose its model first or it could ask
    // for rows of a dead array.
    listBox.setModel(nullptr);
}

void PresetListEditor::resized()
{
    auto area = getLocalBounds().reduced(4);
    listBox.setBounds(area.getX(), area.getY(), juce::jmax(0, area.getWidth()), juce::jmax(0, area.getHeight()));
}

void PresetListEditor::setPresets(const juce::Array<TextPreset*>& presets)
{
    records = presets;
    // Selection is held by row number, so an old one would point at an unrelated record in the new
    // list.
    listBox.deselectAllRows();
    listBox.updateContent();
}

void PresetListEditor::moveSelected(int delta)
{
    const int row = listBox.getSelectedRow(0);
    const int target = row + delta;
    // With nothing selected row is -1, and moving down gives target 0, which is a valid row; hence
    // row is tested as well as target. Moving the first row up or the last one down does nothing.
    if (row < 0 || row >= records.size() || target < 0 || target >= records.size())
        return;
    records.move(row, target);
    // The selection stays on the row number, so it is moved by hand to follow the record; repeated
    // clicks then carry the same record along.
    listBox.deselectRow(row);
    listBox.selectRow(target, false, true);
    listBox.repaint();
}

void PresetListEditor::moveUp()
{
    moveSelected(-1);
}

void PresetListEditor::moveDown()
{
    moveSelected(1);
}

void PresetListEditor::renameSelected()
{
    const int row = listBox.getSelectedRow(0);
    if (row < 0 || row >= records.size())
        return;
    TextPreset* record = records.getUnchecked(row);
    if (record == nullptr)
        return;

    auto dialog = std::make_unique<RenameDialog>(juce::String::fromUTF8(record->name != nullptr ? record->name : ""));
    // Becomes null if the editor is deleted during the modal loop, so it is tested before any
    // member is touched.
    const juce::Component::SafePointer<PresetListEditor> alive(this);
    // Over the preset manager window, which is always on top as well.
    OvShowModalOnTop(*dialog, this);
    const int result = dialog->runModalLoop();
    if (result != 0 && alive != nullptr)
    {
        // The list may have changed while the dialog ran (its own callbacks
        // keep running): rename the record that was chosen, wherever it is.
        if (records.contains(record))
        {
            // Copied before the old name is freed, so a failed allocation leaves the record with
            // its old name.
            char* name = FxStrDup(dialog->content->getPresetName().toRawUTF8());
            if (name != nullptr)
            {
                FxFree(record->name);
                record->name = name;
            }
            listBox.repaint();
        }
    }
}

void PresetListEditor::deleteSelected()
{
    const int row = listBox.getSelectedRow(0);
    if (row < 0 || row >= records.size())
        return;
    // Taken out of the array before it is freed, so the list can't paint a dead record. The array
    // passed to setPresets still holds the freed pointer; only getPresets gives the valid rows.
    TextPreset* record = records.removeAndReturn(row);
    TextPresetFree(record);

    // Deleting row 2 of 3 leaves two records, so the selection moves to row 1. Deleting row 0 of 3
    // keeps row 0 selected, now showing the next record.
    if (row >= records.size())
    {
        listBox.deselectRow(row);
        if (records.size() > 0)
            listBox.selectRow(records.size() - 1, false, true);
    }
    listBox.updateContent();
}

//==============================================================================
PresetMgrComponent::PresetMgrComponent()
{
    struct Row
    {
        juce::TextButton* button;
        const char* text;
        int x, y, w, h;
    };
    const Row rows[] = {
        { &renameButton, "Rename", 16, 320, 72, 24 },  { &deleteButton, "Delete", 96, 320, 72, 24 },
        { &upButton, "Move Up", 176, 320, 72, 24 },    { &downButton, "Move Dn", 256, 320, 72, 24 },
        { &cancelButton, "Cancel", 16, 368, 72, 24 },  { &okButton, "OK", 256, 368, 72, 24 },
    };
    for (const Row& r : rows)
    {
        addAndMakeVisible(r.button);
        r.button->setButtonText(r.text);
        r.button->addListener(this);
        r.button->setBounds(r.x, r.y, r.w, r.h);
    }
    addAndMakeVisible(listEditor);
    // Comes last because it triggers resized(), which places the list; the buttons keep the fixed
    // bounds set above.
    setSize(kWidth, kHeight);
}

PresetMgrComponent::~PresetMgrComponent()
{
    for (juce::TextButton* b : { &renameButton, &deleteButton, &upButton, &downButton, &cancelButton, &okButton })
        b->removeListener(this);
}

void PresetMgrComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff323e44));
    g.setColour(juce::Colour(0xff808080));
    // The frame lies one pixel outside the list, since the list, as a child, paints over its own
    // area.
    g.drawRect(listEditor.getBounds().expanded(1), 1);
}

void PresetMgrComponent::resized()
{
    listEditor.setBounds(16, 16, 320, 288);
}

void PresetMgrComponent::buttonClicked(juce::Button* button)
{
    if (button == &renameButton)
        listEditor.renameSelected();
    else if (button == &deleteButton)
        listEditor.deleteSelected();
    else if (button == &upButton)
        listEditor.moveUp();
    else if (button == &downButton)
        listEditor.moveDown();
    else if (button == &cancelButton)
    {
        // Goes through the window's close handler and not straight to exitModalState, so that
        // closeRequested is set and a Cancel is not taken for a minimise.
        if (auto* window = dynamic_cast<juce::DocumentWindow*>(getTopLevelComponent()))
            window->closeButtonPressed();
    }
    else if (button == &okButton)
    {
        if (auto* top = getTopLevelComponent())
            top->exitModalState(1);
    }
}

void PresetMgrComponent::buttonStateChanged(juce::Button*) {}

//==============================================================================
PresetMgrWindow::PresetMgrWindow()
    : juce::DocumentWindow("Preset Manager", juce::Colour(0xffffffff), juce::DocumentWindow::allButtons, true)
{
    const int x = (int)((float)getParentWidth() * 0.25f);
    const int y = (int)((float)getParentHeight() * 0.25f);
    setTopLeftPosition(x, y);
    // The window takes its size from the content but does not own it, as content is a member.
    setContentNonOwned(&content, true);
    setVisible(true);
    setAlwaysOnTop(true);
}

PresetMgrWindow::~PresetMgrWindow()
{
    // Members are destroyed before the base class, so the base must let go of content first.
    clearContentComponent();
}

void PresetMgrWindow::closeButtonPressed()
{
    closeRequested = true;
    exitModalState(0);
}

bool PresetMgrWindow::wasMinimisedAway() const
{
    auto* peer = getPeer();
    // isVisible() is the component's own flag, which minimising leaves set; the peer knows the
    // minimised state, and is null when the window is off the desktop.
    return !closeRequested && !isCurrentlyModal() && isVisible() && peer != nullptr && peer->isMinimised();
}
