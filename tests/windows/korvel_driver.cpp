// korvel_driver.exe: drives korvel.exe through its real windows, with Windows messages, as an
// engineer would with the mouse and the keyboard.
//
//   korvel_driver.exe make FOLDER STATION...
//       Starts korvel.exe (FOLDER\korvel.exe, else the one beside this program) in FOLDER, adds
//       each STATION through the editor, presses Save and closes korvel: FOLDER\DF1.cfg holds the
//       stations. A STATION is df1host's station text: settings such as "id=3 com=2 baud=19200
//       data=8 parity=none stop=1 timeout=500 family=slc node=5 check=crc" (only id is required)
//       or a list line. Exit status 0 when saved, 1 when korvel did not take the stations, 2 for
//       a usage error.
//   korvel_driver.exe check KORVEL_EXE [DPI]
//       Runs the checks of korvel's windows, each group of cases against one korvel.exe in a
//       temporary folder; prints "ok: CASE" or "FAILED: CASE" with what differed, and a summary.
//       With DPI, checks first that the screen is at that DPI.
//   korvel_driver.exe show KORVEL_EXE FOLDER
//       For screenshots: shows the main window with FOLDER\DF1.cfg read and prints "main" and its
//       frame on the screen (left, top, width, height), waits for a line on its input, opens the
//       editor on the first station and prints "editor" and its frame, waits for a line, and
//       closes korvel.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ControlIds.h"
#include "editor_cases.h"
#include "korvel_windows.h"
#include "station_list_line.h"
#include "station_text.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The interface texts as the engineer reads them, by row.
const char* const kRows[] = {
    "",
    "Протокол AB DF1 для TraceMode 5",
    "Параметры ПЛК:",
    "Добавить...",
    "Правка...",
    "Удалить...",
    "Очистить список",
    "Прочитать список из файла",
    "Сохранить список в файл",
    "Korvel: станции AB DF1 для TraceMode 5 в файле DF1.cfg",
    "Добавить ПЛК",
    "Редактировать ПЛК",
    "ПЛК ID",
    "Номер COM-порта",
    "Скорость порта",
    "Битов данных",
    "Четность",
    "Стоп-битов",
    "Тайм-аут, мс",
    "Адрес ПЛК",
    "Тип ПЛК",
    "Контрольная сумма",
    "OK",
    "Отмена",
};
std::wstring Row(int row) {
    return Wide(kRows[row]);
}
const char kNothingToSave[] = "Нет элементов для сохранения!";
const char kDuplicateIds[] = "Обнаружены повторяющиеся ID!";

// ---- Reporting -------------------------------------------------------------------------------

int passedCases = 0;
int failedCases = 0;

// One case: the checks that it makes, and what differed.
class Case {
  public:
    explicit Case(std::string name) : name_(std::move(name)) {}
    ~Case() {
        if (failures_.empty()) {
            ++passedCases;
            std::printf("ok: %s\n", name_.c_str());
        } else {
            ++failedCases;
            std::printf("FAILED: %s\n", name_.c_str());
            for (const std::string& failure : failures_) {
                std::printf("    %s\n", failure.c_str());
            }
        }
        std::fflush(stdout);
    }
    Case(const Case&) = delete;
    Case& operator=(const Case&) = delete;

    bool Expect(bool condition, const std::string& what) {
        if (!condition) {
            failures_.push_back(what);
        }
        return condition;
    }
    template <class T>
    bool Equal(const T& seen, const T& wanted, const std::string& what) {
        return Expect(seen == wanted, what + ": " + Show(seen) + ", expected " + Show(wanted));
    }

  private:
    static std::string Show(const std::wstring& text) { return "\"" + Narrow(text) + "\""; }
    static std::string Show(const std::string& text) { return text; }
    static std::string Show(const Place& place) { return Describe(place); }
    static std::string Show(int number) { return std::to_string(number); }
    static std::string Show(bool flag) { return flag ? "true" : "false"; }
    static std::string Show(const std::vector<std::wstring>& lines) {
        std::string shown = "[";
        for (const std::wstring& line : lines) {
            shown += (shown.size() > 1 ? ", " : "") + Show(line);
        }
        return shown + "]";
    }
    static std::string Show(const std::vector<int>& numbers) {
        std::string shown = "[";
        for (const int number : numbers) {
            shown += (shown.size() > 1 ? ", " : "") + std::to_string(number);
        }
        return shown + "]";
    }
    static std::string Show(const Bytes& bytes) {
        std::string shown;
        for (const std::uint8_t byte : bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", byte);
            shown += hex;
        }
        return shown.empty() ? "<empty>" : shown;
    }
    static std::string Show(const std::optional<Bytes>& bytes) {
        return bytes ? Show(*bytes) : "<no file>";
    }

    std::string name_;
    std::vector<std::string> failures_;
};

// ---- The folder korvel runs in ---------------------------------------------------------------

struct Folder {
    fs::path path;

    static Folder Temporary() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        fs::path path;
        for (unsigned attempt = GetTickCount();; ++attempt) {
            path = fs::path(base) / ("korvel-" + std::to_string(attempt));
            if (fs::create_directory(path)) {
                break;
            }
        }
        return Folder{path};
    }
    void Remove() const {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    void Write(const Bytes& bytes, const char* name = "DF1.cfg") const {
        std::ofstream out(path / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::optional<Bytes> Read(const char* name = "DF1.cfg") const {
        std::ifstream in(path / name, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Delete(const char* name = "DF1.cfg") const {
        std::error_code ignored;
        SetFileAttributesW((path / name).c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove(path / name, ignored);
    }
};

Bytes StationFile(std::uint8_t count, const std::vector<Bytes>& records) {
    Bytes bytes{count};
    for (const Bytes& record : records) {
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// Records in the file's order: ID, COM index, baud code, data bits, parity, stop-bits code,
// time-out (low byte, high byte), node address, family, check.
const Bytes kSlcStation{0x01, 0x01, 0x06, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x05, 0x01, 0x01};
const Bytes kPlc5Station{0x09, 0x02, 0x04, 0x07, 0x02, 0x02, 0xF4, 0x01, 0x10, 0x02, 0x00};
const std::wstring kSlcLine = L"PLC ID=1 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC";
const std::wstring kPlc5Line = L"PLC ID=9 on COM 3-4800-7-Even-2-500ms-PLC5@16-BCC";
const Bytes kTwoStations = StationFile(2, {kSlcStation, kPlc5Station});

// ---- Korvel's windows ------------------------------------------------------------------------

HWND Control(HWND window, int id) {
    return GetDlgItem(window, id);
}

bool EditorShown(const Korvel& korvel) {
    return IsWindowVisible(korvel.editor) != FALSE;
}

// Clicks `button`, which opens the editor; false when it does not open.
bool OpenEditor(const Korvel& korvel, HWND button) {
    return Click(korvel, button) && WaitUntil([&] { return EditorShown(korvel); });
}

// The ways of leaving the editor.
enum class Leave { OkButton, EnterKey, CancelButton, EscapeKey, CloseBox };

const char* NameOf(Leave leave) {
    switch (leave) {
        case Leave::OkButton:
            return "OK";
        case Leave::EnterKey:
            return "Enter";
        case Leave::CancelButton:
            return "Cancel";
        case Leave::EscapeKey:
            return "Esc";
        case Leave::CloseBox:
            return "the close box";
    }
    return "?";
}

// Leaves the editor by `leave` and waits until the command that opened it has ended.
bool LeaveEditor(const Korvel& korvel, Leave leave) {
    switch (leave) {
        case Leave::OkButton:
            SendNotifyMessageW(Control(korvel.editor, kOkBut), BM_CLICK, 0, 0);
            break;
        case Leave::CancelButton:
            SendNotifyMessageW(Control(korvel.editor, kCancelBut), BM_CLICK, 0, 0);
            break;
        case Leave::EnterKey:
            PressKey(korvel.editor, VK_RETURN);
            break;
        case Leave::EscapeKey:
            PressKey(korvel.editor, VK_ESCAPE);
            break;
        case Leave::CloseBox:
            PostMessageW(korvel.editor, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
    }
    return WaitUntil([&] { return !EditorShown(korvel); }) && Settle(korvel);
}

// A value to give an editor control: a drop-down list's item, an edit box's text, or the
// up-down's position.
struct Fill {
    int control;
    std::wstring text;
    int item = -1;
};

void Apply(const Korvel& korvel, const Fill& fill) {
    const HWND control = Control(korvel.editor, fill.control);
    if (fill.control == kPLCAddrPos) {
        SendMessageW(control, UDM_SETPOS32, 0, fill.item);
    } else if (ClassOf(control) == L"ComboBox") {
        ChooseItem(control, fill.item);
    } else {
        SetText(control, fill.text);
    }
}

// Checks that the editor's control shows what `fill` gives.
void ExpectShown(Case& check, const Korvel& korvel, const Fill& fill) {
    const HWND control = Control(korvel.editor, fill.control);
    const std::string what = "control " + std::to_string(fill.control) + " on opening";
    if (fill.control == kPLCAddrPos) {
        check.Equal(static_cast<int>(SendMessageW(control, UDM_GETPOS32, 0, 0)), fill.item, what);
    } else if (ClassOf(control) == L"ComboBox") {
        check.Equal(ChosenItem(control), fill.item, what);
    } else {
        check.Equal(TextOf(control), fill.text, what);
    }
}

// Adds `record` through the editor as an engineer would; an empty string when it is listed.
std::string AddStation(const Korvel& korvel, const StationRecord& record) {
    const std::string station = Narrow(Wide(StationListLine(record)));
    if (record.comIndex >= 32 || record.plcAddress == 0) {
        return station + ": korvel's editor takes COM 1 to 32 and node addresses 1 to 255";
    }
    if (!OpenEditor(korvel, Control(korvel.main, kButton1))) {
        return station + ": the editor did not open";
    }
    const Fill fills[] = {
        {kIDedit, std::to_wstring(record.stationId)},
        {kComNum, L"", record.comIndex},
        {kBR, L"", record.baudCode},
        {kDB, L"", record.dataBits - 7},
        {kP, L"", record.parity},
        {kSB, L"", record.stopBits == kOneStopBitCode ? 0 : 1},
        {kTimeOutEdit, std::to_wstring(record.timeoutMs)},
        {kPLCAddrEdit, std::to_wstring(record.plcAddress)},
        {kPLCCombo, L"", record.plcFamily},
        {kCheckCombo, L"", record.checkType},
    };
    for (const Fill& fill : fills) {
        Apply(korvel, fill);
    }
    if (!LeaveEditor(korvel, Leave::OkButton)) {
        return station + ": the editor did not close on OK";
    }
    const std::vector<std::wstring> lines = ListLines(Control(korvel.main, kPLCList));
    if (lines.empty() || lines.back() != Wide(StationListLine(record))) {
        return station + ": korvel listed it as \"" +
               (lines.empty() ? std::string() : Narrow(lines.back())) + "\"";
    }
    return {};
}

// Clicks `button` of the main window and, when a message box comes, reads and answers it.
std::optional<BoxSeen> ClickAndAnswer(const Korvel& korvel, int button) {
    Click(korvel, Control(korvel.main, button));
    const HWND box = FindMessageBox(korvel);
    if (box == nullptr) {
        return std::nullopt;
    }
    BoxSeen seen = ReadMessageBox(box);
    AnswerMessageBox(korvel, box);
    return seen;
}

// Starts korvel for a group of cases; reports a failed start as a failed case.
bool Start(Korvel& korvel, const std::wstring& exe, const Folder& folder, const char* group) {
    if (StartKorvel(korvel, exe, folder.path.wstring())) {
        return true;
    }
    Case check(std::string(group) + ": korvel.exe starts");
    check.Expect(false, korvel.error);
    return false;
}

// ---- The main window -------------------------------------------------------------------------

struct ControlRow {
    int id;
    const wchar_t* windowClass;
    Place place;
    int textRow;  // the interface text it shows, 0 for none
};

const ControlRow kForm1Rows[] = {
    {kLabel1, L"Static", {20, 3, 91, 13}, 2},
    {kPLCList, L"ListBox", {8, 20, 435, 111}, 0},
    {kButton1, L"Button", {8, 135, 83, 25}, 3},
    {kButton2, L"Button", {189, 135, 83, 25}, 4},
    {kButton3, L"Button", {360, 135, 83, 25}, 5},
    {kButton6, L"Button", {8, 167, 435, 26}, 6},
    {kButton5, L"Button", {8, 200, 435, 25}, 7},
    {kButton4, L"Button", {8, 232, 435, 26}, 8},
    {kStatusBar1, L"msctls_statusbar32", {0, 265, 450, 19}, 0},
};

const ControlRow kForm2Rows[] = {
    {kLabel0, L"Static", {15, 10, 52, 13}, 12},
    {kIDedit, L"Edit", {120, 5, 72, 21}, 0},
    {kBevel1, L"Static", {0, 29, 201, 12}, 0},
    {kEditorLabel1, L"Static", {15, 40, 99, 13}, 13},
    {kComNum, L"ComboBox", {120, 36, 73, 21}, 0},
    {kLabel2, L"Static", {15, 63, 86, 13}, 14},
    {kBR, L"ComboBox", {120, 59, 73, 21}, 0},
    {kLabel3, L"Static", {15, 88, 76, 13}, 15},
    {kDB, L"ComboBox", {120, 84, 73, 21}, 0},
    {kLabel4, L"Static", {15, 111, 54, 13}, 16},
    {kP, L"ComboBox", {120, 107, 73, 21}, 0},
    {kLabel5, L"Static", {15, 136, 62, 13}, 17},
    {kSB, L"ComboBox", {120, 132, 73, 21}, 0},
    {kLabel6, L"Static", {15, 159, 72, 13}, 18},
    {kTimeOutEdit, L"Edit", {120, 154, 73, 21}, 0},
    {kLabel7, L"Static", {15, 184, 60, 13}, 19},
    {kPLCAddrEdit, L"Edit", {120, 179, 63, 21}, 0},
    {kPLCAddrPos, L"msctls_updown32", {183, 179, 12, 21}, 0},
    {kLabel8, L"Static", {15, 211, 48, 13}, 20},
    {kPLCCombo, L"ComboBox", {120, 203, 73, 21}, 0},
    {kLabel9, L"Static", {15, 235, 48, 13}, 21},
    {kCheckCombo, L"ComboBox", {120, 229, 73, 21}, 0},
    {kOkBut, L"Button", {17, 261, 75, 24}, 22},
    {kCancelBut, L"Button", {121, 261, 75, 24}, 23},
};

// The pixel layout scaled to the screen, as korvel scales it.
int dpi = 96;
Place Scaled(const Place& place) {
    return {MulDiv(place.left, dpi, 96), MulDiv(place.top, dpi, 96), MulDiv(place.width, dpi, 96),
            MulDiv(place.height, dpi, 96)};
}

// A window's frame: fixed single border, system menu and close box, no minimise or maximise box.
void ExpectFixedFrame(Case& check, HWND window, const char* name) {
    const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    check.Expect((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) != 0,
                 std::string(name) + " has a caption and a system menu");
    check.Expect((style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0,
                 std::string(name) + " cannot be resized, minimised or maximised");
}

// Each control's class and place; a label's size is that of its text, whose row it shows, in the
// windows' font: "MS Sans Serif" of 8 points in its Cyrillic form, bold for `boldLabel`. The
// labels' sizes show the font: a font's handle means nothing outside korvel, and Wine answers
// WM_GETFONT from another process with none. An etched rule is the edge of its control, which makes
// itself 2 pixels high and an edge wider on each side of its client area.
void ExpectControls(Case& check, HWND window, const ControlRow* rows, std::size_t count,
                    int boldLabel) {
    for (std::size_t k = 0; k < count; ++k) {
        const ControlRow& row = rows[k];
        const std::string name = "control " + std::to_string(row.id);
        const HWND control = Control(window, row.id);
        if (!check.Expect(control != nullptr, name + " exists")) {
            continue;
        }
        const std::wstring windowClass = ClassOf(control);
        check.Equal(windowClass, std::wstring(row.windowClass), name + " class");
        Place wanted = Scaled(row.place);
        if (windowClass == L"Static" && row.textRow != 0) {
            const SIZE text =
                TextExtent(L"MS Sans Serif", 8, row.id == boldLabel ? FW_BOLD : FW_NORMAL,
                           RUSSIAN_CHARSET, Row(row.textRow));
            wanted.width = text.cx;
            wanted.height = text.cy;
        }
        if (windowClass == L"Static" &&
            (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ETCHEDHORZ) {
            check.Equal(ClientOf(control).width, wanted.width, name + " rule's length");
            wanted.width += 2;
            wanted.height = 2;
        }
        check.Equal(PlaceIn(control), wanted, name + " place");
        if (row.textRow != 0) {
            check.Equal(TextOf(control), Row(row.textRow), name + " text");
        }
    }
}

void ExpectCentred(Case& check, HWND window, const RECT& area, const std::string& name) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const int dx = (frame.left + frame.right) - (area.left + area.right);
    const int dy = (frame.top + frame.bottom) - (area.top + area.bottom);
    check.Expect(dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2,
                 name + " is centred: off by " + std::to_string(dx / 2) + "," +
                     std::to_string(dy / 2) + " pixels");
}

void CheckMainWindow(const Korvel& korvel) {
    Case check("main window: frame, controls, captions, fonts, list box, status bar, tab order");
    const HWND main = korvel.main;
    check.Equal(TextOf(main), Row(1), "caption");
    check.Equal(ClientOf(main), Scaled({0, 0, 450, 284}), "client area");
    ExpectFixedFrame(check, main, "the main window");
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    ExpectCentred(check, main, workArea, "the main window on the screen");
    ExpectControls(check, main, kForm1Rows, std::size(kForm1Rows), 0);

    const HWND list = Control(main, kPLCList);
    check.Equal(static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0)), MulDiv(15, dpi, 96),
                "PLCList item height");
    const auto listStyle = static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE));
    check.Expect((listStyle & (LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) == 0,
                 "PLCList is unsorted and selects one line at a time");
    check.Equal(ListLines(list), std::vector<std::wstring>{}, "PLCList at start");

    const HWND bar = Control(main, kStatusBar1);
    check.Expect(SendMessageW(bar, SB_ISSIMPLE, 0, 0) != 0, "the status bar is in simple mode");
    check.Equal(StatusText(korvel, bar), Row(9), "status bar text");
    check.Expect((GetWindowLongW(bar, GWL_STYLE) & SBARS_SIZEGRIP) == 0,
                 "the status bar has no size grip");

    check.Equal(
        TabChain(main, list),
        std::vector<int>{kPLCList, kButton1, kButton2, kButton3, kButton4, kButton5, kButton6},
        "tab order");
    check.Expect(korvel.editor != nullptr && !IsWindowVisible(korvel.editor),
                 "the editor exists, hidden, from the start");
}

const std::vector<std::wstring> kComItems = [] {
    std::vector<std::wstring> items;
    for (int port = 1; port <= 32; ++port) {
        items.push_back(L"COM" + std::to_wstring(port) + (port < 10 ? L" " : L""));
    }
    return items;
}();

struct ListRow {
    int id;
    std::vector<std::wstring> items;
};

const ListRow kEditorLists[] = {
    {kComNum, kComItems},
    {kBR,
     {L"300  ", L"600  ", L"1200 ", L"2400 ", L"4800 ", L"9600 ", L"19200", L"38400", L"57600",
      L"115200"}},
    {kDB, {L"7", L"8"}},
    {kP, {L"None", L"Odd ", L"Even"}},
    {kSB, {L"1", L"2"}},
    {kPLCCombo, {L"Micrologix", L"SLC 5x", L"PLC5"}},
    {kCheckCombo, {L"BCC", L"CRC"}},
};

void CheckEditorWindow(const Korvel& korvel) {
    Case check("editor: frame, modal and centred, controls, captions, lists, up-down, tab order");
    if (!check.Expect(OpenEditor(korvel, Control(korvel.main, kButton1)), "Add opens the editor")) {
        return;
    }
    const HWND editor = korvel.editor;
    check.Equal(TextOf(editor), Row(10), "caption when adding");
    check.Equal(ClientOf(editor), Scaled({0, 0, 205, 297}), "client area");
    ExpectFixedFrame(check, editor, "the editor");
    check.Expect(GetWindow(editor, GW_OWNER) == korvel.main, "the main window owns the editor");
    check.Expect(!IsWindowEnabled(korvel.main), "the main window takes no input");
    RECT mainFrame{};
    GetWindowRect(korvel.main, &mainFrame);
    ExpectCentred(check, editor, mainFrame, "the editor on the main window");
    ExpectControls(check, editor, kForm2Rows, std::size(kForm2Rows), kLabel0);
    for (const ListRow& row : kEditorLists) {
        const HWND list = Control(editor, row.id);
        const std::string name = "list " + std::to_string(row.id);
        check.Equal(ListItems(list), row.items, name + " items");
        check.Equal(static_cast<int>(GetWindowLongW(list, GWL_STYLE) & 3),
                    static_cast<int>(CBS_DROPDOWNLIST), name + " is a drop-down list");
        check.Equal(static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0)),
                    MulDiv(13, dpi, 96), name + " item height");
    }
    for (const int edit : {kIDedit, kTimeOutEdit, kPLCAddrEdit}) {
        check.Equal(static_cast<int>(SendMessageW(Control(editor, edit), EM_GETLIMITTEXT, 0, 0)), 5,
                    "edit box " + std::to_string(edit) + " takes at most");
    }
    const HWND upDown = Control(editor, kPLCAddrPos);
    const auto range = static_cast<DWORD>(SendMessageW(upDown, UDM_GETRANGE, 0, 0));
    check.Equal(static_cast<int>(HIWORD(range)), 1, "up-down's least position");
    check.Equal(static_cast<int>(LOWORD(range)), 255, "up-down's greatest position");
    check.Expect((GetWindowLongW(upDown, GWL_STYLE) & UDS_WRAP) == 0, "the up-down does not wrap");
    check.Expect(reinterpret_cast<HWND>(SendMessageW(upDown, UDM_GETBUDDY, 0, 0)) ==
                     Control(editor, kPLCAddrEdit),
                 "the up-down is attached to PLCAddrEdit");
    check.Expect(
        (GetWindowLongW(Control(editor, kBevel1), GWL_STYLE) & SS_TYPEMASK) == SS_ETCHEDHORZ,
        "Bevel1 is an etched rule");
    check.Equal(static_cast<int>(GetWindowLongW(Control(editor, kOkBut), GWL_STYLE) & 0xF),
                static_cast<int>(BS_DEFPUSHBUTTON), "OkBut is the default button");
    check.Equal(TabChain(editor, Control(editor, kComNum)),
                std::vector<int>{kComNum, kBR, kP, kSB, kOkBut, kCancelBut, kDB, kTimeOutEdit,
                                 kCheckCombo, kPLCCombo, kPLCAddrEdit, kPLCAddrPos, kIDedit},
                "tab order");
    check.Expect(LeaveEditor(korvel, Leave::EscapeKey), "Esc closes the editor");
    check.Expect(IsWindowEnabled(korvel.main) != FALSE, "the main window takes input again");
    check.Equal(ListLines(Control(korvel.main, kPLCList)), std::vector<std::wstring>{},
                "the list after Esc");
}

bool CheckWindows(const std::wstring& exe) {
    const Folder folder = Folder::Temporary();
    Korvel korvel;
    const bool started = Start(korvel, exe, folder, "windows");
    if (started) {
        CheckMainWindow(korvel);
        CheckEditorWindow(korvel);
        Case check("windows: the main window closes and korvel ends, without a question");
        check.Expect(StopKorvel(korvel), "korvel.exe ended");
        check.Equal(folder.Read().has_value(), false, "DF1.cfg written");
    }
    StopKorvel(korvel);
    folder.Remove();
    return started;
}

// ---- The editor: opening, values shown, ways of leaving, fallbacks and narrowing -------------

// How a case opens the editor: Add, Edit on line 1, or a double click on line 1.
enum class Open { Add, EditSecond, DoubleClickSecond };

struct EditorCase {
    std::string name;
    bool twoStations;  // the list holds kTwoStations, read from the file, before
    Open open;
    std::vector<Fill> shown;  // what the editor shows on opening
    std::vector<Fill> fills;
    Leave leave;
    std::vector<std::wstring> lines;  // the list afterwards
};

const std::vector<Fill> kNewStationShown{
    {kIDedit, L"0"},      {kComNum, L"", 0},   {kBR, L"", 5},           {kDB, L"", 1},
    {kP, L"", 0},         {kSB, L"", 0},       {kTimeOutEdit, L"1000"}, {kPLCAddrPos, L"", 1},
    {kPLCAddrEdit, L"1"}, {kPLCCombo, L"", 0}, {kCheckCombo, L"", 0},
};
const std::vector<Fill> kEveryField{
    {kIDedit, L"3"},     {kComNum, L"", 1},     {kBR, L"", 6},          {kDB, L"", 0},
    {kP, L"", 2},        {kSB, L"", 1},         {kTimeOutEdit, L"500"}, {kPLCAddrEdit, L"16"},
    {kPLCCombo, L"", 1}, {kCheckCombo, L"", 1},
};
const std::wstring kNewLine = L"PLC ID=0 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC";
const std::wstring kEveryFieldLine = L"PLC ID=3 on COM 2-19200-7-Even-2-500ms-SLC 5x@16-CRC";
// What the second station shows: 7 data bits and 2 stop bits among them.
const std::vector<Fill> kPlc5Shown{
    {kIDedit, L"9"},     {kComNum, L"", 2},     {kBR, L"", 4},          {kDB, L"", 0},
    {kP, L"", 2},        {kSB, L"", 1},         {kTimeOutEdit, L"500"}, {kPLCAddrPos, L"", 16},
    {kPLCCombo, L"", 2}, {kCheckCombo, L"", 0},
};

// A station added after kTwoStations with `fill`, confirmed with OK, is listed as `line`.
EditorCase Third(std::string name, Fill fill, std::wstring line) {
    return {std::move(name),
            true,
            Open::Add,
            {{kIDedit, L"2"}},
            {std::move(fill)},
            Leave::OkButton,
            {kSlcLine, kPlc5Line, std::move(line)}};
}

// The cases of the ID and time-out boxes that the Qt front end's tests run too. The driver sets a
// box's text whole, past the box's limit on typing: the cases that type key by key are not run.
void AddTextCases(std::vector<EditorCase>& cases) {
    for (const EditorTextCase& row : kIdCases) {
        if (!row.typed) {
            cases.push_back(Third("ID " + std::string(row.name) + ": " + std::to_string(row.stored),
                                  {kIDedit, Wide(row.text)},
                                  L"PLC ID=" + std::to_wstring(row.stored) +
                                      L" on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC"));
        }
    }
    for (const EditorTextCase& row : kTimeoutCases) {
        if (!row.typed) {
            cases.push_back(
                Third("time-out " + std::string(row.name) + ": " + std::to_string(row.stored),
                      {kTimeOutEdit, Wide(row.text)},
                      L"PLC ID=2 on COM 1-9600-8-None-1-" + std::to_wstring(row.stored) +
                          L"ms-Micrologix@1-BCC"));
        }
    }
}

// clang-format off
const std::vector<EditorCase> kEditorCases = [] {
    std::vector<EditorCase> cases = {
        {"Add, OK without changes: the new station's defaults, node address 1",
         false, Open::Add, kNewStationShown, {}, Leave::OkButton, {kNewLine}},
        {"Add, Enter without changes",
         false, Open::Add, kNewStationShown, {}, Leave::EnterKey, {kNewLine}},
        {"Add, every field set, OK",
         false, Open::Add, {}, kEveryField, Leave::OkButton, {kEveryFieldLine}},
        {"Add, every field set, Enter",
         false, Open::Add, {}, kEveryField, Leave::EnterKey, {kEveryFieldLine}},
        {"Add, every field set, Cancel: the list as before",
         true, Open::Add, {}, kEveryField, Leave::CancelButton, {kSlcLine, kPlc5Line}},
        {"Add, every field set, Esc: the list as before",
         true, Open::Add, {}, kEveryField, Leave::EscapeKey, {kSlcLine, kPlc5Line}},
        {"Add, every field set, the close box: the list as before",
         true, Open::Add, {}, kEveryField, Leave::CloseBox, {kSlcLine, kPlc5Line}},
        Third("node address typed 255", {kPLCAddrEdit, L"255"},
              L"PLC ID=2 on COM 1-9600-8-None-1-1000ms-Micrologix@255-BCC"),
        Third("node address typed 256: stays 1", {kPLCAddrEdit, L"256"},
              L"PLC ID=2 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC"),
        Third("node address typed 0: stays 1", {kPLCAddrEdit, L"0"},
              L"PLC ID=2 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC"),
        Third("up-down moved to 300: stops at 255", {kPLCAddrPos, L"", 300},
              L"PLC ID=2 on COM 1-9600-8-None-1-1000ms-Micrologix@255-BCC"),
        {"Edit: the station's values, 7 data bits and 2 stop bits; OK keeps them",
         true, Open::EditSecond, kPlc5Shown, {}, Leave::OkButton, {kSlcLine, kPlc5Line}},
        {"Edit, every field set, OK",
         true, Open::EditSecond, {}, kEveryField, Leave::OkButton, {kSlcLine, kEveryFieldLine}},
        {"Edit, every field set, Enter",
         true, Open::EditSecond, {}, kEveryField, Leave::EnterKey, {kSlcLine, kEveryFieldLine}},
        {"Edit, every field set, Cancel: unchanged",
         true, Open::EditSecond, {}, kEveryField, Leave::CancelButton, {kSlcLine, kPlc5Line}},
        {"Edit, every field set, Esc: unchanged",
         true, Open::EditSecond, {}, kEveryField, Leave::EscapeKey, {kSlcLine, kPlc5Line}},
        {"Edit, every field set, the close box: unchanged",
         true, Open::EditSecond, {}, kEveryField, Leave::CloseBox, {kSlcLine, kPlc5Line}},
        {"double click on a line: Edit",
         true, Open::DoubleClickSecond, kPlc5Shown, kEveryField, Leave::OkButton,
         {kSlcLine, kEveryFieldLine}},
    };
    AddTextCases(cases);
    return cases;
}();
// clang-format on

void RunEditorCase(const Korvel& korvel, const Folder& folder, const EditorCase& row) {
    Case check(std::string("editor: ") + row.name);
    const HWND list = Control(korvel.main, kPLCList);
    Click(korvel, Control(korvel.main, kButton6));
    if (row.twoStations) {
        folder.Write(kTwoStations);
        Click(korvel, Control(korvel.main, kButton5));
    }
    bool opened = false;
    switch (row.open) {
        case Open::Add:
            opened = OpenEditor(korvel, Control(korvel.main, kButton1));
            break;
        case Open::EditSecond:
            SelectLine(list, 1);
            opened = OpenEditor(korvel, Control(korvel.main, kButton2));
            break;
        case Open::DoubleClickSecond:
            DoubleClickLine(list, 1);
            opened = WaitUntil([&] { return EditorShown(korvel); }) && Settle(korvel);
            break;
    }
    if (!check.Expect(opened, "the editor opened")) {
        return;
    }
    check.Equal(TextOf(korvel.editor), Row(row.open == Open::Add ? 10 : 11), "caption");
    for (const Fill& fill : row.shown) {
        ExpectShown(check, korvel, fill);
    }
    for (const Fill& fill : row.fills) {
        Apply(korvel, fill);
    }
    check.Expect(LeaveEditor(korvel, row.leave),
                 std::string("the editor closed on ") + NameOf(row.leave));
    check.Equal(ListLines(list), row.lines, "the list");
    check.Equal(static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)), -1,
                "the selected line after the list is rebuilt");
}

// A station from a file with values that no list shows, and a node address of 0.
void CheckOutOfRangeStation(const Korvel& korvel, const Folder& folder) {
    Case check("editor: a station whose COM index no list shows and whose node address is 0");
    Click(korvel, Control(korvel.main, kButton6));
    folder.Write(
        StationFile(1, {{0x05, 0x28, 0x05, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x00}}));
    Click(korvel, Control(korvel.main, kButton5));
    check.Equal(ListLines(Control(korvel.main, kPLCList)),
                {L"PLC ID=5 on COM 41-9600-8-None-1-1000ms-Micrologix@0-BCC"}, "the list read");
    SelectLine(Control(korvel.main, kPLCList), 0);
    if (!check.Expect(OpenEditor(korvel, Control(korvel.main, kButton2)), "Edit opened")) {
        return;
    }
    ExpectShown(check, korvel, {kComNum, L"", -1});
    ExpectShown(check, korvel, {kPLCAddrPos, L"", 1});
    LeaveEditor(korvel, Leave::OkButton);
    check.Equal(ListLines(Control(korvel.main, kPLCList)),
                {L"PLC ID=5 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC"}, "the list after OK");
}

bool CheckEditor(const std::wstring& exe) {
    const Folder folder = Folder::Temporary();
    Korvel korvel;
    const bool started = Start(korvel, exe, folder, "editor");
    if (started) {
        for (const EditorCase& row : kEditorCases) {
            RunEditorCase(korvel, folder, row);
        }
        CheckOutOfRangeStation(korvel, folder);
    }
    StopKorvel(korvel);
    folder.Remove();
    return started;
}

// ---- The list commands, Save and Read --------------------------------------------------------

enum class Do { Read, Save, Clear, Delete, Edit };
struct Step {
    Do what;
    int row = -1;  // the line selected first; -1 selects none
};

struct CommandCase {
    const char* name;
    std::optional<Bytes> fileBefore;  // DF1.cfg before the steps; none: no file
    bool heldOpen;                    // another program holds DF1.cfg open, sharing nothing
    std::vector<Step> steps;          // after Clear
    const char* message;              // the message box of the last step, if any
    std::vector<std::wstring> lines;  // the list afterwards
    std::optional<Bytes> fileAfter;
};

const Bytes kThirdStation{0x04, 0x00, 0x09, 0x08, 0x01, 0x00, 0x64, 0x00, 0x01, 0x00, 0x01};
const Bytes kThreeStations = StationFile(3, {kSlcStation, kPlc5Station, kThirdStation});
const std::wstring kThirdLine = L"PLC ID=4 on COM 1-115200-8-Odd-1-100ms-Micrologix@1-CRC";
// The third station with the first one's ID.
const Bytes kDuplicates =
    StationFile(3, {kSlcStation,
                    kPlc5Station,
                    {0x01, 0x00, 0x09, 0x08, 0x01, 0x00, 0x64, 0x00, 0x01, 0x00, 0x01}});
const Bytes kCutShort(kTwoStations.begin(), kTwoStations.begin() + 15);

// clang-format off
const std::vector<CommandCase> kCommandCases = {
    {"Save with no station: its message, no file",
     std::nullopt, false, {{Do::Save}}, kNothingToSave, {}, std::nullopt},
    {"Save with two stations of one ID, not adjacent: its message, the file untouched",
     kDuplicates, false, {{Do::Read}, {Do::Save}}, kDuplicateIds,
     {kSlcLine, kPlc5Line, L"PLC ID=1 on COM 1-115200-8-Odd-1-100ms-Micrologix@1-CRC"},
     kDuplicates},
    {"Read, Clear, Save: its message",
     kTwoStations, false, {{Do::Read}, {Do::Clear}, {Do::Save}}, kNothingToSave, {}, kTwoStations},
    {"Read then Save: the same bytes",
     kThreeStations, false, {{Do::Read}, {Do::Save}}, nullptr,
     {kSlcLine, kPlc5Line, kThirdLine}, kThreeStations},
    {"Delete the middle line: the later stations move up",
     kThreeStations, false, {{Do::Read}, {Do::Delete, 1}, {Do::Save}}, nullptr,
     {kSlcLine, kThirdLine}, StationFile(2, {kSlcStation, kThirdStation})},
    {"Delete the last line",
     kThreeStations, false, {{Do::Read}, {Do::Delete, 2}}, nullptr,
     {kSlcLine, kPlc5Line}, kThreeStations},
    {"Delete and Edit with no line selected do nothing",
     kTwoStations, false, {{Do::Read}, {Do::Delete}, {Do::Edit}}, nullptr,
     {kSlcLine, kPlc5Line}, kTwoStations},
    {"Delete and Edit on an empty list do nothing",
     std::nullopt, false, {{Do::Delete, 0}, {Do::Edit, 0}}, nullptr, {}, std::nullopt},
    {"Read replaces the list",
     kTwoStations, false, {{Do::Read}, {Do::Read}}, nullptr, {kSlcLine, kPlc5Line}, kTwoStations},
    {"Read a count of 0: an empty list",
     StationFile(0, {}), false, {{Do::Read}}, nullptr, {}, StationFile(0, {})},
    {"Read with no DF1.cfg: File not found",
     std::nullopt, false, {{Do::Read}}, "File not found.", {}, std::nullopt},
    {"Read a file cut short in its second record: the first one listed",
     kCutShort, false, {{Do::Read}}, "Read beyond end of file.", {kSlcLine}, kCutShort},
    {"Save over a DF1.cfg that another program holds open: File access denied, the file untouched",
     kTwoStations, true, {{Do::Read}, {Do::Delete, 0}, {Do::Save}}, "File access denied.",
     {kPlc5Line}, kTwoStations},
};
// clang-format on

void RunCommandCase(const Korvel& korvel, const Folder& folder, const CommandCase& row) {
    Case check(std::string("commands: ") + row.name);
    const HWND list = Control(korvel.main, kPLCList);
    Click(korvel, Control(korvel.main, kButton6));
    folder.Delete();
    if (row.fileBefore) {
        folder.Write(*row.fileBefore);
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    std::optional<BoxSeen> box;
    for (const Step& step : row.steps) {
        if (row.heldOpen && &step == &row.steps.back()) {
            held = CreateFileW((folder.path / "DF1.cfg").c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            check.Expect(held != INVALID_HANDLE_VALUE, "DF1.cfg held open");
        }
        SelectLine(list, step.row);
        switch (step.what) {
            case Do::Read:
                box = ClickAndAnswer(korvel, kButton5);
                break;
            case Do::Save:
                box = ClickAndAnswer(korvel, kButton4);
                break;
            case Do::Clear:
                box = ClickAndAnswer(korvel, kButton6);
                break;
            case Do::Delete:
                box = ClickAndAnswer(korvel, kButton3);
                break;
            case Do::Edit:
                box = ClickAndAnswer(korvel, kButton2);
                check.Expect(!EditorShown(korvel), "Edit opened no editor");
                break;
        }
        if (&step != &row.steps.back()) {
            check.Expect(!box, "no message before the last step");
        }
    }
    if (row.message == nullptr) {
        check.Expect(!box, "no message: \"" + (box ? Narrow(box->text) : std::string()) + "\"");
    } else if (check.Expect(box.has_value(), std::string("the message ") + row.message)) {
        check.Equal(box->text, Wide(row.message), "the message");
        check.Equal(box->title, std::wstring(L"Korvel"), "the message's title");
        check.Equal(box->buttons, 1, "the message's buttons");
        check.Expect(box->icon, "the message shows its symbol");
        check.Expect(box->owner == korvel.main, "the main window owns the message");
        check.Expect(FindMessageBox(korvel) == nullptr, "the message shows once");
    }
    check.Expect(IsWindowVisible(korvel.main) && Settle(korvel), "the main window stays open");
    check.Equal(ListLines(list), row.lines, "the list");
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    check.Equal(folder.Read(), row.fileAfter, "DF1.cfg");
    check.Equal(folder.Read("DF1.cfg.new").has_value(), false, "DF1.cfg.new left behind");
    check.Equal(folder.Read("DF1.cfg.bak.new").has_value(), false, "DF1.cfg.bak.new left behind");
}

// ---- Save keeps the DF1.cfg it replaces --------------------------------------------------------

// What keeps "DF1.cfg.bak" from being replaced.
enum class Block { None, ReadOnly, HeldOpen };

struct CopyCase {
    const char* name;
    std::optional<Bytes> fileBefore;  // none: no file
    std::optional<Bytes> copyBefore;  // "DF1.cfg.bak" before
    Block block;
    const char* message;  // Save's message, if any
    std::optional<Bytes> fileAfter;
    std::optional<Bytes> copyAfter;
};

// The station that the engineer adds to korvel's empty list before saving.
const char kAddedStation[] = "id=12 com=4 baud=9600 family=slc node=2";
const Bytes kAddedRecord{0x0C, 0x03, 0x05, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x02, 0x01, 0x00};
const Bytes kFourStations =
    StationFile(4, {kSlcStation,
                    kPlc5Station,
                    kThirdStation,
                    {0x21, 0x05, 0x07, 0x08, 0x00, 0x00, 0xD0, 0x07, 0x03, 0x00, 0x01}});

// clang-format off
const CopyCase kCopyCases[] = {
    {"Add one over a DF1.cfg of four, Save: the four kept in DF1.cfg.bak",
     kFourStations, std::nullopt, Block::None, nullptr,
     StationFile(1, {kAddedRecord}), kFourStations},
    {"Save replaces an older DF1.cfg.bak with the DF1.cfg it replaces",
     kTwoStations, kThreeStations, Block::None, nullptr,
     StationFile(1, {kAddedRecord}), kTwoStations},
    {"Save with no DF1.cfg: an older DF1.cfg.bak stays as it was",
     std::nullopt, kThreeStations, Block::None, nullptr,
     StationFile(1, {kAddedRecord}), kThreeStations},
    {"Save with a read-only DF1.cfg.bak: File access denied, both files as they were",
     kFourStations, kTwoStations, Block::ReadOnly, "File access denied.",
     kFourStations, kTwoStations},
    {"Save with DF1.cfg.bak held open by another program: File access denied, both as they were",
     kFourStations, kTwoStations, Block::HeldOpen, "File access denied.",
     kFourStations, kTwoStations},
};
// clang-format on

void RunCopyCase(const Korvel& korvel, const Folder& folder, const CopyCase& row) {
    Case check(std::string("commands: ") + row.name);
    Click(korvel, Control(korvel.main, kButton6));
    folder.Delete();
    folder.Delete("DF1.cfg.bak");
    if (row.fileBefore) {
        folder.Write(*row.fileBefore);
    }
    if (row.copyBefore) {
        folder.Write(*row.copyBefore, "DF1.cfg.bak");
    }
    const fs::path copy = folder.path / "DF1.cfg.bak";
    HANDLE held = INVALID_HANDLE_VALUE;
    if (row.block == Block::ReadOnly) {
        check.Expect(SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_READONLY) != 0,
                     "DF1.cfg.bak made read-only");
    } else if (row.block == Block::HeldOpen) {
        held = CreateFileW(copy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        check.Expect(held != INVALID_HANDLE_VALUE, "DF1.cfg.bak held open");
    }
    const std::string error = AddStation(korvel, *ParseStationText(kAddedStation).value);
    check.Expect(error.empty(), error);
    const std::optional<BoxSeen> box = ClickAndAnswer(korvel, kButton4);
    if (row.message == nullptr) {
        check.Expect(!box, "no message: \"" + (box ? Narrow(box->text) : std::string()) + "\"");
    } else if (check.Expect(box.has_value(), std::string("the message ") + row.message)) {
        check.Equal(box->text, Wide(row.message), "the message");
        check.Equal(box->title, std::wstring(L"Korvel"), "the message's title");
        check.Expect(box->owner == korvel.main, "the main window owns the message");
    }
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    check.Equal(folder.Read(), row.fileAfter, "DF1.cfg");
    check.Equal(folder.Read("DF1.cfg.bak"), row.copyAfter, "DF1.cfg.bak");
    check.Equal(folder.Read("DF1.cfg.new").has_value(), false, "DF1.cfg.new left behind");
    check.Equal(folder.Read("DF1.cfg.bak.new").has_value(), false, "DF1.cfg.bak.new left behind");
    check.Equal(ListLines(Control(korvel.main, kPLCList)),
                {Wide(StationListLine(*ParseStationText(kAddedStation).value))}, "the list");
    folder.Delete("DF1.cfg.bak");
}

// ---- A full list read ------------------------------------------------------------------------

// A station file of 255 stations, each with its own ID, port and time-out.
Bytes FullStationFile() {
    std::vector<Bytes> records;
    for (int k = 0; k < 255; ++k) {
        const auto id = static_cast<std::uint8_t>(k);
        records.push_back({id, static_cast<std::uint8_t>(k % 32), 0x05, 0x08, 0x00, 0x00,
                           static_cast<std::uint8_t>(k), 0x03, 0x01, 0x01, 0x00});
    }
    return StationFile(255, records);
}

// Read of 255 stations: every line listed in order, and the list box shown and drawn once the
// command ends. How long each Read took, to its last
// paint, is printed as a figure: a measure, not a check.
void CheckFullListRead(const Korvel& korvel, const Folder& folder) {
    Case check("commands: Read of 255 stations lists them all, drawn once the list is filled");
    const HWND list = Control(korvel.main, kPLCList);
    Click(korvel, Control(korvel.main, kButton6));
    folder.Write(FullStationFile());
    std::string figures;
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    for (int round = 0; round < 3; ++round) {
        LARGE_INTEGER start{}, end{};
        QueryPerformanceCounter(&start);
        const bool read = Click(korvel, Control(korvel.main, kButton5)) &&
                          WaitUntil([&] { return GetUpdateRect(list, nullptr, FALSE) == 0; });
        QueryPerformanceCounter(&end);
        check.Expect(read, "Read ended and the list box was drawn");
        figures += (round == 0 ? "" : ", ") +
                   std::to_string((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart) +
                   " ms";
    }
    check.Expect(FindMessageBox(korvel) == nullptr, "Read shows no message");
    const std::vector<std::wstring> lines = ListLines(list);
    if (check.Equal(static_cast<int>(lines.size()), 255, "lines listed")) {
        check.Equal(lines.front(),
                    std::wstring(L"PLC ID=0 on COM 1-9600-8-None-1-768ms-SLC 5x@1-BCC"),
                    "the first line");
        check.Equal(lines.back(),
                    std::wstring(L"PLC ID=254 on COM 31-9600-8-None-1-1022ms-SLC 5x@1-BCC"),
                    "the last line");
    }
    check.Expect(IsWindowVisible(list) != 0, "the list box is shown");
    std::printf("figure: korvel.exe Read of 255 stations, to the list box drawn: %s\n",
                figures.c_str());
    std::fflush(stdout);
    Click(korvel, Control(korvel.main, kButton6));
}

// Stations set through the editor, saved: the bytes of DF1.cfg, and Read gives the lines back.
void CheckSavedStations(const Korvel& korvel, const Folder& folder) {
    Case check("commands: stations added through the editor and saved: the file's bytes");
    Click(korvel, Control(korvel.main, kButton6));
    folder.Delete();
    const char* const stations[] = {
        "id=7 com=32 baud=115200 data=7 parity=odd stop=2 timeout=4099 family=plc5 node=16 "
        "check=crc",
        "id=0 com=1 baud=300 data=8 parity=none stop=1 timeout=0 family=micrologix node=255 "
        "check=bcc",
        "id=255 com=10 baud=9600 data=8 parity=even stop=1 timeout=65535 family=slc node=3 "
        "check=crc",
    };
    for (const char* station : stations) {
        const auto record = ParseStationText(station);
        const std::string error = AddStation(korvel, *record.value);
        check.Expect(error.empty(), error);
    }
    const std::vector<std::wstring> lines = ListLines(Control(korvel.main, kPLCList));
    check.Expect(!ClickAndAnswer(korvel, kButton4), "Save shows no message");
    check.Equal(folder.Read(),
                std::optional<Bytes>(StationFile(
                    3, {{0x07, 0x1F, 0x09, 0x07, 0x01, 0x02, 0x03, 0x10, 0x10, 0x02, 0x01},
                        {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00},
                        {0xFF, 0x09, 0x05, 0x08, 0x02, 0x00, 0xFF, 0xFF, 0x03, 0x01, 0x01}})),
                "DF1.cfg");
    Click(korvel, Control(korvel.main, kButton6));
    check.Equal(ListLines(Control(korvel.main, kPLCList)), std::vector<std::wstring>{},
                "the list after Clear");
    check.Expect(!ClickAndAnswer(korvel, kButton5), "Read shows no message");
    check.Equal(ListLines(Control(korvel.main, kPLCList)), lines, "the list read back");
}

bool CheckCommands(const std::wstring& exe) {
    const Folder folder = Folder::Temporary();
    Korvel korvel;
    const bool started = Start(korvel, exe, folder, "commands");
    if (started) {
        for (const CommandCase& row : kCommandCases) {
            RunCommandCase(korvel, folder, row);
        }
        CheckSavedStations(korvel, folder);
        for (const CopyCase& row : kCopyCases) {
            RunCopyCase(korvel, folder, row);
        }
        CheckFullListRead(korvel, folder);
    }
    StopKorvel(korvel);
    folder.Remove();
    return started;
}

// ---- The modes -------------------------------------------------------------------------------

fs::path ThisProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: korvel_driver.exe make FOLDER STATION...\n"
                 "       korvel_driver.exe check KORVEL_EXE [DPI]\n"
                 "       korvel_driver.exe show KORVEL_EXE FOLDER\n");
    return 2;
}

int Make(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        return Usage();
    }
    const fs::path folder = fs::absolute(Wide(arguments[0]));
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "korvel_driver: %s is not a folder\n", arguments[0].c_str());
        return 2;
    }
    std::vector<StationRecord> records;
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        const Parsed<StationRecord> record = ParseStationText(arguments[k]);
        if (!record) {
            std::fprintf(stderr, "korvel_driver: %s\n", record.error.c_str());
            return 2;
        }
        records.push_back(*record.value);
    }
    fs::path exe = folder / "korvel.exe";
    if (!fs::exists(exe)) {
        exe = ThisProgram().parent_path() / "korvel.exe";
    }
    Korvel korvel;
    if (!StartKorvel(korvel, exe.wstring(), folder.wstring())) {
        std::fprintf(stderr, "korvel_driver: %s\n", korvel.error.c_str());
        return 1;
    }
    int status = 0;
    for (const StationRecord& record : records) {
        if (const std::string error = AddStation(korvel, record); !error.empty()) {
            std::fprintf(stderr, "korvel_driver: %s\n", error.c_str());
            status = 1;
            break;
        }
    }
    if (status == 0) {
        if (const std::optional<BoxSeen> box = ClickAndAnswer(korvel, kButton4)) {
            std::fprintf(stderr, "korvel_driver: Save failed: %s\n", Narrow(box->text).c_str());
            status = 1;
        }
    }
    StopKorvel(korvel);
    return status;
}

int Check(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.size() > 2) {
        return Usage();
    }
    const std::wstring exe = fs::absolute(Wide(arguments[0])).wstring();
    const HDC screen = GetDC(nullptr);
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (arguments.size() == 2) {
        Case check("the screen is at " + arguments[1] + " DPI");
        check.Equal(std::to_string(dpi), arguments[1], "the screen's DPI");
    }
    // A korvel.exe that does not start fails its first group; the other groups would only wait
    // as long again.
    for (const auto group : {CheckWindows, CheckEditor, CheckCommands}) {
        if (!group(exe)) {
            break;
        }
    }
    std::printf("korvel: %d passed, %d failed\n", passedCases, failedCases);
    return failedCases == 0 ? 0 : 1;
}

// Says which window shows and where its frame stands on the screen, then waits for a line on the
// standard input: the screenshot has been taken.
void AwaitLine(const char* shown, HWND window) {
    // Painting comes after every other message: the window is painted whole before it is shown.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT frame{};
    GetWindowRect(window, &frame);
    std::printf("%s %ld %ld %ld %ld\n", shown, frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top);
    std::fflush(stdout);
    char line[64];
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
        return;
    }
}

int Show(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        return Usage();
    }
    Korvel korvel;
    if (!StartKorvel(korvel, fs::absolute(Wide(arguments[0])).wstring(),
                     fs::absolute(Wide(arguments[1])).wstring())) {
        std::fprintf(stderr, "korvel_driver: %s\n", korvel.error.c_str());
        return 1;
    }
    ClickAndAnswer(korvel, kButton5);
    SelectLine(Control(korvel.main, kPLCList), 0);
    AwaitLine("main", korvel.main);
    if (OpenEditor(korvel, Control(korvel.main, kButton2))) {
        AwaitLine("editor", korvel.editor);
        LeaveEditor(korvel, Leave::EscapeKey);
    }
    StopKorvel(korvel);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // korvel's windows in the screen's own pixels, as korvel, DPI-aware, lays them out.
    SetProcessDPIAware();
    std::vector<std::string> arguments;
    for (int k = 2; k < argc; ++k) {
        arguments.push_back(Narrow(argv[k]));
    }
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"make") {
        return Make(arguments);
    }
    if (mode == L"check") {
        return Check(arguments);
    }
    if (mode == L"show") {
        return Show(arguments);
    }
    return Usage();
}
