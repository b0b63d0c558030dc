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
#include "StationList.h"

TForm1 Form1{};

namespace {

constexpr int kListItemHeight = 15;

// The main window's controls in the layout's order.
constexpr ControlHandle<TForm1> kForm1Handles[] = {
    {"Label1", &TForm1::Label1, kLabel1},
    {"PLCList", &TForm1::PLCList, kPLCList},
    {"Button1", &TForm1::Button1, kButton1},
    {"Button2", &TForm1::Button2, kButton2},
    {"Button3", &TForm1::Button3, kButton3},
    {"Button6", &TForm1::Button6, kButton6},
    {"Button5", &TForm1::Button5, kButton5},
    {"Button4", &TForm1::Button4, kButton4},
    {"StatusBar1", &TForm1::StatusBar1, kStatusBar1},
};
static_assert(InLayoutOrder(kForm1Handles, kForm1Controls));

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
    SetWindowTextW(Form1.handle, Wide(InterfaceText(kMainCaptionRow)).c_str());
    ShowTexts(Form1, kForm1Controls, kForm1Handles);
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
    const SIZE frame = FrameSize(style, kFrameExStyle, kForm1Width, kForm1Height);
    Form1.handle =
        CreateWindowExW(kFrameExStyle, kForm1Class, L"", style, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.cx, frame.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    CenterOn(Form1.handle, workArea);
    PlaceControls(Form1.handle, Form1, kForm1Controls, kForm1Handles, kForm1TabOrder);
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
