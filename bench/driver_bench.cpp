// The driver's work on every item: validating the address and building the request in Set_yyy,
// judging and decoding the reply in Check_yyy and Get_yyy.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "address.h"
#include "host.h"
#include "reply.h"
#include "request.h"
#include "station_record.h"

namespace {

// Station 1's addresses: N7:5, T4:2.ACC and R6:3.LEN.
constexpr IA kN7_5{1, kFileInteger, kWholeWord, 7, 5, {}};
constexpr IA kT4_2Acc{1, kFileTimer, kAcc, 4, 2, {}};
constexpr IA kR6_3Len{1, kFileControl, kLen, 6, 3, {}};

// A timer element: EN, TT and DN set, PRE 1000, ACC 500.
constexpr std::uint8_t kTimerReply[] = {0x00, 0xE0, 0xE8, 0x03, 0xF4, 0x01};
constexpr std::uint8_t kWordReply[] = {0x34, 0x12};

void ValidateAndBuild(benchmark::State& state, const IA& address, std::uint8_t family, bool write) {
    const std::uint8_t value[2] = {0x34, 0x12};
    std::uint8_t frame[kLongestRequestFrame] = {};
    for (auto _ : state) {
        const int verdict =
            write ? ValidateWriteAddress(family, address) : ValidateReadAddress(family, address);
        benchmark::DoNotOptimize(BuildRequest(address, family, write, verdict != 0, value, frame));
        benchmark::ClobberMemory();
    }
}

void BuildTypedReadOfAWord(benchmark::State& state) {
    ValidateAndBuild(state, kN7_5, kFamilySlc, false);
}
BENCHMARK(BuildTypedReadOfAWord);

void BuildWordRangeReadOfATimer(benchmark::State& state) {
    ValidateAndBuild(state, kT4_2Acc, kFamilyPlc5, false);
}
BENCHMARK(BuildWordRangeReadOfATimer);

void BuildTypedWriteOfAWord(benchmark::State& state) {
    ValidateAndBuild(state, kN7_5, kFamilyMicroLogix, true);
}
BENCHMARK(BuildTypedWriteOfAWord);

void BuildReadModifyWriteOfAControl(benchmark::State& state) {
    ValidateAndBuild(state, kR6_3Len, kFamilyPlc5, true);
}
BENCHMARK(BuildReadModifyWriteOfAControl);

template <std::size_t N>
void CheckAndDecode(benchmark::State& state, const IA& address, const std::uint8_t (&reply)[N]) {
    std::uint8_t value[2] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckReply(kReadRequest, address, N, reply));
        benchmark::DoNotOptimize(DecodeReply(address, N, reply, value));
        benchmark::ClobberMemory();
    }
}

void CheckAndDecodeAWord(benchmark::State& state) {
    CheckAndDecode(state, kN7_5, kWordReply);
}
BENCHMARK(CheckAndDecodeAWord);

void CheckAndDecodeATimerMember(benchmark::State& state) {
    CheckAndDecode(state, kT4_2Acc, kTimerReply);
}
BENCHMARK(CheckAndDecodeATimerMember);

}  // namespace
