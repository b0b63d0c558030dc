// What korvel's two windows share on Windows: their frame, their fonts, pixel sizes scaled to the
// screen's DPI, drawing the controls that FormLayout.h describes, and the interface texts, which
// the station list holds as UTF-8, shown through the wide-character API.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "FormLayout.h"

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

// One control of a window as the window holds it: the field of its handle and its control ID.
template <class Form>
struct ControlHandle {
    const char* name;
    HWND Form::*field;
    int id;
};

// Creates the control that `control` describes as a visible child of `parent` with the ID `id`,
// as its kind is drawn: its class, style, border and font.
HWND PlaceControl(HWND parent, const ControlForm& control, int id);

// Creates the controls of `form`, whose `handles` are in the layout's order: first those that
// take the focus, in `tabOrder`, as Tab visits a window's controls in the order of their creation,
// then the others in the layout's order.
template <class Form, std::size_t N, std::size_t T>
void PlaceControls(HWND parent, Form& form, const std::array<ControlForm, N>& controls,
                   const ControlHandle<Form> (&handles)[N],
                   const std::array<std::size_t, T>& tabOrder) {
    std::array<bool, N> placed{};
    const auto place = [&](std::size_t k) {
        form.*handles[k].field = PlaceControl(parent, controls[k], handles[k].id);
        placed[k] = true;
    };
    for (const std::size_t k : tabOrder) {
        place(k);
    }
    for (std::size_t k = 0; k < N; ++k) {
        if (!placed[k]) {
            place(k);
        }
    }
}

// Shows the interface text of `layout` in `control`: a label sized to its text, a button's
// caption, the status bar's one text.
void ShowText(HWND control, const ControlForm& layout);

template <class Form, std::size_t N>
void ShowTexts(const Form& form, const std::array<ControlForm, N>& controls,
               const ControlHandle<Form> (&handles)[N]) {
    for (std::size_t k = 0; k < N; ++k) {
        if (controls[k].text != kNoText) {
            ShowText(form.*handles[k].field, controls[k]);
        }
    }
}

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
