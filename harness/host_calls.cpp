#include "host_calls.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "library_loading.h"
#include "library_names.h"

namespace {

// The link module's file for `number`: "media0.so".
std::string LinkModuleName(int number) {
    return kLinkModuleStem + std::to_string(number) + kLibrarySuffix;
}

// A library's file as a whole path from the current folder, the host's: loaded by that path alone,
// it is the file that the driver checked, whatever folder the host's own program is in.
std::string WholePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return error ? path : whole.lexically_normal().string();
}

}  // namespace

HostCalls::~HostCalls() {
    Close();
    if (linkHandle_ != nullptr) {
        UnloadLibrary(linkHandle_);
    }
    if (driverHandle_ != nullptr) {
        UnloadLibrary(driverHandle_);
    }
}

std::string HostCalls::Open(const std::string& driverFile) {
    opening_ = Opening{};
    opening_.driverPath = WholePath(driverFile);
    std::string loadError;
    driverHandle_ = LoadLibraryFile(opening_.driverPath, loadError);
    if (driverHandle_ == nullptr) {
        return "cannot load the driver " + opening_.driverPath + ": " + loadError;
    }
    Watcher().DriverLoaded(opening_);
    if (const char* missing = BindAll(driverHandle_, driver_)) {
        return "the driver " + opening_.driverPath + " lacks the export " + missing;
    }

    opening_.opened = driver_.open(opening_.linkModuleNumber, opening_.identity,
                                   opening_.requestSize, opening_.replySize, opening_.fifth);
    opening_.identity[sizeof opening_.identity - 1] = '\0';
    Watcher().DriverOpened(opening_);
    if (opening_.opened != 0) {
        return "the driver accepted " + LinkModuleName(opening_.linkModuleNumber) +
               " but could not read " + kStationFilePath +
               ": it is missing, empty, counts no station or is cut short";
    }
    if (opening_.linkModuleNumber > 9) {
        return "the driver reported the link module number " +
               std::to_string(opening_.linkModuleNumber) + ": expected a digit 0 to 9";
    }
    if (opening_.requestSize < kLongestRequestFrame || opening_.requestSize > kLargestBuffer ||
        opening_.replySize < kLongestReplyData || opening_.replySize > kLargestBuffer) {
        return "the driver reported buffer sizes " + std::to_string(opening_.requestSize) +
               " and " + std::to_string(opening_.replySize) + ": expected room for " +
               std::to_string(kLongestRequestFrame) + " request bytes and " +
               std::to_string(kLongestReplyData) + " reply bytes";
    }
    request_.assign(static_cast<std::size_t>(opening_.requestSize), 0);
    reply_.assign(static_cast<std::size_t>(opening_.replySize), 0);

    opening_.linkPath = WholePath(kStationFolderPrefix + LinkModuleName(opening_.linkModuleNumber));
    linkHandle_ = LoadLibraryFile(opening_.linkPath, loadError);
    if (linkHandle_ == nullptr) {
        return "cannot load the link module " + opening_.linkPath + ": " + loadError;
    }
    Watcher().LinkModuleLoaded(opening_);
    if (const char* missing = BindAll(linkHandle_, link_)) {
        return "the link module " + opening_.linkPath + " lacks the export " + missing;
    }
    opening_.mediaOpened = link_.openMedia(linkArgument_);
    open_ = true;
    Watcher().MediaOpened(opening_);
    if (opening_.mediaOpened != 0) {
        return std::string("the link module could not read ") + kStationFilePath;
    }
    return {};
}

void HostCalls::Close() {
    if (!open_) {
        return;
    }
    open_ = false;
    const int closeMedia = link_.closeMedia(linkArgument_);
    const int closeYyy = driver_.close();
    Watcher().Closed(closeMedia, closeYyy);
}

bool HostCalls::WriteAndRead(char* frame, int length, ItemCalls& calls, Step& failed) {
    failed = Step::kWriteMedia;
    const auto started = std::chrono::steady_clock::now();
    calls.written = link_.writeMedia(linkArgument_, frame, length, calls.lineBytes);
    calls.writeMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)
                                          .count());
    Watcher().StepRan(Step::kWriteMedia, calls);
    if (calls.written != 0) {
        return false;
    }

    failed = Step::kReadMedia;
    calls.read = link_.readMedia(linkArgument_, reply_.data(), static_cast<int>(reply_.size()),
                                 calls.replyCount);
    Watcher().StepRan(Step::kReadMedia, calls);
    return calls.read == 0 && ReplyCountFits(calls.replyCount);
}

bool HostCalls::Exchange(char* frame, int length, ItemCalls& calls) {
    calls = ItemCalls{};
    Step failed = Step::kWriteMedia;
    return WriteAndRead(frame, length, calls, failed);
}

bool HostCalls::RunItem(IA& address, RSDATA& data, ItemCalls& calls, Step& failed) {
    calls = ItemCalls{};
    std::fill(request_.begin(), request_.end(), 0);

    failed = Step::kSet;
    calls.set = driver_.set(address, calls.requestLength, calls.replySize, &data,
                            reinterpret_cast<unsigned char*>(request_.data()));
    Watcher().StepRan(Step::kSet, calls);
    if (calls.set != 0 || calls.requestLength <= 0 ||
        calls.requestLength > static_cast<int>(request_.size())) {
        return false;
    }

    if (!WriteAndRead(request_.data(), calls.requestLength, calls, failed)) {
        return false;
    }

    failed = Step::kCheck;
    int ignored = 0;
    calls.checked = driver_.check(address, calls.replyCount, ignored, reply_.data());
    Watcher().StepRan(Step::kCheck, calls);
    if (calls.checked != 0) {
        return false;
    }

    failed = Step::kGet;
    int third = 0;
    int sixth = 0;
    calls.got = driver_.get(address, calls.replyCount, third, &data, reply_.data(), sixth);
    Watcher().StepRan(Step::kGet, calls);
    return calls.got == 0;
}
