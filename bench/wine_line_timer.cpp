// wine_line_timer: whole transactions through drevan.dll and media0.dll as a Windows host runs
// them, timed by the performance counter, for scripts/wine_bench.sh. It runs in the host's
// folder, one level below the station folder; the host harness (host_calls.h) loads the libraries
// and runs the calling order.
//
//   wine_line_timer KIND COUNT
//
//   KIND   read-word (N7:0), read-timer (T4:0.ACC, for which the whole timer element is read) or
//          write-word (N7:1 = 0x2222), all on station 1, a BCC station
//   COUNT  the transactions timed, after five untimed ones
//
// Prints one line for each timed transaction: its time in microseconds and the bytes that it put
// on the line, both ways: the request frame, the controller's DLE ACK, the reply frame and the
// host's DLE ACK. The reply's bytes are counted from the request's: the reply carries the same
// TNS, so its DLEs are doubled as many times as the request's are (the data and the other header
// bytes hold no DLE). Exit status 1 at the first transaction that fails, 2 for a usage error.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "address_codes.h"
#include "host_calls.h"
#include "library_names.h"

namespace {

struct Kind {
    const char* name;
    IA address;
    bool write;
    int requestBytes;  // the request frame on the line when its TNS holds no DLE
};

constexpr Kind kKinds[] = {
    {"read-word", {1, kFileInteger, kWholeWord, 7, 0, {}}, false, 17},
    {"read-timer", {1, kFileTimer, kAcc, 4, 0, {}}, false, 17},
    {"write-word", {1, kFileInteger, kWholeWord, 7, 1, {}}, true, 19},
};

constexpr int kWarmUp = 5;
// A reply frame without data: DLE STX, DST SRC CMD STS TNS (6 bytes), DLE ETX, BCC.
constexpr int kReplyBytesWithoutData = 11;
constexpr int kLinkAck = 2;

}  // namespace

int main(int argc, char** argv) {
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds) {
        if (argc == 3 && std::strcmp(argv[1], k.name) == 0) {
            kind = &k;
        }
    }
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (kind == nullptr || count < 1) {
        std::fprintf(stderr, "usage: wine_line_timer read-word|read-timer|write-word COUNT\n");
        return 2;
    }

    HostCalls host;
    const std::string problem =
        host.Open(std::string(kStationFolderPrefix) + kDriverStem + kLibrarySuffix);
    if (!problem.empty()) {
        std::fprintf(stderr, "wine_line_timer: %s\n", problem.c_str());
        return 1;
    }

    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    for (int i = 0; i < kWarmUp + count; ++i) {
        IA address = kind->address;
        RSDATA data{};
        data.writeFlag = kind->write ? 1 : 0;
        data.value[0] = 0x22;
        data.value[1] = 0x22;
        ItemCalls calls;
        Step failed = Step::kSet;
        LARGE_INTEGER started{};
        LARGE_INTEGER ended{};
        QueryPerformanceCounter(&started);
        const bool good = host.RunItem(address, data, calls, failed);
        QueryPerformanceCounter(&ended);
        const int lineBytes = calls.lineBytes;
        const int replyCount = calls.replyCount;
        const int doubled = lineBytes - kind->requestBytes;
        if (!good || doubled < 0 || doubled > 2) {
            std::fprintf(stderr, "wine_line_timer: transaction %d failed (%d bytes on the line)\n",
                         i, lineBytes);
            return 1;
        }
        if (i < kWarmUp) {
            continue;
        }
        const int replyBytes = kReplyBytesWithoutData + (kind->write ? 0 : replyCount) + doubled;
        const double microseconds = static_cast<double>(ended.QuadPart - started.QuadPart) * 1e6 /
                                    static_cast<double>(frequency.QuadPart);
        std::printf("%.1f %d\n", microseconds, lineBytes + kLinkAck + replyBytes + kLinkAck);
    }
    host.Close();
    return 0;
}
