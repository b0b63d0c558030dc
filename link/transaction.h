// One DF1 transaction with a station, and the reply that it leaves for the host.
#pragma once

// WriteMedia's work: frames the first L bytes of the RequestFrame for its station, sends the
// frame, waits for the reply within the station's time-out, acknowledges it with DLE ACK, checks
// it and keeps it. 0 when a valid reply was kept, -1 otherwise. `lineBytes` becomes 0 when the
// request is refused before anything is sent, and the frame's length on the line once it has
// been sent; a request for a station of family 255 leaves it as it was.
int RunTransaction(const char* requestFrame, int requestLength, int& lineBytes);

// ReadMedia's work: the kept reply's data bytes after a read, its STS byte after a write.
// -1 with a count of 0, and `replyData` untouched, when no reply is kept.
int HandOutReply(char* replyData, int& replyCount);
