// The station editor: the modal dialog in which one station's settings are set.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

struct TForm2 {
    HWND handle;
    HWND Label0;
    HWND IDedit;
    HWND Bevel1;
    HWND Label1;
    HWND ComNum;
    HWND Label2;
    HWND BR;
    HWND Label3;
    HWND DB;
    HWND Label4;
    HWND P;
    HWND Label5;
    HWND SB;
    HWND Label6;
    HWND TimeOutEdit;
    HWND Label7;
    HWND PLCAddrEdit;
    HWND PLCAddrPos;
    HWND Label8;
    HWND PLCCombo;
    HWND Label9;
    HWND CheckCombo;
    HWND OkBut;
    HWND CancelBut;
    // True from the dialog's showing until it closes, whatever closes it.
    bool open;
};

// The one editor dialog, created hidden at program start and reused for every Add and Edit.
extern TForm2 Form2;

// Creates the dialog, hidden, owned by the main window `owner`.
void CreateForm2(HWND owner);
LRESULT CALLBACK Form2Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the dialog modally on the entry at `currentIndex` and returns when it has closed, with
// that entry stored, unchanged, or (when Add appended it) taken out again.
void ShowAddForm();
