// COM ports on Windows: the system's ports by name, from COM10 on in the device namespace
// (com_port.h), each opened for overlapped I/O with a manual-reset event per direction, so that
// every read and write can be waited for with a bound. A frame goes out in one write. The reply
// wait is a read on the port itself of the bytes it waits for, which ends as soon as they have
// all arrived, or is withdrawn when the wait's time is up; the bytes that it took are held in the
// slot and handed out first by the next ReadBytes.
#include <algorithm>
#include <cstring>

#include "clock_win32.h"
#include "com_port.h"
#include "library_files.h"
#include "media_line.h"
#include "port.h"

struct PortSlot {
    HANDLE portHandle = nullptr;
    OVERLAPPED readOverlapped{};   // its event: readEvent
    OVERLAPPED writeOverlapped{};  // its event: writeEvent
    // The bytes that the last wait took in, while ReadBytes has not yet handed them out.
    std::uint8_t held[kLargestWait] = {};
    std::size_t heldCount = 0;
    int isOpen = 0;

    PortSlot() = default;
    PortSlot(const PortSlot&) = delete;
    PortSlot& operator=(const PortSlot&) = delete;
    ~PortSlot() { ClosePort(*this); }
};

namespace {

// Destroyed when the library is unloaded, which closes every port still open.
PortSlot portTable[kPortSlots];

constexpr DWORD kReadWaitMs = 2000;
// Longer than any station's time-out (65,535 ms at most), so that a wait on the port is always
// withdrawn by the wait's own bound first.
constexpr DWORD kReadLimitMs = 100000;
constexpr DWORD kQueueSize = 10000;
// The usual XON and XOFF characters, which the port is given although it runs without XON/XOFF.
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

// A read ends when every byte that it asks for has arrived, with no time-out between bytes, or
// after kReadLimitMs; the link asks only for bytes already waiting (ReadBytes) or for those that
// a wait waits for, withdrawn at the wait's end. A write ends after kWriteCallLimitMs.
constexpr COMMTIMEOUTS kPortTimeouts{
    0,                  // ReadIntervalTimeout
    0,                  // ReadTotalTimeoutMultiplier
    kReadLimitMs,       // ReadTotalTimeoutConstant
    0,                  // WriteTotalTimeoutMultiplier
    kWriteCallLimitMs,  // WriteTotalTimeoutConstant
};

bool IsOpen(const PortSlot& slot) {
    return slot.isOpen != 0 && slot.portHandle != nullptr;
}

void CloseIfCreated(HANDLE& handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

// The station's settings, and every flag of the port's, so that nothing the last program left in
// the port changes the line: XON/XOFF left on would swallow 0x11 and 0x13 data bytes, null
// stripping every 0x00, and abort-on-error would fail the reply wait's read after one framing
// error, the wait then sleeping out its time. The parity codes of the station file are the
// platform's own. The limits and the special characters other than XON and XOFF keep the values
// that the port reported: with binary mode and no XON/XOFF, error character or event wait, none of
// them is used. False, with nothing changed, for stop bits that the platform has no setting for.
bool ChangeLineSettings(DCB& settings, const LineSettings& line) {
    switch (line.stopBits) {
        case PortStopBits::kOne:
            settings.StopBits = ONESTOPBIT;
            break;
        case PortStopBits::kOneAndAHalf:
            settings.StopBits = ONE5STOPBITS;
            break;
        case PortStopBits::kTwo:
            settings.StopBits = TWOSTOPBITS;
            break;
        case PortStopBits::kRefused:
            return false;
    }
    settings.BaudRate = line.baudRate;
    settings.ByteSize = line.dataBits;
    settings.Parity = line.parity;
    settings.fBinary = TRUE;
    settings.fParity = line.parity != NOPARITY;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDtrControl = DTR_CONTROL_DISABLE;
    settings.fDsrSensitivity = FALSE;
    settings.fTXContinueOnXoff = TRUE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fErrorChar = FALSE;
    settings.fNull = FALSE;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    settings.fAbortOnError = FALSE;
    // The port refuses settings whose XON and XOFF characters are the same, even with XON/XOFF
    // off.
    settings.XonChar = kXon;
    settings.XoffChar = kXoff;
    return true;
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

// The bytes in the port's input queue, and in its output queue still to be sent; 0 and 0 when
// the port does not tell.
COMSTAT QueueStatus(const PortSlot& slot) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(slot.portHandle, &errors, &status)) {
        return COMSTAT{};
    }
    return status;
}

// Waits for the pending write that the call begun at `callStart` started: it is withdrawn when the
// output queue has not gone down for kWriteWaitMs, or at kWriteCallLimitMs after the call began.
// What it sent is not reported: the caller reports no write errors.
void FinishWrite(PortSlot& slot, DWORD callStart) {
    DWORD queued = QueueStatus(slot).cbOutQue;
    bool done = false;
    for (;;) {
        const DWORD elapsed = TickCount() - callStart;
        if (elapsed >= kWriteCallLimitMs) {
            break;
        }
        const DWORD wait = std::min<DWORD>(kWriteWaitMs, kWriteCallLimitMs - elapsed);
        if (TimedWait(slot.writeOverlapped.hEvent, wait) == WAIT_OBJECT_0) {
            done = true;
            break;
        }
        const DWORD stillQueued = QueueStatus(slot).cbOutQue;
        if (stillQueued >= queued) {
            break;
        }
        queued = stillQueued;
    }
    if (!done) {
        CancelIo(slot.portHandle);
    }
    DWORD written = 0;
    GetOverlappedResult(slot.portHandle, &slot.writeOverlapped, &written, TRUE);
}

}  // namespace

PortSlot* FindPortSlot(std::size_t comIndex) {
    return comIndex < kPortSlots ? &portTable[comIndex] : nullptr;
}

// The first failure of the steps that set an opened port up: GetLastError of the call that
// failed, or ERROR_INVALID_PARAMETER for a setting that the link itself has no value for.
struct SetUpFailure {
    MediaOpenStep step = MediaOpenStep::kNone;
    DWORD error = 0;

    void Note(bool succeeded, MediaOpenStep failedStep, DWORD code) {
        if (!succeeded && step == MediaOpenStep::kNone) {
            step = failedStep;
            error = code;
        }
    }
};

int OpenPort(PortSlot& slot, int portNumber, const LineSettings& line, PortOpenReport& report) {
    report = PortOpenReport{};
    if (IsOpen(slot)) {
        return 1;
    }
    char name[kComPortNameSize];
    if (!ComPortDevice(kStationFolderPrefix, portNumber, name, sizeof name)) {
        report.step = MediaOpenStep::kName;
        return 0;
    }
    KeepPortPath(report, name);
    const HANDLE port = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        // A port that another program holds is refused as shared or as denied.
        const DWORD error = GetLastError();
        report.step = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED
                          ? MediaOpenStep::kLock
                          : MediaOpenStep::kOpen;
        report.error = static_cast<std::int32_t>(error);
        return 0;
    }
    slot.readOverlapped = OVERLAPPED{};
    slot.writeOverlapped = OVERLAPPED{};
    slot.heldCount = 0;
    SetUpFailure failure;
    // The reads rely on the port's time-outs to end, and the line is set from the port's own
    // settings: a port that takes neither is not opened.
    COMMTIMEOUTS timeouts = kPortTimeouts;
    const bool timeoutsSet = SetCommTimeouts(port, &timeouts) != FALSE;
    failure.Note(timeoutsSet, MediaOpenStep::kSettings, GetLastError());

    slot.readOverlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    failure.Note(slot.readOverlapped.hEvent != nullptr, MediaOpenStep::kOpen, GetLastError());
    slot.writeOverlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    failure.Note(slot.writeOverlapped.hEvent != nullptr, MediaOpenStep::kOpen, GetLastError());

    DCB settings{};
    settings.DCBlength = sizeof settings;
    const bool stateRead = GetCommState(port, &settings) != FALSE;
    failure.Note(stateRead, MediaOpenStep::kSettings, GetLastError());
    const bool changed = stateRead && ChangeLineSettings(settings, line);
    failure.Note(!stateRead || changed, MediaOpenStep::kSettings, ERROR_INVALID_PARAMETER);
    const bool lineSet = changed && SetCommState(port, &settings) != FALSE;
    failure.Note(!changed || lineSet, MediaOpenStep::kSettings, GetLastError());
    const bool queuesSet = SetupComm(port, kQueueSize, kQueueSize) != FALSE;
    failure.Note(queuesSet, MediaOpenStep::kSettings, GetLastError());

    if (failure.step == MediaOpenStep::kNone) {
        // The port starts with an empty input queue, as on the other platform: bytes left from
        // before (a late reply to a request of an earlier load) would be taken as the reply to
        // our first request. A serial device empties it when opened; a pseudo-terminal under
        // Wine does not.
        PurgeComm(port, PURGE_RXCLEAR);
        slot.portHandle = port;
        slot.isOpen = 1;
        return 1;
    }
    report.step = failure.step;
    report.error = static_cast<std::int32_t>(failure.error);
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
    slot.heldCount = 0;
    slot.isOpen = 0;
    return 1;
}

std::size_t WriteBytes(PortSlot& slot, std::span<const std::uint8_t> bytes) {
    if (!IsOpen(slot) || bytes.empty()) {
        return 0;
    }
    const DWORD callStart = TickCount();
    if (!WriteFile(slot.portHandle, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr,
                   &slot.writeOverlapped) &&
        GetLastError() == ERROR_IO_PENDING) {
        FinishWrite(slot, callStart);
    }
    return bytes.size();
}

// The bytes held from the last wait and the bytes in the port's input queue.
std::size_t BytesWaiting(PortSlot& slot) {
    if (!IsOpen(slot)) {
        return 0;
    }
    return slot.heldCount + QueueStatus(slot).cbInQue;
}

// The held bytes first. A read of the input queue is started only for bytes already waiting:
// with the port's time-outs it then finishes at once. One that pends all the same is given
// 2000 ms, then withdrawn; the bytes it took before that are handed over.
std::size_t ReadBytes(PortSlot& slot, std::span<std::uint8_t> buffer) {
    if (!IsOpen(slot)) {
        return 0;
    }
    const std::size_t fromHeld = std::min(slot.heldCount, buffer.size());
    if (fromHeld != 0) {
        std::memcpy(buffer.data(), slot.held, fromHeld);
        std::memmove(slot.held, slot.held + fromHeld, slot.heldCount - fromHeld);
        slot.heldCount -= fromHeld;
    }
    const std::size_t count =
        std::min<std::size_t>(QueueStatus(slot).cbInQue, buffer.size() - fromHeld);
    if (count == 0) {
        return fromHeld;
    }
    DWORD got = 0;
    if (ReadFile(slot.portHandle, buffer.data() + fromHeld, static_cast<DWORD>(count), &got,
                 &slot.readOverlapped)) {
        return fromHeld + got;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        return fromHeld;
    }
    return fromHeld + FinishPending(slot.portHandle, slot.readOverlapped, kReadWaitMs);
}

// A read on the port of the bytes still to come before `count` are held, which ends as soon as
// they have all arrived (those already in the input queue are taken first); when `milliseconds`
// pass first it is withdrawn, and the bytes that it took by then are held all the same. The
// bytes that come before the last do not end it, and the host is not woken for each, so the
// time that bytes on their way take needs no sleep of its own. A read that fails at once (a
// device gone), or ends with nothing before its time, lets the time pass rather than have the
// caller spin.
std::size_t WaitForInput(PortSlot& slot, unsigned milliseconds, std::size_t count,
                         [[maybe_unused]] std::uint32_t characterUs) {
    if (!IsOpen(slot)) {
        TimedWait(nullptr, milliseconds);
        return 0;
    }
    const std::size_t wanted = std::clamp<std::size_t>(count, 1, kLargestWait);
    if (slot.heldCount >= wanted) {
        return BytesWaiting(slot);
    }
    const auto toCome = static_cast<DWORD>(wanted - slot.heldCount);
    const DWORD start = TickCount();
    DWORD got = 0;
    if (ReadFile(slot.portHandle, slot.held + slot.heldCount, toCome, &got, &slot.readOverlapped)) {
        slot.heldCount += got;
        return BytesWaiting(slot);
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        TimedWait(nullptr, milliseconds);
        return BytesWaiting(slot);
    }
    bool withdrawn = false;
    if (TimedWait(slot.readOverlapped.hEvent, milliseconds) != WAIT_OBJECT_0) {
        CancelIo(slot.portHandle);
        withdrawn = true;
    }
    GetOverlappedResult(slot.portHandle, &slot.readOverlapped, &got, TRUE);
    slot.heldCount += std::min<std::size_t>(got, toCome);
    const DWORD elapsed = TickCount() - start;
    if (got == 0 && !withdrawn && elapsed < milliseconds) {
        TimedWait(nullptr, milliseconds - elapsed);
    }
    return BytesWaiting(slot);
}
