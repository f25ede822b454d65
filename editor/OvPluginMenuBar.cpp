/*
 * Builds the button strip, turns each click into a call on the preset manager, the editor or the
 * processor, and polls the manager to keep the shown preset name current. A click arrives in
 * buttonClicked, which hands it to one handler per button; the two menu buttons go on through a
 * modal menu to a callback that acts on the chosen id. Buttons flip their own toggle state before
 * the handler runs, so each handler reads, keeps or resets a state that has already changed. Modal
 * loops can outlive the bar, so the code holds a SafePointer across them and tests it before
 * touching a member again.
 */
#include "editor/OvPluginMenuBar.h"

#include "editor/OvDialogs.h"
#include "editor/OvEditor.h"
#include "editor/OvWindowFocus.h"
#include "fxlib/OvLog.h"
#include "fxlib/TextPreset.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvPluginInfo.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvPresetMgr.h"
#include "plugin/OvProcessor.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; posix_spawn below passes it on, so the shell gets
// the host's own environment.
extern char** environ;
#endif

namespace
{
constexpr const char* kTag = "OvPluginMenuBar";

#if JUCE_LINUX || JUCE_BSD
// Opens `file` as juce::File::startAsProcess does on Linux (the file itself
// when it is an executable program, else the desktop's opener, xdg-open, in
// a session of its own), without leaving a child behind: JUCE forks a shell
// for it and never waits, so every call would leave an ended child in the
// host until the host ends. Here a shell starts the command in the
// background and ends at once, and is waited for; the command's process is
// then nobody's child here, and the system takes it over.
void StartWithoutChildLeft(const juce::File& file)
{
    // This string owns the bytes that argv points to, so it has to live until posix_spawn has
    // returned.
    const std::string path = file.getFullPathName().toStdString();
    // The path goes in as the shell's $1, never as script text.
    const bool program = ::access(path.c_str(), X_OK) == 0;
    // The trailing & lets the shell exit without waiting for the command, which keeps the waitpid
    // below short. Input from /dev/null keeps the command off the host's standard input.
    const char* script = program ? "\"$1\" </dev/null &" : "xdg-open \"$1\" </dev/null &";
    // After -c and the script, the next argument becomes $0 and the one after it $1. The second
    // "sh" fills $0, which puts the path in $1; without it the script would find $1 empty.
    const char* argv[] = { "sh", "-c", script, "sh", path.c_str(), nullptr };

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return;
    // POSIX_SPAWN_SETSID starts the shell in a new session, and the command it launches inherits
    // that, so signals meant for the host's process group don't reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno, which is why rc is
    // tested and logged. Zero means only that the shell was started; a command failing inside it
    // isn't reported here.
    const int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
    {
        if (gOvLogLevel >= 2)
            OvLogError(kTag, "cannot start the shell for %s (error %d)", path.c_str(), rc);
        return;
    }
    // The shell only starts the command; a host that reaps its children
    // itself may have waited for it already (ECHILD).
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}
#endif

// Strip index of each button, and the layout row it takes its place from.
constexpr int kStripRows[9] = { 0, 1, 2, 3, 4, 5, 7, 8, 9 };
} // namespace

// Columns are image, x, y, width, height and frames. Row order is shared with kStripRows and with
// the elements array in resized, so a row can't move without changing both. Many neighbours share
// one pixel column: undo covers x 47 to 87 and copy starts at 87.
const OvMenuBarLayout OvPluginMenuBar::kLayout[kNumLayoutRows] = {
    { "Orvant_STANDARDS_TB_BYPASS.png", 0, 0, 47, 30, 4 },
    { "Orvant_STANDARDS_TB_UNDO.png", 47, 0, 41, 30, 2 },
    { "Orvant_STANDARDS_TB_COPY.png", 87, 0, 41, 30, 2 },
    { "Orvant_STANDARDS_TB_CACHE_A.png", 127, 0, 21, 30, 4 },
    { "Orvant_STANDARDS_TB_CACHE_B.png", 147, 0, 21, 30, 4 },
    { "Orvant_STANDARDS_TB_PREVIOUS.png", 167, 0, 21, 30, 2 },
    { "", 187, 6, 174, 18, 0 },
    { "Orvant_STANDARDS_TB_NEXT.png", 361, 0, 21, 30, 2 },
    { "Orvant_STANDARDS_TB_PRESET_2st.png", 381, 0, 41, 30, 2 },
    { "Orvant_STANDARDS_TB_TOOLS_2st.png", 421, 0, 41, 30, 2 },
};

//==============================================================================
void OvPresetMenuButton::mouseDown(const juce::MouseEvent& event)
{
    // With setTriggeredOnMouseDown on, the click is sent from inside this call, so the whole menu
    // and its command run before it returns. The editor may be gone by then, so nothing that
    // touches this button can follow.
    juce::Button::mouseDown(event);
}

//==============================================================================
int OvPluginMenuBar::PresetItemId(int presetIndex)
{
    // 0 is also what a dismissed menu returns, so a negative index maps to an id that selects
    // nothing.
    if (presetIndex < 0)
        return 0;
    // Index 0 gives id 1 and index 998 gives 999. Index 999 is the first to jump, to 10000, and
    // 1000 gives 10001, leaving the command ids from 1000 up untouched.
    if (presetIndex < kMaxPlainPresetId)
        return presetIndex + 1;
    return kFirstExtraPresetId + (presetIndex - kMaxPlainPresetId);
}

int OvPluginMenuBar::PresetIndexOfItemId(int itemId)
{
    // Exact inverse of PresetItemId: id 999 gives 998 and id 10000 gives 999. Id 0 and the range
    // 1000 to 9999 fall through to -1, which is how presetMenuCallback tells commands from
    // presets.
    if (itemId >= 1 && itemId <= kMaxPlainPresetId)
        return itemId - 1;
    if (itemId >= kFirstExtraPresetId)
        return kMaxPlainPresetId + (itemId - kFirstExtraPresetId);
    return -1;
}

OvPluginMenuBar::OvPluginMenuBar(OvPluginPresetMgr* presetMgr_, OvEditor* editor_, OvBitmapFont* font_)
    : layout(kLayout),
      presetMgr(presetMgr_),
      editor(editor_),
      processor(nullptr),
      font(font_),
      nameText(font_),
      bypassButton(juce::String()),
      undoButton(juce::String()),
      copyButton(juce::String()),
      bankAButton(juce::String()),
      bankBButton(juce::String()),
      prevButton(juce::String()),
      nextButton(juce::String()),
      presetButton(juce::String()),
      toolsButton(juce::String())
{
    for (int i = 0; i < 9; ++i)
    {
        // Nine strips serve ten rows, because row 6 is the name text and has no image. Strip 5
        // comes from row 5, strip 6 from row 7.
        const OvMenuBarLayout& row = layout[kStripRows[i]];
        strips[i] = OvImageStrip(GetGuiFile(row.imageFile), 1, row.frames);
    }

    // Without an editor the processor stays null, and the manual and preferences handlers then
    // return early.
    processor = editor != nullptr ? editor->getProcessor() : nullptr;

    OvImageButton* firstButtons[6] = { &bypassButton, &undoButton, &copyButton,
                                       &bankAButton,  &bankBButton, &prevButton };
    for (int i = 0; i < 6; ++i)
    {
        addAndMakeVisible(firstButtons[i]);
        firstButtons[i]->addListener(this);
        // The button is given the address of a member strip. The strips array is declared before
        // the buttons in the class, so it is destroyed after them; keep that order.
        firstButtons[i]->setStrip(&strips[i], false);
        // JUCE flips the toggle state first and then calls buttonClicked, so handlers see the new
        // state. Undo, copy and the arrows have to switch themselves off again for that reason.
        firstButtons[i]->setClickingTogglesState(true);
    }

    // Added between the two button groups so that the child order follows the layout rows, which
    // also decides who lies in front where neighbours overlap.
    addAndMakeVisible(nameText);

    OvImageButton* lastButtons[3] = { &nextButton, &presetButton, &toolsButton };
    for (int i = 0; i < 3; ++i)
    {
        addAndMakeVisible(lastButtons[i]);
        lastButtons[i]->addListener(this);
        // The last three buttons continue at strip 6, after the six set above.
        lastButtons[i]->setStrip(&strips[6 + i], false);
        lastButtons[i]->setClickingTogglesState(true);
    }
    // These two open their menu on the press instead of the release.
    presetButton.setTriggeredOnMouseDown(true);
    toolsButton.setTriggeredOnMouseDown(true);

    // Lights bank A as the starting state; dontSendNotification keeps doBankAButton from running
    // during construction.
    bankAButton.setToggleState(true, juce::dontSendNotification);

    startTimer(kTimerMsec);
}

OvPluginMenuBar::~OvPluginMenuBar()
{
    // Stops the ticks before anything else is torn down, so timerCallback can't run on a
    // half-destroyed bar.
    stopTimer();
    for (juce::Button* b : { (juce::Button*)&bypassButton, (juce::Button*)&undoButton, (juce::Button*)&copyButton,
                             (juce::Button*)&bankAButton, (juce::Button*)&bankBButton, (juce::Button*)&prevButton,
                             (juce::Button*)&nextButton, (juce::Button*)&presetButton, (juce::Button*)&toolsButton })
        b->removeListener(this);
}

void OvPluginMenuBar::paint(juce::Graphics&) {}

void OvPluginMenuBar::resized()
{
    // Must list the components in kLayout's row order, name text included at index 6, as bounds
    // are matched by index alone.
    juce::Component* elements[kNumLayoutRows] = { &bypassButton, &undoButton, &copyButton, &bankAButton,
                                                  &bankBButton,  &prevButton, &nameText,   &nextButton,
                                                  &presetButton, &toolsButton };
    for (int i = 0; i < kNumLayoutRows; ++i)
        elements[i]->setBounds(layout[i].x, layout[i].y, layout[i].width, layout[i].height);
}

void OvPluginMenuBar::buttonClicked(juce::Button* button)
{
    // Buttons are created with empty names, so the sender is identified by its address.
    if (button == &bypassButton)
        doBypassButton();
    else if (button == &undoButton)
        doUndoButton();
    else if (button == &copyButton)
        doCopyButton();
    else if (button == &bankAButton)
        doBankAButton();
    else if (button == &bankBButton)
        doBankBButton();
    else if (button == &prevButton)
        doLeftArrowButton();
    else if (button == &nextButton)
        doRightArrowButton();
    else if (button == &presetButton)
        doPresetButton();
    else if (button == &toolsButton)
        doToolsButton();
}

void OvPluginMenuBar::buttonStateChanged(juce::Button*) {}

void OvPluginMenuBar::timerCallback()
{
    if (presetMgr == nullptr)
        return;
    // The names of all banks are brought up to date before the active one is read below; a null
    // bank is skipped.
    for (int i = 0; i < presetMgr->GetNumBanks(); ++i)
        if (OvPresetMgr* bank = presetMgr->GetBank(i))
            bank->UpdateCurName();

    const char* active = presetMgr->GetActiveRecordName();
    // A null record name shows as empty text, since fromUTF8 needs a valid pointer.
    const juce::String name = juce::String::fromUTF8(active != nullptr ? active : "");
    const juce::String old = nameText.getText();
    // The comparison only limits logging to real changes; the text itself is set on each tick.
    if (name != old && gOvLogLevel >= 3)
        OvLogInfo(kTag, "preset name changing from %s to %s", old.toRawUTF8(), name.toRawUTF8());
    nameText.setText(name);
}

void OvPluginMenuBar::setBypassButton(bool on)
{
    // Without notification this only changes the light. A notifying call would run doBypassButton
    // and write the parameter back.
    bypassButton.setToggleState(on, juce::dontSendNotification);
}

void OvPluginMenuBar::logName(const char* name)
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "%s", name);
}

OvPresetMgr* OvPluginMenuBar::firstBank() const
{
    return presetMgr != nullptr ? presetMgr->GetBank(0) : nullptr;
}

//==============================================================================
void OvPluginMenuBar::doBypassButton()
{
    logName("doBypassButton");
    if (presetMgr == nullptr || presetMgr->GetEditor() == nullptr)
        return;
    // The click has already flipped the button, so this is the state being asked for. An unlit
    // button that is clicked reads as lit here and writes 0.0; the next click writes 1.0.
    const bool lit = bypassButton.getToggleState();
    presetMgr->GetEditor()->setParameterFromPreset(presetMgr->GetInfo().bypassParamIndex, lit ? 0.0f : 1.0f);
}

void OvPluginMenuBar::doUndoButton()
{
    logName("doUndoButton");
    if (presetMgr != nullptr)
        presetMgr->Undo();
    // Undo is a momentary action, so the toggle made by the click is taken back, even when there
    // is no manager.
    undoButton.setToggleState(false, juce::dontSendNotification);
}

void OvPluginMenuBar::doCopyButton()
{
    logName("doCopyButton");
    if (presetMgr != nullptr)
        presetMgr->CopyBank();
    copyButton.setToggleState(false, juce::dontSendNotification);
}

void OvPluginMenuBar::doBankAButton()
{
    logName("doBankAButton");
    // Clicking the bank that is already active has just switched its light off. It is lit again
    // and no selection is made, so A and B act as a pair in which one stays lit.
    if (presetMgr == nullptr || presetMgr->GetActiveBank() == 0)
    {
        bankAButton.setToggleState(true, juce::dontSendNotification);
        return;
    }
    presetMgr->SelectBankA();
    // The clicked button was lit by its own toggle; only the other one needs clearing.
    bankBButton.setToggleState(false, juce::dontSendNotification);
}

void OvPluginMenuBar::doBankBButton()
{
    logName("doBankBButton");
    // Mirror of doBankAButton with bank index 1.
    if (presetMgr == nullptr || presetMgr->GetActiveBank() == 1)
    {
        bankBButton.setToggleState(true, juce::dontSendNotification);
        return;
    }
    presetMgr->SelectBankB();
    bankAButton.setToggleState(false, juce::dontSendNotification);
}

void OvPluginMenuBar::doLeftArrowButton()
{
    logName("doLeftArrowButton");
    if (OvPresetMgr* bank = firstBank())
    {
        const int total = bank->GetNumPresets();
        if (total > 0)
        {
            // Stepping back from the first preset wraps to the last: with 5 presets, index 0
            // becomes -1 and then 4. The total > 0 test keeps an empty bank from ending up at -1.
            int index = bank->GetCurIndex() - 1;
            if (index < 0)
                index = total - 1;
            // The index has to be set first, because PutCurPreset takes no argument and works on
            // the current one.
            bank->SetCurIndex(index);
            bank->PutCurPreset();
        }
    }
    prevButton.setToggleState(false, juce::dontSendNotification);
}

void OvPluginMenuBar::doRightArrowButton()
{
    logName("doRightArrowButton");
    if (OvPresetMgr* bank = firstBank())
    {
        const int total = bank->GetNumPresets();
        if (total > 0)
        {
            int index = bank->GetCurIndex() + 1;
            // Wraps the other way: with 5 presets, index 4 becomes 5 and then 0.
            if (index > total - 1)
                index = 0;
            bank->SetCurIndex(index);
            bank->PutCurPreset();
        }
    }
    nextButton.setToggleState(false, juce::dontSendNotification);
}

//==============================================================================
int OvPluginMenuBar::runMenuAt(juce::PopupMenu& menu, juce::Component& target)
{
    // Has to come before showMenu, which blocks until the menu closes.
    OvTakeKeysForMenu(target);
    return menu.showMenu(juce::PopupMenu::Options().withTargetComponent(&target));
}

juce::PopupMenu OvPluginMenuBar::buildPresetMenu() const
{
    juce::PopupMenu menu;
    OvPresetMgr* bank = firstBank();
    if (bank == nullptr)
        return menu;

    // A modified preset no longer matches its stored record, so -1 is used, which equals no index
    // and leaves every item unticked.
    const int tick = bank->IsModified() ? -1 : bank->GetCurIndex();
    const int numFactory = bank->GetNumFactoryPresets();

    juce::PopupMenu factoryMenu;
    const OvPresetList& factory = bank->GetFactoryPresets();
    for (int i = 0; i < factory.size(); ++i)
    {
        const TextPreset* p = factory[i];
        // A null record or name still gets an item with empty text, so positions and ids stay
        // aligned with the list.
        factoryMenu.addItem(PresetItemId(i), juce::String::fromUTF8(p != nullptr && p->name != nullptr ? p->name : ""),
                            true, i == tick);
    }

    juce::PopupMenu userMenu;
    const OvPresetList& user = bank->GetUserPresets();
    for (int j = 0; j < user.size(); ++j)
    {
        const TextPreset* p = user[j];
        // User presets follow the factory ones in the combined index. With 20 factory presets,
        // user entry 3 is index 23 and gets id 24, which PresetIndexOfItemId turns back into 23.
        userMenu.addItem(PresetItemId(numFactory + j),
                         juce::String::fromUTF8(p != nullptr && p->name != nullptr ? p->name : ""), true,
                         numFactory + j == tick);
    }

    menu.addSubMenu("Factory", factoryMenu);
    menu.addSubMenu("User", userMenu);
    menu.addItem(kSaveAsId, "Save As...", true, false);
    // Save is offered only for a user preset (index at or past the factory count) that has a name
    // and unsaved changes. Factory presets can be kept only through Save As.
    const bool canSave = bank->GetCurIndex() >= numFactory && bank->GetDisplayName()[0] != '\0' && bank->IsModified();
    menu.addItem(kSaveId, "Save", canSave, false);
    menu.addItem(kImportId, "Import...", true, false);
    menu.addItem(kExportId, "Export...", true, false);
    // Disabled while the user list is empty.
    menu.addItem(kUserPresetManagerId, "User Preset Manager", user.size() > 0, false);
    return menu;
}

// Called with true before a menu opens and with false after its command has finished. The second
// call is skipped if the bar was deleted in between.
void OvPluginMenuBar::endTextEditForMenu(bool menuOpening)
{
    // The menus open at the press, before the editor hears of it: a value
    // text being edited ends here, unapplied, and no field gets the keys
    // back when the menu closes. After the menu (and whatever it opened) the
    // keys go back to the host.
    if (editor != nullptr)
        editor->endTextEdit(false, !menuOpening);
}

void OvPluginMenuBar::doPresetButton()
{
    logName("doPresetButton");
    endTextEditForMenu(true);
    juce::PopupMenu menu = buildPresetMenu();
    // Taken before the menu runs: a SafePointer turns null when the component is deleted, while
    // the plain this pointer would give no sign of it.
    const juce::Component::SafePointer<OvPluginMenuBar> alive(this);
    const int id = runMenuAt(menu, presetButton);
    // The host may have closed the editor while the menu was open.
    if (alive == nullptr)
        return;
    // Runs even when the menu was dismissed, because the callback is also what switches the
    // button's light off.
    presetMenuCallback(id);
    if (alive != nullptr)
        endTextEditForMenu(false); // the keys back to the host
}

void OvPluginMenuBar::presetMenuCallback(int id)
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "presetMenuCallback %d", id);
    // Needs its own guard, since the commands below can run further modal loops after the caller's
    // check.
    const juce::Component::SafePointer<OvPluginMenuBar> alive(this);

    // A dismissed menu gives 0, which maps to -1, matches no case in the switch and leaves just
    // the toggle reset at the end.
    const int presetIndex = PresetIndexOfItemId(id);
    if (presetIndex >= 0)
    {
        if (OvPresetMgr* bank = firstBank())
        {
            // The index comes from an id given out when the menu was built, so it is passed
            // through ClampIndex before it becomes current.
            bank->SetCurIndex(bank->ClampIndex(presetIndex));
            bank->PutCurPreset();
        }
    }
    else
    {
        switch (id)
        {
        case kSaveAsId:
            doSaveAs();
            break;
        case kSaveId:
            doSave();
            break;
        case kImportId:
            doImport();
            break;
        case kExportId:
            doExport();
            break;
        case kUserPresetManagerId:
            if (OvPresetMgr* bank = firstBank())
                bank->ShowUserPresetManager();
            break;
        default:
            break;
        }
    }
    // The commands run dialogs and windows, during which the editor may close.
    if (alive == nullptr)
        return;
    // Reached for presets, commands and dismissal alike, undoing the toggle made by the press.
    presetButton.setToggleState(false, juce::dontSendNotification);
}

juce::PopupMenu OvPluginMenuBar::buildToolsMenu() const
{
    juce::PopupMenu menu;
    // These ids overlap the preset ids (About is 1, like the first preset), so a result from this
    // menu must go to toolsMenuCallback only.
    menu.addItem(kAboutId, "About", true, false);
    menu.addItem(kOpenManualId, "Open User Manual", true, false);
    menu.addItem(kPrefsId, "Preferences", true, false);
    return menu;
}

void OvPluginMenuBar::doToolsButton()
{
    logName("doToolsButton");
    endTextEditForMenu(true);
    juce::PopupMenu menu = buildToolsMenu();
    const juce::Component::SafePointer<OvPluginMenuBar> alive(this);
    const int id = runMenuAt(menu, toolsButton);
    if (alive == nullptr)
        return;
    toolsMenuCallback(id);
    if (alive != nullptr)
        endTextEditForMenu(false); // the keys back to the host
}

void OvPluginMenuBar::toolsMenuCallback(int id)
{
    // About and Preferences both run modally, so the bar may be gone when the switch ends.
    const juce::Component::SafePointer<OvPluginMenuBar> alive(this);
    switch (id)
    {
    case kAboutId:
        doAbout();
        break;
    case kOpenManualId:
        doOpenManual();
        break;
    case kPrefsId:
        doPrefs();
        break;
    default:
        break;
    }
    if (alive == nullptr)
        return;
    toolsButton.setToggleState(false, juce::dontSendNotification);
}

//==============================================================================
void OvPluginMenuBar::doAbout()
{
    logName("doAbout");
    // The pointer keeps the dialog alive through the modal loop and deletes it on return. No
    // member is touched after the loop, so no guard is needed here.
    auto dialog = std::make_unique<AboutDialog>(processor);
    OvShowModalOnTop(*dialog, this);
    dialog->runModalLoop();
}

bool OvPluginMenuBar::OpenManualFile(const juce::File& manual)
{
    // Checked first so that neither launcher below is handed an empty or missing path; a directory
    // is refused too.
    if (manual.getFullPathName().isEmpty() || !manual.existsAsFile())
        return false;
#if JUCE_LINUX || JUCE_BSD
    StartWithoutChildLeft(manual);
#else
    manual.startAsProcess(juce::String());
#endif
    return true;
}

void OvPluginMenuBar::doOpenManual()
{
    logName("doOpenManual");
    if (processor == nullptr || processor->GetConfig() == nullptr)
        return;
    // The result is dropped: if the manual is missing, the menu item simply does nothing.
    OpenManualFile(processor->GetConfig()->GetManualFile());
}

void OvPluginMenuBar::doPrefs()
{
    logName("doPrefs");
    if (processor == nullptr)
        return;
    // Alt is read now, before the dialog opens, so what counts is whether it is held when the menu
    // item is chosen.
    const bool showLogging = juce::ModifierKeys::currentModifiers.isAltDown();
    const juce::Component::SafePointer<OvPluginMenuBar> alive(this);
    const bool confirmed = processor->ShowPrefsDialog(showLogging);
    // The order of the tests matters: editor is a member of this bar, so it may be read only once
    // alive is known to be non-null.
    if (confirmed && alive != nullptr && editor != nullptr)
        editor->applyPrefs();
}

//==============================================================================
void OvPluginMenuBar::doSaveAs()
{
    juce::String name;
    const juce::Component::SafePointer<OvPluginMenuBar> alive(this);
    // getNewPresetName runs the dialog, so it must be evaluated first; alive is tested after it
    // and before presetMgr is read. Cancelling stops at the first test.
    if (getNewPresetName(name) && alive != nullptr && presetMgr != nullptr)
        presetMgr->SaveAsNewPreset(name);
}

void OvPluginMenuBar::doSave()
{
    if (OvPresetMgr* bank = firstBank())
        bank->SaveCurPreset();
}

void OvPluginMenuBar::doImport()
{
    // No starting folder and an empty filter are given, and the last argument asks for the
    // platform's native chooser.
    juce::FileChooser chooser("Select file to open", juce::File(), juce::String(), true);
    const juce::Component::SafePointer<OvPluginMenuBar> alive(this);
    // Announced ahead of time because showDialog creates its window itself and blocks, leaving no
    // later moment to raise it.
    OvShowNextModalOnTop(this);
    // The alive test stands after showDialog, so it sees what happened while the chooser was open.
    // The chooser is a local object, so its result stays readable.
    if (chooser.showDialog(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, nullptr)
        && alive != nullptr)
        importPresetFile(chooser.getResult());
}

void OvPluginMenuBar::doExport()
{
    juce::FileChooser chooser("Save file as", juce::File(), juce::String(), true);
    const juce::Component::SafePointer<OvPluginMenuBar> alive(this);
    OvShowNextModalOnTop(this);
    // The chooser itself asks before replacing an existing file, so exportPresetFile does no check
    // of its own.
    if (chooser.showDialog(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                               | juce::FileBrowserComponent::warnAboutOverwriting,
                           nullptr)
        && alive != nullptr)
        exportPresetFile(chooser.getResult());
}

void OvPluginMenuBar::importPresetFile(const juce::File& file)
{
    // A default-constructed File stands for no choice and is ignored.
    if (presetMgr == nullptr || file == juce::File())
        return;
    presetMgr->ImportPresetFile(file.getFullPathName());
}

void OvPluginMenuBar::exportPresetFile(const juce::File& file)
{
    if (presetMgr == nullptr || file == juce::File())
        return;
    presetMgr->ExportPresetFile(file.getFullPathName());
}

bool OvPluginMenuBar::getNewPresetName(juce::String& name)
{
    // The dialog starts with the text in name; doSaveAs passes an empty string.
    auto dialog = std::make_unique<SaveAsDialog>(name);
    OvShowModalOnTop(*dialog, this);
    const int result = dialog->runModalLoop();
    // The text is read while the dialog object still exists, which is why it is held here past its
    // loop. A result of 0 leaves name as it was. Only locals and the caller's string are used
    // after the loop, so this holds even if the bar has been deleted meanwhile.
    if (result != 0)
        name = dialog->content->getPresetName();
    return result != 0;
}
