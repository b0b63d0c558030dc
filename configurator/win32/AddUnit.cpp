#include "AddUnit.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ControlIds.h"
#include "DataUnit.h"
#include "EditorFields.h"
#include "FormStyle.h"
#include "station_list_line.h"

TForm2 Form2{};

namespace {

constexpr int kClientWidth = 205;
constexpr int kClientHeight = 297;
// A drop-down list is 21 pixels high closed, each of its items 13 pixels; it drops down to show 8
// of them.
constexpr int kListHeight = 21;
constexpr int kListItemHeight = 13;
constexpr int kDroppedItems = 8;

// The lists draw their items themselves, so that each item is 13 pixels high whatever the font.
constexpr DWORD kListStyle =
    WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
constexpr DWORD kEditStyle = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kLabelStyle = SS_LEFT | SS_NOPREFIX;

// The up-down beside the node address's edit box, which shows its position.
constexpr DWORD kUpDownStyle = WS_TABSTOP | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
constexpr ControlLayout kUpDown{kPLCAddrPos, UPDOWN_CLASSW, kUpDownStyle, 0, 183, 179, 12, 21};

struct Form2Control {
    HWND TForm2::*field;
    ControlLayout layout;
};

// The controls that take the focus, in the order that Tab visits them, then the labels and the
// rule.
const Form2Control kForm2Controls[] = {
    {&TForm2::ComNum, {kComNum, WC_COMBOBOXW, kListStyle, 0, 120, 36, 73, 21}},
    {&TForm2::BR, {kBR, WC_COMBOBOXW, kListStyle, 0, 120, 59, 73, 21}},
    {&TForm2::P, {kP, WC_COMBOBOXW, kListStyle, 0, 120, 107, 73, 21}},
    {&TForm2::SB, {kSB, WC_COMBOBOXW, kListStyle, 0, 120, 132, 73, 21}},
    {&TForm2::OkBut, {kOkBut, WC_BUTTONW, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 17, 261, 75, 24}},
    {&TForm2::CancelBut, {kCancelBut, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, 121, 261, 75, 24}},
    {&TForm2::DB, {kDB, WC_COMBOBOXW, kListStyle, 0, 120, 84, 73, 21}},
    {&TForm2::TimeOutEdit,
     {kTimeOutEdit, WC_EDITW, kEditStyle, WS_EX_CLIENTEDGE, 120, 154, 73, 21}},
    {&TForm2::CheckCombo, {kCheckCombo, WC_COMBOBOXW, kListStyle, 0, 120, 229, 73, 21}},
    {&TForm2::PLCCombo, {kPLCCombo, WC_COMBOBOXW, kListStyle, 0, 120, 203, 73, 21}},
    {&TForm2::PLCAddrEdit,
     {kPLCAddrEdit, WC_EDITW, kEditStyle, WS_EX_CLIENTEDGE, 120, 179, 63, 21}},
    {&TForm2::PLCAddrPos, kUpDown},
    {&TForm2::IDedit, {kIDedit, WC_EDITW, kEditStyle, WS_EX_CLIENTEDGE, 120, 5, 72, 21}},
    {&TForm2::Label0, {kLabel0, WC_STATICW, kLabelStyle, 0, 15, 10, 52, 13}},
    {&TForm2::Bevel1, {kBevel1, WC_STATICW, SS_ETCHEDHORZ, 0, 0, 29, 201, 12}},
    {&TForm2::Label1, {kEditorLabel1, WC_STATICW, kLabelStyle, 0, 15, 40, 99, 13}},
    {&TForm2::Label2, {kLabel2, WC_STATICW, kLabelStyle, 0, 15, 63, 86, 13}},
    {&TForm2::Label3, {kLabel3, WC_STATICW, kLabelStyle, 0, 15, 88, 76, 13}},
    {&TForm2::Label4, {kLabel4, WC_STATICW, kLabelStyle, 0, 15, 111, 54, 13}},
    {&TForm2::Label5, {kLabel5, WC_STATICW, kLabelStyle, 0, 15, 136, 62, 13}},
    {&TForm2::Label6, {kLabel6, WC_STATICW, kLabelStyle, 0, 15, 159, 72, 13}},
    {&TForm2::Label7, {kLabel7, WC_STATICW, kLabelStyle, 0, 15, 184, 60, 13}},
    {&TForm2::Label8, {kLabel8, WC_STATICW, kLabelStyle, 0, 15, 211, 48, 13}},
    {&TForm2::Label9, {kLabel9, WC_STATICW, kLabelStyle, 0, 15, 235, 48, 13}},
};

template <class Items>
std::vector<std::string> TextsOf(const Items& items) {
    return std::vector<std::string>(items.begin(), items.end());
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

// Chooses item `index`, or no item when the list has none of that index.
void Choose(HWND list, int index) {
    const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    SendMessageW(list, CB_SETCURSEL, index >= 0 && index < count ? WPARAM(index) : WPARAM(-1), 0);
}

// The index of the chosen item; a list with no chosen item gives its first.
std::uint8_t Chosen(HWND list) {
    const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    return static_cast<std::uint8_t>(index < 0 ? 0 : index);
}

void FormCreate() {
    const std::pair<HWND, int> labels[] = {
        {Form2.Label0, 12}, {Form2.Label1, 13}, {Form2.Label2, 14}, {Form2.Label3, 15},
        {Form2.Label4, 16}, {Form2.Label5, 17}, {Form2.Label6, 18}, {Form2.Label7, 19},
        {Form2.Label8, 20}, {Form2.Label9, 21},
    };
    for (const auto& [label, row] : labels) {
        SetLabelText(label, Wide(InterfaceText(row)));
    }
    SetWindowTextW(Form2.OkBut, Wide(InterfaceText(22)).c_str());
    SetWindowTextW(Form2.CancelBut, Wide(InterfaceText(23)).c_str());
}

// Every closing of the dialog ends here, whatever its cause.
void FormCloseQuery() {
    if (!dialogConfirmed && !dialogCancelled && addingStation) {
        RemoveStation(stationList.size() - 1);
    }
    Form2.open = false;
}

void OkButClick() {
    if (currentIndex < stationList.size()) {
        StationEntry& entry = stationList[currentIndex];
        entry.stationId = StoredStationId(Narrow(WindowText(Form2.IDedit)), currentIndex);
        entry.comIndex = Chosen(Form2.ComNum);
        entry.baudCode = Chosen(Form2.BR);
        entry.parity = Chosen(Form2.P);
        entry.dataBits = static_cast<std::uint8_t>(Chosen(Form2.DB) + kFirstDataBits);
        entry.stopBits = static_cast<std::uint8_t>(Chosen(Form2.SB) + kFirstStopBits);
        entry.timeoutMs = StoredTimeoutMs(Narrow(WindowText(Form2.TimeOutEdit)));
        // The up-down takes the edit box's text when it is a node address within its range and
        // otherwise keeps its position.
        entry.plcAddress =
            static_cast<std::uint8_t>(SendMessageW(Form2.PLCAddrPos, UDM_GETPOS32, 0, 0));
        entry.plcFamily = Chosen(Form2.PLCCombo);
        entry.checkType = Chosen(Form2.CheckCombo);
    }
    dialogConfirmed = true;
    dialogCancelled = false;
    FormCloseQuery();
}

void CancelButClick() {
    if (addingStation) {
        RemoveStation(stationList.size() - 1);
    }
    dialogConfirmed = false;
    dialogCancelled = true;
    FormCloseQuery();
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

}  // namespace

void CreateForm2(HWND owner) {
    const DWORD style = WS_POPUP | kFixedFrame;
    const SIZE frame = FrameSize(style, kFrameExStyle, kClientWidth, kClientHeight);
    Form2.handle = CreateWindowExW(kFrameExStyle, kForm2Class, L"", style, 0, 0, frame.cx, frame.cy,
                                   owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (const Form2Control& control : kForm2Controls) {
        Form2.*control.field =
            PlaceControl(Form2.handle, control.layout,
                         control.field == &TForm2::Label0 ? BoldWindowFont() : WindowFont());
    }
    const std::pair<HWND, std::vector<std::string>> lists[] = {
        {Form2.ComNum, ComItems()},
        {Form2.BR, BaudItems()},
        {Form2.DB, TextsOf(kDataBitsItems)},
        {Form2.P, TextsOf(kParityItems)},
        {Form2.SB, TextsOf(kStopBitsItems)},
        {Form2.PLCCombo, TextsOf(kFamilyNames)},
        {Form2.CheckCombo, TextsOf(kCheckNames)},
    };
    for (const auto& [list, items] : lists) {
        FillList(list, items);
    }
    for (const HWND edit : {Form2.IDedit, Form2.TimeOutEdit, Form2.PLCAddrEdit}) {
        SendMessageW(edit, EM_SETLIMITTEXT, kEditLength, 0);
    }
    SendMessageW(Form2.PLCAddrPos, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Form2.PLCAddrEdit), 0);
    SendMessageW(Form2.PLCAddrPos, UDM_SETRANGE32, kFirstPlcAddress, kLastPlcAddress);
    SendMessageW(Form2.PLCAddrPos, UDM_SETPOS32, 0, kFirstPlcAddress);
    // Attaching the edit box sizes the up-down afresh: it goes back to its own place.
    SetWindowPos(Form2.PLCAddrPos, nullptr, Scaled(kUpDown.left), Scaled(kUpDown.top),
                 Scaled(kUpDown.width), Scaled(kUpDown.height), SWP_NOZORDER | SWP_NOACTIVATE);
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
    if (currentIndex >= stationList.size()) {
        return;
    }
    SetWindowTextW(Form2.handle, Wide(InterfaceText(addingStation ? 10 : 11)).c_str());
    const StationEntry& entry = stationList[currentIndex];
    SetWindowTextW(Form2.IDedit, std::to_wstring(entry.stationId).c_str());
    Choose(Form2.ComNum, entry.comIndex);
    Choose(Form2.BR, entry.baudCode);
    Choose(Form2.DB, entry.dataBits - kFirstDataBits);
    Choose(Form2.P, entry.parity);
    Choose(Form2.SB, entry.stopBits - kFirstStopBits);
    SetWindowTextW(Form2.TimeOutEdit, std::to_wstring(entry.timeoutMs).c_str());
    // The up-down holds its position within its range: a node address of 0 from a file shows, and
    // is stored on OK, as 1.
    SendMessageW(Form2.PLCAddrPos, UDM_SETPOS32, 0,
                 std::clamp<int>(entry.plcAddress, kFirstPlcAddress, kLastPlcAddress));
    Choose(Form2.PLCCombo, entry.plcFamily);
    Choose(Form2.CheckCombo, entry.checkType);
    dialogConfirmed = false;
    dialogCancelled = false;
    RunModal();
}
