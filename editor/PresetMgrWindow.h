#pragma once
// The preset manager window: rename, delete and reorder the user presets.
// The preset bank hands the window a working copy of its user records, runs it
// modally and takes the edited list back after OK (result 1); after Cancel or
// the close button (result 0) the copy is the caller's to free. The window
// frees a record only when the user deletes it and replaces a record's name on
// rename. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "fxlib/TextPreset.h"

class PresetListEditor;

// The list box model: one row per record, painted with the record's name.
class PresetListItemModel : public juce::ListBoxModel
{
public:
    explicit PresetListItemModel(PresetListEditor* owner) : owner(owner) {}

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    // Renames the selected row (the double-click has selected it).
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged(int lastRowSelected) override;
    // Delete or Backspace on a selected row: deletes it without asking.
    void deleteKeyPressed(int lastRowSelected) override;

    PresetListEditor* owner;
};

// The list of records, in display order. The records belong to the caller.
class PresetListEditor : public juce::Component
{
public:
    PresetListEditor();
    ~PresetListEditor() override;

    void resized() override;

    // Copies the pointer array and refreshes the list; no row is selected.
    void setPresets(const juce::Array<TextPreset*>& presets);
    // The rows in display order.
    juce::Array<TextPreset*>& getPresets() { return records; }

    void moveUp();
    void moveDown();
    // Runs the Rename dialog on the selected row; a confirmed text (empty or
    // duplicate included) becomes the record's name.
    void renameSelected();
    // Removes the selected row and frees its record; no confirmation.
    void deleteSelected();

    juce::ListBox& getListBox() { return listBox; }

private:
    friend class PresetListItemModel;
    // Moves the selected row to row + delta when both lie inside the list.
    void moveSelected(int delta);

    PresetListItemModel model;
    juce::ListBox listBox;
    juce::Array<TextPreset*> records;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetListEditor)
};

// The window's content: the list with its four edit buttons and Cancel / OK.
class PresetMgrComponent : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int kWidth = 352;
    static constexpr int kHeight = 408;

    PresetMgrComponent();
    ~PresetMgrComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;

    void setPresets(const juce::Array<TextPreset*>& presets) { listEditor.setPresets(presets); }
    // A copy of the rows in display order.
    juce::Array<TextPreset*> getPresets() { return listEditor.getPresets(); }

    PresetListEditor& getListEditor() { return listEditor; }
    juce::TextButton& getRenameButton() { return renameButton; }
    juce::TextButton& getDeleteButton() { return deleteButton; }
    juce::TextButton& getUpButton() { return upButton; }
    juce::TextButton& getDownButton() { return downButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    juce::TextButton& getOkButton() { return okButton; }

private:
    PresetListEditor listEditor;
    juce::TextButton renameButton { "renameButton" };
    juce::TextButton deleteButton { "deleteButton" };
    juce::TextButton upButton { "upButton" };
    juce::TextButton downButton { "downButton" };
    juce::TextButton cancelButton { "cancelButton" };
    juce::TextButton okButton { "okButton" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMgrComponent)
};

// "Preset Manager": a document window holding the content by value, placed at
// a quarter of the monitor's width and height. The caller fills the list with
// setPresets, runs runModalLoop (1 after OK, 0 after Cancel or close), reads
// getPresets and destroys the window.
class PresetMgrWindow : public juce::DocumentWindow
{
public:
    PresetMgrWindow();
    ~PresetMgrWindow() override;

    // Ends the modal loop with 0.
    void closeButtonPressed() override;

    // JUCE ends the modal loop of a window that stops showing, and a
    // minimised window does not show: a loop that ended with 0 while the
    // window is minimised, with no Cancel or close, ended by the minimise,
    // which is no Cancel. The caller then runs the loop again.
    bool wasMinimisedAway() const;

    void setPresets(const juce::Array<TextPreset*>& presets) { content.setPresets(presets); }
    juce::Array<TextPreset*> getPresets() { return content.getPresets(); }
    PresetMgrComponent& getContent() { return content; }

private:
    PresetMgrComponent content;
    bool closeRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMgrWindow)
};
