// One DF1 transaction with a station, and the reply that it leaves for the host.
#pragma once

#include <cstddef>

// WriteMedia's work: frames the first L bytes of the RequestFrame for its station, sends the
// frame, waits for the reply within the station's time-out, acknowledges it with DLE ACK, checks
// it and keeps it. 0 when a valid reply was kept, -1 otherwise.
//
// On the way the link runs the line as a DF1 full-duplex transmitter: a request that the
// controller refuses with DLE NAK goes again, three times at most; when neither DLE ACK nor DLE
// NAK comes within the ACK time-out, the controller is asked with DLE ENQ, three times at most,
// and DLE NAK in answer sends the request again as one of those three. The wait ends at once on
// this request's reply, taken whatever became of the DLE ACK before it, and on a fourth DLE NAK.
//
// `lineBytes` counts what went out of the request: 0 when the request is refused before anything
// is sent or the station's port is not open (nothing was written); otherwise the request frame's
// length on the line for every time it was sent, so a request refused four times with DLE NAK
// counts four frames. DLE ENQ and the link's answers are not counted. A request for a station of
// family 255 leaves `lineBytes` as it was.
int RunTransaction(const char* requestFrame, int requestLength, int& lineBytes);

// ReadMedia's work: the kept reply's data bytes after a read, its STS byte after a write.
// -1 with a count of 0, and `replyData` untouched, when no reply is kept.
int HandOutReply(char* replyData, int& replyCount);

// Forgets what the receiver of port slot `comIndex` held of a frame not yet whole, for a port that
// was closed: it opens again with its input queue empty, so what comes next starts afresh.
void ForgetPortInput(std::size_t comIndex);
