#!/usr/bin/env python3
"""Writes the seed corpora of the link, host text and station reader fuzz targets into
fuzz/corpus/. The frames are the protocol's worked examples; the station files those of the
station file seeds. Run it again after changing a fuzz target's input layout."""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))


def hexbytes(text):
    return bytes.fromhex(text)


def write(corpus, name, data):
    folder = os.path.join(HERE, "corpus", corpus)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# --- link: see the input layout at the top of link_fuzzer.cpp ---------------------------------

def head(record="00 00 05 08 00 00 64 00 01 01 00", missing=0, tick=0):
    # Station 0 defaults to COM1, 9600 8N1, 100 ms, node 1, SLC 5/0x, BCC.
    return tick.to_bytes(4, "little") + bytes([missing]) + hexbytes(record)


def request(frame):
    data = hexbytes(frame)
    return data + b"\xee" * (24 - len(data))


# Station choices by index: 0 1 2 3 4 5 6 7 8 9 254 255 10.
def transaction(station, form, frame, answer=(), options=0, length=b"\x00\x00", fail=0):
    return (b"\x00" + bytes([station, form]) + request(frame) + bytes([options]) + length +
            bytes([len(answer)]) + b"".join(answer) + bytes([fail]))


# The parts of the controller's answer, each whole or, with `cuts`, in pieces: `cuts` holds
# (size, delay) for each piece but the last, `delay` is the last piece's. A piece arrives its
# delay in ms after the piece before it; the answer's first piece after the request.
def timing(delay, cuts):
    out = bytes([len(cuts)])
    for size, wait in cuts:
        out += bytes([size - 1, wait])
    return out + bytes([delay])


def raw(data, delay=5, cuts=()):
    data = hexbytes(data) if isinstance(data, str) else data
    if len(data) < 256:
        return b"\x00" + bytes([len(data)]) + data + timing(delay, cuts)
    return b"\x01" + len(data).to_bytes(2, "little") + data + timing(delay, cuts)


def nak(delay=5):
    return b"\x02" + timing(delay, ())


def enq(delay=5):
    return b"\x03" + timing(delay, ())


def ack(delay=5):
    return b"\x04" + timing(delay, ())


# This request's reply; `data` (a read's data bytes) goes with the first reply of a step only.
def reply(data="", change=b"\x00", delay=5, cuts=()):
    return b"\x05" + hexbytes(data) + change + timing(delay, cuts)


def earlier_reply(delay=5):
    return b"\x06" + timing(delay, ())


def dle(byte, delay=5):
    return b"\x07" + bytes([byte]) + timing(delay, ())


# This request's reply with the controller's response to the request inside it, before the
# contents' byte `before`: DLE NAK when `nak`, else DLE ACK.
def embedding_reply(data="", nak=False, before=0, delay=5):
    return b"\x08" + hexbytes(data) + bytes([1 if nak else 0, before]) + timing(delay, ())


# A command of the controller's own: CMD, TNS and the bytes after it.
def command(cmd, tns, rest="", delay=5):
    more = hexbytes(rest)
    return (b"\x09" + bytes([cmd]) + tns.to_bytes(2, "little") + bytes([len(more)]) + more +
            timing(delay, ()))


# The changes to a reply.
def changed_byte(at, xor):
    return bytes([1, at, xor - 1])


def lost_byte(at):
    return bytes([2, at])


def error_sts(sts):
    return bytes([3, sts - 1])


def other_tns(xor):
    return b"\x04" + (xor - 1).to_bytes(2, "little")


def other_node(xor):
    return bytes([5, xor - 1])


def dst_and_cmd(dst_xor, cmd_xor):
    return bytes([6, dst_xor, cmd_xor])


def longer(count, fill):
    return bytes([7, count - 1, fill])


READ_N7_5 = "01 EE EE EE 0F EE EE EE A2 02 07 89 05 00"
WRITE_C5_1_PRE = "01 EE EE EE 0F EE EE EE AA 02 05 87 01 01 34 12"
PLC5_READ_T4_2 = "00 EE EE EE 0F EE EE EE 01 00 00 03 00 06 04 02 06"
PLC5_WRITE_N7_10 = "00 EE EE EE 0F EE EE EE 00 00 00 01 00 06 07 0A FF 00"
PLC5_RMW_T4_0 = "00 EE EE EE 0F EE EE EE 26 0E 04 00 02 00 00 F4 01"
PLC5 = "00 00 05 08 00 00 64 00 01 02 00"


def link_seeds():
    # The worked example's answer as it comes off the line: its TNS 0 makes it the reply to
    # another request until the load's numbers come round to 0, and the wait runs out.
    worked_example = raw("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69")
    write("link", "read_n7_5_worked_example", head() + transaction(1, 0, READ_N7_5, [worked_example]))
    # The same read answered as a controller does: DLE ACK, then the reply for the request's TNS.
    write("link", "read_n7_5_bcc", head() + transaction(1, 0, READ_N7_5, [ack(), reply("34 12")]))
    write("link", "read_n7_5_crc", head() + transaction(2, 0, READ_N7_5, [ack(), reply("34 12")]))
    write("link", "write_c5_1_pre", head() + transaction(1, 2, WRITE_C5_1_PRE, [ack(), reply()]))
    # Node 16 and a data word 0x1010: DLEs doubled both ways; the reply in four pieces.
    write("link", "node16_dles_in_pieces",
          head() + transaction(3, 0, READ_N7_5,
                               [ack(), reply("10 10", delay=1, cuts=((5, 1), (6, 1), (3, 0)))]))
    write("link", "plc5_forms",
          head(PLC5) + transaction(0, 1, PLC5_READ_T4_2, [ack(), reply("00 E0 E8 03 F4 01")],
                                   options=6)
          + transaction(0, 3, PLC5_WRITE_N7_10, [ack(), reply()])
          + transaction(0, 4, PLC5_RMW_T4_0, [ack(), reply()]))
    # A reply that comes after the time-out (station 1 waits 50 ms): the next request's wait
    # acknowledges it and passes over it to its own reply.
    write("link", "late_reply_then_next",
          head() + transaction(1, 0, READ_N7_5, [ack(), reply("34 12", delay=70)])
          + transaction(1, 0, READ_N7_5, [ack(), reply("78 56", delay=30)]))
    # Replies that fail: an error STS, a CMD that is no reply's, the check byte lost, noise
    # right behind a good reply, a byte changed on the way.
    write("link", "failing_replies",
          head() + transaction(1, 0, READ_N7_5, [ack(), reply("34 12", error_sts(0x10))])
          + transaction(1, 2, WRITE_C5_1_PRE, [ack(), reply("", dst_and_cmd(0, 1))])
          + transaction(1, 0, READ_N7_5, [ack(), reply("34 12", lost_byte(12))])
          + transaction(2, 0, READ_N7_5, [reply("34 12"), raw("01 10 03 10", delay=0)])
          + transaction(1, 0, READ_N7_5, [ack(), reply("34 12", changed_byte(3, 0x40))]))
    write("link", "ports_closed_and_reopened",
          head() + b"\x0a" + transaction(1, 0, READ_N7_5, [ack(), reply("34 12")])
          + b"\x0b" + transaction(1, 0, READ_N7_5, [ack(), reply("34 12")]))
    write("link", "refusals",
          head() + transaction(5, 0, READ_N7_5, [ack(), reply("34 12")])
          + transaction(6, 0, READ_N7_5, [ack(), reply("34 12")])
          + transaction(7, 0, READ_N7_5, [ack(), reply("34 12")])
          + transaction(12, 0, READ_N7_5, [ack(), reply("34 12")])
          + transaction(1, 5, "01 EE EE EE 0E EE EE EE A2 02 07 89 05 00", [ack(), reply("34 12")])
          + transaction(1, 0, READ_N7_5, [ack(), reply("34 12")], length=b"\x01\x00"))
    # The controller refuses the request three times, then takes it; refused a fourth time, the
    # request fails at once and the next one goes through.
    write("link", "naks_then_reply",
          head() + transaction(1, 0, READ_N7_5, [nak(), nak(), nak(), ack(), reply("34 12")]))
    write("link", "four_naks_then_next",
          head() + transaction(1, 0, READ_N7_5, [nak(), nak(), nak(), nak()])
          + transaction(1, 0, READ_N7_5, [ack(), reply("34 12")]))
    # DLE ENQ before any response on the port, after the request, and right behind the reply in
    # the same read: each answered with the last response.
    write("link", "enq_answered",
          head() + transaction(2, 0, READ_N7_5, [enq(), ack(), reply("34 12"), enq(delay=0)])
          + transaction(2, 0, READ_N7_5, [ack(), enq(), reply("78 56")]))
    # A damaged reply, refused with DLE NAK, then the same reply again as it should be.
    write("link", "damaged_then_good",
          head() + transaction(1, 0, READ_N7_5,
                               [ack(), reply("34 12", changed_byte(9, 0x01)), reply(delay=10)])
          + transaction(2, 2, WRITE_C5_1_PRE, [ack(), reply("", lost_byte(5)), reply(delay=10)]))
    # Replies to other requests ahead of this one's: another TNS, another node, a late one.
    write("link", "other_replies_interleaved",
          head() + transaction(1, 0, READ_N7_5, [ack(), reply("34 12")])
          + transaction(1, 0, READ_N7_5,
                        [ack(), reply("78 56", other_tns(1)), reply(change=other_node(2)),
                         earlier_reply(), reply()]))
    # A frame too long for a station and one spoiled by a stray DLE, both refused; stray DLEs
    # between frames; then a frame started afresh by DLE STX within it: the reply.
    write("link", "long_spoiled_restarted_frames",
          head() + transaction(1, 0, READ_N7_5,
                               [ack(), reply("34 12", longer(250, 0x55)),
                                raw("10 02 01 01 10 05 00 00"), dle(0x30), dle(0x10),
                                raw("10 02 01 01 4F 00 10 02", delay=10), reply(delay=0)]))
    # Station 2 (115200 baud, 150 ms) asks with DLE ENQ after 32 ms of silence: a reply that
    # comes after two of them, then a DLE NAK that comes after the first, sending the request
    # again.
    write("link", "enq_on_silence",
          head() + transaction(2, 0, READ_N7_5, [reply("34 12", delay=70)])
          + transaction(2, 0, READ_N7_5, [nak(delay=40), ack(), reply("78 56")]))
    # The controller's DLE ACK inside its reply, and its DLE NAK inside another reply.
    write("link", "embedded_responses",
          head() + transaction(2, 0, READ_N7_5, [embedding_reply("34 12", before=3)])
          + transaction(1, 2, WRITE_C5_1_PRE, [embedding_reply(nak=True, before=6), ack(),
                                               reply()]))
    # A command from the controller ahead of the reply, with this request's CMD.
    write("link", "command_then_reply",
          head() + transaction(1, 0, READ_N7_5,
                               [ack(), command(0x0F, 0x0010, "A2 02 07 89 05 00"), reply("34 12")]))
    # A reply whose data holds DLE DLE NAK, cut inside the pair by the time-out (station 1 waits
    # 50 ms): its tail comes 25 ms into the next wait, where it ends that frame and is no DLE NAK;
    # the next request's DLE ACK and reply follow it.
    write("link", "cut_reply_then_next",
          head() + transaction(1, 0, READ_N7_5, [ack(), reply("10 15", delay=70, cuts=((9, 5),))])
          + transaction(1, 0, READ_N7_5, [ack(delay=40), reply("78 56")]))
    # Four DLE NAKs and the reply behind them in one read: the fourth fails the request, and the
    # reply, acknowledged, does not change that.
    write("link", "four_naks_and_reply_in_one_read",
          head() + transaction(1, 0, READ_N7_5,
                               [nak(), nak(delay=0), nak(delay=0), nak(delay=0),
                                reply("34 12", delay=0)]))
    # Noise ahead of the reply; a read that fails ends the next transaction.
    write("link", "noise_and_failed_read",
          head() + transaction(1, 0, READ_N7_5, [raw("00 FF 10 10 02"), ack(), reply("34 12")])
          + transaction(1, 0, READ_N7_5, [ack(), reply("34 12")], fail=0x0F))


# --- host text: a byte that picks the reader (% 4), two bytes for a number's range, the text ---

def host_text_seeds():
    texts = {
        "address_n7_5": b"0..N7:5",
        "address_status": b"0..S:5",
        "address_timer_acc": b"0..T4:2.ACC",
        "address_control_en": b"0..r6:0.en",
        "address_bit_refused": b"0..B3:0/5",
        "number_station": b"1\x00\x01255",
        "number_trailing": b"1\x00\x0112x",
        "word_negative": b"2..-32768",
        "word_hex": b"2..0x1234",
        "station_settings": b"3..id=3 com=2 baud=19200 data=8 parity=none stop=1 timeout=1000 "
                            b"family=slc node=5 check=crc",
        "station_list_line": b"3..PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC",
    }
    for name, text in texts.items():
        write("host_text", name, text)


# --- station reader: the station files of the library reader's corpus ---------------------------

def station_reader_seeds():
    source = os.path.join(HERE, "corpus", "station_file")
    for name in sorted(os.listdir(source)):
        os.makedirs(os.path.join(HERE, "corpus", "station_reader"), exist_ok=True)
        shutil.copyfile(os.path.join(source, name),
                        os.path.join(HERE, "corpus", "station_reader", name))


link_seeds()
host_text_seeds()
station_reader_seeds()
