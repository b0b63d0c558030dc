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
def transaction(station, form, frame, reply, pieces=b"\x00\x05", options=0, length=b"\x00\x00",
                fail=0):
    return (b"\x00" + bytes([station, form]) + request(frame) + bytes([options]) + length + reply +
            pieces + bytes([fail]))


def raw(frame):
    data = hexbytes(frame)
    return b"\x00" + bytes([len(data)]) + data


def correct(data="", mutation=0, ack=True, extra=b""):
    return bytes([2 + mutation, 0 if ack else 1]) + hexbytes(data) + extra


READ_N7_5 = "01 EE EE EE 0F EE EE EE A2 02 07 89 05 00"
WRITE_C5_1_PRE = "01 EE EE EE 0F EE EE EE AA 02 05 87 01 01 34 12"
PLC5_READ_T4_2 = "00 EE EE EE 0F EE EE EE 01 00 00 03 00 06 04 02 06"
PLC5_WRITE_N7_10 = "00 EE EE EE 0F EE EE EE 00 00 00 01 00 06 07 0A FF 00"
PLC5_RMW_T4_0 = "00 EE EE EE 0F EE EE EE 26 0E 04 00 02 00 00 F4 01"
PLC5 = "00 00 05 08 00 00 64 00 01 02 00"


def link_seeds():
    # The worked example's answer as it comes off the line (TNS 0), and the same read answered
    # by a reply built for whatever TNS the request carries.
    write("link", "read_n7_5_worked_example",
          head() + transaction(1, 0, READ_N7_5, raw("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69")))
    write("link", "read_n7_5_bcc", head() + transaction(1, 0, READ_N7_5, correct("34 12")))
    write("link", "read_n7_5_crc", head() + transaction(2, 0, READ_N7_5, correct("34 12")))
    write("link", "write_c5_1_pre", head() + transaction(1, 2, WRITE_C5_1_PRE, correct()))
    # Node 16 and a data word 0x1010: DLEs doubled both ways; the reply in four pieces.
    write("link", "node16_dles_in_pieces",
          head() + transaction(3, 0, READ_N7_5, correct("10 10"), pieces=b"\x03\x04\x01\x05\x01\x02\x00\x01"))
    write("link", "plc5_forms",
          head(PLC5) + transaction(0, 1, PLC5_READ_T4_2, correct("00 E0 E8 03 F4 01"), options=6)
          + transaction(0, 3, PLC5_WRITE_N7_10, correct())
          + transaction(0, 4, PLC5_RMW_T4_0, correct()))
    # A reply that comes after the time-out (station 1 waits 50 ms), then the next request.
    write("link", "late_reply_then_next",
          head() + transaction(1, 0, READ_N7_5, correct("34 12"), pieces=b"\x00\x46")
          + transaction(1, 0, READ_N7_5, correct("78 56")))
    write("link", "faults_sts_tns_stale_noise",
          head() + transaction(1, 0, READ_N7_5, correct("34 12", 5, extra=b"\x10"))
          + transaction(1, 2, WRITE_C5_1_PRE, correct("", 6, extra=b"\x01"))
          + transaction(1, 0, READ_N7_5, correct("34 12", 4))
          + transaction(2, 0, READ_N7_5, correct("34 12", 3, extra=b"\x01\x10\x03"))
          + transaction(1, 0, READ_N7_5, correct("34 12", 1, extra=b"\x05\x01")))
    write("link", "ports_closed_and_reopened",
          head() + b"\x0a" + transaction(1, 0, READ_N7_5, correct("34 12"))
          + b"\x0b" + transaction(1, 0, READ_N7_5, correct("34 12")))
    write("link", "refusals",
          head() + transaction(5, 0, READ_N7_5, correct("34 12"))
          + transaction(6, 0, READ_N7_5, correct("34 12"))
          + transaction(7, 0, READ_N7_5, correct("34 12"))
          + transaction(12, 0, READ_N7_5, correct("34 12"))
          + transaction(1, 5, "01 EE EE EE 0E EE EE EE A2 02 07 89 05 00", correct("34 12"))
          + transaction(1, 0, READ_N7_5, correct("34 12"), length=b"\x01\x00"))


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
