#include "link_module_report.h"

#include <cstdint>
#include <cstring>
#include <fstream>

#include "link_module_search.h"
#include "platform.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#else
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <sddl.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Search {
    std::string folder;
    std::vector<ModuleLook>* looks;
    fs::path copyInto;
    std::string* copyError;
};

void CollectBytes(const std::uint8_t* block, std::size_t count, void* context) {
    auto& bytes = *static_cast<std::string*>(context);
    bytes.append(reinterpret_cast<const char*>(block), count);
}

#ifndef _WIN32
std::string UserName(std::uint32_t user) {
    if (const passwd* entry = getpwuid(user)) {
        return entry->pw_name;
    }
    return "uid " + std::to_string(user);
}

// "is owned by nobody, not by you (alice) or root; chown alice PATH".
std::string OwnerText(std::uint32_t owner, const std::string& where) {
    const std::uint32_t user = geteuid();
    const std::string me = UserName(user);
    return "is owned by " + UserName(owner) + ", not by " +
           (user == 0 ? std::string("root") : "you (" + me + ") or root") + "; chown " + me + " " +
           where;
}
std::string SystemReason(int error) {
    return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}
#else
// Owners on Windows are told of by DescriptorText; no verdict on a symbolic link comes here.
std::string OwnerText(std::uint32_t, const std::string&) {
    return "is not owned by you or by an administrator";
}

std::string SystemReason(int error) {
    if (error == 0) {
        return {};
    }
    std::string text = SystemErrorText(error);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return ": " + text;
}

// "S-1-5-32-545" for the security identifier `sid`.
std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) {
        return "an unknown account";
    }
    std::string result = text;
    LocalFree(text);
    return result;
}

// "BUILTIN\Users (S-1-5-32-545)", or the identifier alone when the system knows no name.
std::string AccountText(PSID sid) {
    char name[256];
    char domain[256];
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use{};
    if (!LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        return SidText(sid);
    }
    const std::string account =
        domain[0] != '\0' ? std::string(domain) + "\\" + name : std::string(name);
    return account + " (" + SidText(sid) + ")";
}

std::string HostUserSid() {
    HANDLE token = nullptr;
    alignas(8) BYTE room[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    const BOOL got = GetTokenInformation(token, TokenUser, room, sizeof room, &needed);
    CloseHandle(token);
    return got ? SidText(reinterpret_cast<TOKEN_USER*>(room)->User.Sid) : std::string();
}

// What the refused rights let the account do: "write, append to and delete it"; for a folder
// "add files to, ... the station folder".
std::string RightsText(std::uint32_t rights, bool folder, const std::string& object) {
    struct Right {
        std::uint32_t bit;
        const char* file;
        const char* folder;
    };
    static constexpr Right kRights[] = {
        {kWriteData, "write", "add files to"},
        {kAppendData, "append to", "add folders to"},
        {kDelete, "delete", "delete or rename"},
        {kDeleteChild, "delete", "delete or rename the files in"},
        {kWriteDac, "change the permissions of", "change the permissions of"},
        {kWriteOwner, "take ownership of", "take ownership of"},
    };
    std::vector<std::string> done;
    for (const Right& right : kRights) {
        if ((rights & right.bit) != 0 && (folder || right.bit != kDeleteChild)) {
            done.emplace_back(folder ? right.folder : right.file);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < done.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == done.size() ? " and " : ", ") + done[i];
    }
    return text + " " + object;
}

// Why the access list or the owner of the file or folder `where` was refused, with the icacls
// command that mends it.
std::string DescriptorText(ModuleCheck check, const ModuleReport& report, const std::string& object,
                           const std::string& where) {
    const DescriptorFinding& finding = report.finding;
    const std::string whole = fs::absolute(where).lexically_normal().string();
    const bool folder =
        check == ModuleCheck::kFolderNotOwned || check == ModuleCheck::kFolderOthersWritable;
    auto* trustee = reinterpret_cast<PSID>(const_cast<unsigned char*>(finding.trustee));
    const bool named = IsValidSid(trustee) != FALSE;
    const std::string sid = named ? SidText(trustee) : std::string();
    const std::string user = HostUserSid();
    if (check == ModuleCheck::kFileNotOwned || check == ModuleCheck::kFolderNotOwned) {
        return object + " is owned by " + (named ? AccountText(trustee) : "no account") +
               ", not by you, the administrators, the system or TrustedInstaller, and its owner "
               "may change who can write it; icacls \"" +
               whole + "\" /setowner *S-1-5-32-544";
    }
    if (finding.noAccessList) {
        const std::string inherit = folder ? "(OI)(CI)" : "";
        return object + " has no access list, so everyone may change it; icacls \"" + whole +
               "\" /inheritance:r /grant:r *S-1-5-32-544:" + inherit + "F *S-1-5-18:" + inherit +
               "F" + (user.empty() ? "" : " *" + user + ":" + inherit + "F") +
               " *S-1-5-32-545:" + inherit + "RX";
    }
    const std::string account = named ? AccountText(trustee) : "another account";
    // An inherited entry stays until the object stops inheriting; /inheritance:d keeps the others
    // as its own.
    return account + " may " + RightsText(finding.rights, folder, object) +
           (finding.inherited ? " (an entry inherited from the folder above)" : "") +
           "; icacls \"" + whole + "\"" + (finding.inherited ? " /inheritance:d" : "") +
           " /remove:g *" + sid;
}
#endif

// Why the search passed the file `path` over, from its verdict and where it found the fault.
std::string Why(ModuleCheck check, const std::string& path, const ModuleReport& report,
                const std::string& folder) {
    const std::string where = report.where;
    // The file itself, or the file that the symbolic link `path` leads to.
    const bool itself = where == path;
    const std::string target = itself ? "it" : where + ", the file it leads to";
    const std::string file = itself ? target : target + ",";
    const std::string folderName =
        where == folder ? "the station folder " + folder : "the folder " + where;
#ifdef _WIN32
    switch (check) {
        case ModuleCheck::kFileNotOwned:
        case ModuleCheck::kFileOthersWritable:
            return DescriptorText(check, report, itself ? "it" : where, where);
        case ModuleCheck::kFolderNotOwned:
        case ModuleCheck::kFolderOthersWritable:
            return DescriptorText(
                check, report,
                "the station folder " + fs::absolute(where).lexically_normal().string(), where);
        default:
            break;
    }
#endif
    switch (check) {
        case ModuleCheck::kAccepted:
            return {};
        case ModuleCheck::kNoDigit:
            return "its name has no digit where the module number goes (media0 to media9)";
        case ModuleCheck::kCannotOpen:
            return (itself ? "cannot read it" : "cannot reach " + where) +
                   SystemReason(report.error);
        case ModuleCheck::kEmpty:
            return "it is empty";
        case ModuleCheck::kWrongSeal:
            return "it does not carry the module seal; a module rebuilt or patched must be sealed "
                   "again: seal_module " +
                   where;
        case ModuleCheck::kNotRegularFile:
            return file + " is not a regular file";
        case ModuleCheck::kFileNotOwned:
            return file + " " + OwnerText(report.owner, where);
        case ModuleCheck::kFileOthersWritable:
            return "others may write " + target + "; chmod go-w " + where;
        case ModuleCheck::kFileGroupWritable:
            return "its group may write " + target + "; chmod g-w " + where;
        case ModuleCheck::kFolderNotOwned:
            return folderName + " " + OwnerText(report.owner, where);
        case ModuleCheck::kFolderOthersWritable:
            return "others may write " + folderName + "; chmod go-w " + where;
        case ModuleCheck::kFolderGroupWritable:
            return "its group may write " + folderName + "; chmod g-w " + where;
        case ModuleCheck::kLinkNotOwned:
            return "the symbolic link " + where + " " + OwnerText(report.owner, where);
        case ModuleCheck::kLinkTooDeep:
            return "more symbolic links on the way to it than the driver follows, or a path too "
                   "long, at " +
                   where;
    }
    return "passed over";
}

void LookAtOne(const char* name, void* context) {
    Search& search = *static_cast<Search*>(context);
    ModuleReport report{};
    std::string bytes;
    if (!search.copyInto.empty()) {
        report.bytes = CollectBytes;
        report.context = &bytes;
    }
    const ModuleCheck check = CheckLinkModule(search.folder.c_str(), name, &report);
    const std::string path = search.folder + kPathSeparator + name;
    search.looks->push_back({path, check, Why(check, path, report, search.folder)});
    if (check != ModuleCheck::kAccepted || search.copyInto.empty()) {
        return;
    }
    const fs::path copy = search.copyInto / name;
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code error;
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    error);
    if ((!out || error) && search.copyError != nullptr && search.copyError->empty()) {
        *search.copyError = "cannot copy the link module " + path + " to " + copy.string() +
                            (error ? ": " + error.message() : std::string());
    }
}

}  // namespace

std::vector<ModuleLook> LookAtLinkModules(const std::string& folder, const fs::path& copyInto,
                                          std::string* copyError) {
    std::vector<ModuleLook> looks;
    Search search{folder, &looks, copyInto, copyError};
    ListLinkModules(folder.c_str(), LookAtOne, &search);
    return looks;
}

std::vector<std::string> LookLines(const std::vector<ModuleLook>& looks,
                                   const std::string& folder) {
    std::vector<std::string> lines;
    for (const ModuleLook& look : looks) {
        lines.push_back(
            "link module " + look.path + ": " +
            (look.check == ModuleCheck::kAccepted ? "accepted" : "passed over: " + look.why));
    }
    if (looks.empty()) {
        lines.push_back("link module: no " + folder + kPathSeparator + kLinkModulePattern);
    }
    return lines;
}

std::string NoModuleAccepted(const std::vector<ModuleLook>& looks, const std::string& folder,
                             const std::string& stationFile) {
    const std::string pattern = folder + kPathSeparator + kLinkModulePattern;
    std::string text = "the driver accepted no link module: ";
    if (looks.empty()) {
        return text + "there is no " + pattern + " beside " + stationFile + " (a sealed " +
               kLinkModuleStem + "0" + kLibrarySuffix + " belongs there)";
    }
    // The usual module when it is there, else the first file whose name carries a digit.
    const std::string usual = folder + kPathSeparator + kLinkModuleStem + "0" + kLibrarySuffix;
    const ModuleLook* shown = nullptr;
    for (const ModuleLook& look : looks) {
        if (look.check == ModuleCheck::kAccepted) {
            return text + "yet df1host finds " + look.path + " acceptable now (was it changed?)";
        }
        if (look.path == usual) {
            shown = &look;
        } else if (shown == nullptr && look.check != ModuleCheck::kNoDigit) {
            shown = &look;
        }
    }
    if (shown == nullptr) {
        shown = &looks.front();
    }
    text += shown->path + ": " + shown->why;
    if (looks.size() > 1) {
        text += " (" + std::to_string(looks.size() - 1) + " other " +
                (looks.size() == 2 ? "file" : "files") + " passed over; -v names them)";
    }
    return text;
}
