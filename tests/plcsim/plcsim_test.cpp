// plcsim on its pseudo-terminal, driven by hand-written frames: the answers of each family to
// each request form, the link layer (ACK, NAK, ENQ, doubled DLEs, repeated messages, one reply
// outstanding at a time), its faults and pacing.
// Frames are the protocol's worked examples or worked out by hand (check bytes: the two's
// complement of the contents' sum, or CRC-16 over the contents and ETX).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "block_check.h"
#include "child_process.h"
#include "hex_bytes.h"
#include "pty_client.h"
#include "station_folder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A station folder with a data file; plcsim links its line as COM1 there.
class PlcSimLine : public ::testing::Test {
  protected:
    fs::path Link() const { return folder.root() / "COM1"; }

    std::unique_ptr<PlcSim> Start(std::vector<std::string> options,
                                  const std::vector<std::string>& data = {}) {
        const fs::path dataFile = folder.root() / "data.txt";
        std::ofstream out(dataFile);
        for (const std::string& line : data) {
            out << line << '\n';
        }
        out.close();
        std::vector<std::string> arguments{"--link", Link().string(), "--data", dataFile.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<PlcSim>(arguments);
    }

    // Sends `request` and expects exactly `answer` back; then acknowledges the reply.
    static void Exchange(PtyClient& line, const char* request, const char* answer) {
        const std::vector<std::uint8_t> expected = Bytes(answer);
        line.Write(Bytes(request));
        EXPECT_EQ(Hex(line.Read(expected.size())), Hex(expected)) << "answer to " << request;
        if (expected.size() > 2) {
            line.Write(Bytes("10 06"));
        }
    }

    StationFolder folder;
};

struct FrameExchange {
    const char* request;
    const char* answer;
};

struct Conversation {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> data;
    std::vector<FrameExchange> exchanges;
};

void PrintTo(const Conversation& row, std::ostream* out) {
    *out << row.name;
}

const Conversation kConversations[] = {
    {"SlcBccTypedReadN7_5",
     {"--family", "slc"},
     {"N7:5 = 0x1234"},
     {{"10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B6",
       "10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69"}}},
    {"SlcCrcTypedReadN7_5",
     {"--family", "slc", "--check", "crc"},
     {"N7:5 = 0x1234"},
     {{"10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 82 E2",
       "10 06 10 02 01 01 4F 00 00 00 34 12 10 03 7F F7"}}},
    {"MicroLogixTypedWriteC5_1PreReadsBack",
     {"--family", "micrologix"},
     {},
     {{"10 02 01 01 0F 00 05 00 AA 02 05 87 01 01 34 12 10 03 6A",
       "10 06 10 02 01 01 4F 00 05 00 10 03 AA"},
      {"10 02 01 01 0F 00 06 00 A2 06 05 87 01 00 10 03 B4",
       "10 06 10 02 01 01 4F 00 06 00 00 00 34 12 00 00 10 03 63"}}},
    {"Node16AndTns0110AreDoubledBothWays",
     {"--node", "16"},
     {"N7:5 = 0x1234"},
     {{"10 02 10 10 01 0F 00 10 10 01 A2 02 07 89 05 00 10 03 96",
       "10 06 10 02 01 10 10 4F 00 10 10 01 34 12 10 03 49"}}},
    {"DataWord1010IsDoubledInTheReply",
     {},
     {"N7:5 = 0x1010"},
     {{"10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B6",
       "10 06 10 02 01 01 4F 00 00 00 10 10 10 10 10 03 8F"}}},
    {"Bytes030D1113PassUnchanged",
     {},
     {"N7:5 = 0x0D03", "N7:6 = 0x1311"},
     {{"10 02 01 01 0F 00 00 00 A2 04 07 89 05 00 10 03 B4",
       "10 06 10 02 01 01 4F 00 00 00 03 0D 11 13 10 03 7B"}}},
    {"Plc5WordRangeReadOfTimerT4_2",
     {"--family", "plc5"},
     {"T4:2 = 0xE000 1000 500"},
     {{"10 02 01 01 0F 00 00 00 01 00 00 03 00 06 04 02 06 10 03 D9",
       "10 06 10 02 01 01 4F 00 00 00 00 E0 E8 03 F4 01 10 03 EF"}}},
    {"Plc5WordRangeWriteN7_10ReadsBack",
     {"--family", "plc5"},
     {},
     {{"10 02 01 01 0F 00 01 00 00 00 00 01 00 06 07 0A FF 00 10 03 D7",
       "10 06 10 02 01 01 4F 00 01 00 10 03 AE"},
      {"10 02 01 01 0F 00 02 00 01 00 00 01 00 06 07 0A 02 10 03 D2",
       "10 06 10 02 01 01 4F 00 02 00 FF 00 10 03 AE"}}},
    {"Plc5CrcReadModifyWriteT4_0AccReadsBack",
     {"--family", "plc5", "--check", "crc"},
     {"T4:0.ACC = 77"},
     {{"10 02 01 01 0F 00 03 00 26 0E 04 00 02 00 00 F4 01 10 03 A6 FC",
       "10 06 10 02 01 01 4F 00 03 00 10 03 F4 DE"},
      {"10 02 01 01 0F 00 04 00 01 00 00 03 00 06 04 00 06 10 03 56 04",
       "10 06 10 02 01 01 4F 00 04 00 00 00 00 00 F4 01 10 03 A8 34"}}},
    {"SlcMissingFileN20GivesExtendedSts",
     {"--family", "slc"},
     {},
     {{"10 02 01 01 0F 00 00 00 A2 02 14 89 00 00 10 03 AE",
       "10 06 10 02 01 01 4F F0 00 00 06 10 03 B9"}}},
    {"SlcFileTypeMismatchGivesExtendedSts",
     {"--family", "slc"},
     {},
     {{"10 02 01 01 0F 00 00 00 A2 06 07 86 05 00 10 03 B5",
       "10 06 10 02 01 01 4F F0 00 00 06 10 03 B9"}}},
    {"MicroLogixN7_105IsPastItsFile",
     {"--family", "micrologix"},
     {},
     {{"10 02 01 01 0F 00 00 00 A2 02 07 89 69 00 10 03 52",
       "10 06 10 02 01 01 4F F0 00 00 06 10 03 B9"}}},
    {"Plc5AnswersTypedReadWithSts10",
     {"--family", "plc5"},
     {},
     {{"10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B6",
       "10 06 10 02 01 01 4F 10 10 00 00 10 03 9F"}}},
    {"BadCheckIsAnsweredWithNak",
     {},
     {},
     {{"10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B7", "10 15"}}},
    // Behind a DH-485 or DH+ interface module a station answers only its own node.
    {"CheckNodeAcknowledgesAFrameForAnotherNodeOnly",
     {"--check-node"},
     {"N7:5 = 0x1234"},
     {{"10 02 02 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B5", "10 06"},
      {"10 02 01 01 0F 00 01 00 A2 02 07 89 05 00 10 03 B5",
       "10 06 10 02 01 01 4F 00 01 00 34 12 10 03 68"}}},
    {"Plc5AcknowledgesAFrameForAnotherNodeOnly",
     {"--family", "plc5"},
     {},
     {{"10 02 02 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B5", "10 06"},
      {"10 02 01 01 0F 00 01 00 A2 02 07 89 05 00 10 03 B5",
       "10 06 10 02 01 01 4F 10 10 01 00 10 03 9E"}}},
    // On a point-to-point line a MicroLogix or SLC 5/0x answers any DST, as that node: the reply
    // goes from node 2 to node 1.
    {"MicroLogixAnswersAnotherNodeWithTheAddressesExchanged",
     {"--family", "micrologix"},
     {"N7:5 = 0x1234"},
     {{"10 02 02 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B5",
       "10 06 10 02 01 02 4F 00 00 00 34 12 10 03 68"}}},
    {"SlcAtNode5AnswersARequestForNode2AsNode2",
     {"--family", "slc", "--node", "5"},
     {"N7:5 = 0x1234"},
     {{"10 02 02 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B5",
       "10 06 10 02 01 02 4F 00 00 00 34 12 10 03 68"}}},
    // Diagnostic status is FNC 03 alone: echo (FNC 00) under the same CMD 06 is refused as before.
    {"EchoUnderCmd06IsRefusedWithSts10",
     {},
     {},
     {{"10 02 01 01 06 00 00 00 00 41 42 10 03 75", "10 06 10 02 01 01 46 10 10 00 00 10 03 A8"}}},
};

class PlcSimConversation : public PlcSimLine, public ::testing::WithParamInterface<Conversation> {};

TEST_P(PlcSimConversation, AnswersAsTheControllerWould) {
    const Conversation& conversation = GetParam();
    const auto sim = Start(conversation.options, conversation.data);
    PtyClient line(Link());
    for (const FrameExchange& exchange : conversation.exchanges) {
        Exchange(line, exchange.request, exchange.answer);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, PlcSimConversation, ::testing::ValuesIn(kConversations),
                         [](const auto& row) { return std::string(row.param.name); });

constexpr char kReadN7_5[] = "10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B6";
constexpr char kAnswerN7_5[] = "10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69";
constexpr char kReplyN7_5[] = "10 02 01 01 4F 00 00 00 34 12 10 03 69";
// The same read with TNS 1: a new message, not a repeat of the one before.
constexpr char kReadTns1[] = "10 02 01 01 0F 00 01 00 A2 02 07 89 05 00 10 03 B5";
constexpr char kAnswerTns1[] = "10 06 10 02 01 01 4F 00 01 00 34 12 10 03 68";
constexpr char kReplyTns1[] = "10 02 01 01 4F 00 01 00 34 12 10 03 68";

// The read of N7:5 with the TNS `tns` (below 0x100 and no DLE), its BCC worked out from B6 for
// TNS 0: the sum of the contents grows by `tns`.
std::vector<std::uint8_t> ReadN7_5WithTns(std::uint8_t tns) {
    std::vector<std::uint8_t> request = Bytes(kReadN7_5);
    request[6] = tns;
    request[16] = static_cast<std::uint8_t>(0xB6 - tns);
    return request;
}

TEST_F(PlcSimLine, TwoFramesInOneWriteAreBothAnswered) {
    // Both are acknowledged as they come in; the second reply waits for the host's ACK of the
    // first, as a controller has one reply outstanding at a time.
    const auto sim = Start({}, {"N7:5 = 0x1234"});
    PtyClient line(Link());
    std::vector<std::uint8_t> both = Bytes(kReadN7_5);
    const auto second = Bytes(kReadTns1);
    both.insert(both.end(), second.begin(), second.end());
    line.Write(both);
    const std::string expected = std::string(kAnswerN7_5) + " 10 06";
    EXPECT_EQ(Hex(line.Read(Bytes(expected).size())), expected);
    line.Write(Bytes("10 06"));
    EXPECT_EQ(Hex(line.Read(Bytes(kReplyTns1).size())), kReplyTns1);
}

TEST_F(PlcSimLine, FrameArrivingOneByteAtATimeIsAnswered) {
    const auto sim = Start({}, {"N7:5 = 0x1234"});
    PtyClient line(Link());
    for (std::uint8_t byte : Bytes(kReadN7_5)) {
        line.Write({byte});
    }
    EXPECT_EQ(Hex(line.Read(Bytes(kAnswerN7_5).size())), kAnswerN7_5);
}

TEST_F(PlcSimLine, NakFromTheMasterBringsTheReplyAgainAndEnqTheLastResponse) {
    const auto sim = Start({}, {"N7:5 = 0x1234"});
    PtyClient line(Link());
    line.Write(Bytes(kReadN7_5));
    EXPECT_EQ(Hex(line.Read(Bytes(kAnswerN7_5).size())), kAnswerN7_5);
    line.Write(Bytes("10 15"));
    EXPECT_EQ(Hex(line.Read(Bytes(kReplyN7_5).size())), kReplyN7_5);
    line.Write(Bytes("10 06"));
    Exchange(line, "10 05", "10 06");
}

TEST_F(PlcSimLine, PortClosedAndOpenedAgainStillAnswers) {
    const auto sim = Start({}, {"N7:5 = 0x1234"});
    {
        PtyClient first(Link());
        Exchange(first, kReadN7_5, kAnswerN7_5);
    }
    // A host that opens the port again goes on with a new TNS: the one before would be thrown
    // away as a repeat of the last message.
    PtyClient second(Link());
    Exchange(second, kReadTns1, kAnswerTns1);
}

TEST_F(PlcSimLine, FaultsDropCorruptAndNoAck) {
    {
        const auto sim = Start({"--trace", "--drop", "100"}, {"N7:5 = 0x1234"});
        PtyClient line(Link());
        line.Write(Bytes(kReadN7_5));
        sim->WaitForLine("request dropped");
        EXPECT_EQ(Hex(line.ReadWaiting()), "");
    }
    {
        const auto sim = Start({"--corrupt", "100"}, {"N7:5 = 0x1234"});
        PtyClient line(Link());
        // The BCC 69 goes out as 96.
        Exchange(line, kReadN7_5, "10 06 10 02 01 01 4F 00 00 00 34 12 10 03 96");
    }
    {
        const auto sim = Start({"--no-ack", "100"}, {"N7:5 = 0x1234"});
        PtyClient line(Link());
        Exchange(line, kReadN7_5, kReplyN7_5);
    }
}

TEST_F(PlcSimLine, DelayHoldsTheAnswerBack) {
    const auto sim = Start({"--delay", "100", "--delay-ms", "200"}, {"N7:5 = 0x1234"});
    PtyClient line(Link());
    const auto sent = steady_clock::now();
    Exchange(line, kReadN7_5, kAnswerN7_5);
    EXPECT_GE(steady_clock::now() - sent, milliseconds(200));
}

TEST_F(PlcSimLine, BaudPacesTheAnswerAtTheLineRate) {
    // 15 characters of 10 bits (8N1) at 1200 baud take 125 ms; the last arrives at its end.
    const auto sim = Start({"--baud", "1200", "--framing", "8N1"}, {"N7:5 = 0x1234"});
    PtyClient line(Link());
    line.SetLine(1200, "8N1");
    const auto sent = steady_clock::now();
    Exchange(line, kReadN7_5, kAnswerN7_5);
    EXPECT_GE(steady_clock::now() - sent, milliseconds(120));
}

// The host's port set as the controller's, or otherwise: bytes sent at other settings arrive
// garbled and are not answered, as on a serial line whose two ends disagree.
struct LineMatch {
    const char* name;
    unsigned simBaud;  // 0: plcsim is given no --baud
    const char* simFraming;
    unsigned hostBaud;
    const char* hostFraming;
    bool answered;
};

void PrintTo(const LineMatch& row, std::ostream* out) {
    *out << row.name;
}

const LineMatch kLineMatches[] = {
    {"SameSpeedAndFraming", 19200, "8N1", 19200, "8N1", true},
    {"AnySpeedWithoutBaud", 0, "8N1", 300, "8N1", true},
    {"OtherSpeed", 19200, "8N1", 9600, "8N1", false},
    {"OddParityOnANoParityLine", 0, "8N1", 38400, "8O1", false},
    {"NoParityOnAnOddParityLine", 0, "8O1", 38400, "8N1", false},
    {"OddParityOnAnOddParityLine", 0, "8O1", 38400, "8O1", true},
    {"TwoStopBitsOnAOneStopBitLine", 0, "8N1", 38400, "8N2", false},
    // A pseudo-terminal clears the parity flag: even parity cannot be told from none.
    {"EvenParityPassesForNone", 0, "8E1", 38400, "8N1", true},
};

class PlcSimLineMatch : public PlcSimLine, public ::testing::WithParamInterface<LineMatch> {};

TEST_P(PlcSimLineMatch, OnlyAHostAtTheControllersSettingsIsAnswered) {
    const LineMatch& row = GetParam();
    std::vector<std::string> options{"--trace", "--framing", row.simFraming};
    if (row.simBaud != 0) {
        options.insert(options.end(), {"--baud", std::to_string(row.simBaud)});
    }
    const auto sim = Start(options, {"N7:5 = 0x1234"});
    PtyClient line(Link());
    line.SetLine(row.hostBaud, row.hostFraming);
    if (row.answered) {
        Exchange(line, kReadN7_5, kAnswerN7_5);
        return;
    }
    line.Write(Bytes(kReadN7_5));
    EXPECT_NE(sim->WaitForLine("<-").find("garbled: the host's port is at"), std::string::npos);
    // Set as the controller, the host is answered, and the first thing it hears is the answer to
    // its second request: nothing answered the first.
    line.SetLine(row.simBaud != 0 ? row.simBaud : row.hostBaud, row.simFraming);
    Exchange(line, kReadTns1, kAnswerTns1);
}

INSTANTIATE_TEST_SUITE_P(Settings, PlcSimLineMatch, ::testing::ValuesIn(kLineMatches),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PlcSimLine, SeedRepeatsTheSameFaults) {
    // Which of 24 requests a run answers ('R') and which it drops ('-'), as its trace tells. Each
    // has a TNS of its own, as a host numbers its messages.
    const auto pattern = [this](unsigned seed) {
        const auto sim = Start({"--trace", "--drop", "50", "--seed", std::to_string(seed)});
        PtyClient line(Link());
        std::string answered;
        for (std::uint8_t tns = 0x20; tns < 0x20 + 24; ++tns) {
            line.Write(ReadN7_5WithTns(tns));
            const bool dropped = sim->WaitForLine("]    ").find("dropped") != std::string::npos;
            answered += dropped ? '-' : 'R';
            if (!dropped) {
                line.Read(Bytes(kAnswerN7_5).size());
                line.Write(Bytes("10 06"));
            }
        }
        return answered;
    };
    const std::string first = pattern(7);
    EXPECT_EQ(pattern(7), first);
    EXPECT_NE(first.find('-'), std::string::npos) << first;
    EXPECT_NE(first.find('R'), std::string::npos) << first;
}

TEST_F(PlcSimLine, StatsCountTheFramesAnsweredWhenItStops) {
    const auto sim = Start({"--stats"}, {"N7:5 = 0x1234"});
    {
        PtyClient line(Link());
        Exchange(line, kReadN7_5, kAnswerN7_5);
        Exchange(line, kReadTns1, kAnswerTns1);
    }
    kill(sim->pid(), SIGTERM);
    const std::string stats = sim->WaitForLine("plcsim stats");
    EXPECT_NE(stats.find(": 2 frames answered, turnaround median "), std::string::npos) << stats;
    EXPECT_EQ(sim->Stop(), 0);
}

// The link layer as the host meets it: a script of what the host writes and what it must read
// back next, with loose bounds on when it arrives.
struct Step {
    std::string send;
    std::string expect;
    // The last byte expected arrives this many milliseconds after the script's first write or
    // later (0: no bound), and no later than `atMostMs` (0: the read's own limit of 5 s).
    int atLeastMs = 0;
    int atMostMs = 0;
};

struct LinkScript {
    const char* name;
    std::vector<std::string> options;
    std::vector<Step> steps;
    std::vector<std::string> trace = {};  // what --trace must show, in this order
};

void PrintTo(const LinkScript& row, std::ostream* out) {
    *out << row.name;
}

// Frames and symbols one after the other, as the line carries them.
std::string Line(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text += (text.empty() ? "" : " ");
        text += part;
    }
    return text;
}

const std::string kAck = "10 06";
const std::string kNak = "10 15";
const std::string kEnq = "10 05";
const std::string kReq0 = kReadN7_5;
const std::string kReq1 = kReadTns1;
const std::string kRep0 = kReplyN7_5;
const std::string kRep1 = kReplyTns1;
const std::string kReq0BadCheck = "10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B7";
const std::string kRep0CheckSpoiled = "10 02 01 01 4F 00 00 00 34 12 10 03 96";
// TNS 0 from node 2, and the reply to node 2.
const std::string kReq0FromNode2 = "10 02 01 02 0F 00 00 00 A2 02 07 89 05 00 10 03 B5";
const std::string kRep0ToNode2 = "10 02 02 01 4F 00 00 00 34 12 10 03 68";
// With embedded responses: a DLE ACK after the header, outside the check.
const std::string kRep0AckInside = "10 02 01 01 4F 00 00 00 10 06 34 12 10 03 69";
const std::string kRep1AckInside = "10 02 01 01 4F 00 01 00 10 06 34 12 10 03 68";
const std::string kReq1AckInside = "10 02 01 01 0F 00 01 00 10 06 A2 02 07 89 05 00 10 03 B5";
// plcsim's own commands: typed reads of N7:0 to node 1, TNS 1 and 2.
const std::string kCommand1 = "10 02 01 01 0F 00 01 00 A2 02 07 89 00 00 10 03 BA";
const std::string kCommand2 = "10 02 01 01 0F 00 02 00 A2 02 07 89 00 00 10 03 B9";
// Frames whose check holds but which are too short to hold the header DST SRC CMD STS TNS: three
// bytes of contents, and none.
const std::string kFrameOfThreeBytes = "10 02 01 01 0F 10 03 EF";
const std::string kEmptyFrame = "10 02 10 03 00";

// A frame whose check holds, with more contents than any command has: a header, 520 zeros, a data
// byte 10 (doubled on the line) and a data byte 06, ten zeros. Taken apart outside the frame, the
// doubled DLE and the 06 after it would read as DLE ACK.
std::string FrameTooLong() {
    std::string line = "10 02 01 01 0F 00 09 00";
    for (int i = 0; i < 520; ++i) {
        line += " 00";
    }
    line += " 10 10 06";
    for (int i = 0; i < 10; ++i) {
        line += " 00";
    }
    return line + " 10 03 D2";
}
const std::string kFrameTooLong = FrameTooLong();

const LinkScript kLinkScripts[] = {
    {"RepeatOfTheLastMessageIsAcknowledgedAndThrownAway",
     {},
     {{kReq0, Line({kAck, kRep0})},
      {Line({kAck, kReq0}), kAck},
      // The next message's answer is the next thing on the line: the repeat had no reply.
      {kReq1, Line({kAck, kRep1})},
      {kAck, ""}},
     {"duplicate"}},
    {"OnlyTheLastMessageTakenIsCompared",
     {},
     {{kReq0, Line({kAck, kRep0})},
      {Line({kAck, kReq1}), Line({kAck, kRep1})},
      {Line({kAck, kReq0}), Line({kAck, kRep0})},
      {kAck, ""}}},
    {"AnotherSourceWithTheSameTnsIsAnotherMessage",
     {},
     {{kReq0, Line({kAck, kRep0})},
      {Line({kAck, kReq0FromNode2}), Line({kAck, kRep0ToNode2})},
      {kAck, ""}}},
    {"NoDuplicateDetectionAnswersTheRepeat",
     {"--no-duplicate-detection"},
     {{kReq0, Line({kAck, kRep0})}, {Line({kAck, kReq0}), Line({kAck, kRep0})}, {kAck, ""}}},
    {"UnacknowledgedReplyIsAskedAboutThreeTimesThenGivenUp",
     {"--ack-timeout", "100"},
     {{Line({kReq0, kReq1}), Line({kAck, kRep0, kAck})},
      {"", kEnq, 100, 900},
      {"", kEnq, 200},
      {"", kEnq, 300},
      // Given up after the third; the reply queued behind it goes out.
      {"", kRep1, 400},
      {kAck, ""}},
     {"ENQ 1 of 3", "ENQ 3 of 3", "given up"}},
    {"EnqAnsweredWithAckSettlesTheReply",
     {"--ack-timeout", "100"},
     {{kReq0, Line({kAck, kRep0})},
      {"", kEnq, 100, 900},
      {Line({kAck, kReq1}), Line({kAck, kRep1})},
      {kAck, ""}}},
    {"EnqAnsweredWithNakBringsTheReplyAgain",
     {"--ack-timeout", "100"},
     {{kReq0, Line({kAck, kRep0})},
      {"", kEnq, 100, 900},
      {kNak, kRep0},
      {Line({kAck, kReq1}), Line({kAck, kRep1})},
      {kAck, ""}}},
    {"NakBringsTheReplyAgainThreeTimesThenItIsGivenUp",
     {},
     {{Line({kReq0, kReq1}), Line({kAck, kRep0, kAck})},
      {kNak, kRep0},
      {kNak, kRep0},
      {kNak, kRep0},
      {kNak, kRep1},
      {kAck, ""}},
     {"NAK 3 of 3", "given up after 3 NAKs"}},
    {"HostEnqIsAnsweredWithTheLastResponse",
     {},
     {{kEnq, kNak},
      {kReq0BadCheck, kNak},
      {kEnq, kNak},
      {kReq0, Line({kAck, kRep0})},
      {Line({kAck, kEnq}), kAck}}},
    {"FrameTooShortForAHeaderIsRefusedWithNak",
     {},
     {{kFrameOfThreeBytes, kNak},
      {kEmptyFrame, kNak},
      {kEnq, kNak},
      {kReq0, Line({kAck, kRep0})},
      {kAck, ""}}},
    {"FrameTooLongIsRefusedAsAWholeAndNoneOfItsBytesIsASymbol",
     // The reply to TNS 0 waits for the host's ACK: nothing in the long frame gives it.
     {"--ack-timeout", "100"},
     {{Line({kReq0, kReq1}), Line({kAck, kRep0, kAck})},
      {kFrameTooLong, kNak},
      {"", kEnq},
      {kAck, kRep1},
      {kAck, ""}}},
    {"NoNakPassesOverWhatCannotBeTakenInSilence",
     {"--no-nak"},
     {{Line({kEnq, kReq0BadCheck, kReq0}), Line({kAck, kRep0})}, {kAck, ""}}},
    {"DelayedReplyDoesNotHoldUpTheLine",
     {"--delay", "100", "--delay-ms", "300", "--ack-timeout", "100"},
     {{kReq0, kAck},
      // Taken and acknowledged while the first reply is held back.
      {kReq1, kAck},
      {"", kRep0, 300},
      // The second reply waits for the host's ACK of the first: without one, ENQ comes.
      {"", kEnq, 400},
      {kAck, kRep1},
      {kAck, ""}},
     {"held back 300 ms", "queued behind 1 earlier"}},
    {"NoAckWaitSendsEveryReplyAtOnce",
     {"--no-ack-wait"},
     {{Line({kReq0, kReq1}), Line({kAck, kRep0, kAck, kRep1})}}},
    {"CorruptReplyIsWholeWhenSentAgainAfterANak",
     {"--corrupt", "100"},
     {{kReq0, Line({kAck, kRep0CheckSpoiled})}, {kNak, kRep0}, {kAck, ""}}},
    {"StaleReplyWaitsForItsOwnAck",
     {"--stale", "100"},
     {{kReq0, Line({kAck, kRep0})},
      {Line({kAck, kReq1}), Line({kAck, kRep0})},
      {kAck, kRep1},
      {kAck, ""}}},
    {"RequestTakenAsCorruptedIsTakenWhenSentAgain",
     {"--nak-request", "100"},
     {{kReq0, kNak},
      {kReq0, Line({kAck, kRep0})},
      {Line({kAck, kReq1}), kNak},
      {kReq1, Line({kAck, kRep1})},
      {kAck, ""}},
     {"taken as corrupted", "sent again: taken"}},
    {"LostAckIsAskedAboutWithEnq",
     {"--lose-ack", "100", "--ack-timeout", "100"},
     {{kReq0, Line({kAck, kRep0})},
      {kAck, kEnq, 100, 900},
      {Line({kAck, kReq1}), Line({kAck, kRep1})},
      {kAck, ""}},
     {"lost, as if it never came"}},
    {"HeldReplyGoesOutWhenTheNextRequestIsIn",
     {"--hold-reply", "100", "--fault-requests", "1"},
     {{kReq0, kAck},
      // Had it gone out before, it would stand ahead of this ACK.
      {kReq1, Line({kAck, kRep0})},
      {kAck, kRep1},
      {kAck, ""}},
     {"held back until the next request is in", "held for the next request: it goes out now"}},
    {"EmbeddedResponsesPutTheAckInsideTheReplyAfterItsHeader",
     {"--embedded-responses"},
     {{kReq0, kRep0AckInside}, {kAck, ""}}},
    {"EmbeddedAckOnlyInAReplyThatGoesOutAtOnce",
     // The second reply waits for the host's ACK of the first, so its request's ACK cannot.
     {"--embedded-responses"},
     {{Line({kReq0, kReq1}), Line({kRep0AckInside, kAck})}, {kAck, kRep1}, {kAck, ""}}},
    {"HostsAckInsideItsFrameIsTakenWithEmbeddedResponses",
     // Taken as the ACK of the first reply, the second goes out at once, its ACK inside.
     {"--embedded-responses"},
     {{kReq0, kRep0AckInside}, {kReq1AckInside, kRep1AckInside}, {kAck, ""}}},
    {"AckInsideAFrameSpoilsItWithoutEmbeddedResponses",
     {},
     {{kReq0, Line({kAck, kRep0})}, {kReq1AckInside, kNak}, {kAck, ""}}},
    {"LostAckIsGivenOnEnq",
     // An ACK that was not lost would stand ahead of the one that answers ENQ.
     {"--lose-response", "100", "--hold-reply", "100", "--fault-requests", "1"},
     {{Line({kReq0, kEnq}), kAck}, {kReq1, Line({kAck, kRep0})}, {kAck, kRep1}, {kAck, ""}},
     {"the ACK for the request is lost on the line"}},
    {"LostNakIsGivenOnEnqAndTheRequestSentAgainIsTaken",
     {"--nak-request", "100", "--lose-response", "100"},
     {{Line({kReq0, kEnq}), kNak}, {kReq0, Line({kAck, kRep0})}, {kAck, ""}},
     {"the NAK for the request is lost on the line", "sent again: taken"}},
    {"CommandOfItsOwnGoesOutAheadOfTheReplyAndWaitsForItsAck",
     {"--send-command", "100", "--ack-timeout", "100"},
     {{kReq0, Line({kAck, kCommand1})},
      {"", kEnq, 100, 900},
      {kAck, kRep0},
      {Line({kAck, kReq1}), Line({kAck, kCommand2})},
      {kAck, kRep1},
      {kAck, ""}},
     {"command TNS 0001 of its own"}},
};

class PlcSimLinkScript : public PlcSimLine, public ::testing::WithParamInterface<LinkScript> {};

TEST_P(PlcSimLinkScript, HostReadsWhatAControllerSends) {
    const LinkScript& script = GetParam();
    std::vector<std::string> options = script.options;
    if (!script.trace.empty()) {
        options.push_back("--trace");
    }
    const auto sim = Start(options, {"N7:5 = 0x1234"});
    PtyClient line(Link());
    const auto start = steady_clock::now();
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        const Step& step = script.steps[i];
        if (!step.send.empty()) {
            line.Write(Bytes(step.send));
        }
        const std::vector<std::uint8_t> expected = Bytes(step.expect);
        ASSERT_EQ(Hex(line.Read(expected.size())), Hex(expected)) << "step " << i + 1;
        const auto elapsed =
            std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
        if (step.atLeastMs > 0) {
            EXPECT_GE(elapsed, step.atLeastMs) << "step " << i + 1;
        }
        if (step.atMostMs > 0) {
            EXPECT_LE(elapsed, step.atMostMs) << "step " << i + 1;
        }
    }
    for (const std::string& text : script.trace) {
        sim->WaitForLine(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Link, PlcSimLinkScript, ::testing::ValuesIn(kLinkScripts),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PlcSimLine, LinkFaultsAreCountedAndLogged) {
    const fs::path log = folder.root() / "faults.log";
    auto sim = Start({"--nak-request", "100", "--lose-ack", "100", "--ack-timeout", "50",
                      "--fault-log", log.string()},
                     {"N7:5 = 0x1234"});
    PtyClient line(Link());
    // Refused, sent again and answered; the ACK of the reply is lost and given again on ENQ.
    line.Write(Bytes(kReadN7_5));
    EXPECT_EQ(Hex(line.Read(2)), "10 15");
    line.Write(Bytes(kReadN7_5));
    EXPECT_EQ(Hex(line.Read(Bytes(kAnswerN7_5).size())), kAnswerN7_5);
    line.Write(Bytes("10 06"));
    EXPECT_EQ(Hex(line.Read(2)), "10 05");
    line.Write(Bytes("10 06"));
    // Refused and never sent again.
    line.Write(Bytes(kReadTns1));
    EXPECT_EQ(Hex(line.Read(2)), "10 15");

    kill(sim->pid(), SIGTERM);
    EXPECT_EQ(sim->WaitForLine("plcsim faults:"),
              "plcsim faults: 2 requests; drop 0, corrupt 0, delay 0, no-ack 0, error-sts 0, "
              "wrong-tns 0, stale 0, nak-request 2, lose-ack 1");
    EXPECT_EQ(sim->Stop(), 0);
    std::ifstream in(log);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "1 0000 nak-request,lose-ack");
    EXPECT_EQ(second, "2 0001 nak-request");
}

TEST_F(PlcSimLine, LaterFaultsAreCountedAndLoggedWhenOn) {
    // Two requests, the first struck; what the host sends and then reads.
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::vector<FrameExchange> exchanges;
        const char* summary;  // the counts after those of the first seven faults
        const char* firstLogged;
    } rows[] = {
        {"command with the ACK inside",
         {"--send-command", "100", "--embedded-responses"},
         {{kReadN7_5, "10 02 01 01 0F 00 01 00 10 06 A2 02 07 89 00 00 10 03 BA"},
          {"10 06", kReplyN7_5},
          {"10 06", ""},
          {kReadTns1, kAnswerTns1}},
         ", send-command 1, embedded 1",
         "1 0000 send-command,embedded"},
        {"lost ACK and reply held",
         {"--lose-response", "100", "--hold-reply", "100"},
         {{kReadN7_5, ""},
          {kReadTns1, "10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69"},
          {"10 06", kReplyTns1}},
         ", lose-response 1, hold-reply 1",
         "1 0000 lose-response,hold-reply"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path log = folder.root() / "faults.log";
        std::vector<std::string> options = row.options;
        options.insert(options.end(), {"--fault-requests", "1", "--fault-log", log.string()});
        auto sim = Start(options, {"N7:5 = 0x1234"});
        {
            PtyClient line(Link());
            for (const FrameExchange& exchange : row.exchanges) {
                line.Write(Bytes(exchange.request));
                const std::size_t count = Bytes(exchange.answer).size();
                EXPECT_EQ(Hex(line.Read(count)), Hex(Bytes(exchange.answer)));
            }
            line.Write(Bytes("10 06"));
        }
        kill(sim->pid(), SIGTERM);
        EXPECT_EQ(sim->WaitForLine("plcsim faults:"),
                  std::string("plcsim faults: 2 requests; drop 0, corrupt 0, delay 0, no-ack 0, "
                              "error-sts 0, wrong-tns 0, stale 0") +
                      row.summary);
        EXPECT_EQ(sim->Stop(), 0);
        std::ifstream in(log);
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        EXPECT_EQ(first, row.firstLogged);
        EXPECT_EQ(second, "2 0001 -");
    }
}

// Diagnostic status (CMD 06, FNC 03, no data) from node 0 with TNS 1234, to node 1 and to node 9;
// BCC worked out by hand: the contents sum to 50 (58 for node 9).
constexpr char kDiagnosticStatusTo1[] = "10 02 01 00 06 00 34 12 03 10 03 B0";
constexpr char kDiagnosticStatusTo9[] = "10 02 09 00 06 00 34 12 03 10 03 A8";

// A reply frame read off the line after its DLE ACK: its contents with the DLEs undoubled, and
// whether its BCC checks.
struct ReadReply {
    std::vector<std::uint8_t> contents;
    bool checks = false;
};

ReadReply ReadAcknowledgedReply(PtyClient& line) {
    ReadReply reply;
    EXPECT_EQ(Hex(line.Read(4)), "10 06 10 02");
    while (true) {
        const std::vector<std::uint8_t> byte = line.Read(1);
        if (byte.empty()) {
            ADD_FAILURE() << "the reply stops after " << Hex(reply.contents);
            return reply;
        }
        if (byte[0] != 0x10) {
            reply.contents.push_back(byte[0]);
            continue;
        }
        const std::vector<std::uint8_t> next = line.Read(1);
        if (next.size() == 1 && next[0] == 0x10) {
            reply.contents.push_back(0x10);
            continue;
        }
        EXPECT_EQ(Hex(next), "03") << "DLE then not ETX after " << Hex(reply.contents);
        const std::vector<std::uint8_t> bcc = line.Read(1);
        reply.checks = bcc.size() == 1 && bcc[0] == BccOf(reply.contents);
        return reply;
    }
}

// Bytes of the reply's data block, numbered from 1 as the manual's layout tables number them.
struct LayoutBytes {
    unsigned byte;
    const char* hex;  // that byte and the ones after it
};

struct DiagnosticCase {
    const char* name;
    std::vector<std::string> options;
    std::size_t length;  // of the data block: 24 in the SLC layout, 18 in the PLC-5's
    std::vector<LayoutBytes> bytes;
    unsigned node = 1;  // plcsim's --node, where the request goes: 1 or 9
};

void PrintTo(const DiagnosticCase& row, std::ostream* out) {
    *out << row.name;
}

// Each model's whole data block by the manual's tables (publication 1770-6.5.16, chapter 10):
// SLC 500, 5/01, 5/02 on page 10-3, SLC 5/03, 5/04 on 10-4, MicroLogix 1000 on 10-6, the PLC-5
// 1785-L11B to -L60L on 10-22. Series and firmware are coded from 0 (series A, release 1) in bits
// 5-7 and 0-4: series C release 3 is 42. The bulletin name is ASCII, blank-filled to 11 bytes.
// Byte 24, no program owner: 3F in bits 2-7, FC. The RAM sizes are the catalogue's memory of the
// processor in K bytes; the series, firmware and sizes are plcsim's choice within the manual's
// codes.
const DiagnosticCase kDiagnosticCases[] = {
    {"MicroLogix1000",
     {"--model", "micrologix1000"},
     24,
     {{1, "00"},
      {2, "EE"},
      {3, "34"},  // DF1 full duplex on port 0
      {4, "58"},
      {5, "41"},                                // series C, firmware release 2
      {6, "31 37 36 31 20 20 20 20 20 20 20"},  // "1761", the catalogue bulletin
      {17, "00 00"},
      {19, "06"},  // 00110 run
      {20, "00"},
      {21, "00 00"},
      {23, "08"},  // the table's 8 K bytes
      {24, "FC"}}},
    {"Slc501",
     {"--model", "slc5/01"},
     24,
     {{1, "00"},
      {2, "EE"},
      {3, "1F"},
      {4, "18"},
      {5, "22"},                                // series B, firmware release 3
      {6, "35 2F 30 31 20 20 20 20 20 20 20"},  // "5/01"
      {17, "00 00"},
      {19, "06 00"},  // 6 run
      {21, "00 00"},
      {23, "08"},  // 1747-L514, 4K words
      {24, "FC"}}},
    {"Slc502",
     {"--model", "slc5/02"},
     24,
     {{1, "00 EE 1F 25 42"},  // series C, firmware release 3
      {6, "35 2F 30 32 20 20 20 20 20 20 20"},
      {17, "00 00 06 00 00 00"},
      {23, "08"},  // 1747-L524, 4K words
      {24, "FC"}}},
    {"Slc503",
     {"--model", "slc5/03"},
     24,
     {{1, "00"},
      {2, "EE"},
      {3, "34"},  // DF1 full duplex on channel 0
      {4, "49"},
      {5, "42"},  // series C, firmware release 3
      {6, "35 2F 30 33 20 20 20 20 20 20 20"},
      {17, "00 00"},
      {19, "06"},  // 00110 remote run
      {20, "00"},
      {21, "00 00"},
      {23, "20"},  // 1747-L532, 16K words
      {24, "FC"}}},
    {"Slc504",
     {"--model", "slc5/04"},
     24,
     {{1, "00 EE 34 5B 43"},  // series C, firmware release 4
      {6, "35 2F 30 34 20 20 20 20 20 20 20"},
      {17, "00 00 06 00 00 00"},
      {23, "40"},  // 1747-L542, 32K words
      {24, "FC"}}},
    // A model that the 1996 tables do not list: processor type 7E is plcsim's own code.
    {"Slc505",
     {"--model", "slc5/05"},
     24,
     {{1, "00 EE 34 7E 44"},  // series C, firmware release 5
      {6, "35 2F 30 35 20 20 20 20 20 20 20"},
      {17, "00 00 06 00 00 00"},
      {23, "40 FC"}}},
    {"Plc5_40E",
     {"--model", "plc5/40e"},
     18,
     {{1, "06"},           // remote run, no major fault
      {2, "EB"},           // B, a PLC-5; E, an expansion byte follows
      {3, "4B"},           // 1785-L40E
      {4, "00 C0 00 00"},  // 48K words, low word first
      {8, "81"},           // series E, revision B
      {9, "09"},           // DH+ address, the --node
      {10, "FD"},          // the processor is a scanner
      {11, "00"},
      {12, "08 00"},  // data table files 0 to 7
      {14, "03 00"},  // program files 0 to 2
      {16, "00"},
      {17, "00"},
      {18, "00"}},
     9},
    // Without --model, each family's own model.
    {"FamilyMicroLogixIsMicroLogix1000", {"--family", "micrologix"}, 24, {{4, "58"}}},
    {"FamilySlcIsSlc503", {"--family", "slc"}, 24, {{4, "49"}}},
    {"FamilyPlc5IsPlc5_40E", {"--family", "plc5"}, 18, {{3, "4B"}}, 9},
    {"FamilyThatRepeatsTheModelsIsTaken",
     {"--family", "micrologix", "--model", "micrologix1000"},
     24,
     {{4, "58"}}},
    // --mode and --major-fault in their bytes.
    {"Slc503KeyswitchProgram", {"--model", "slc5/03", "--mode", "program"}, 24, {{19, "11"}}},
    {"Slc503KeyswitchRun", {"--model", "slc5/03", "--mode", "run"}, 24, {{19, "1E"}}},
    {"Slc504RemoteProgram", {"--model", "slc5/04", "--mode", "remote-program"}, 24, {{19, "01"}}},
    {"Slc501Program", {"--model", "slc5/01", "--mode", "program"}, 24, {{19, "01"}}},
    {"MicroLogix1000RemoteProgram",
     {"--model", "micrologix1000", "--mode", "remote-program"},
     24,
     {{19, "01"}}},
    // Its low byte 10 goes doubled on the line.
    {"Slc503MajorErrorWordLowByteFirst",
     {"--model", "slc5/03", "--major-fault", "0x0D10"},
     24,
     {{17, "10 0D 06"}}},
    {"Slc501MajorErrorWordInDecimal",
     {"--model", "slc5/01", "--major-fault", "513"},
     24,
     {{17, "01 02"}}},
    {"Plc5Program", {"--model", "plc5/40e", "--mode", "program"}, 18, {{1, "00"}}, 9},
    {"Plc5Run", {"--model", "plc5/40e", "--mode", "run"}, 18, {{1, "02"}}, 9},
    {"Plc5RemoteProgram", {"--model", "plc5/40e", "--mode", "remote-program"}, 18, {{1, "04"}}, 9},
    {"Plc5RemoteTestWithAMajorFault",
     {"--model", "plc5/40e", "--mode", "remote-test", "--major-fault", "0x1234"},
     18,
     {{1, "0D"}},
     9},
    {"Plc5ProgramWithMajorFault1",
     {"--model", "plc5/40e", "--mode", "program", "--major-fault", "1"},
     18,
     {{1, "08"}},
     9},
};

class PlcSimDiagnosticStatus : public PlcSimLine,
                               public ::testing::WithParamInterface<DiagnosticCase> {};

TEST_P(PlcSimDiagnosticStatus, ReplyDataIsTheModelsLayout) {
    const DiagnosticCase& row = GetParam();
    std::vector<std::string> options = row.options;
    options.insert(options.end(), {"--node", std::to_string(row.node), "--trace"});
    const auto sim = Start(options);
    const bool node9 = row.node == 9;
    PtyClient line(Link());
    line.Write(Bytes(node9 ? kDiagnosticStatusTo9 : kDiagnosticStatusTo1));
    const ReadReply reply = ReadAcknowledgedReply(line);
    line.Write(Bytes("10 06"));
    EXPECT_TRUE(reply.checks) << Hex(reply.contents);
    ASSERT_GE(reply.contents.size(), 6u) << Hex(reply.contents);
    // DST SRC CMD STS TNS: to node 0 from the node asked, CMD 46, STS 0, the request's TNS.
    const std::vector<std::uint8_t> header(reply.contents.begin(), reply.contents.begin() + 6);
    EXPECT_EQ(Hex(header), node9 ? "00 09 46 00 34 12" : "00 01 46 00 34 12");
    const std::vector<std::uint8_t> data(reply.contents.begin() + 6, reply.contents.end());
    ASSERT_EQ(data.size(), row.length) << Hex(data);
    for (const LayoutBytes& bytes : row.bytes) {
        const std::vector<std::uint8_t> expected = Bytes(bytes.hex);
        ASSERT_LE(bytes.byte - 1 + expected.size(), data.size()) << "byte " << bytes.byte;
        const std::vector<std::uint8_t> got(data.begin() + (bytes.byte - 1),
                                            data.begin() + (bytes.byte - 1 + expected.size()));
        EXPECT_EQ(Hex(got), Hex(expected)) << "byte " << bytes.byte << " of " << Hex(data);
    }
    // The trace notes it as it notes the other commands.
    sim->WaitForLine("]    diagnostic status: ");
}

INSTANTIATE_TEST_SUITE_P(Models, PlcSimDiagnosticStatus, ::testing::ValuesIn(kDiagnosticCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PlcSimLine, ModelNoneRefusesDiagnosticStatusWithSts10AndTheReplyIsAcknowledged) {
    const auto sim = Start({"--model", "none", "--trace"});
    PtyClient line(Link());
    // DST 0 SRC 1 CMD 46 STS 10 TNS 1234, no data; the contents sum to 9D.
    Exchange(line, kDiagnosticStatusTo1, "10 06 10 02 00 01 46 10 10 34 12 10 03 63");
    sim->WaitForLine("]    error: diagnostic status refused");
    sim->WaitForLine("ACK: reply STS 10 TNS 1234 done");
    // The line goes on: the next request is answered.
    Exchange(line, kReadTns1, "10 06 10 02 01 01 4F 00 01 00 00 00 10 03 AE");
}

TEST_F(PlcSimLine, HelpListsModelModeAndMajorFaultWithTheirDefaults) {
    const ProgramRun run = RunProgram({PLCSIM_PATH, "--help"});
    EXPECT_EQ(run.exitStatus, 0);
    for (const char* text :
         {"[--model NAME] [--mode NAME]", "[--major-fault WORD]",
          "micrologix1000, slc5/01, slc5/02, slc5/03, slc5/04, slc5/05,\n"
          "                            plc5/40e, or none",
          "by default the family's own: micrologix1000,\n"
          "                            slc5/03 or plc5/40e",
          "a code\n                            the manual's 1996 tables lack, chosen for plcsim",
          "Default remote-run, or run for a model without it",
          "hex); for plc5/40e, the major fault bit when not 0 (default 0)"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
}

// The help says what every option of the synopsis does, and each default.
TEST_F(PlcSimLine, HelpExplainsEveryOptionAndItsDefault) {
    const ProgramRun run = RunProgram({PLCSIM_PATH, "--help"});
    ASSERT_EQ(run.exitStatus, 0);
    const std::size_t optionsAt = run.out.find("\n\n");
    ASSERT_NE(optionsAt, std::string::npos) << run.out;
    const std::string synopsis = run.out.substr(0, optionsAt);
    const std::string options = run.out.substr(optionsAt);
    std::size_t named = 0;
    for (std::size_t at = synopsis.find("--"); at != std::string::npos;
         at = synopsis.find("--", at + 2)) {
        const std::size_t end = synopsis.find_first_of(" ]|\n", at);
        const std::string option = synopsis.substr(at, end - at);
        ++named;
        EXPECT_TRUE(options.find("\n  " + option + " ") != std::string::npos ||
                    options.find(", " + option + " ") != std::string::npos)
            << option << " has no line of its own in:\n"
            << options;
    }
    EXPECT_EQ(named, 34u) << synopsis;
    for (const char* text : {
             "  --link PATH               required: where to put the controller's end of the line",
             "STATION/COM1 beside a\n                            DF1.cfg",
             "A link already there is replaced;\n                            any other file "
             "there is refused",
             "micrologix, slc or plc5 (default slc, or the --model's)",
             "its DF1 node address, 0 to 254 (default 1)",
             "the frame check (default bcc;",
             "the controller's values (default: every word 0)",
             "paces the line at RATE (default: not paced, any speed)",
             "stop bits 1 or 2; default 8N1",
             "asks with DLE ENQ (default 1000)",
             "faults, each in percent of the requests (0 to 100, default 0), drawn from --seed:",
             "where the draws start (default 1)",
             "(default: every request)",
             "(default: none written)",
         }) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\nin:\n" << run.out;
    }
}

// The data file's lines that the help shows are a data file that plcsim takes.
TEST_F(PlcSimLine, TheHelpsDataFileExamplesAreTaken) {
    const ProgramRun run = RunProgram({PLCSIM_PATH, "--help"});
    ASSERT_EQ(run.exitStatus, 0);
    const std::size_t from = run.out.find("  --data FILE");
    const std::size_t to = run.out.find("\n  --baud RATE", from);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::vector<std::string> examples;
    std::istringstream help(run.out.substr(from, to - from));
    const std::string indent(30, ' ');
    for (std::string line; std::getline(help, line);) {
        if (line.rfind(indent, 0) == 0 && line.size() > indent.size() &&
            line[indent.size()] != ' ') {
            // The example ends where its description starts, after two spaces or more.
            examples.push_back(
                line.substr(indent.size(), line.find("  ", indent.size()) - indent.size()));
        }
    }
    EXPECT_EQ(examples,
              (std::vector<std::string>{"N7:5 = 1234", "T4:0 = 0xE000 1000 500", "T4:1.PRE = 2000",
                                        "C5:1.CU = 1", "file N10 64"}));
    // The further file is declared ahead of a word of it, as a data file must.
    examples.push_back("N10:63 = -5");
    const auto sim = Start({"--family", "slc"}, examples);
    EXPECT_TRUE(fs::is_symlink(Link()));
    EXPECT_EQ(sim->Stop(), 0);
}

TEST_F(PlcSimLine, StopRemovesTheLinkAndExitsCleanly) {
    auto sim = Start({});
    EXPECT_TRUE(fs::is_symlink(Link()));
    EXPECT_EQ(sim->Stop(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
}

TEST_F(PlcSimLine, RefusesToReplaceAFileThatIsNotALink) {
    std::ofstream(Link()) << "not a port";
    const ProgramRun run = RunProgram({PLCSIM_PATH, "--link", Link().string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("exists and is not a symbolic link"), std::string::npos) << run.err;
}

TEST_F(PlcSimLine, HelpDescribesTheDelayRangeAndExitsWithZero) {
    const ProgramRun run = RunProgram({PLCSIM_PATH, "--help"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.rfind("usage: plcsim --link PATH", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("  --delay-ms MS|MIN-MAX     how long --delay holds a reply back: MS, "
                           "or a time drawn from\n                            MIN to MAX, in "
                           "milliseconds from 0 to 60000 (default 500)\n"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
}

TEST_F(PlcSimLine, BadArgumentsAndDataFilesAreUsageErrors) {
    const fs::path data = folder.root() / "bad.txt";
    std::ofstream(data) << "N7:5 = 1\nT4:2 = 5\n";
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--family", "plc3"}, "--family is micrologix, slc or plc5"},
        {{"--node", "300"}, "--node takes a number from 0 to 254"},
        {{"--drop", "50x"}, "--drop takes a number from 0 to 100"},
        {{"--lose-response", "101"}, "--lose-response takes a number from 0 to 100"},
        {{"--data", data.string()}, "bad.txt:2: expected three values"},
        {{"--model", "slc503"},
         "--model is one of micrologix1000, slc5/01, slc5/02, slc5/03, slc5/04, slc5/05, "
         "plc5/40e, none, not 'slc503'"},
        {{"--family", "plc5", "--model", "slc5/03"},
         "--model slc5/03 is of the family slc, not plc5"},
        {{"--model", "plc5/40e", "--family", "micrologix"},
         "--model plc5/40e is of the family plc5, not micrologix"},
        {{"--model", "slc5/03", "--mode", "remote-test"},
         "the model slc5/03 reports no mode 'remote-test'; its modes are remote-program, "
         "remote-run, program, run"},
        {{"--family", "micrologix", "--mode", "remote-run"},
         "the model micrologix1000 reports no mode 'remote-run'; its modes are remote-program, "
         "run"},
        {{"--model", "plc5/40e", "--mode", "download"}, "the model plc5/40e reports no mode"},
        {{"--major-fault", "0x10000"}, "--major-fault takes a word from 0 to 65535"},
        {{"--major-fault", "-1"}, "--major-fault takes a word from 0 to 65535"},
        // An option plcsim does not have is named as such, never taken as one that needs a value.
        {{"--version"}, "plcsim: unknown option --version\n"},
        {{"--versoin", "2"}, "plcsim: unknown option --versoin\n"},
        {{"--trace=yes"}, "plcsim: --trace takes no value\n"},
        {{"COM1"}, "plcsim: unexpected argument 'COM1': plcsim takes options only\n"},
        {{"--node"}, "plcsim: --node needs a value\n"},
    };
    for (const auto& row : cases) {
        std::vector<std::string> arguments{PLCSIM_PATH, "--link", Link().string()};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const ProgramRun run = RunProgram(arguments);
        EXPECT_EQ(run.exitStatus, 2) << row.message;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    }
}

}  // namespace
