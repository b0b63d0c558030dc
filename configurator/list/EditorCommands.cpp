#include "EditorCommands.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "DataUnit.h"
#include "EditorFields.h"
#include "StationList.h"
#include "station_list_line.h"

namespace {

constexpr const ControlForm& kIdEdit = Form2Control("IDedit");
constexpr const ControlForm& kTimeoutEdit = Form2Control("TimeOutEdit");
constexpr const ControlForm& kAddressUpDown = Form2Control("PLCAddrPos");

// Chooses item `index` of `list`, or no item when the list has none of that index.
void Choose(const EditorWindow& window, const EditorList& list, int index) {
    const bool listed = index >= 0 && static_cast<std::size_t>(index) < list.items.size();
    window.choose(window.window, *list.control, listed ? index : -1);
}

// The index of the chosen item; a list with no chosen item gives its first.
std::uint8_t Chosen(const EditorWindow& window, const EditorList& list) {
    const int index = window.chosen(window.window, *list.control);
    return static_cast<std::uint8_t>(index < 0 ? 0 : index);
}

}  // namespace

std::vector<EditorList> EditorLists() {
    const auto texts = [](const auto& items) {
        return std::vector<std::string>(items.begin(), items.end());
    };
    return {
        {&Form2Control("ComNum"), ComItems()},
        {&Form2Control("BR"), BaudItems()},
        {&Form2Control("DB"), texts(kDataBitsItems)},
        {&Form2Control("P"), texts(kParityItems)},
        {&Form2Control("SB"), texts(kStopBitsItems)},
        {&Form2Control("PLCCombo"), texts(kFamilyNames)},
        {&Form2Control("CheckCombo"), texts(kCheckNames)},
    };
}

void ShowEditorCommand(const EditorWindow& window) {
    if (currentIndex >= stationList.size()) {
        return;
    }
    window.setCaption(window.window,
                      InterfaceText(addingStation ? kAddCaptionRow : kEditCaptionRow));
    const StationEntry& entry = stationList[currentIndex];
    const std::vector<EditorList> lists = EditorLists();
    window.setText(window.window, kIdEdit, std::to_string(entry.stationId));
    Choose(window, lists[kComList], entry.comIndex);
    Choose(window, lists[kBaudList], entry.baudCode);
    Choose(window, lists[kDataBitsList], entry.dataBits - kFirstDataBits);
    Choose(window, lists[kParityList], entry.parity);
    Choose(window, lists[kStopBitsList], entry.stopBits - kFirstStopBits);
    window.setText(window.window, kTimeoutEdit, std::to_string(entry.timeoutMs));
    // The up-down holds its position within its range: a node address of 0 from a file shows, and
    // is stored on OK, as 1.
    window.setPosition(window.window, kAddressUpDown,
                       std::clamp<int>(entry.plcAddress, kFirstPlcAddress, kLastPlcAddress));
    Choose(window, lists[kFamilyList], entry.plcFamily);
    Choose(window, lists[kCheckList], entry.checkType);
    dialogConfirmed = false;
    dialogCancelled = false;
    window.runModal(window.window);
}

void OkCommand(const EditorWindow& window) {
    if (currentIndex < stationList.size()) {
        const std::vector<EditorList> lists = EditorLists();
        StationEntry& entry = stationList[currentIndex];
        entry.stationId = StoredStationId(window.text(window.window, kIdEdit), currentIndex);
        entry.comIndex = Chosen(window, lists[kComList]);
        entry.baudCode = Chosen(window, lists[kBaudList]);
        entry.parity = Chosen(window, lists[kParityList]);
        entry.dataBits =
            static_cast<std::uint8_t>(Chosen(window, lists[kDataBitsList]) + kFirstDataBits);
        entry.stopBits =
            static_cast<std::uint8_t>(Chosen(window, lists[kStopBitsList]) + kFirstStopBits);
        entry.timeoutMs = StoredTimeoutMs(window.text(window.window, kTimeoutEdit));
        entry.plcAddress =
            static_cast<std::uint8_t>(window.position(window.window, kAddressUpDown));
        entry.plcFamily = Chosen(window, lists[kFamilyList]);
        entry.checkType = Chosen(window, lists[kCheckList]);
    }
    dialogConfirmed = true;
    dialogCancelled = false;
    window.close(window.window, true);
}

void CancelCommand(const EditorWindow& window) {
    if (addingStation) {
        RemoveStation(stationList.size() - 1);
    }
    dialogConfirmed = false;
    dialogCancelled = true;
    window.close(window.window, false);
}

void CloseQueryCommand() {
    if (!dialogConfirmed && !dialogCancelled && addingStation) {
        RemoveStation(stationList.size() - 1);
    }
}
