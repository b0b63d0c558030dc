// The link module's byte-level work on every transaction: closing and doubling a request frame,
// and taking a reply off the line byte by byte and checking it. The frames are the worked
// examples of the DF1 framing documents, written out by hand.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame_codec.h"
#include "frame_receiver.h"
#include "reply_check.h"
#include "request_forms.h"

namespace {

// A typed read of N7 element 5 as the driver builds it: station 1, CMD 0F, FNC A2, two bytes of
// file 7, type 0x89, element 5, sub-element 0. Offsets 1 to 3 and 5 to 7 are the link module's.
constexpr std::uint8_t kTypedReadN7_5[] = {0x01, 0,    0,    0,    0x0F, 0,    0,
                                           0,    0xA2, 0x02, 0x07, 0x89, 0x05, 0x00};
// The contents of that request to node 1 with TNS 0.
constexpr std::uint8_t kContentsN7_5[] = {0x01, 0x01, 0x0F, 0x00, 0x00, 0x00,
                                          0xA2, 0x02, 0x07, 0x89, 0x05, 0x00};
// The controller's answer, DLE ACK first: data 34 12, BCC 69.
constexpr std::uint8_t kAnswerN7_5[] = {0x10, 0x06, 0x10, 0x02, 0x01, 0x01, 0x4F, 0x00,
                                        0x00, 0x00, 0x34, 0x12, 0x10, 0x03, 0x69};
// An answer whose data hold a doubled DLE: 10 00 with TNS 0, BCC 9F.
constexpr std::uint8_t kAnswerWithDle[] = {0x10, 0x06, 0x10, 0x02, 0x01, 0x01, 0x4F, 0x00,
                                           0x00, 0x00, 0x10, 0x10, 0x00, 0x10, 0x03, 0x9F};

void ComputeBccOfARequest(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeBcc(kContentsN7_5));
    }
}
BENCHMARK(ComputeBccOfARequest);

void ComputeCrcOfARequest(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeCrc(kContentsN7_5));
    }
}
BENCHMARK(ComputeCrcOfARequest);

// The longest contents a frame can carry.
void ComputeCrcOfTheLongestContents(benchmark::State& state) {
    std::vector<std::uint8_t> contents(254);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<std::uint8_t>(i * 7);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeCrc(contents));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 254);
}
BENCHMARK(ComputeCrcOfTheLongestContents);

// What a transaction does to the RequestFrame before it writes it: plan it, fill the header,
// close it with DLE ETX and the check, double its DLEs. Node 16 and TNS 0x0110 put two DLEs in
// the contents.
void FrameARequest(benchmark::State& state) {
    const auto check = static_cast<FrameCheck>(state.range(0));
    const std::uint8_t node = static_cast<std::uint8_t>(state.range(1));
    std::array<std::uint8_t, 1024> send{};
    for (auto _ : state) {
        std::memcpy(send.data(), kTypedReadN7_5, sizeof kTypedReadN7_5);
        RequestPlan plan{};
        PlanRequest({send.data(), sizeof kTypedReadN7_5}, static_cast<std::uint8_t>(check), plan);
        send[0] = kDle;
        send[1] = kStx;
        send[kDstOffset] = node;
        send[kSrcOffset] = 1;
        send[kTnsLowOffset] = node;
        send[kTnsHighOffset] = 1;
        const std::size_t closed = CloseFrame(send, plan.requestLength, check);
        benchmark::DoNotOptimize(DoubleDle(send, closed, CheckLength(check)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FrameARequest)->ArgNames({"crc", "node"})->Args({0, 1})->Args({1, 1})->Args({0, 16});

// What a transaction does with an answer as its bytes come off the line: take them through the
// receiver one at a time, then verify the frame it ends with.
template <std::size_t N>
void TakeAnAnswer(benchmark::State& state, const std::uint8_t (&answer)[N],
                  const ExpectedReply& expected) {
    FrameReceiver receiver;
    for (auto _ : state) {
        StartReceiver(receiver, FrameCheck::kBcc);
        LineEvent last = LineEvent::kNone;
        for (const std::uint8_t byte : answer) {
            last = FeedReceiver(receiver, byte);
        }
        if (last != LineEvent::kFrame ||
            VerifyReply(ReceivedFrame(receiver), expected) != ReplyFault::kNone) {
            state.SkipWithError("the answer failed its checks");
            break;
        }
    }
}

void TakeAWordAnswer(benchmark::State& state) {
    TakeAnAnswer(state, kAnswerN7_5, ExpectedReply{13, 1, 1, 0, FrameCheck::kBcc});
}
BENCHMARK(TakeAWordAnswer);

void TakeAnAnswerWithADoubledDle(benchmark::State& state) {
    TakeAnAnswer(state, kAnswerWithDle, ExpectedReply{13, 1, 1, 0, FrameCheck::kBcc});
}
BENCHMARK(TakeAnAnswerWithADoubledDle);

}  // namespace
