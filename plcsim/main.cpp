// plcsim: one controller on a pseudo-terminal, answering a DF1 host as a MicroLogix, SLC 5/0x
// or PLC-5 would.
//
//   plcsim --link PATH [--family micrologix|slc|plc5] [--model NAME] [--mode NAME]
//          [--major-fault WORD] [--node N] [--check-node] [--check bcc|crc] [--data FILE] [--baud
//          RATE] [--framing 8N1] [--trace] [--stats]
//          [--ack-timeout MS] [--no-duplicate-detection] [--no-ack-wait] [--no-nak]
//          [--embedded-responses]
//          [--seed N] [--drop PCT] [--corrupt PCT] [--delay PCT] [--delay-ms MS|MIN-MAX]
//          [--hold-reply PCT] [--no-ack PCT] [--error-sts PCT] [--wrong-tns PCT] [--stale PCT]
//          [--nak-request PCT] [--lose-ack PCT] [--lose-response PCT] [--send-command PCT]
//          [--fault-requests N|FIRST-LAST] [--fault-log FILE]
//
// --model is the controller that the reply to diagnostic status (CMD 06, FNC 03) describes, in
// the layout and with the codes that the DF1 Protocol and Command Set Reference Manual gives it
// (diagnostic_status.h); it sets the family, and each family has a model of its own without it.
// slc5/05 stands for a controller that the manual's 1996 tables do not list: its processor type
// code is one those tables lack, chosen for plcsim, not the real one. The model none refuses the
// command with STS 10, as a controller without it would. --mode is the processor mode the reply
// reports, by the model's own table; --major-fault the SLC's major error word, or for the PLC-5
// its major fault bit when not 0.
//
// It prints "plcsim ready: ..." on standard output once the link is in place, and runs until it
// is sent SIGTERM or SIGINT, when it removes the link.
//
// A MicroLogix and a full-duplex SLC 5/03 or later are end devices on a point-to-point line: they
// answer a command whatever its DST, with DST and SRC exchanged. plcsim does so for the families
// micrologix and slc; --check-node makes it answer only frames for its --node (acknowledged, the
// others pass unanswered), as a station behind a DH-485 or DH+ interface module does. The family
// plc5 always checks its node.
//
// The line runs as the controllers' link layer does (controller.h): every good frame is
// acknowledged at once, a frame that cannot be taken is refused with DLE NAK, DLE ENQ is answered
// with the last response, a message repeating the SRC, CMD and TNS of the last one taken is
// thrown away, and replies go out one at a time, each waiting for the host's DLE ACK: asked about
// with DLE ENQ after the ACK time-out (--ack-timeout, 1000 ms by default), sent again on DLE
// NAK, three times at most, then given up. Each of these can be switched off:
// --no-duplicate-detection answers a repeated message again, --no-ack-wait sends every reply as
// soon as it is ready without waiting for any DLE ACK, and --no-nak passes over a frame that
// cannot be taken in silence (and a DLE ENQ before any response). --embedded-responses is the
// channel option of that name: the DLE ACK for a request whose reply goes out at once travels
// inside the reply frame, after its header and outside its check, rather than before it, and a
// DLE ACK or DLE NAK inside the host's frames is taken as its response.
//
// The fault options inject, in percent of the requests, a request lost in silence (--drop), a
// reply sent with a wrong check, whole again when the host NAKs it (--corrupt), a reply held back
// while the line goes on (--delay, for --delay-ms or a time drawn from MIN-MAX), a reply held
// back until the next request is in, when it goes out ahead of that request's reply
// (--hold-reply), a request whose DLE ACK is left out (--no-ack), a command refused with an error
// STS (--error-sts), a reply with a TNS of no recent request (--wrong-tns), the reply to the
// request before sent again ahead of this one's, a frame of its own that waits for its DLE ACK
// like any reply (--stale), a request taken as corrupted and refused with DLE NAK once, taken when
// it is sent again (--nak-request), the host's DLE ACK for the reply lost, so that plcsim asks
// with DLE ENQ (--lose-ack), the DLE ACK or DLE NAK for the request lost on the line, which a DLE
// ENQ still gets as the last response (--lose-response), and a command frame of plcsim's own
// ahead of the reply, addressed to the host (a typed read of N7:0, with the reply bit clear, as a
// MSG instruction sends), which waits for the host's DLE ACK like any frame and expects no reply
// (--send-command), drawn from --seed; --fault-requests lets only the requests so numbered (from
// 1) meet them, and the embedded responses too. With any of them on, plcsim prints a count of each
// as it stops; --fault-log writes one line for each request taken: its number from 1, its TNS and
// the faults applied to it ("-" for none; "embedded" for a DLE ACK that went inside the reply).
//
// --baud paces the line both ways: a byte from the host counts as in only when it could have
// crossed the line at that rate after the one before it, and each byte of an answer goes out
// when the one before it has crossed. --baud and --framing are the controller's port settings:
// bytes that the host sends with its end of the line set otherwise (the speed counts only with
// --baud) arrive garbled, as on a serial line whose two ends disagree, and are not answered.
// plcsim reads the host's settings from the pseudo-terminal, which keeps the speed, the stop bits
// and odd parity but reports 8 data bits and no parity whatever the host set: 7 data bits cannot
// be told from 8 there, nor even parity from none. --stats prints, as it stops, how many frames it
// answered and its turnaround: from the last byte of a request being in to its answer starting out.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "controller.h"
#include "data_table.h"
#include "df1_line.h"
#include "diagnostic_status.h"
#include "faults.h"
#include "pty_line.h"

namespace {

using plcsim::CheckKind;

constexpr int kUsageError = 2;

const char kSynopsis[] =
    "usage: plcsim --link PATH [--family micrologix|slc|plc5] [--model NAME] [--mode NAME]\n"
    "              [--major-fault WORD] [--node N] [--check-node]\n"
    "              [--check bcc|crc] [--data FILE] [--baud RATE] [--framing 8N1] [--trace]\n"
    "              [--stats] [--ack-timeout MS] [--no-duplicate-detection] [--no-ack-wait]\n"
    "              [--no-nak] [--embedded-responses]\n"
    "              [--seed N] [--drop PCT] [--corrupt PCT] [--delay PCT] [--delay-ms MS|MIN-MAX]\n"
    "              [--hold-reply PCT] [--no-ack PCT] [--error-sts PCT] [--wrong-tns PCT]\n"
    "              [--stale PCT] [--nak-request PCT] [--lose-ack PCT] [--lose-response PCT]\n"
    "              [--send-command PCT] [--fault-requests N|FIRST-LAST] [--fault-log FILE]\n";

// What --help adds to the synopsis: what plcsim does, and each option with its default.
const char kOptions[] =
    "\n"
    "plcsim plays one controller on a DF1 full-duplex line: it makes a pseudo-terminal, links it\n"
    "at PATH and answers a host there as a MicroLogix, SLC 5/0x or PLC-5 does. It prints\n"
    "\"plcsim ready: PATH -> DEVICE (...)\" once the line is up, and runs until SIGTERM or "
    "Ctrl-C,\n"
    "when it removes the link. Exit status: 0 when stopped so, 1 when the link or the fault log\n"
    "cannot be made, 2 for a usage error.\n"
    "\n"
    "  --link PATH               required: where to put the controller's end of the line, a\n"
    "                            symbolic link to the pseudo-terminal. STATION/COM1 beside a\n"
    "                            DF1.cfg makes it the controller on the stations' COM1; any path\n"
    "                            does for df1host detect PATH. A link already there is replaced;\n"
    "                            any other file there is refused\n"
    "  --family NAME             micrologix, slc or plc5 (default slc, or the --model's): the\n"
    "                            requests it answers and the size of its files (a MicroLogix's\n"
    "                            N7 has 105 elements, an SLC's and a PLC-5's 256)\n"
    "  --model NAME              the controller that diagnostic status (CMD 06 FNC 03) describes:\n"
    "                            micrologix1000, slc5/01, slc5/02, slc5/03, slc5/04, slc5/05,\n"
    "                            plc5/40e, or none, which refuses the command with STS 10. It\n"
    "                            sets the family; by default the family's own: micrologix1000,\n"
    "                            slc5/03 or plc5/40e. slc5/05 reports processor type 7E, a code\n"
    "                            the manual's 1996 tables lack, chosen for plcsim: not the real\n"
    "                            SLC 5/05's\n"
    "  --mode NAME               the processor mode it reports, as the model's table names it:\n"
    "                            program, run, remote-program, remote-run (slc5/03 to 5/05\n"
    "                            and plc5/40e), remote-test (plc5/40e); slc5/01 and 5/02 have\n"
    "                            program and run, micrologix1000 remote-program and run.\n"
    "                            Default remote-run, or run for a model without it\n"
    "  --major-fault WORD        the major error word it reports, 0 to 0xFFFF (decimal or 0x\n"
    "                            hex); for plc5/40e, the major fault bit when not 0 (default 0)\n"
    "  --node N                  its DF1 node address, 0 to 254 (default 1)\n"
    "  --check-node              answer only frames for --node, as a station behind a DH-485 or\n"
    "                            DH+ interface module; a MicroLogix or SLC 5/0x on its own line\n"
    "                            answers any node, with DST and SRC exchanged (plc5 always "
    "checks)\n"
    "  --check bcc|crc           the frame check (default bcc; a controller's channel comes\n"
    "                            with crc)\n"
    "  --data FILE               the controller's values (default: every word 0), one setting a\n"
    "                            line, '#' to the end of a line a comment:\n"
    "                              N7:5 = 1234             a word, -32768 to 65535 or 0x0000 to\n"
    "                                                      0xFFFF (files O0 I1 S2 B3 N7, and\n"
    "                                                      further B and N files)\n"
    "                              T4:0 = 0xE000 1000 500  a timer, counter or control whole:\n"
    "                                                      status word, PRE (LEN), ACC (POS)\n"
    "                              T4:1.PRE = 2000         one word member: PRE, ACC; LEN, POS\n"
    "                              C5:1.CU = 1             one status bit, 0 or 1: EN TT DN;\n"
    "                                                      CU CD DN OV UN UA; EN EU DN EM ER UL\n"
    "                                                      IN FD\n"
    "                              file N10 64             a further file: its type letter (B T\n"
    "                                                      C R N) and number, and 1 to 256\n"
    "                                                      elements, all 0\n"
    "  --baud RATE, --framing 8N1  the controller's port settings (framing: data bits 7 or 8,\n"
    "                            parity N, E or O, stop bits 1 or 2; default 8N1). --baud\n"
    "                            paces the line at RATE (default: not paced, any speed). Bytes\n"
    "                            from a host whose port is set otherwise (the speed only with\n"
    "                            --baud) arrive garbled: they are not answered. A pseudo-terminal "
    "shows the host's speed, stop\n"
    "                            bits and odd parity; it shows 8 data bits and no parity\n"
    "                            whatever the host set, so 7 data bits pass for 8 and even\n"
    "                            parity for none, and the other way round\n"
    "  --trace                   print every frame both ways, decoded, and every DLE ENQ, DLE\n"
    "                            NAK, repeat thrown away and reply queued, held or given up\n"
    "  --stats                   as it stops, print the frames it answered and its turnaround\n"
    "  --ack-timeout MS          how long a reply waits for the host's DLE ACK before plcsim\n"
    "                            asks with DLE ENQ (default 1000)\n"
    "  --no-duplicate-detection  answer a message that repeats the SRC, CMD and TNS of the last\n"
    "                            one taken, rather than acknowledge it and throw it away\n"
    "  --no-ack-wait             send every reply as soon as it is ready, waiting for no DLE ACK\n"
    "  --no-nak                  pass over a frame that cannot be taken in silence, rather than\n"
    "                            refuse it with DLE NAK\n"
    "  --embedded-responses      put the DLE ACK for a request inside its reply frame when the\n"
    "                            reply goes out at once; take a DLE ACK or DLE NAK inside the\n"
    "                            host's frames as its response\n"
    "  faults, each in percent of the requests (0 to 100, default 0), drawn from --seed:\n"
    "  --seed N                  where the draws start (default 1): a seed gives the same faults\n"
    "                            every run\n"
    "  --drop                    the request is lost: no DLE ACK, no reply\n"
    "  --corrupt                 the reply goes out with a wrong check, whole when sent again\n"
    "  --delay                   the reply is held back, for --delay-ms\n"
    "  --delay-ms MS|MIN-MAX     how long --delay holds a reply back: MS, or a time drawn from\n"
    "                            MIN to MAX, in milliseconds from 0 to 60000 (default 500)\n"
    "  --hold-reply              the reply is held back until the next request is in\n"
    "  --no-ack                  the request's DLE ACK is left out; the reply comes\n"
    "  --error-sts               the command is refused with an error STS\n"
    "  --wrong-tns               the reply carries the TNS of no recent request\n"
    "  --stale                   the reply to the request before goes out again first\n"
    "  --nak-request             the request is refused with DLE NAK once\n"
    "  --lose-ack                the host's DLE ACK for the reply is lost: plcsim asks with ENQ\n"
    "  --lose-response           the DLE ACK or DLE NAK for the request is lost on the line; a\n"
    "                            DLE ENQ still gets it\n"
    "  --send-command            a command frame of plcsim's own (a typed read of N7:0) goes to\n"
    "                            the host ahead of the reply and waits for its DLE ACK\n"
    "  --fault-requests N|FIRST-LAST  only the requests so numbered, from 1, meet the faults and\n"
    "                            the embedded responses (default: every request)\n"
    "  --fault-log FILE          a line per request taken: its number, its TNS, its faults\n"
    "                            (default: none written)\n"
    "  With any fault on, plcsim prints a count of each as it stops.\n";

// The options that take a value, as --NAME VALUE or --NAME=VALUE.
constexpr std::string_view kValueOptions[] = {
    "--link",           "--family",      "--model",    "--mode",          "--major-fault",
    "--node",           "--check",       "--data",     "--baud",          "--framing",
    "--ack-timeout",    "--seed",        "--drop",     "--corrupt",       "--delay",
    "--delay-ms",       "--hold-reply",  "--no-ack",   "--error-sts",     "--wrong-tns",
    "--stale",          "--nak-request", "--lose-ack", "--lose-response", "--send-command",
    "--fault-requests", "--fault-log",
};

bool TakesValue(std::string_view option) {
    for (const std::string_view name : kValueOptions) {
        if (name == option) {
            return true;
        }
    }
    return false;
}

struct Options {
    std::string link;
    plcsim::Family family = plcsim::Family::kSlc;
    std::optional<plcsim::Family> familyGiven;
    std::string_view modeName;
    bool checkNode = false;
    std::string dataFile;
    bool stats = false;
    std::string faultLog;
    plcsim::ControllerSettings controller;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "plcsim: %s\n%s(plcsim --help says what each option does)\n",
                 message.c_str(), kSynopsis);
    std::exit(kUsageError);
}

unsigned Number(std::string_view option, std::string_view text, unsigned low, unsigned high) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        UsageError(std::string(option) + " takes a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

void ParseFraming(std::string_view text, Options& options) {
    if (text.size() != 3 || (text[0] != '7' && text[0] != '8') ||
        (text[1] != 'N' && text[1] != 'E' && text[1] != 'O') ||
        (text[2] != '1' && text[2] != '2')) {
        UsageError("--framing takes data bits, parity and stop bits such as 8N1 or 7E2, not '" +
                   std::string(text) + "'");
    }
    plcsim::LineSettings& line = options.controller.line;
    line.dataBits = static_cast<unsigned>(text[0] - '0');
    line.parity = text[1];
    line.stopBits = static_cast<unsigned>(text[2] - '0');
}

// A 16-bit word: decimal, or hexadecimal after 0x.
unsigned Word(std::string_view option, std::string_view text) {
    unsigned value = 0;
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > 0xFFFF) {
        UsageError(std::string(option) +
                   " takes a word from 0 to 65535 or 0x0000 to 0xFFFF, not '" + std::string(text) +
                   "'");
    }
    return value;
}

// The model fixes the family: --family may only repeat it. Without --model, the family's own
// model; the mode is looked up in the model's table.
void ResolveModel(Options& options) {
    plcsim::DiagnosticSettings& diagnostic = options.controller.diagnostic;
    if (diagnostic.model != nullptr && diagnostic.model->family) {
        const plcsim::Family family = *diagnostic.model->family;
        if (options.familyGiven && *options.familyGiven != family) {
            UsageError(std::string("--model ") + diagnostic.model->name + " is of the family " +
                       plcsim::FamilyName(family) + ", not " +
                       plcsim::FamilyName(*options.familyGiven));
        }
        options.family = family;
    } else if (options.familyGiven) {
        options.family = *options.familyGiven;
    }
    if (diagnostic.model == nullptr) {
        diagnostic.model = &plcsim::DefaultModel(options.family);
    }
    const plcsim::Model& model = *diagnostic.model;
    if (options.modeName.empty()) {
        diagnostic.mode = &plcsim::DefaultMode(model);
        return;
    }
    diagnostic.mode = plcsim::FindMode(model, options.modeName);
    if (diagnostic.mode == nullptr) {
        UsageError(model.modes.empty() ? std::string("--mode: the model ") + model.name +
                                             " answers no diagnostic status, so reports no mode"
                                       : std::string("--mode: the model ") + model.name +
                                             " reports no mode '" + std::string(options.modeName) +
                                             "'; its modes are " + plcsim::ModeNames(model));
    }
}

// The options that take no value; false when `option` is none of them.
bool ParseSwitch(std::string_view option, Options& options) {
    plcsim::ControllerSettings& controller = options.controller;
    if (option == "--trace") {
        controller.trace = true;
    } else if (option == "--stats") {
        options.stats = true;
    } else if (option == "--no-duplicate-detection") {
        controller.duplicateDetection = false;
    } else if (option == "--no-ack-wait") {
        controller.ackWait = false;
    } else if (option == "--no-nak") {
        controller.nak = false;
    } else if (option == "--check-node") {
        options.checkNode = true;
    } else if (option == "--embedded-responses") {
        controller.faults.embedded = true;
    } else {
        return false;
    }
    return true;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    plcsim::ControllerSettings& controller = options.controller;
    plcsim::FaultRates& faults = controller.faults;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        std::string_view value;
        if (option == "--help" || option == "-h") {
            std::fputs(kSynopsis, stdout);
            std::fputs(kOptions, stdout);
            std::exit(0);
        }
        if (ParseSwitch(option, options)) {
            continue;
        }
        const auto equals = option.find('=');
        const std::string_view name = option.substr(0, equals);
        if (!TakesValue(name)) {
            Options ignored;
            if (equals != std::string_view::npos && ParseSwitch(name, ignored)) {
                UsageError(std::string(name) + " takes no value");
            }
            UsageError(option.starts_with("-") ? "unknown option " + std::string(name)
                                               : "unexpected argument '" + std::string(option) +
                                                     "': plcsim takes options only");
        }
        if (equals != std::string_view::npos) {
            value = option.substr(equals + 1);
            option = name;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            UsageError(std::string(option) + " needs a value");
        }
        if (option == "--link") {
            options.link = value;
        } else if (option == "--family") {
            const auto family = plcsim::FamilyFromName(value);
            if (!family) {
                UsageError("--family is micrologix, slc or plc5, not '" + std::string(value) + "'");
            }
            options.familyGiven = *family;
        } else if (option == "--model") {
            controller.diagnostic.model = plcsim::ModelFromName(value);
            if (controller.diagnostic.model == nullptr) {
                UsageError("--model is one of " + plcsim::ModelNames() + ", not '" +
                           std::string(value) + "'");
            }
        } else if (option == "--mode") {
            options.modeName = value;
        } else if (option == "--major-fault") {
            controller.diagnostic.majorFault = static_cast<std::uint16_t>(Word(option, value));
        } else if (option == "--node") {
            controller.node = Number(option, value, 0, 254);
        } else if (option == "--check") {
            if (value != "bcc" && value != "crc") {
                UsageError("--check is bcc or crc, not '" + std::string(value) + "'");
            }
            controller.check = value == "bcc" ? CheckKind::kBcc : CheckKind::kCrc;
        } else if (option == "--data") {
            options.dataFile = value;
        } else if (option == "--baud") {
            controller.line.baud = Number(option, value, 50, 4'000'000);
        } else if (option == "--framing") {
            ParseFraming(value, options);
        } else if (option == "--ack-timeout") {
            controller.ackTimeoutMs = Number(option, value, 1, 60'000);
        } else if (option == "--seed") {
            faults.seed = Number(option, value, 0, 0xFFFFFFFFu);
        } else if (option == "--drop") {
            faults.drop = Number(option, value, 0, 100);
        } else if (option == "--corrupt") {
            faults.corrupt = Number(option, value, 0, 100);
        } else if (option == "--delay") {
            faults.delay = Number(option, value, 0, 100);
        } else if (option == "--delay-ms") {
            const auto dash = value.find('-');
            faults.delayMinMs = Number(option, value.substr(0, dash), 0, 60'000);
            faults.delayMaxMs =
                dash == std::string_view::npos
                    ? faults.delayMinMs
                    : Number(option, value.substr(dash + 1), faults.delayMinMs, 60'000);
        } else if (option == "--hold-reply") {
            faults.holdReply = Number(option, value, 0, 100);
        } else if (option == "--no-ack") {
            faults.noAck = Number(option, value, 0, 100);
        } else if (option == "--error-sts") {
            faults.errorSts = Number(option, value, 0, 100);
        } else if (option == "--wrong-tns") {
            faults.wrongTns = Number(option, value, 0, 100);
        } else if (option == "--stale") {
            faults.stale = Number(option, value, 0, 100);
        } else if (option == "--nak-request") {
            faults.nakRequest = Number(option, value, 0, 100);
        } else if (option == "--lose-ack") {
            faults.loseAck = Number(option, value, 0, 100);
        } else if (option == "--lose-response") {
            faults.loseResponse = Number(option, value, 0, 100);
        } else if (option == "--send-command") {
            faults.sendCommand = Number(option, value, 0, 100);
        } else if (option == "--fault-requests") {
            const auto dash = value.find('-');
            faults.firstStruck = Number(option, value.substr(0, dash), 1, 0xFFFFFFFFu);
            faults.lastStruck =
                dash == std::string_view::npos
                    ? faults.firstStruck
                    : Number(option, value.substr(dash + 1),
                             static_cast<unsigned>(faults.firstStruck), 0xFFFFFFFFu);
        } else if (option == "--fault-log") {
            options.faultLog = value;
        }
    }
    if (options.link.empty()) {
        UsageError("--link PATH is required: where to link the pseudo-terminal");
    }
    ResolveModel(options);
    controller.checkNode = options.checkNode || options.family == plcsim::Family::kPlc5;
    if (const plcsim::LineSettings& line = controller.line; line.baud != 0) {
        const unsigned bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
        controller.nanosecondsPerCharacter = static_cast<long>(1'000'000'000ULL * bits / line.baud);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);

    plcsim::DataTable table = plcsim::DefaultTable(options.family);
    if (!options.dataFile.empty()) {
        const std::string error = plcsim::LoadDataFile(options.dataFile, table);
        if (!error.empty()) {
            std::fprintf(stderr, "plcsim: %s:%s\n", options.dataFile.c_str(), error.c_str());
            return kUsageError;
        }
    }

    // The stop signals arrive through a descriptor, so every wait can watch for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "plcsim: cannot watch for signals: %s\n", std::strerror(errno));
        return 1;
    }

    plcsim::PtyLine line;
    if (const std::string error = plcsim::OpenPtyLine(options.link, line); !error.empty()) {
        std::fprintf(stderr, "plcsim: %s\n", error.c_str());
        plcsim::ClosePtyLine(line);
        return 1;
    }
    std::FILE* faultLog = nullptr;
    if (!options.faultLog.empty()) {
        faultLog = std::fopen(options.faultLog.c_str(), "w");
        if (faultLog == nullptr) {
            std::fprintf(stderr, "plcsim: cannot write the fault log %s: %s\n",
                         options.faultLog.c_str(), std::strerror(errno));
            plcsim::ClosePtyLine(line);
            return 1;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("plcsim ready: %s -> %s (%s, node %u%s, %s)\n", options.link.c_str(),
                line.device.c_str(), plcsim::FamilyName(options.family), options.controller.node,
                options.controller.checkNode ? "" : ", answers any node",
                options.controller.check == CheckKind::kBcc ? "bcc" : "crc");
    std::fflush(stdout);

    if (options.controller.line.baud != 0) {
        // The waits for paced bytes end on time rather than up to the default 50 us late.
        prctl(PR_SET_TIMERSLACK, 1UL);
    }
    plcsim::Controller controller(options.controller, std::move(table), line, signals);
    controller.LogFaultsTo(faultLog);
    const bool good = controller.Run();
    if (options.stats) {
        controller.PrintStats();
    }
    if (faultLog != nullptr) {
        std::fclose(faultLog);
    }
    if (options.controller.faults.Any()) {
        std::printf("%s\n", controller.FaultSummary().c_str());
        std::fflush(stdout);
    }
    plcsim::ClosePtyLine(line);
    close(signals);
    return good ? 0 : 1;
}
