#include "platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "com_port.h"
#include "detect_plan.h"

const char kPathSeparator = '/';

std::string StationFolderShown() {
    return kLinkModuleFolder;
}

bool EnterFolder(const std::string& folder, std::string& error) {
    if (chdir(folder.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

std::string PortNote(const std::string& port) {
    const std::string path = kStationFolderPrefix + port;
    struct stat device {};
    if (stat(path.c_str(), &device) == 0) {
        return {};
    }
    // A link whose target is gone: name where it points.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (!error) {
        return path + " is a link to " + target.string() + ", which does not exist";
    }
    return "there is no " + path + " beside " + kStationFileName;
}

std::string SystemErrorText(int error) {
    return std::strerror(error);
}

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : program.parent_path();
}

void OnStopRequest(void (*handler)(int)) {
    struct sigaction stop {};
    stop.sa_handler = handler;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
}

std::string LocateDetectPort(const std::string& port, const std::filesystem::path& stationFolder,
                             DetectPort& found) {
    // The temporary folder links the port as COM1, or as the COMn named, so that what the link
    // module says of the port names it as the user did; always one that CloseMedia closes, so
    // that each candidate opens it afresh with its own settings.
    found.folderCom = 1;
    if (!IsComPortName(port)) {
        found.shown = port;
        found.stationCom = 1;
        found.device = std::filesystem::absolute(port);
        found.note = "COM 1 stands for " + port + ": link it as COM1 beside " + kStationFileName +
                     " (ln -s " + found.device.string() + " COM1)";
        return {};
    }
    const auto number = ParseComPortNumber(port);
    if (!number) {
        return number.error;
    }
    found.stationCom = static_cast<int>(*number.value);
    found.folderCom = found.stationCom <= kOfferedComPorts ? found.stationCom : 1;
    // The file that the link module would open for this port with the station file there.
    const std::string folder = (stationFolder / "").string();
    std::string device(folder.size() + kComPortNameSize, '\0');
    if (!ComPortDevice(folder.c_str(), found.stationCom, device.data(), device.size())) {
        return "the station folder's name is too long: " + folder;
    }
    device.resize(std::strlen(device.c_str()));
    found.device = device;
    found.shown = "COM" + std::to_string(found.stationCom) + " (" + device + ")";
    return {};
}

std::string TryOpenPort(const DetectPort& port) {
    const int descriptor = open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return std::strerror(errno);
    }
    std::string error;
    termios settings{};
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        error =
            errno == EWOULDBLOCK ? "another program holds it (it is locked)" : std::strerror(errno);
    } else if (tcgetattr(descriptor, &settings) != 0) {
        error = std::string("it is not a serial port: ") + std::strerror(errno);
    }
    close(descriptor);
    return error;
}

std::string LinkDetectPort(const std::filesystem::path& folder, const DetectPort& port) {
    const std::string prefix = (folder / "").string();
    std::string link(prefix.size() + kComPortNameSize, '\0');
    if (!ComPortLinkName(prefix.c_str(), port.folderCom, link.data(), link.size())) {
        return "the folder's name is too long: " + prefix;
    }
    link.resize(std::strlen(link.c_str()));
    if (symlink(port.device.c_str(), link.c_str()) != 0) {
        return "cannot link " + link + " to " + port.device.string() + ": " + std::strerror(errno);
    }
    return {};
}

void UnsettlePort(const DetectPort& port) {
    const int descriptor = open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    termios settings{};
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0 && tcgetattr(descriptor, &settings) == 0) {
        settings.c_iflag |= IGNBRK;
        tcsetattr(descriptor, TCSANOW, &settings);
    }
    close(descriptor);
}
