#pragma once
// The 670 x 30 strip across the top of the editor: bypass, undo, copy, the
// compare banks A and B, previous preset, the preset name, next preset, the
// preset menu and the tools menu. It drives the editor's user-preset manager
// and its first preset bank, opens the preset manager window, the Save As and
// About dialogs, the preferences dialog and the user manual, and refreshes
// the preset name every 100 ms.
//
// Menus, dialogs and file choosers run modally from the handlers, which return
// once they close; the bar's timer keeps running inside those loops. The
// actions that follow a chooser or a menu are functions of their own, so that
// they can be driven without the modal part. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OvImageControls.h"
#include "editor/OvImages.h"
#include "editor/OvTextControls.h"

class OvEditor;
class OvProcessor;
class OvPluginPresetMgr;
class OvPresetMgr;

// One element of the bar: its image, place and frame count (0: no image).
struct OvMenuBarLayout
{
    const char* imageFile;
    int x;
    int y;
    int width;
    int height;
    int frames;
};

// The preset-menu button: JUCE's own mouse-down handling (so that it opens its
// menu on the press).
class OvPresetMenuButton : public OvImageButton
{
public:
    explicit OvPresetMenuButton(const juce::String& name) : OvImageButton(name) {}
    void mouseDown(const juce::MouseEvent& event) override;
};

class OvPluginMenuBar : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    // The ten rows: bypass, undo, copy, bank A, bank B, previous, the name
    // text, next, preset menu, tools menu.
    static constexpr int kNumLayoutRows = 10;
    static const OvMenuBarLayout kLayout[kNumLayoutRows];
    static constexpr int kNameRow = 6;
    static constexpr int kTimerMsec = 100;

    // Preset-menu command ids.
    static constexpr int kSaveAsId = 1000;
    static constexpr int kSaveId = 1001;
    static constexpr int kImportId = 1002;
    static constexpr int kExportId = 1003;
    static constexpr int kUserPresetManagerId = 1004;
    // Presets take the ids 1..999 (combined index + 1); those beyond the
    // 999th take ids from kFirstExtraPresetId on, so that they never meet
    // the commands.
    static constexpr int kMaxPlainPresetId = 999;
    static constexpr int kFirstExtraPresetId = 10000;

    // Tools-menu ids.
    static constexpr int kAboutId = 1;
    static constexpr int kOpenManualId = 4;
    static constexpr int kPrefsId = 5;

    // The menu item id of a combined preset index, and back (-1 for an id
    // that names no preset).
    static int PresetItemId(int presetIndex);
    static int PresetIndexOfItemId(int itemId);

    OvPluginMenuBar(OvPluginPresetMgr* presetMgr, OvEditor* editor, OvBitmapFont* font);
    ~OvPluginMenuBar() override;

    // juce::Component: draws nothing (what lies behind shows between buttons).
    void paint(juce::Graphics& g) override;
    void resized() override;

    // juce::Button::Listener
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;

    // juce::Timer: the preset name of the active bank, every 100 ms.
    void timerCallback() override;

    // Lights the bypass button (on: "Enable" is 0) without notification.
    void setBypassButton(bool on);

    void doBypassButton();
    void doUndoButton();
    void doCopyButton();
    void doBankAButton();
    void doBankBButton();
    void doLeftArrowButton();
    void doRightArrowButton();

    // Builds the preset menu and runs it modally at the preset button.
    void doPresetButton();
    // The preset menu of the first bank as it stands.
    juce::PopupMenu buildPresetMenu() const;
    void presetMenuCallback(int id);

    void doToolsButton();
    juce::PopupMenu buildToolsMenu() const;
    void toolsMenuCallback(int id);

    void doAbout();
    void doOpenManual();
    void doPrefs();

    void doSaveAs();
    void doSave();
    // The file chooser, then importPresetFile / exportPresetFile on the
    // chosen file; a cancelled chooser changes nothing.
    void doImport();
    void doExport();
    // Appends the file's records of this product to the user presets and
    // rewrites the user-preset file.
    void importPresetFile(const juce::File& file);
    // Writes every user preset to the file.
    void exportPresetFile(const juce::File& file);

    // Runs the modal Save As dialog starting with `name`; true (and the entered
    // text in name) when it was confirmed.
    bool getNewPresetName(juce::String& name);

    // Opens the manual with the shell's default action when it is an existing
    // file; false (doing nothing) otherwise. Nothing of the opener stays a
    // child of the host.
    static bool OpenManualFile(const juce::File& manual);

    // For the editor and tests.
    OvStaticText& getNameText() { return nameText; }
    OvImageButton& getBypassButton() { return bypassButton; }
    OvImageButton& getUndoButton() { return undoButton; }
    OvImageButton& getCopyButton() { return copyButton; }
    OvImageButton& getBankAButton() { return bankAButton; }
    OvImageButton& getBankBButton() { return bankBButton; }
    OvImageButton& getPrevButton() { return prevButton; }
    OvImageButton& getNextButton() { return nextButton; }
    OvPresetMenuButton& getPresetButton() { return presetButton; }
    OvImageButton& getToolsButton() { return toolsButton; }
    const OvImageStrip& getStrip(int i) const { return strips[i]; }

private:
    // The first bank of the preset manager, or null.
    OvPresetMgr* firstBank() const;
    // Shows a menu modally at a button and returns the chosen id (0 when
    // dismissed).
    static int runMenuAt(juce::PopupMenu& menu, juce::Component& target);
    static void logName(const char* name);
    // Ends an edit of a value text before a menu opens (the menu then takes
    // the keys), and hands the keys back to the host after it.
    void endTextEditForMenu(bool menuOpening);

    const OvMenuBarLayout* layout;
    OvPluginPresetMgr* presetMgr;
    OvEditor* editor;
    OvProcessor* processor;
    OvImageStrip strips[9];
    OvBitmapFont* font;
    OvStaticText nameText;
    OvImageButton bypassButton;
    OvImageButton undoButton;
    OvImageButton copyButton;
    OvImageButton bankAButton;
    OvImageButton bankBButton;
    OvImageButton prevButton;
    OvImageButton nextButton;
    OvPresetMenuButton presetButton;
    OvImageButton toolsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OvPluginMenuBar)
};
