#include "korvel_windows.h"

#include <commctrl.h>

#include "ControlIds.h"

namespace {

struct WindowSearch {
    const wchar_t* windowClass;
    bool visibleOnly;
    HWND found;
};

BOOL CALLBACK TakeWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    if (ClassOf(window) == search.windowClass && (!search.visibleOnly || IsWindowVisible(window))) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// Korvel's top-level window of class `windowClass` (a visible one when `visibleOnly`), or none.
HWND FindThreadWindow(const Korvel& korvel, const wchar_t* windowClass, bool visibleOnly) {
    WindowSearch search{windowClass, visibleOnly, nullptr};
    EnumThreadWindows(korvel.process.dwThreadId, TakeWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

std::string Describe(const Place& place) {
    return std::to_string(place.left) + "," + std::to_string(place.top) + " " +
           std::to_string(place.width) + "x" + std::to_string(place.height);
}

bool StartKorvel(Korvel& korvel, const std::wstring& exe, const std::wstring& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &korvel.process)) {
        korvel.error =
            "cannot start " + Narrow(exe) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const bool shown = WaitUntil(
        [&] {
            korvel.main = FindThreadWindow(korvel, kForm1Class, true);
            return korvel.main != nullptr ||
                   WaitForSingleObject(korvel.process.hProcess, 0) == WAIT_OBJECT_0;
        },
        kStartMs);
    if (!shown || korvel.main == nullptr) {
        korvel.error = shown ? "korvel.exe ended before it showed its main window"
                             : "korvel.exe showed no main window within " +
                                   std::to_string(kStartMs / 1000) + " s";
        StopKorvel(korvel);
        return false;
    }
    korvel.editor = FindThreadWindow(korvel, kForm2Class, false);
    return Settle(korvel);
}

bool StopKorvel(Korvel& korvel) {
    if (korvel.process.hProcess == nullptr) {
        return true;
    }
    if (korvel.main != nullptr) {
        PostMessageW(korvel.main, WM_CLOSE, 0, 0);
    }
    const bool ended = WaitForSingleObject(korvel.process.hProcess, kWaitMs) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(korvel.process.hProcess, 1);
        WaitForSingleObject(korvel.process.hProcess, kWaitMs);
    }
    CloseHandle(korvel.process.hThread);
    CloseHandle(korvel.process.hProcess);
    korvel.process = {};
    korvel.main = nullptr;
    korvel.editor = nullptr;
    return ended;
}

// A message sent to another thread waits behind those sent before it, and a thread in a modal
// window's event loop takes sent messages too: WM_NULL comes back once korvel has handled the
// messages before it, or has opened a modal window on the way.
bool Settle(const Korvel& korvel) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(korvel.main, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result) != 0;
}

bool Click(const Korvel& korvel, HWND control) {
    SendNotifyMessageW(control, BM_CLICK, 0, 0);
    return Settle(korvel);
}

void PressKey(HWND window, WPARAM key) {
    const auto scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC));
    PostMessageW(window, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageW(window, WM_KEYUP, key, 1 | (scan << 16) | (LPARAM{3} << 30));
}

void ChooseItem(HWND list, int index) {
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

void SetText(HWND control, const std::wstring& text) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SelectLine(HWND list, int row) {
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

void DoubleClickLine(HWND list, int row) {
    RECT line{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&line));
    const LPARAM point = MAKELPARAM(line.left + 4, (line.top + line.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
}

HWND FindMessageBox(const Korvel& korvel) {
    return FindThreadWindow(korvel, L"#32770", true);
}

BoxSeen ReadMessageBox(HWND box) {
    BoxSeen seen;
    seen.title = TextOf(box);
    seen.owner = GetWindow(box, GW_OWNER);
    // The text is the static control 0xFFFF of the box.
    seen.text = TextOf(GetDlgItem(box, 0xFFFF));
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) {
            continue;
        }
        const std::wstring windowClass = ClassOf(child);
        if (windowClass == L"Button") {
            ++seen.buttons;
        } else if (windowClass == L"Static" &&
                   (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            seen.icon = true;
        }
    }
    return seen;
}

bool AnswerMessageBox(const Korvel& korvel, HWND box) {
    SendNotifyMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    return WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }) && Settle(korvel);
}

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    SendMessageW(window, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, sizeof name / sizeof name[0]);
    return name;
}

Place PlaceIn(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

Place ClientOf(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return {0, 0, rect.right, rect.bottom};
}

std::vector<std::wstring> ListLines(HWND list) {
    std::vector<std::wstring> lines;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        std::wstring line(
            static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, WPARAM(row), 0)) + 1, L'\0');
        line.resize(static_cast<std::size_t>(
            SendMessageW(list, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(line.data()))));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::wstring> ListItems(HWND comboBox) {
    std::vector<std::wstring> items;
    const LRESULT count = SendMessageW(comboBox, CB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        std::wstring item(
            static_cast<std::size_t>(SendMessageW(comboBox, CB_GETLBTEXTLEN, WPARAM(row), 0)) + 1,
            L'\0');
        item.resize(static_cast<std::size_t>(SendMessageW(comboBox, CB_GETLBTEXT, WPARAM(row),
                                                          reinterpret_cast<LPARAM>(item.data()))));
        items.push_back(item);
    }
    return items;
}

int ChosenItem(HWND comboBox) {
    return static_cast<int>(SendMessageW(comboBox, CB_GETCURSEL, 0, 0));
}

// The status bar's text message carries a pointer, which the system does not carry across
// processes: the text goes into a buffer in korvel's memory and is read from there.
std::wstring StatusText(const Korvel& korvel, HWND statusBar) {
    constexpr std::size_t kLength = 512;
    void* remote = VirtualAllocEx(korvel.process.hProcess, nullptr, kLength * sizeof(wchar_t),
                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr) {
        return L"<no buffer in korvel>";
    }
    std::wstring text;
    const auto length = LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, 0, 0));
    if (length < kLength) {
        SendMessageW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(remote));
        text.resize(length);
        if (!ReadProcessMemory(korvel.process.hProcess, remote, text.data(),
                               length * sizeof(wchar_t), nullptr)) {
            text = L"<unreadable>";
        }
    }
    VirtualFreeEx(korvel.process.hProcess, remote, 0, MEM_RELEASE);
    return text;
}

std::vector<int> TabChain(HWND window, HWND first) {
    std::vector<int> chain;
    HWND control = first;
    do {
        chain.push_back(GetDlgCtrlID(control));
        control = GetNextDlgTabItem(window, control, FALSE);
    } while (control != nullptr && control != first && chain.size() < 50);
    return chain;
}

SIZE TextExtent(const wchar_t* face, int points, int weight, BYTE charSet,
                const std::wstring& text) {
    const HDC screen = GetDC(nullptr);
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    const HFONT made =
        CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, charSet, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, made);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    extent.cy = metrics.tmHeight;
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    DeleteObject(made);
    return extent;
}

std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    return wide;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow(text.size() * 3, '\0');
    narrow.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                            static_cast<int>(narrow.size()), nullptr, nullptr)));
    return narrow;
}
