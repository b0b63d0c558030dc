#include "FormStyle.h"

#include <commctrl.h>

#include "DataUnit.h"
#include "EditorFields.h"

namespace {

constexpr int kLayoutDpi = 96;
constexpr int kPointsPerInch = 72;
int screenDpi = kLayoutDpi;

// How a control of each kind is drawn.
struct ControlClass {
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
    HFONT (*font)();
};

ControlClass ClassOf(ControlKind kind) {
    constexpr DWORD kLabelStyle = SS_LEFT | SS_NOPREFIX;
    constexpr DWORD kEditStyle = WS_TABSTOP | ES_AUTOHSCROLL;
    // The lists draw their items themselves, so that each item is 13 pixels high whatever the
    // font: the window that holds them answers WM_MEASUREITEM and WM_DRAWITEM.
    constexpr DWORD kDropDownStyle =
        WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    constexpr DWORD kUpDownStyle = WS_TABSTOP | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
    constexpr DWORD kListBoxStyle = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    switch (kind) {
        case ControlKind::Label:
            return {WC_STATICW, kLabelStyle, 0, WindowFont};
        case ControlKind::TitleLabel:
            return {WC_STATICW, kLabelStyle, 0, BoldWindowFont};
        case ControlKind::Rule:
            return {WC_STATICW, SS_ETCHEDHORZ, 0, WindowFont};
        case ControlKind::Edit:
            return {WC_EDITW, kEditStyle, WS_EX_CLIENTEDGE, WindowFont};
        case ControlKind::DropDownList:
            return {WC_COMBOBOXW, kDropDownStyle, 0, WindowFont};
        case ControlKind::UpDown:
            return {UPDOWN_CLASSW, kUpDownStyle, 0, WindowFont};
        case ControlKind::ListBox:
            return {WC_LISTBOXW, kListBoxStyle, WS_EX_CLIENTEDGE, ListFont};
        case ControlKind::Button:
            return {WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, WindowFont};
        case ControlKind::DefaultButton:
            return {WC_BUTTONW, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, WindowFont};
        case ControlKind::StatusBar:
            // Placed as the layout says rather than along the bottom edge at a height of its own.
            return {STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE, 0, WindowFont};
    }
    return {WC_STATICW, kLabelStyle, 0, WindowFont};
}

}  // namespace

void SetScreenDpi(int dpi) {
    screenDpi = dpi > 0 ? dpi : kLayoutDpi;
}

int Scaled(int pixels) {
    return MulDiv(pixels, screenDpi, kLayoutDpi);
}

HFONT MakeFont(const wchar_t* face, int points, int weight, BYTE charSet, BYTE pitchAndFamily) {
    LOGFONTW font{};
    font.lfHeight = -MulDiv(points, screenDpi, kPointsPerInch);
    font.lfWeight = weight;
    font.lfCharSet = charSet;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = pitchAndFamily;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

HFONT WindowFont() {
    static const HFONT font =
        MakeFont(L"MS Sans Serif", 8, FW_NORMAL, RUSSIAN_CHARSET, DEFAULT_PITCH | FF_DONTCARE);
    return font;
}

HFONT BoldWindowFont() {
    static const HFONT font =
        MakeFont(L"MS Sans Serif", 8, FW_BOLD, RUSSIAN_CHARSET, DEFAULT_PITCH | FF_DONTCARE);
    return font;
}

HFONT ListFont() {
    static const HFONT font =
        MakeFont(L"Courier New", 9, FW_NORMAL, DEFAULT_CHARSET, FIXED_PITCH | FF_MODERN);
    return font;
}

HWND PlaceControl(HWND parent, const ControlForm& control, int id) {
    const ControlClass drawn = ClassOf(control.kind);
    const HWND handle = CreateWindowExW(
        drawn.exStyle, drawn.windowClass, L"", WS_CHILD | WS_VISIBLE | drawn.style,
        Scaled(control.left), Scaled(control.top), Scaled(control.width), Scaled(control.height),
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
        nullptr);
    SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(drawn.font()), FALSE);
    if (control.kind == ControlKind::Edit) {
        SendMessageW(handle, EM_SETLIMITTEXT, kEditLength, 0);
    }
    return handle;
}

void ShowText(HWND control, const ControlForm& layout) {
    const std::wstring text = Wide(InterfaceText(layout.text));
    switch (layout.kind) {
        case ControlKind::Label:
        case ControlKind::TitleLabel:
            SetLabelText(control, text);
            break;
        case ControlKind::StatusBar:
            SendMessageW(control, SB_SIMPLE, TRUE, 0);
            SendMessageW(control, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
            break;
        default:
            SetWindowTextW(control, text.c_str());
            break;
    }
}

void SetLabelText(HWND label, std::wstring_view text) {
    const std::wstring caption(text);
    SetWindowTextW(label, caption.c_str());
    const HDC dc = GetDC(label);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, extent.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE FrameSize(DWORD style, DWORD exStyle, int width, int height) {
    RECT frame{0, 0, Scaled(width), Scaled(height)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

void CenterOn(HWND window, const RECT& area) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    std::string narrow(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), size,
                                                                    nullptr, 0, nullptr, nullptr)),
                       '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(),
                        static_cast<int>(narrow.size()), nullptr, nullptr);
    return narrow;
}

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}
