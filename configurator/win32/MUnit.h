// The main window: the station list and the six buttons of the list commands.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

struct TForm1 {
    HWND handle;
    HWND Label1;
    HWND PLCList;
    HWND Button1;  // Add
    HWND Button2;  // Edit
    HWND Button3;  // Delete
    HWND Button4;  // Save
    HWND Button5;  // Read
    HWND Button6;  // Clear
    HWND StatusBar1;
    // The control that held the keyboard focus when the window last lost it.
    HWND focused;
};

// The program's one main window, from start to exit.
extern TForm1 Form1;

// Starts the program: sets up the common controls, creates the main window and the hidden
// editor dialog, shows the main window and runs the event loop until it closes.
int RunApplication(int show);
