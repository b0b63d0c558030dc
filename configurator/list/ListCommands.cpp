#include "ListCommands.h"

#include "DataUnit.h"
#include "StationList.h"

void AddCommand(const ListWindow& window) {
    // The count byte of "DF1.cfg" holds at most 255 stations: the count must not wrap.
    if (stationList.size() >= kMaxStations) {
        window.showMessage(window.window, kListFull);
        return;
    }
    const auto index = static_cast<std::uint8_t>(stationList.size());
    AppendStation(NewStation(index));
    addingStation = true;
    currentIndex = index;
    window.editStation(window.window);
    window.refreshList(window.window);
}

void EditCommand(const ListWindow& window) {
    const std::optional<std::uint8_t> line = window.selectedLine(window.window);
    if (stationCount == 0 || !line) {
        return;
    }
    addingStation = false;
    currentIndex = *line;
    window.editStation(window.window);
    window.refreshList(window.window);
}

void DeleteCommand(const ListWindow& window) {
    const std::optional<std::uint8_t> line = window.selectedLine(window.window);
    if (stationCount == 0 || !line) {
        return;
    }
    currentIndex = *line;
    RemoveStation(currentIndex);
    window.refreshList(window.window);
}

void ClearCommand(const ListWindow& window) {
    ClearStations();
    window.clearList(window.window);
}

void ReadCommand(const ListWindow& window) {
    window.clearList(window.window);
    const FileStatus status = ReadStationFile();
    // Also after a failure the list box shows what the list holds: the list before the command,
    // or the stations read completely, which a following Save would write.
    window.refreshList(window.window);
    if (status != kFileDone) {
        window.showFileError(window.window, status);
    }
}

void SaveCommand(const ListWindow& window) {
    if (stationCount == 0) {
        window.showMessage(window.window, kNothingToSave);
        return;
    }
    if (HasDuplicateIds()) {
        window.showMessage(window.window, kDuplicateIds);
        return;
    }
    if (const FileStatus status = SaveStationFile(); status != kFileDone) {
        window.showFileError(window.window, status);
    }
}
