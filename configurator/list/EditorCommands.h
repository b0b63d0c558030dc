// The station editor's commands over the list state, for either front end: loading the entry at
// `currentIndex` into the dialog, storing it on OK, and what Cancel and every other closing do to
// an entry that Add appended. A command asks the dialog for what only the dialog has (its
// controls' values, its modal run, its closing) through an EditorWindow, which each front end
// fills in with its own controls, found by their descriptions in FormLayout.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "FormLayout.h"

// One of the editor's drop-down lists with its items.
struct EditorList {
    const ControlForm* control;
    std::vector<std::string> items;
};
// The editor's drop-down lists, top to bottom, by these indices.
enum EditorListIndex : std::size_t {
    kComList,
    kBaudList,
    kDataBitsList,
    kParityList,
    kStopBitsList,
    kFamilyList,
    kCheckList,
};
std::vector<EditorList> EditorLists();

struct EditorWindow {
    void* window;  // handed back to each operation
    void (*setCaption)(void* window, const char* text);
    // The text of an edit box.
    void (*setText)(void* window, const ControlForm& edit, const std::string& text);
    std::string (*text)(void* window, const ControlForm& edit);
    // Chooses item `index` of a drop-down list, or no item for -1.
    void (*choose)(void* window, const ControlForm& list, int index);
    // The index of the chosen item, -1 when no item is chosen.
    int (*chosen)(void* window, const ControlForm& list);
    // The up-down's position, within its range.
    void (*setPosition)(void* window, const ControlForm& upDown, int position);
    int (*position)(void* window, const ControlForm& upDown);
    // Shows the dialog modally and returns when it has closed.
    void (*runModal)(void* window);
    // Closes the dialog, confirmed or not; the closing runs CloseQueryCommand.
    void (*close)(void* window, bool confirmed);
};

// Opens the dialog on the entry at `currentIndex` and returns when it has closed; nothing when
// there is no such entry.
void ShowEditorCommand(const EditorWindow& window);  // ShowAddForm
void OkCommand(const EditorWindow& window);          // OkBut, and Enter
void CancelCommand(const EditorWindow& window);      // CancelBut, and Esc
// Every closing of the dialog ends here, whatever its cause: a closing that neither OK nor
// Cancel made (the close box, the system menu, Alt+F4) takes out an entry that Add appended.
void CloseQueryCommand();  // FormCloseQuery
