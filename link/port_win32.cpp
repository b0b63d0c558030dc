// COM ports on Windows: each port opened for overlapped I/O with a manual-reset event per
// direction, so that every single read and write can be waited for with a bound. Bytes are
// written one at a time and read only when the port reports them waiting.
#include <algorithm>
#include <cstdio>

#include "clock_win32.h"
#include "port.h"

struct PortSlot {
    HANDLE portHandle = nullptr;
    OVERLAPPED readOverlapped{};   // its event: readEvent
    OVERLAPPED writeOverlapped{};  // its event: writeEvent
    int isOpen = 0;

    PortSlot() = default;
    PortSlot(const PortSlot&) = delete;
    PortSlot& operator=(const PortSlot&) = delete;
    ~PortSlot() { ClosePort(*this); }
};

namespace {

// Destroyed when the library is unloaded, which closes every port still open.
PortSlot portTable[kPortSlots];

constexpr DWORD kByteWriteWaitMs = 1000;
constexpr DWORD kWriteCallLimitMs = 3000;
constexpr DWORD kReadWaitMs = 2000;
constexpr DWORD kQueueSize = 10000;
// Ports from COM10 on open only by their name in the device namespace.
constexpr int kFirstDeviceNamespacePort = 10;

// A read returns at once with what has already arrived; a write ends after 3000 ms.
constexpr COMMTIMEOUTS kPortTimeouts{
    MAXDWORD,           // ReadIntervalTimeout
    0,                  // ReadTotalTimeoutMultiplier
    0,                  // ReadTotalTimeoutConstant
    0,                  // WriteTotalTimeoutMultiplier
    kWriteCallLimitMs,  // WriteTotalTimeoutConstant
};

bool IsOpen(const PortSlot& slot) {
    return slot.isOpen != 0 && slot.portHandle != nullptr;
}

void PortName(int portNumber, char (&name)[32]) {
    std::snprintf(name, sizeof name,
                  portNumber < kFirstDeviceNamespacePort ? "COM%d" : "\\\\.\\COM%d", portNumber);
}

void CloseIfCreated(HANDLE& handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

// The station's settings; every field not named here keeps the value that the port reported.
// The parity and stop-bits codes of the station file are the platform's own.
void ChangeLineSettings(DCB& settings, const LineSettings& line) {
    settings.BaudRate = line.baudRate;
    settings.ByteSize = line.dataBits;
    settings.Parity = line.parity;
    settings.StopBits = line.stopBits;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDsrSensitivity = FALSE;
    settings.fDtrControl = DTR_CONTROL_DISABLE;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
}

// Waits for an overlapped operation that is still pending for at most `waitMs`, withdraws it if
// it has not finished by then, and returns the bytes it moved. Once this returns the operation
// is over, so its record can be used again: a withdrawn operation is waited for until the
// platform has ended it, and a withdrawn write ends by the port's write time-out at the latest.
// The operation was started on this thread, and is the only one pending on the port, so CancelIo
// withdraws just that one; unlike CancelIoEx it is there on every Windows a host may run on.
DWORD FinishPending(HANDLE port, OVERLAPPED& overlapped, DWORD waitMs) {
    if (TimedWait(overlapped.hEvent, waitMs) != WAIT_OBJECT_0) {
        CancelIo(port);
    }
    DWORD moved = 0;
    GetOverlappedResult(port, &overlapped, &moved, TRUE);
    return moved;
}

// Sends one byte, waiting at most `waitMs` for it. A byte that fails, is withdrawn, or that the
// port's write time-out ends with a count short of one, is dropped: the caller reports no write
// errors.
void WriteOneByte(PortSlot& slot, std::uint8_t byte, DWORD waitMs) {
    DWORD written = 0;
    if (WriteFile(slot.portHandle, &byte, 1, &written, &slot.writeOverlapped) ||
        GetLastError() != ERROR_IO_PENDING) {
        return;
    }
    FinishPending(slot.portHandle, slot.writeOverlapped, waitMs);
}

}  // namespace

PortSlot* FindPortSlot(std::size_t comIndex) {
    return comIndex < kPortSlots ? &portTable[comIndex] : nullptr;
}

int OpenPort(PortSlot& slot, int portNumber, const LineSettings& line) {
    if (IsOpen(slot)) {
        return 1;
    }
    char name[32];
    PortName(portNumber, name);
    const HANDLE port = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return 0;
    }
    slot.readOverlapped = OVERLAPPED{};
    slot.writeOverlapped = OVERLAPPED{};
    COMMTIMEOUTS timeouts = kPortTimeouts;
    SetCommTimeouts(port, &timeouts);

    slot.readOverlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    slot.writeOverlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    DCB settings{};
    settings.DCBlength = sizeof settings;
    GetCommState(port, &settings);
    ChangeLineSettings(settings, line);
    const bool lineSet = SetCommState(port, &settings) != FALSE;
    const bool queuesSet = SetupComm(port, kQueueSize, kQueueSize) != FALSE;

    if (lineSet && queuesSet && slot.readOverlapped.hEvent != nullptr &&
        slot.writeOverlapped.hEvent != nullptr) {
        // The port starts with an empty input queue, as on the other platform: bytes left from
        // before (a late reply to a request of an earlier load) would be taken as the reply to
        // our first request. A serial device empties it when opened; a pseudo-terminal under
        // Wine does not.
        PurgeComm(port, PURGE_RXCLEAR);
        slot.portHandle = port;
        slot.isOpen = 1;
        return 1;
    }
    CloseIfCreated(slot.readOverlapped.hEvent);
    CloseIfCreated(slot.writeOverlapped.hEvent);
    CloseHandle(port);
    return 0;
}

int ClosePort(PortSlot& slot) {
    if (!IsOpen(slot)) {
        return 1;
    }
    CloseIfCreated(slot.readOverlapped.hEvent);
    CloseIfCreated(slot.writeOverlapped.hEvent);
    CloseHandle(slot.portHandle);
    slot.portHandle = nullptr;
    slot.isOpen = 0;
    return 1;
}

std::size_t WriteBytes(PortSlot& slot, std::span<const std::uint8_t> bytes) {
    if (!IsOpen(slot) || bytes.empty()) {
        return 0;
    }
    const DWORD callStart = TickCount();
    for (const std::uint8_t byte : bytes) {
        const DWORD elapsed = TickCount() - callStart;
        if (elapsed >= kWriteCallLimitMs) {
            break;
        }
        WriteOneByte(slot, byte, std::min(kByteWriteWaitMs, kWriteCallLimitMs - elapsed));
    }
    return bytes.size();
}

std::size_t BytesWaiting(PortSlot& slot) {
    if (!IsOpen(slot)) {
        return 0;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(slot.portHandle, &errors, &status)) {
        return 0;
    }
    return status.cbInQue;
}

// A read is started only for bytes already waiting: with the port's time-outs it then finishes
// at once. One that pends all the same is given 2000 ms, then withdrawn; the bytes it took
// before that are handed over.
std::size_t ReadBytes(PortSlot& slot, std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min(BytesWaiting(slot), buffer.size());
    if (count == 0) {
        return 0;
    }
    DWORD got = 0;
    if (ReadFile(slot.portHandle, buffer.data(), static_cast<DWORD>(count), &got,
                 &slot.readOverlapped)) {
        return got;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        return 0;
    }
    return FinishPending(slot.portHandle, slot.readOverlapped, kReadWaitMs);
}

// The reply wait's pause of one poll step. A port has no cheap way to end it early, and at one
// millisecond it needs none.
void WaitForInput(PortSlot& /*slot*/, unsigned milliseconds) {
    TimedWait(nullptr, milliseconds);
}
