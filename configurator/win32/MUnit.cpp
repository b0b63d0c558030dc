#include "MUnit.h"

#include <commctrl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AddUnit.h"
#include "ControlIds.h"
#include "DataUnit.h"
#include "FormStyle.h"
#include "ListCommands.h"

TForm1 Form1{};

namespace {

constexpr int kClientWidth = 450;
constexpr int kClientHeight = 284;
constexpr int kListItemHeight = 15;

constexpr DWORD kButtonStyle = WS_TABSTOP | BS_PUSHBUTTON;

struct Form1Control {
    HWND TForm1::*field;
    ControlLayout layout;
};

// In the order that Tab visits them: the list, then Add, Edit, Delete, Save, Read, Clear. The
// label and the status bar take no focus.
const Form1Control kForm1Controls[] = {
    {&TForm1::Label1, {kLabel1, WC_STATICW, SS_LEFT | SS_NOPREFIX, 0, 20, 3, 91, 13}},
    {&TForm1::PLCList,
     {kPLCList, WC_LISTBOXW, WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
      WS_EX_CLIENTEDGE, 8, 20, 435, 111}},
    {&TForm1::Button1, {kButton1, WC_BUTTONW, kButtonStyle, 0, 8, 135, 83, 25}},
    {&TForm1::Button2, {kButton2, WC_BUTTONW, kButtonStyle, 0, 189, 135, 83, 25}},
    {&TForm1::Button3, {kButton3, WC_BUTTONW, kButtonStyle, 0, 360, 135, 83, 25}},
    {&TForm1::Button4, {kButton4, WC_BUTTONW, kButtonStyle, 0, 8, 232, 435, 26}},
    {&TForm1::Button5, {kButton5, WC_BUTTONW, kButtonStyle, 0, 8, 200, 435, 25}},
    {&TForm1::Button6, {kButton6, WC_BUTTONW, kButtonStyle, 0, 8, 167, 435, 26}},
    // Placed as the layout says rather than along the bottom edge at a height of its own.
    {&TForm1::StatusBar1,
     {kStatusBar1, STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE, 0, 0, 265, 450, 19}},
};

void ShowMessage(const char* text) {
    MessageBoxW(Form1.handle, Wide(text).c_str(), Wide(kApplicationTitle).c_str(),
                MB_OK | MB_ICONERROR);
}

// The application's report of a failed file step: the system's description and a full stop.
void ShowFileError(FileStatus status) {
    ShowMessage((FileErrorText(status) + ".").c_str());
}

// Fills the list box with the list's lines, its drawing held meanwhile: a list box that may draw
// redraws its scroll bar after every line added, which made a list of 255 stations take seconds
// to show. LB_INITSTORAGE makes room for all the lines at once; the list box is drawn once, whole
// and with its frame, when it is filled.
void RefreshList() {
    const HWND list = Form1.PLCList;
    std::vector<std::wstring> lines;
    std::size_t textBytes = 0;
    for (const StationEntry& entry : stationList) {
        lines.push_back(Wide(StationLine(entry)));
        textBytes += (lines.back().size() + 1) * sizeof(wchar_t);
    }
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_INITSTORAGE, lines.size(), static_cast<LPARAM>(textBytes));
    for (const std::wstring& line : lines) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(list, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// The index of the selected line, none when no line is selected.
std::optional<std::uint8_t> SelectedLine() {
    const LRESULT row = SendMessageW(Form1.PLCList, LB_GETCURSEL, 0, 0);
    if (row < 0 || static_cast<std::size_t>(row) >= stationList.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(row);
}

void FormCreate() {
    ClearStations();
    SendMessageW(Form1.PLCList, LB_RESETCONTENT, 0, 0);
    SetWindowTextW(Form1.handle, Wide(InterfaceText(1)).c_str());
    SetLabelText(Form1.Label1, Wide(InterfaceText(2)));
    const std::pair<HWND, int> buttons[] = {
        {Form1.Button1, 3}, {Form1.Button2, 4}, {Form1.Button3, 5},
        {Form1.Button4, 8}, {Form1.Button5, 7}, {Form1.Button6, 6},
    };
    for (const auto& [button, row] : buttons) {
        SetWindowTextW(button, Wide(InterfaceText(row)).c_str());
    }
    SendMessageW(Form1.StatusBar1, SB_SIMPLE, TRUE, 0);
    const std::wstring notice = Wide(InterfaceText(9));
    SendMessageW(Form1.StatusBar1, SB_SETTEXTW, SB_SIMPLEID,
                 reinterpret_cast<LPARAM>(notice.c_str()));
}

// The list commands' view of the main window.
const ListWindow kListWindow{
    nullptr,
    [](void*) { return SelectedLine(); },
    [](void*) { SendMessageW(Form1.PLCList, LB_RESETCONTENT, 0, 0); },
    [](void*) { RefreshList(); },
    [](void*) { ShowAddForm(); },
    [](void*, const char* text) { ShowMessage(text); },
    [](void*, FileStatus status) { ShowFileError(status); },
};

void Button1Click() {
    AddCommand(kListWindow);
}

void Button2Click() {
    EditCommand(kListWindow);
}

void PLCListDblClick() {
    Button2Click();
}

void Button3Click() {
    DeleteCommand(kListWindow);
}

void Button6Click() {
    ClearCommand(kListWindow);
}

void Button5Click() {
    ReadCommand(kListWindow);
}

void Button4Click() {
    SaveCommand(kListWindow);
}

struct CommandHandler {
    int control;
    WORD notification;
    void (*handler)();
};

const CommandHandler kCommandHandlers[] = {
    {kButton1, BN_CLICKED, Button1Click},    {kButton2, BN_CLICKED, Button2Click},
    {kPLCList, LBN_DBLCLK, PLCListDblClick}, {kButton3, BN_CLICKED, Button3Click},
    {kButton6, BN_CLICKED, Button6Click},    {kButton5, BN_CLICKED, Button5Click},
    {kButton4, BN_CLICKED, Button4Click},
};

LRESULT CALLBACK Form1Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            for (const CommandHandler& command : kCommandHandlers) {
                if (command.control == LOWORD(wParam) && command.notification == HIWORD(wParam)) {
                    command.handler();
                    return 0;
                }
            }
            return 0;
        case WM_ACTIVATE:
            // The focus goes back to the control that held it when the window was left.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus != nullptr && IsChild(window, focus)) {
                    Form1.focused = focus;
                }
            } else {
                SetFocus(Form1.focused != nullptr ? Form1.focused : Form1.PLCList);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void RegisterFormClass(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

void CreateForm1() {
    const DWORD style = WS_OVERLAPPED | kFixedFrame;
    const SIZE frame = FrameSize(style, kFrameExStyle, kClientWidth, kClientHeight);
    Form1.handle =
        CreateWindowExW(kFrameExStyle, kForm1Class, L"", style, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.cx, frame.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    CenterOn(Form1.handle, workArea);
    for (const Form1Control& control : kForm1Controls) {
        Form1.*control.field =
            PlaceControl(Form1.handle, control.layout,
                         control.field == &TForm1::PLCList ? ListFont() : WindowFont());
    }
    SendMessageW(Form1.PLCList, LB_SETITEMHEIGHT, 0, Scaled(kListItemHeight));
}

}  // namespace

int RunApplication(int show) {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    const HDC screen = GetDC(nullptr);
    SetScreenDpi(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);

    RegisterFormClass(kForm1Class, Form1Procedure);
    RegisterFormClass(kForm2Class, Form2Procedure);
    CreateForm1();
    FormCreate();
    CreateForm2(Form1.handle);
    ShowWindow(Form1.handle, show);
    UpdateWindow(Form1.handle);

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(Form1.handle, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
