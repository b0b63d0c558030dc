// Which file opens a station's COM port: COM<n>, n being the record's `comIndex` plus one, as the
// link module opens it and df1host finds it for detect.
//
// On POSIX it is the link "COM<n>" beside the station file when there is one (to a serial device
// or a pseudo-terminal), otherwise the system's serial port /dev/ttyS<n-1>. A link that points
// nowhere is still the port's file: opening it fails, with no fall back to the system's port.
// On Windows it is the system's port of that name: COM1 to COM9 by their plain names, the others
// by their names in the device namespace ("\\.\COM10"), the only names by which those open.
//
// Every name is written into the caller's buffer, `size` bytes with the closing NUL; nothing is
// allocated. A function returns false, with the buffer holding an empty string, when the name
// does not fit.
#pragma once

#include <cstddef>
#include <cstdio>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

// Room for the name of any COM port that a station file can name, with "../" as the folder.
inline constexpr std::size_t kComPortNameSize = 32;

// The first port that opens only by its name in the device namespace.
inline constexpr int kFirstDeviceNamespacePort = 10;

namespace com_port_detail {

// Whether snprintf's `written` fitted; a name that did not is cleared rather than left cut.
inline bool Fitted(int written, char* name, std::size_t size) {
    if (written >= 0 && static_cast<std::size_t>(written) < size) {
        return true;
    }
    if (size > 0) {
        name[0] = '\0';
    }
    return false;
}

}  // namespace com_port_detail

// POSIX: the link that stands for COM<n> beside the station file, "<stationFolder>COM<n>", where
// `stationFolder` is a path prefix ending in the separator ("../" for the libraries).
inline bool ComPortLinkName(const char* stationFolder, int portNumber, char* name,
                            std::size_t size) {
    return com_port_detail::Fitted(std::snprintf(name, size, "%sCOM%d", stationFolder, portNumber),
                                   name, size);
}

// POSIX: the system's serial port for COM<n>, "/dev/ttyS<n-1>".
inline bool SystemSerialPortName(int portNumber, char* name, std::size_t size) {
    return com_port_detail::Fitted(std::snprintf(name, size, "/dev/ttyS%d", portNumber - 1), name,
                                   size);
}

// Windows: "COM<n>" below kFirstDeviceNamespacePort, "\\.\COM<n>" from there on.
inline bool WindowsComPortName(int portNumber, char* name, std::size_t size) {
    return com_port_detail::Fitted(
        std::snprintf(name, size, portNumber < kFirstDeviceNamespacePort ? "COM%d" : "\\\\.\\COM%d",
                      portNumber),
        name, size);
}

// The file that opens COM<n> for the station file in `stationFolder`, by this platform's rule
// above. On POSIX the link counts as there when the name exists at all, whatever it leads to; on
// Windows `stationFolder` is not used.
inline bool ComPortDevice([[maybe_unused]] const char* stationFolder, int portNumber, char* name,
                          std::size_t size) {
#if defined(_WIN32)
    return WindowsComPortName(portNumber, name, size);
#else
    if (!ComPortLinkName(stationFolder, portNumber, name, size)) {
        return false;
    }
    struct stat link {};
    return lstat(name, &link) == 0 || SystemSerialPortName(portNumber, name, size);
#endif
}
