// What korvel's two windows share on Windows: their frame, their fonts, pixel sizes scaled to the
// screen's DPI, placing a control at its position within the client area, and the interface
// texts, which the station list holds as UTF-8, shown through the wide-character API.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <string_view>

// A fixed single-line border with the system menu and the close box, no minimise or maximise box.
inline constexpr DWORD kFixedFrame = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Tab and the arrow keys move among the controls of either window.
inline constexpr DWORD kFrameExStyle = WS_EX_CONTROLPARENT;

// The layout is in pixels at 96 DPI; at another DPI every size grows in proportion.
void SetScreenDpi(int dpi);
int Scaled(int pixels);

// A font of `points` on the screen: 8 points are 11 pixels high at 96 DPI.
HFONT MakeFont(const wchar_t* face, int points, int weight, BYTE charSet, BYTE pitchAndFamily);
// The windows' font, "MS Sans Serif" of 8 points, in normal and bold weight. Its Cyrillic form is
// asked for, as the captions are Russian: a font of the system's own code page may have no
// Cyrillic letters.
HFONT WindowFont();
HFONT BoldWindowFont();
// The station list's fixed-pitch font, "Courier New" of 9 points.
HFONT ListFont();

// One control of a window: its place in pixels at 96 DPI within the client area.
struct ControlLayout {
    int id;
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
    int left;
    int top;
    int width;
    int height;
};

// Creates the control that `layout` describes as a visible child of `parent`, with `font`.
HWND PlaceControl(HWND parent, const ControlLayout& layout, HFONT font);

// Sets a label's text and sizes the label to it, as labels size themselves.
void SetLabelText(HWND label, std::wstring_view text);

// The frame of a window whose client area is `width` × `height` pixels at 96 DPI.
SIZE FrameSize(DWORD style, DWORD exStyle, int width, int height);
// Moves `window` so that its frame is centred on `area`.
void CenterOn(HWND window, const RECT& area);

// Text between the station list (UTF-8) and the wide-character API.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);
std::wstring WindowText(HWND window);
