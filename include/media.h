// The link module's exports, bound by the host under their decorated names. The first argument
// of each belongs to the host and is never read.
#pragma once

// Loads "../DF1.cfg" and opens the COM port of every station in it. 0 when the file was read in
// full, -1 otherwise; a port that fails to open does not change the result.
int OpenMedia(long& unused);

// Closes the ports of COM1 to COM32; the others close when the library is unloaded. Returns 0.
int CloseMedia(long& unused);

// Do nothing and return 0.
int StartMedia(long& unused);
int StopMedia(long& unused);

// Runs one DF1 transaction for the RequestFrame that the driver built: frames its request, sends
// it to the station's port, waits for the reply within the station's time-out, acknowledges and
// checks it. 0 when a valid reply was kept, -1 otherwise. `lineBytes` becomes 0 for a request
// refused before anything was sent, else the number of bytes that its frame took on the line.
int WriteMedia(long& unused, char* requestFrame, int requestLength, int& lineBytes);

// Hands out the kept reply: the data bytes after a read, the one STS byte after a write, with
// their count, at most kLongestReplyData. -1 with a count of 0 when the last WriteMedia kept no
// reply.
int ReadMedia(long& unused, char* replyData, int unusedSize, int& replyCount);

// The most bytes that ReadMedia writes: a reply's data, counted in one byte.
inline constexpr int kLongestReplyData = 255;

// Beside the driver's five requests the link module frames one that a tool builds itself: PCCC
// diagnostic status, CMD 0x06 FNC 0x03 with no data, in a RequestFrame laid out as the driver's
// are (byte 0 the station, CMD at kRequestCmdOffset, FNC at kRequestFncOffset) and 9 bytes long.
// Its reply, CMD 0x46, carries a data block whose length the controller chooses: ReadMedia hands
// out all of it, whatever its length, as long as the reply fits a frame.
inline constexpr unsigned char kDiagnosticCommand = 0x06;
inline constexpr unsigned char kFncDiagnosticStatus = 0x03;
inline constexpr int kDiagnosticStatusRequestLength = 9;
