// The controls of the configurator's two windows, described once for both front ends: each
// control's designer name, its kind, its place within the client area and the interface text it
// shows, and the order in which Tab visits the controls that take the focus. Each front end draws
// these controls with its own toolkit.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "DataUnit.h"

enum class ControlKind {
    Label,          // a text that sizes itself to its text, in the window font
    TitleLabel,     // a label in the bold window font
    Rule,           // an etched line along the control's top edge
    Edit,           // a one-line edit box of at most kEditLength characters
    DropDownList,   // a list of fixed items that drops down, with no edit field
    UpDown,         // the up-down beside the edit box that shows its position
    ListBox,        // the station list, in the fixed-pitch font
    Button,         // a push button
    DefaultButton,  // the push button that Enter presses
    StatusBar,      // a bar with one text
};

// One control: its place in pixels at 96 DPI within the client area, and its interface text.
struct ControlForm {
    const char* name;
    ControlKind kind;
    int left;
    int top;
    int width;
    int height;
    TextRow text;
};

// The client areas, in pixels at 96 DPI.
inline constexpr int kForm1Width = 450;
inline constexpr int kForm1Height = 284;
inline constexpr int kForm2Width = 205;
inline constexpr int kForm2Height = 297;

// The main window, top to bottom.
inline constexpr std::array<ControlForm, 9> kForm1Controls{{
    {"Label1", ControlKind::Label, 20, 3, 91, 13, kListLabelRow},
    {"PLCList", ControlKind::ListBox, 8, 20, 435, 111, kNoText},
    {"Button1", ControlKind::Button, 8, 135, 83, 25, kAddButtonRow},
    {"Button2", ControlKind::Button, 189, 135, 83, 25, kEditButtonRow},
    {"Button3", ControlKind::Button, 360, 135, 83, 25, kDeleteButtonRow},
    {"Button6", ControlKind::Button, 8, 167, 435, 26, kClearButtonRow},
    {"Button5", ControlKind::Button, 8, 200, 435, 25, kReadButtonRow},
    {"Button4", ControlKind::Button, 8, 232, 435, 26, kSaveButtonRow},
    {"StatusBar1", ControlKind::StatusBar, 0, 265, 450, 19, kStatusNoticeRow},
}};

// The station editor, top to bottom; the node address is an edit box with its up-down to the
// right of it.
inline constexpr std::array<ControlForm, 24> kForm2Controls{{
    {"Label0", ControlKind::TitleLabel, 15, 10, 52, 13, kIdLabelRow},
    {"IDedit", ControlKind::Edit, 120, 5, 72, 21, kNoText},
    {"Bevel1", ControlKind::Rule, 0, 29, 201, 12, kNoText},
    {"Label1", ControlKind::Label, 15, 40, 99, 13, kComLabelRow},
    {"ComNum", ControlKind::DropDownList, 120, 36, 73, 21, kNoText},
    {"Label2", ControlKind::Label, 15, 63, 86, 13, kBaudLabelRow},
    {"BR", ControlKind::DropDownList, 120, 59, 73, 21, kNoText},
    {"Label3", ControlKind::Label, 15, 88, 76, 13, kDataBitsLabelRow},
    {"DB", ControlKind::DropDownList, 120, 84, 73, 21, kNoText},
    {"Label4", ControlKind::Label, 15, 111, 54, 13, kParityLabelRow},
    {"P", ControlKind::DropDownList, 120, 107, 73, 21, kNoText},
    {"Label5", ControlKind::Label, 15, 136, 62, 13, kStopBitsLabelRow},
    {"SB", ControlKind::DropDownList, 120, 132, 73, 21, kNoText},
    {"Label6", ControlKind::Label, 15, 159, 72, 13, kTimeoutLabelRow},
    {"TimeOutEdit", ControlKind::Edit, 120, 154, 73, 21, kNoText},
    {"Label7", ControlKind::Label, 15, 184, 60, 13, kAddressLabelRow},
    {"PLCAddrEdit", ControlKind::Edit, 120, 179, 63, 21, kNoText},
    {"PLCAddrPos", ControlKind::UpDown, 183, 179, 12, 21, kNoText},
    {"Label8", ControlKind::Label, 15, 211, 48, 13, kFamilyLabelRow},
    {"PLCCombo", ControlKind::DropDownList, 120, 203, 73, 21, kNoText},
    {"Label9", ControlKind::Label, 15, 235, 48, 13, kCheckLabelRow},
    {"CheckCombo", ControlKind::DropDownList, 120, 229, 73, 21, kNoText},
    {"OkBut", ControlKind::DefaultButton, 17, 261, 75, 24, kOkButtonRow},
    {"CancelBut", ControlKind::Button, 121, 261, 75, 24, kCancelButtonRow},
}};

// The index of the control `name` among `controls`; a name that no control bears does not
// compile.
template <std::size_t N>
consteval std::size_t ControlIndex(const std::array<ControlForm, N>& controls,
                                   std::string_view name) {
    for (std::size_t k = 0; k < N; ++k) {
        if (std::string_view(controls[k].name) == name) {
            return k;
        }
    }
    throw "no control of that name";
}

consteval const ControlForm& Form1Control(std::string_view name) {
    return kForm1Controls[ControlIndex(kForm1Controls, name)];
}

consteval const ControlForm& Form2Control(std::string_view name) {
    return kForm2Controls[ControlIndex(kForm2Controls, name)];
}

// The controls that take the focus, by index, in the order that Tab visits them. The label, the
// rule and the status bar take no focus.
inline constexpr std::array<std::size_t, 7> kForm1TabOrder{
    ControlIndex(kForm1Controls, "PLCList"), ControlIndex(kForm1Controls, "Button1"),
    ControlIndex(kForm1Controls, "Button2"), ControlIndex(kForm1Controls, "Button3"),
    ControlIndex(kForm1Controls, "Button4"), ControlIndex(kForm1Controls, "Button5"),
    ControlIndex(kForm1Controls, "Button6"),
};

inline constexpr std::array<std::size_t, 13> kForm2TabOrder{
    ControlIndex(kForm2Controls, "ComNum"),      ControlIndex(kForm2Controls, "BR"),
    ControlIndex(kForm2Controls, "P"),           ControlIndex(kForm2Controls, "SB"),
    ControlIndex(kForm2Controls, "OkBut"),       ControlIndex(kForm2Controls, "CancelBut"),
    ControlIndex(kForm2Controls, "DB"),          ControlIndex(kForm2Controls, "TimeOutEdit"),
    ControlIndex(kForm2Controls, "CheckCombo"),  ControlIndex(kForm2Controls, "PLCCombo"),
    ControlIndex(kForm2Controls, "PLCAddrEdit"), ControlIndex(kForm2Controls, "PLCAddrPos"),
    ControlIndex(kForm2Controls, "IDedit"),
};

// True when every `names[k].name` is the name of `controls[k]`: a front end's table of its own
// controls, in the layout's order.
template <class Named, std::size_t N, std::size_t M>
consteval bool InLayoutOrder(const Named (&names)[M], const std::array<ControlForm, N>& controls) {
    if (M != N) {
        return false;
    }
    for (std::size_t k = 0; k < N; ++k) {
        if (std::string_view(names[k].name) != controls[k].name) {
            return false;
        }
    }
    return true;
}
