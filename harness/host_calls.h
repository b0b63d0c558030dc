// The host's calling order over the driver and the link module, once for every host of ours:
// load the driver, Open_yyy, load the link module with the digit that it reports, OpenMedia; for
// each item Set_yyy, WriteMedia, ReadMedia, Check_yyy, Get_yyy, one item at a time; CloseMedia
// and Close_yyy at the end. Both libraries are loaded by their whole paths and bound by their
// decorated names (BindEach). The calls own every buffer they hand to the libraries, sized as
// Open_yyy reports.
#pragma once

#include <string>
#include <vector>

#include "export_types.h"
#include "host.h"

// The buffers must hold the longest RequestFrame and the most reply bytes that ReadMedia writes;
// larger reports than this from Open_yyy are not believed.
inline constexpr int kLargestBuffer = 1 << 20;

// WriteMedia's byte count when it left the count as the host set it.
inline constexpr int kNotWritten = -1;

// The host's steps of one item, in order.
enum class Step { kSet, kWriteMedia, kReadMedia, kCheck, kGet };

// What the opening's calls reported, as far as they ran.
struct Opening {
    std::string driverPath;  // the driver's whole path
    int opened = -1;         // Open_yyy's result
    int linkModuleNumber = -1;
    char identity[256] = {};
    int requestSize = 0;  // Open_yyy's third argument: the RequestFrame buffer's size
    int replySize = 0;    // its fourth: the reply buffer's size
    int fifth = 0;
    std::string linkPath;  // the link module's whole path
    int mediaOpened = -1;  // OpenMedia's result
};

// What one item's steps reported, as far as they ran.
struct ItemCalls {
    int set = -1;  // Set_yyy's result
    int requestLength = 0;
    int replySize = 0;
    int written = -1;  // WriteMedia's result
    int lineBytes = kNotWritten;
    long writeMs = 0;  // how long WriteMedia took
    int read = -1;     // ReadMedia's result
    int replyCount = 0;
    int checked = -1;  // Check_yyy's result
    int got = -1;      // Get_yyy's result
};

// What a host sees of the calls as they run: each member is called after the call that it names,
// with what the call reported. The defaults see nothing.
class CallWatcher {
  public:
    virtual ~CallWatcher() = default;
    virtual void DriverLoaded(const Opening& /*opening*/) {}
    virtual void DriverOpened(const Opening& /*opening*/) {}
    virtual void LinkModuleLoaded(const Opening& /*opening*/) {}
    virtual void MediaOpened(const Opening& /*opening*/) {}
    virtual void StepRan(Step /*step*/, const ItemCalls& /*calls*/) {}
    virtual void Closed(int /*closeMedia*/, int /*closeYyy*/) {}
};

// Whether ReadMedia's count is one that a reply can have.
constexpr bool ReplyCountFits(int count) {
    return count >= 0 && count <= kLongestReplyData;
}

class HostCalls {
  public:
    // `watcher`, when given, sees every call; it must outlive the calls.
    explicit HostCalls(CallWatcher* watcher = nullptr) : watcher_(watcher) {}
    // Closes, when Close has not run, and unloads both libraries.
    ~HostCalls();
    HostCalls(const HostCalls&) = delete;
    HostCalls& operator=(const HostCalls&) = delete;

    // Loads the driver from `driverFile` and runs the start of the calling order in the current
    // folder, which is the host's folder; the link module is loaded from the station folder
    // above it. An empty string when both libraries are open, else what failed.
    std::string Open(const std::string& driverFile);
    const Opening& opening() const { return opening_; }

    // One item's five steps, stopping at the first that fails: true when all five succeeded,
    // else false with that step in `failed`. Set_yyy writes into a RequestFrame buffer cleared
    // for it, and a step fails for a request length or a reply count that does not fit.
    bool RunItem(IA& address, RSDATA& data, ItemCalls& calls, Step& failed);

    // WriteMedia with `frame` as it stands, then, when that succeeded, ReadMedia into the reply
    // buffer: the two steps of an item for a request that the driver does not build (diagnostic
    // status). True when both succeeded with a reply count that fits.
    bool Exchange(char* frame, int length, ItemCalls& calls);

    // The RequestFrame as Set_yyy wrote it last, and the reply bytes that ReadMedia handed out
    // last.
    const char* Request() const { return request_.data(); }
    const char* Reply() const { return reply_.data(); }

    // The link module's handle, for exports beside the host's (tools'); nullptr until loaded.
    void* LinkModule() const { return linkHandle_; }
    // The link module's first argument, which it never reads.
    long& LinkArgument() { return linkArgument_; }

    // CloseMedia and Close_yyy, once, when OpenMedia ran.
    void Close();

  private:
    CallWatcher none_;
    CallWatcher* watcher_;
    void* driverHandle_ = nullptr;
    void* linkHandle_ = nullptr;
    DriverExports driver_{};
    LinkExports link_{};
    long linkArgument_ = 0;
    bool open_ = false;
    Opening opening_;
    std::vector<char> request_;
    std::vector<char> reply_;

    CallWatcher& Watcher() { return watcher_ != nullptr ? *watcher_ : none_; }
    // WriteMedia and ReadMedia of an item, seen by the watcher; false with the step that failed.
    bool WriteAndRead(char* frame, int length, ItemCalls& calls, Step& failed);
};
