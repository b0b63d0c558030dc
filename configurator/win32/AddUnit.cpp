#include "AddUnit.h"

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ControlIds.h"
#include "DataUnit.h"
#include "EditorCommands.h"
#include "EditorFields.h"
#include "FormStyle.h"

TForm2 Form2{};

namespace {

// A drop-down list is 21 pixels high closed, each of its items 13 pixels; it drops down to show 8
// of them.
constexpr int kListHeight = 21;
constexpr int kListItemHeight = 13;
constexpr int kDroppedItems = 8;

// The editor's controls in the layout's order.
constexpr ControlHandle<TForm2> kForm2Handles[] = {
    {"Label0", &TForm2::Label0, kLabel0},
    {"IDedit", &TForm2::IDedit, kIDedit},
    {"Bevel1", &TForm2::Bevel1, kBevel1},
    {"Label1", &TForm2::Label1, kEditorLabel1},
    {"ComNum", &TForm2::ComNum, kComNum},
    {"Label2", &TForm2::Label2, kLabel2},
    {"BR", &TForm2::BR, kBR},
    {"Label3", &TForm2::Label3, kLabel3},
    {"DB", &TForm2::DB, kDB},
    {"Label4", &TForm2::Label4, kLabel4},
    {"P", &TForm2::P, kP},
    {"Label5", &TForm2::Label5, kLabel5},
    {"SB", &TForm2::SB, kSB},
    {"Label6", &TForm2::Label6, kLabel6},
    {"TimeOutEdit", &TForm2::TimeOutEdit, kTimeOutEdit},
    {"Label7", &TForm2::Label7, kLabel7},
    {"PLCAddrEdit", &TForm2::PLCAddrEdit, kPLCAddrEdit},
    {"PLCAddrPos", &TForm2::PLCAddrPos, kPLCAddrPos},
    {"Label8", &TForm2::Label8, kLabel8},
    {"PLCCombo", &TForm2::PLCCombo, kPLCCombo},
    {"Label9", &TForm2::Label9, kLabel9},
    {"CheckCombo", &TForm2::CheckCombo, kCheckCombo},
    {"OkBut", &TForm2::OkBut, kOkBut},
    {"CancelBut", &TForm2::CancelBut, kCancelBut},
};
static_assert(InLayoutOrder(kForm2Handles, kForm2Controls));

// The editor's control that `control` describes.
HWND Handle(const ControlForm& control) {
    return Form2.*kForm2Handles[static_cast<std::size_t>(&control - kForm2Controls.data())].field;
}

// Fills the drop-down list `list` with `items` and gives it the layout's height of 21 pixels
// closed; it drops down to show 8 items.
void FillList(HWND list, const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        const std::wstring text = Wide(item);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The closed height follows the selection field's height, which is set until the list stands
    // at its height: what a list reports as that height and what it takes may differ by its
    // padding, so the field is corrected by what the list's height still lacks.
    RECT closed{};
    auto field = static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, WPARAM(-1), 0));
    for (int attempt = 0; attempt < 4; ++attempt) {
        GetWindowRect(list, &closed);
        const int lacking = Scaled(kListHeight) - (closed.bottom - closed.top);
        if (lacking == 0) {
            break;
        }
        field += lacking;
        SendMessageW(list, CB_SETITEMHEIGHT, WPARAM(-1), field);
    }
    // A drop-down list's own height is that of the list it drops.
    GetWindowRect(list, &closed);
    SetWindowPos(list, nullptr, 0, 0, closed.right - closed.left,
                 Scaled(kListHeight + kDroppedItems * kListItemHeight + 2),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws one item of a drop-down list, or its chosen item in the closed list: the item's text in
// the window font, on the highlight when it is selected.
void DrawListItem(const DRAWITEMSTRUCT& item) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (item.itemID != static_cast<UINT>(-1)) {
        const auto length =
            static_cast<std::size_t>(SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0));
        std::wstring text(length + 1, L'\0');
        SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID,
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(length);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const HGDIOBJ previous = SelectObject(dc, WindowFont());
        RECT place = item.rcItem;
        place.left += Scaled(2);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, previous);
    }
    if ((item.itemState & ODS_FOCUS) != 0) {
        DrawFocusRect(dc, &item.rcItem);
    }
}

void FormCreate() {
    ShowTexts(Form2, kForm2Controls, kForm2Handles);
}

// Every closing of the dialog ends here, whatever its cause.
void FormCloseQuery() {
    CloseQueryCommand();
    Form2.open = false;
}

// Runs the dialog modally: the main window takes no input until the dialog closes.
void RunModal() {
    const HWND owner = GetWindow(Form2.handle, GW_OWNER);
    RECT ownerFrame{};
    GetWindowRect(owner, &ownerFrame);
    CenterOn(Form2.handle, ownerFrame);
    EnableWindow(owner, FALSE);
    Form2.open = true;
    ShowWindow(Form2.handle, SW_SHOW);
    SetFocus(Form2.ComNum);

    MSG message{};
    while (Form2.open) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The program is ending: the quit goes on to the main event loop.
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam));
            }
            break;
        }
        if (!IsDialogMessageW(Form2.handle, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The owner takes input again before the dialog goes, so that it becomes the active window.
    EnableWindow(owner, TRUE);
    ShowWindow(Form2.handle, SW_HIDE);
    Form2.open = false;
}

// The editor commands' view of the dialog.
const EditorWindow kEditorWindow{
    nullptr,
    [](void*, const char* text) { SetWindowTextW(Form2.handle, Wide(text).c_str()); },
    [](void*, const ControlForm& edit, const std::string& text) {
        SetWindowTextW(Handle(edit), Wide(text).c_str());
    },
    [](void*, const ControlForm& edit) { return Narrow(WindowText(Handle(edit))); },
    [](void*, const ControlForm& list, int index) {
        SendMessageW(Handle(list), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    },
    [](void*, const ControlForm& list) {
        return static_cast<int>(SendMessageW(Handle(list), CB_GETCURSEL, 0, 0));
    },
    [](void*, const ControlForm& upDown, int position) {
        SendMessageW(Handle(upDown), UDM_SETPOS32, 0, position);
    },
    // The up-down takes the edit box's text when it is a node address within its range and
    // otherwise keeps its position.
    [](void*, const ControlForm& upDown) {
        return static_cast<int>(SendMessageW(Handle(upDown), UDM_GETPOS32, 0, 0));
    },
    [](void*) { RunModal(); },
    [](void*, bool) { FormCloseQuery(); },
};

void OkButClick() {
    OkCommand(kEditorWindow);
}

void CancelButClick() {
    CancelCommand(kEditorWindow);
}

}  // namespace

void CreateForm2(HWND owner) {
    const DWORD style = WS_POPUP | kFixedFrame;
    const SIZE frame = FrameSize(style, kFrameExStyle, kForm2Width, kForm2Height);
    Form2.handle = CreateWindowExW(kFrameExStyle, kForm2Class, L"", style, 0, 0, frame.cx, frame.cy,
                                   owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    PlaceControls(Form2.handle, Form2, kForm2Controls, kForm2Handles, kForm2TabOrder);
    for (const EditorList& list : EditorLists()) {
        FillList(Handle(*list.control), list.items);
    }
    SendMessageW(Form2.PLCAddrPos, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Form2.PLCAddrEdit), 0);
    SendMessageW(Form2.PLCAddrPos, UDM_SETRANGE32, kFirstPlcAddress, kLastPlcAddress);
    SendMessageW(Form2.PLCAddrPos, UDM_SETPOS32, 0, kFirstPlcAddress);
    // Attaching the edit box sizes the up-down afresh: it goes back to its own place.
    constexpr const ControlForm& upDown = Form2Control("PLCAddrPos");
    SetWindowPos(Form2.PLCAddrPos, nullptr, Scaled(upDown.left), Scaled(upDown.top),
                 Scaled(upDown.width), Scaled(upDown.height), SWP_NOZORDER | SWP_NOACTIVATE);
    FormCreate();
}

LRESULT CALLBACK Form2Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Enter and Esc come as the commands of OkBut and CancelBut.
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kOkBut) {
                OkButClick();
            } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCancelBut) {
                CancelButClick();
            }
            return 0;
        case WM_MEASUREITEM: {
            auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            item.itemHeight = static_cast<UINT>(Scaled(kListItemHeight));
            return TRUE;
        }
        case WM_DRAWITEM:
            DrawListItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case DM_GETDEFID:
            return MAKELRESULT(kOkBut, DC_HASDEFID);
        case WM_CLOSE:
            // The close box, the system menu's Close and Alt+F4.
            FormCloseQuery();
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void ShowAddForm() {
    ShowEditorCommand(kEditorWindow);
}
