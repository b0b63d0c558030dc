// The list commands behind the main window's six buttons, over the list state, for either front
// end. A command asks the window for what only the window has (the selected line, the list box,
// the editor dialog, its message boxes) through a ListWindow, which each front end fills in with
// its own controls.
#pragma once

#include <cstdint>
#include <optional>

#include "FileUnit.h"

struct ListWindow {
    void* window;  // handed back to each operation
    // The index of the selected line, none when no line is selected.
    std::optional<std::uint8_t> (*selectedLine)(void* window);
    // Empties the list box.
    void (*clearList)(void* window);
    // Shows the list anew in the list box.
    void (*refreshList)(void* window);
    // Runs the editor dialog, modal, on the entry at `currentIndex`.
    void (*editStation)(void* window);
    // The modal error box with one OK button.
    void (*showMessage)(void* window, const char* text);
    // The application's report of a failed file step.
    void (*showFileError)(void* window, FileStatus status);
};

void AddCommand(const ListWindow& window);     // Button1, Add
void EditCommand(const ListWindow& window);    // Button2, Edit, and a double click on a line
void DeleteCommand(const ListWindow& window);  // Button3, Delete
void ClearCommand(const ListWindow& window);   // Button6, Clear
void ReadCommand(const ListWindow& window);    // Button5, Read
void SaveCommand(const ListWindow& window);    // Button4, Save
