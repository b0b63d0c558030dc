// Driving korvel.exe through its real windows from a second Windows program: starting it in a
// folder, finding its windows and controls, pressing buttons and keys, and reading back what the
// windows show. Every wait is bounded; a wait that runs out is a failure, never a hang.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

// How long to wait for korvel's first window: a 32-bit Wine starts through an emulator.
inline constexpr DWORD kStartMs = 120000;
// How long to wait for a window to come or go, or for korvel to take a message.
inline constexpr DWORD kWaitMs = 30000;

// A rectangle as left, top, width, height, in pixels within a window's client area.
struct Place {
    int left;
    int top;
    int width;
    int height;
    bool operator==(const Place&) const = default;
};
std::string Describe(const Place& place);

// A running korvel.exe and its two windows.
struct Korvel {
    PROCESS_INFORMATION process{};
    HWND main = nullptr;
    HWND editor = nullptr;
    std::string error;  // why the start failed
};

// Starts `exe` with `folder` as its current folder and waits for its main window.
bool StartKorvel(Korvel& korvel, const std::wstring& exe, const std::wstring& folder);
// Closes the main window and waits for the program to end; ends it when it does not.
bool StopKorvel(Korvel& korvel);

// Returns once korvel has taken every message sent to it so far: its handler has returned, or it
// waits in a modal window's event loop.
bool Settle(const Korvel& korvel);
// Clicks `control` as BM_CLICK does, without waiting for a modal window that the click opens to
// close; then settles.
bool Click(const Korvel& korvel, HWND control);
// Posts a key press (WM_KEYDOWN and WM_KEYUP) to `window`.
void PressKey(HWND window, WPARAM key);
// Chooses item `index` of a drop-down list as the engineer does: the list's selection, and the
// CBN_SELCHANGE notice to its window.
void ChooseItem(HWND list, int index);
void SetText(HWND control, const std::wstring& text);
// Selects `row` of the list box as a click does (LBN_SELCHANGE to its window).
void SelectLine(HWND list, int row);
// Double-clicks the line `row` of the list box; returns at once.
void DoubleClickLine(HWND list, int row);

// A visible message box (a window of class #32770) of korvel's, or none.
HWND FindMessageBox(const Korvel& korvel);
// Waits until `condition` holds, at most `ms`.
template <class Condition>
bool WaitUntil(Condition condition, DWORD ms = kWaitMs) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (!condition()) {
        if (GetTickCount64() > end) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

// What a message box shows, and pressing its one button.
struct BoxSeen {
    std::wstring title;
    std::wstring text;
    int buttons = 0;    // how many buttons it has
    bool icon = false;  // whether it shows an icon
    HWND owner = nullptr;
};
BoxSeen ReadMessageBox(HWND box);
bool AnswerMessageBox(const Korvel& korvel, HWND box);

// Reading the controls.
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
Place PlaceIn(HWND control);  // within its parent's client area
Place ClientOf(HWND window);  // the client area's size, at 0, 0
std::vector<std::wstring> ListLines(HWND list);
std::vector<std::wstring> ListItems(HWND comboBox);
int ChosenItem(HWND comboBox);
// The text of a status bar in simple mode, read through korvel's own memory.
std::wstring StatusText(const Korvel& korvel, HWND statusBar);
// The controls that Tab visits from `first`, in order, until the chain comes back to it.
std::vector<int> TabChain(HWND window, HWND first);

// The width and height of `text` in the font `face` of `points` and `charSet` at the screen's
// DPI, as a label that sizes itself to its text shows it.
SIZE TextExtent(const wchar_t* face, int points, int weight, BYTE charSet,
                const std::wstring& text);

// UTF-8 and UTF-16, for messages and the station list's texts.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
