// The window classes and control IDs of korvel's two windows on Windows: by these a program that
// drives korvel through its windows, as the tests do, finds each window and control.
#pragma once

// The main window and the station editor, by their designer names.
inline constexpr wchar_t kForm1Class[] = L"TForm1";
inline constexpr wchar_t kForm2Class[] = L"TForm2";

// The main window's controls. None of them is IDOK or IDCANCEL (1 and 2), which the keyboard
// handling of a window sends for Enter and Esc.
enum Form1ControlId : int {
    kLabel1 = 100,
    kPLCList = 101,
    kButton1 = 111,  // Add
    kButton2 = 112,  // Edit
    kButton3 = 113,  // Delete
    kButton4 = 114,  // Save
    kButton5 = 115,  // Read
    kButton6 = 116,  // Clear
    kStatusBar1 = 120,
};

// The station editor's controls. OkBut and CancelBut are the window's IDOK and IDCANCEL, which
// Enter and Esc press.
enum Form2ControlId : int {
    kOkBut = 1,
    kCancelBut = 2,
    kIDedit = 201,
    kComNum = 202,
    kBR = 203,
    kDB = 204,
    kP = 205,
    kSB = 206,
    kTimeOutEdit = 207,
    kPLCAddrEdit = 208,
    kPLCAddrPos = 209,
    kPLCCombo = 210,
    kCheckCombo = 211,
    kLabel0 = 220,
    kEditorLabel1 = 221,
    kLabel2 = 222,
    kLabel3 = 223,
    kLabel4 = 224,
    kLabel5 = 225,
    kLabel6 = 226,
    kLabel7 = 227,
    kLabel8 = 228,
    kLabel9 = 229,
    kBevel1 = 230,
};
