// The link module's exports: the host calls them one at a time on its own thread. The first
// argument of each belongs to the host and is never read.
#include <cstddef>

#include "diagnostics.h"
#include "media.h"
#include "media_diagnostics.h"
#include "port.h"
#include "station_record.h"
#include "stations.h"
#include "transaction.h"

#define MEDIA_EXPORT __attribute__((visibility("default")))

namespace {

// CloseMedia closes the ports of COM1 to COM32, the ones the configurator offers.
constexpr std::size_t kClosedByCloseMedia = kOfferedComPorts;

}  // namespace

MEDIA_EXPORT int OpenMedia(long& /*unused*/) {
    return LoadStations();
}

MEDIA_EXPORT int CloseMedia(long& /*unused*/) {
    for (std::size_t comIndex = 0; comIndex < kClosedByCloseMedia; ++comIndex) {
        ClosePort(*FindPortSlot(comIndex));
        ForgetPortInput(comIndex);
        NotePortClosed(comIndex);
        ForgetPortSettings(comIndex);
    }
    return 0;
}

MEDIA_EXPORT int StartMedia(long& /*unused*/) {
    return 0;
}

MEDIA_EXPORT int StopMedia(long& /*unused*/) {
    return 0;
}

MEDIA_EXPORT int WriteMedia(long& /*unused*/, char* requestFrame, int requestLength,
                            int& lineBytes) {
    return RunTransaction(requestFrame, requestLength, lineBytes);
}

MEDIA_EXPORT int ReadMedia(long& /*unused*/, char* replyData, int /*unused*/, int& replyCount) {
    return HandOutReply(replyData, replyCount);
}

MEDIA_EXPORT int ReadMediaDiagnostics(long& /*unused*/, char* record, int recordSize, int& copied) {
    return CopyDiagnostics(record, recordSize, copied);
}
