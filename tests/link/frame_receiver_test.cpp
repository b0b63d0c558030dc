// The receiving side of the line, byte by byte: frames whole only with their last check byte,
// link symbols between frames, and the frames it must refuse. Every frame here is a worked
// example or was computed by hand.
#include "frame_receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_bytes.h"

namespace {

// What a run of line bytes amounted to: one letter per event, "A" DLE ACK, "N" DLE NAK, "E" DLE
// ENQ, "F" a good frame, "B" a frame to refuse; and the good frames' bytes.
struct Events {
    std::string kinds;
    std::vector<ByteVector> frames;
};

Events Feed(const ByteVector& line, FrameCheck check) {
    FrameReceiver receiver;
    StartReceiver(receiver, check);
    Events events;
    for (const std::uint8_t byte : line) {
        switch (FeedReceiver(receiver, byte)) {
            case LineEvent::kDleAck:
                events.kinds += 'A';
                break;
            case LineEvent::kDleNak:
                events.kinds += 'N';
                break;
            case LineEvent::kDleEnq:
                events.kinds += 'E';
                break;
            case LineEvent::kFrame: {
                events.kinds += 'F';
                const auto frame = ReceivedFrame(receiver);
                events.frames.emplace_back(frame.begin(), frame.end());
                break;
            }
            case LineEvent::kBadFrame:
                events.kinds += 'B';
                break;
            case LineEvent::kNone:
                break;
        }
    }
    return events;
}

struct ArrivalRow {
    const char* line;  // a whole reply as it comes off the line
    FrameCheck check;
    const char* frame;  // the frame undoubled
};

const ArrivalRow kArrivalRows[] = {
    {"10 02 01 01 4F 00 00 00 34 12 10 03 69", FrameCheck::kBcc,
     "10 02 01 01 4F 00 00 00 34 12 10 03 69"},
    {"10 02 01 01 4F 00 00 00 34 12 10 03 7F F7", FrameCheck::kCrc,
     "10 02 01 01 4F 00 00 00 34 12 10 03 7F F7"},
    // A data byte 0x10 doubled and a BCC of 0x10.
    {"10 02 01 01 4F 00 00 00 10 10 8F 10 03 10", FrameCheck::kBcc,
     "10 02 01 01 4F 00 00 00 10 8F 10 03 10"},
    // Node 16 and TNS 0x0110 doubled.
    {"10 02 01 10 10 4F 00 10 10 01 34 12 10 03 49", FrameCheck::kBcc,
     "10 02 01 10 4F 00 10 01 34 12 10 03 49"},
    // A CRC whose high byte is 0x10: check bytes are never doubled.
    {"10 02 01 01 4F 00 00 00 84 12 10 03 7E 10", FrameCheck::kCrc,
     "10 02 01 01 4F 00 00 00 84 12 10 03 7E 10"},
    // A write reply.
    {"10 02 01 01 4F 00 05 00 10 03 AA", FrameCheck::kBcc, "10 02 01 01 4F 00 05 00 10 03 AA"},
};

// The count that the link's reply wait waits for, before each byte of each reply, when the frame
// is known to be as long as it is: never more than the bytes still to come up to the frame's end,
// so a wait for that many never holds the frame back; after DLE STX, all of them at once when
// none is doubled; between frames, a link symbol's two bytes, and one after its DLE.
TEST(FrameReceiverTest, AWaitNeverAsksForMoreBytesThanTheFrameStillHas) {
    for (const ArrivalRow& row : kArrivalRows) {
        SCOPED_TRACE(row.line);
        const ByteVector line = Bytes(row.line);
        const std::size_t frameLength = Bytes(row.frame).size();
        FrameReceiver receiver;
        StartReceiver(receiver, row.check);
        for (std::size_t at = 0; at < line.size(); ++at) {
            const std::size_t asked = BytesBeforeEvent(receiver, frameLength);
            EXPECT_GE(asked, 1U) << "before byte " << at;
            EXPECT_LE(asked, line.size() - at) << "before byte " << at;
            if (at == 0) {
                EXPECT_EQ(asked, 2U) << "DLE STX, or a symbol";
            }
            if (at == 2 && line.size() == frameLength) {
                EXPECT_EQ(asked, line.size() - 2) << "the rest of the frame at once";
            }
            FeedReceiver(receiver, line[at]);
        }
    }
    FrameReceiver receiver;
    StartReceiver(receiver, FrameCheck::kBcc);
    FeedReceiver(receiver, 0x10);
    EXPECT_EQ(BytesBeforeEvent(receiver, 11), 1U) << "the second byte of a symbol";
}

TEST(FrameReceiverTest, AFrameIsWholeOnlyWithItsLastCheckByte) {
    for (const ArrivalRow& row : kArrivalRows) {
        SCOPED_TRACE(row.line);
        const ByteVector line = Bytes(row.line);
        FrameReceiver receiver;
        StartReceiver(receiver, row.check);
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            EXPECT_EQ(FeedReceiver(receiver, line[i]), LineEvent::kNone) << "byte " << i;
        }
        ASSERT_EQ(FeedReceiver(receiver, line.back()), LineEvent::kFrame);
        const auto frame = ReceivedFrame(receiver);
        EXPECT_EQ(ByteVector(frame.begin(), frame.end()), Bytes(row.frame));
    }
}

struct StreamRow {
    const char* name;
    const char* line;
    const char* events;
    FrameCheck check = FrameCheck::kBcc;
};

const StreamRow kStreamRows[] = {
    {"the controller's ACK, then its reply", "10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69", "AF"},
    {"two ACKs ahead of the reply", "10 06 10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69", "AAF"},
    {"NAK and ENQ", "10 15 10 05", "NE"},
    {"two frames in one read, an ENQ between",
     "10 02 01 01 4F 00 00 00 34 12 10 03 69 10 05 10 02 01 01 4F 00 05 00 10 03 AA", "FEF"},
    {"stray bytes between frames are dropped",
     "00 FF 03 10 02 01 01 4F 00 05 00 10 03 AA 41 10 10 06", "FA"},
    {"a wrong BCC", "10 02 01 01 4F 00 00 00 34 12 10 03 68", "B"},
    {"a wrong CRC", "10 02 01 01 4F 00 00 00 34 12 10 03 7F F6", "B", FrameCheck::kCrc},
    {"a single DLE inside a frame spoils it; the rest is dropped",
     "10 02 01 01 4F 00 10 00 00 34 12 10 03 69", "B"},
    {"a frame that lost its end is dropped for the one that starts",
     "10 02 01 01 4F 10 02 01 01 4F 00 05 00 10 03 AA", "F"},
    {"a frame too short for a header", "10 02 01 01 10 03 FE", "B"},
    {"DLE ENQ inside a frame spoils it", "10 02 01 01 4F 00 10 05 00 00 10 03 AF", "B"},
    {"DLE ACK inside a frame is an embedded response", "10 02 01 01 4F 00 10 06 00 00 10 03 AF",
     "AF"},
    {"DLE NAK inside a frame is an embedded response", "10 02 01 01 4F 00 10 15 00 00 10 03 AF",
     "NF"},
};

TEST(FrameReceiverTest, EventsOfALine) {
    for (const StreamRow& row : kStreamRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Feed(Bytes(row.line), row.check).kinds, row.events);
    }
}

TEST(FrameReceiverTest, AFrameLongerThanAnyReplyIsRefusedAndTheNextTakenWhole) {
    ByteVector line = Bytes("10 02 01 01 4F 00 00 00");
    line.resize(line.size() + 300, 0x00);
    const ByteVector end = Bytes("10 03 AF 10 02 01 01 4F 00 05 00 10 03 AA");
    line.insert(line.end(), end.begin(), end.end());
    const Events events = Feed(line, FrameCheck::kBcc);
    EXPECT_EQ(events.kinds, "BF");
    ASSERT_EQ(events.frames.size(), 1u);
    EXPECT_EQ(events.frames[0], Bytes("10 02 01 01 4F 00 05 00 10 03 AA"));
}

// An embedded response is no part of the frame: the frame and its check are as if it had not been
// sent, wherever it stands among the contents.
TEST(FrameReceiverTest, AnEmbeddedResponseIsLeftOutOfTheFrame) {
    const ByteVector frame = Bytes("10 02 01 01 4F 00 00 00 10 8F 10 03 10");
    const struct {
        const char* line;
        const char* events;
        FrameCheck check;
    } rows[] = {
        {"10 02 10 06 01 01 4F 00 00 00 10 10 8F 10 03 10", "AF", FrameCheck::kBcc},
        {"10 02 01 01 4F 00 00 00 10 10 10 15 8F 10 03 10", "NF", FrameCheck::kBcc},
        {"10 02 01 01 4F 00 00 00 10 10 8F 10 06 10 03 10", "AF", FrameCheck::kBcc},
        {"10 02 01 01 4F 10 06 00 00 00 34 12 10 03 7F F7", "AF", FrameCheck::kCrc},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const Events events = Feed(Bytes(row.line), row.check);
        EXPECT_EQ(events.kinds, row.events);
        ASSERT_EQ(events.frames.size(), 1u);
        EXPECT_EQ(events.frames[0], row.check == FrameCheck::kBcc
                                        ? frame
                                        : Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 7F F7"));
    }
}

// A reply frame of `length` bytes undoubled (DLE STX to the last check byte) with a right check:
// a reply header, then data bytes 0x20 to fill it.
ByteVector ReplyOfLength(std::size_t length, FrameCheck check) {
    ByteVector frame = Bytes("10 02 01 01 4F 00 00 00");
    frame.resize(length - kTrailerLength - CheckLength(check), 0x20);
    const std::span<const std::uint8_t> contents(frame.data() + 2, frame.size() - 2);
    const std::uint8_t bcc = ComputeBcc(contents);
    const std::uint16_t crc = ComputeCrc(contents);
    frame.insert(frame.end(), {kDle, kEtx});
    if (check == FrameCheck::kBcc) {
        frame.push_back(bcc);
    } else {
        frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return frame;
}

// The receiver holds frames of up to 255 bytes: one of exactly 255 is taken, one of 256 refused,
// and the frame after it is taken whole.
TEST(FrameReceiverTest, TakesFramesOfUpTo255Bytes) {
    for (const FrameCheck check : {FrameCheck::kBcc, FrameCheck::kCrc}) {
        SCOPED_TRACE(check == FrameCheck::kBcc ? "BCC" : "CRC");
        const ByteVector longest = ReplyOfLength(255, check);
        Events events = Feed(longest, check);
        EXPECT_EQ(events.kinds, "F");
        ASSERT_EQ(events.frames.size(), 1u);
        EXPECT_EQ(events.frames[0], longest);

        ByteVector line = ReplyOfLength(256, check);
        // The reply to a write: the header alone.
        const ByteVector after = ReplyOfLength(10 + CheckLength(check), check);
        line.insert(line.end(), after.begin(), after.end());
        events = Feed(line, check);
        EXPECT_EQ(events.kinds, "BF");
        ASSERT_EQ(events.frames.size(), 1u);
        EXPECT_EQ(events.frames[0], after);
    }
}

// A frame keeps the check it began with when the wait that takes its tail expects another, and
// the frames after it are taken with the check expected.
TEST(FrameReceiverTest, AFrameKeepsTheCheckItBeganWith) {
    const ByteVector bcc = Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 69");
    const ByteVector crc = Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 7F F7");
    FrameReceiver receiver;
    StartReceiver(receiver, FrameCheck::kBcc);
    std::string kinds;
    const auto feed = [&](const ByteVector& bytes) {
        for (const std::uint8_t byte : bytes) {
            const LineEvent event = FeedReceiver(receiver, byte);
            kinds += event == LineEvent::kFrame      ? "F"
                     : event == LineEvent::kBadFrame ? "B"
                     : event == LineEvent::kNone     ? ""
                                                     : "S";
        }
    };
    feed(ByteVector(bcc.begin(), bcc.begin() + 11));
    ExpectCheck(receiver, FrameCheck::kCrc);
    feed(ByteVector(bcc.begin() + 11, bcc.end()));
    feed(crc);
    EXPECT_EQ(kinds, "FF");
}

}  // namespace
