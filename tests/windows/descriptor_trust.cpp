// The driver's rule over security descriptors (DescriptorTrust), run under Wine on descriptors
// that the system builds from security descriptor strings: a table of owners and access lists,
// each with the verdict and the account that the rule must blame. Prints "ok: CASE" or
// "FAILED: CASE: ..." for each row and exits non-zero when any failed.
//
//   descriptor_trust                  the table
//   descriptor_trust set PATH SDDL    gives PATH the owner and access list of SDDL, then prints
//                                     the access list that the system reports for it (Wine
//                                     keeps what Unix permissions can hold)
//
// "%U" in a string stands for the account that the program runs as.
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "module_trust.h"

namespace {

struct Case {
    const char* name;
    bool folder;
    const char* sddl;
    ModuleCheck verdict;
    const char* blamed;  // the SID of the account blamed; "" for none
    std::uint32_t rights;
    bool inherited;
    // The object form of a deny entry for Users, put before the entries of `sddl`: Wine's string
    // parser does not take the object forms, so the row's descriptor is built with the security
    // API.
    enum class ObjectDeny { kNone, kObjectItself, kObjectType } objectDeny = ObjectDeny::kNone;
};

// A descriptor owned by the administrators whose access list is present but null, built with
// SetSecurityDescriptorDacl: Wine's string parser takes "D:NO_ACCESS_CONTROL" for an empty list.
constexpr char kNullList[] = "null access list";

constexpr std::uint32_t kModify = kWriteData | kAppendData | kDelete;
constexpr std::uint32_t kAll = kModify | kDeleteChild | kWriteDac | kWriteOwner;
constexpr std::uint32_t kFileAll = kModify | kWriteDac | kWriteOwner;

const ModuleCheck kOk = ModuleCheck::kAccepted;
const ModuleCheck kFileOwner = ModuleCheck::kFileNotOwned;
const ModuleCheck kFileOthers = ModuleCheck::kFileOthersWritable;
const ModuleCheck kFolderOthers = ModuleCheck::kFolderOthersWritable;
const ModuleCheck kFolderOwner = ModuleCheck::kFolderNotOwned;

// 0x1200A9 is read and execute, 0x1301BF modify (write, append, delete and the rest of read and
// write), as the permission editor grants them.
const Case kCases[] = {
    {"the host's user owns it and alone may write", false, "O:%UD:(A;;FA;;;%U)", kOk, "", 0, false},
    {"the owner's own write beside others' read", false,
     "O:%UD:(A;;FW;;;%U)(A;;0x1200a9;;;BU)(A;;FR;;;WD)", kOk, "", 0, false},
    {"administrators, system and the installer service may change it", false,
     "O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-"
     "2271478464)(A;;0x1200a9;;;BU)",
     kOk, "", 0, false},
    {"owned by the system", false, "O:SYD:(A;;FA;;;SY)", kOk, "", 0, false},
    {"owned by the installer service", false,
     "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;FA;;;BA)", kOk, "", 0,
     false},
    {"owner rights entry", false, "O:%UD:(A;;FA;;;S-1-3-4)", kOk, "", 0, false},
    {"an empty access list lets no one in", false, "O:BAD:", kOk, "", 0, false},
    {"Everyone may write", false, "O:BAD:(A;;0x2;;;WD)", kFileOthers, "S-1-1-0", kWriteData, false},
    {"Users may append", false, "O:BAD:(A;;0x4;;;BU)", kFileOthers, "S-1-5-32-545", kAppendData,
     false},
    {"Authenticated Users may delete", false, "O:BAD:(A;;SD;;;AU)", kFileOthers, "S-1-5-11",
     kDelete, false},
    {"INTERACTIVE may change the access list", false, "O:BAD:(A;;WD;;;IU)", kFileOthers, "S-1-5-4",
     kWriteDac, false},
    {"Users may take ownership", false, "O:BAD:(A;;WO;;;BU)", kFileOthers, "S-1-5-32-545",
     kWriteOwner, false},
    {"Users have generic write", false, "O:BAD:(A;;GW;;;BU)", kFileOthers, "S-1-5-32-545",
     kWriteData | kAppendData, false},
    {"Everyone has generic all", false, "O:BAD:(A;;GA;;;WD)", kFileOthers, "S-1-1-0", kFileAll,
     false},
    {"Users may modify", false, "O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;BU)", kFileOthers, "S-1-5-32-545",
     kModify, false},
    {"Users may read and execute only", false, "O:BAD:(A;;FA;;;BA)(A;;0x1200a9;;;BU)", kOk, "", 0,
     false},
    {"an inherited entry lets Authenticated Users modify", false,
     "O:BAD:AI(A;ID;FA;;;BA)(A;ID;0x1301bf;;;AU)", kFileOthers, "S-1-5-11", kModify, true},
    {"a deny entry before the allow takes the write back", false,
     "O:BAD:(D;;0x6;;;BU)(A;;0x1200af;;;BU)", kOk, "", 0, false},
    {"a deny of generic write before the allow", false, "O:BAD:(D;;GW;;;IU)(A;;0x6;;;IU)", kOk, "",
     0, false},
    {"a deny entry after the allow comes too late", false, "O:BAD:(A;;0x2;;;BU)(D;;0x2;;;BU)",
     kFileOthers, "S-1-5-32-545", kWriteData, false},
    {"a deny entry for another account leaves the allow", false, "O:BAD:(D;;0x2;;;BU)(A;;0x2;;;WD)",
     kFileOthers, "S-1-1-0", kWriteData, false},
    {"a deny of write leaves the delete", false, "O:BAD:(D;;0x6;;;AU)(A;;0x10006;;;AU)",
     kFileOthers, "S-1-5-11", kDelete, false},
    // A deny entry in the object form that names an object type is about a property or a kind of
    // child, not the object itself: it takes nothing from the allow after it.
    {"a deny entry for an object type leaves the allow", false, "O:BAD:(A;;0x6;;;BU)", kFileOthers,
     "S-1-5-32-545", kWriteData | kAppendData, false, Case::ObjectDeny::kObjectType},
    {"a deny entry in the object form for the object itself takes the write back", false,
     "O:BAD:(A;;0x6;;;BU)", kOk, "", 0, false, Case::ObjectDeny::kObjectItself},
    {"no access list at all", false, "O:BA", kFileOthers, "", kFileAll, false},
    {"a null access list", false, kNullList, kFileOthers, "", kFileAll, false},
    {"owned by another user", false, "O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BA)", kFileOwner,
     "S-1-5-21-1-2-3-1001", 0, false},
    {"owned by Users", false, "O:BUD:(A;;FA;;;BA)", kFileOwner, "S-1-5-32-545", 0, false},
    {"a file entry for deleting children means nothing", false, "O:BAD:(A;;0x40;;;BU)", kOk, "", 0,
     false},
    {"folder: Users may add files", true, "O:BAD:(A;;0x2;;;BU)", kFolderOthers, "S-1-5-32-545",
     kWriteData, false},
    {"folder: Users may delete what it holds", true, "O:BAD:(A;;0x40;;;BU)", kFolderOthers,
     "S-1-5-32-545", kDeleteChild, false},
    {"folder: Everyone has full control", true, "O:BAD:(A;OICI;FA;;;WD)", kFolderOthers, "S-1-1-0",
     kAll, false},
    {"folder: entries that pass down only do not apply", true,
     "O:BAD:(A;OICI;FA;;;BA)(A;OICIIO;FA;;;AU)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)", kOk, "", 0,
     false},
    {"folder: one made at the top of a drive", true,
     "O:%UD:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)"
     "(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
     kFolderOthers, "S-1-5-11", kModify, true},
    {"folder: owned by another user", true, "O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BA)", kFolderOwner,
     "S-1-5-21-1-2-3-1001", 0, false},
    {"folder: no access list at all", true, "O:BA", kFolderOthers, "", kAll, false},
    {"folder: a null access list", true, kNullList, kFolderOthers, "", kAll, false},
};

// The account the program runs as, as a SID string.
std::string UserSid() {
    HANDLE token = nullptr;
    alignas(8) BYTE room[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ||
        !GetTokenInformation(token, TokenUser, room, sizeof room, &needed)) {
        return {};
    }
    CloseHandle(token);
    char* text = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(room)->User.Sid, &text)) {
        return {};
    }
    std::string sid = text;
    LocalFree(text);
    return sid;
}

std::string WithUser(const char* sddl, const std::string& user) {
    std::string text = sddl;
    for (std::size_t at = text.find("%U"); at != std::string::npos; at = text.find("%U", at)) {
        text.replace(at, 2, user);
    }
    return text;
}

// Room for a row's access list with the object form of a deny entry put first.
struct ObjectDenyRoom {
    alignas(8) BYTE list[1024];
    SECURITY_DESCRIPTOR descriptor;
};

// `given` with a deny entry in the object form for Users (write and append) before its own
// entries: for the object itself, or naming an object type (the user class of a directory). The
// result points into `room` and `given`; nullptr when the system refuses a step.
PSECURITY_DESCRIPTOR WithObjectDenyFirst(PSECURITY_DESCRIPTOR given, Case::ObjectDeny kind,
                                         ObjectDenyRoom& room) {
    GUID userClass = {0xbf967aba, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}};
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL entries = nullptr;
    PSID owner = nullptr;
    PSID users = nullptr;
    auto* list = reinterpret_cast<PACL>(room.list);
    if (!GetSecurityDescriptorDacl(given, &present, &entries, &defaulted) || entries == nullptr ||
        !GetSecurityDescriptorOwner(given, &owner, &defaulted) ||
        !InitializeAcl(list, sizeof room.list, ACL_REVISION_DS) ||
        !ConvertStringSidToSidA("BU", &users)) {
        return nullptr;
    }
    // Laid out by hand: Wine's AddAccessDeniedObjectAce is not implemented. The object type, when
    // named, comes before the account's identifier.
    alignas(8) BYTE entry[sizeof(ACCESS_DENIED_OBJECT_ACE) + SECURITY_MAX_SID_SIZE] = {};
    auto* deny = reinterpret_cast<ACCESS_DENIED_OBJECT_ACE*>(entry);
    deny->Header.AceType = ACCESS_DENIED_OBJECT_ACE_TYPE;
    deny->Mask = kWriteData | kAppendData;
    BYTE* at = reinterpret_cast<BYTE*>(&deny->ObjectType);
    if (kind == Case::ObjectDeny::kObjectType) {
        deny->Flags = ACE_OBJECT_TYPE_PRESENT;
        std::memcpy(at, &userClass, sizeof userClass);
        at += sizeof userClass;
    }
    const DWORD sidLength = GetLengthSid(users);
    const BOOL copied = CopySid(sidLength, at, users);
    LocalFree(users);
    deny->Header.AceSize = static_cast<WORD>(at + sidLength - entry);
    if (!copied || !AddAce(list, ACL_REVISION_DS, MAXDWORD, entry, deny->Header.AceSize)) {
        return nullptr;
    }
    for (DWORD i = 0; i < entries->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(entries, i, &ace) || !AddAce(list, ACL_REVISION_DS, MAXDWORD, ace,
                                                 static_cast<const ACE_HEADER*>(ace)->AceSize)) {
            return nullptr;
        }
    }
    if (!InitializeSecurityDescriptor(&room.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&room.descriptor, owner, FALSE) ||
        !SetSecurityDescriptorDacl(&room.descriptor, TRUE, list, FALSE)) {
        return nullptr;
    }
    return &room.descriptor;
}

std::string SidOf(const unsigned char* bytes) {
    auto* sid = reinterpret_cast<PSID>(const_cast<unsigned char*>(bytes));
    if (!IsValidSid(sid)) {
        return "";
    }
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) {
        return "?";
    }
    std::string result = text;
    LocalFree(text);
    return result;
}

int RunTable() {
    const std::string user = UserSid();
    if (user.empty()) {
        std::printf("FAILED: the program's own account cannot be read: error %lu\n",
                    GetLastError());
        return 1;
    }
    PSID userSid = nullptr;
    ConvertStringSidToSidA(user.c_str(), &userSid);
    int failed = 0;
    for (const Case& c : kCases) {
        const std::string sddl = WithUser(c.sddl, user);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (c.sddl == kNullList) {
            descriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
            PSID administrators = nullptr;
            ConvertStringSidToSidA("BA", &administrators);
            InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION);
            SetSecurityDescriptorOwner(descriptor, administrators, FALSE);
            SetSecurityDescriptorDacl(descriptor, TRUE, nullptr, FALSE);
            DescriptorFinding finding{};
            const ModuleCheck verdict = DescriptorTrust(descriptor, userSid, c.folder, &finding);
            LocalFree(administrators);
            LocalFree(descriptor);
            const bool good =
                verdict == c.verdict && finding.noAccessList && finding.rights == c.rights;
            std::printf("%s: descriptor trust: %s%s\n", good ? "ok" : "FAILED", c.name,
                        good ? "" : ": not refused as open to everyone");
            failed += good ? 0 : 1;
            continue;
        }
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                  &descriptor, nullptr)) {
            std::printf("FAILED: descriptor trust: %s: the system does not take %s: error %lu\n",
                        c.name, sddl.c_str(), GetLastError());
            ++failed;
            continue;
        }
        ObjectDenyRoom room;
        PSECURITY_DESCRIPTOR judged = descriptor;
        if (c.objectDeny != Case::ObjectDeny::kNone) {
            judged = WithObjectDenyFirst(descriptor, c.objectDeny, room);
            if (judged == nullptr) {
                std::printf(
                    "FAILED: descriptor trust: %s: the object form of a deny entry cannot "
                    "be put before %s: error %lu\n",
                    c.name, sddl.c_str(), GetLastError());
                LocalFree(descriptor);
                ++failed;
                continue;
            }
        }
        DescriptorFinding finding{};
        const ModuleCheck verdict = DescriptorTrust(judged, userSid, c.folder, &finding);
        LocalFree(descriptor);
        const std::string blamed = SidOf(finding.trustee);
        const bool refused = c.verdict != ModuleCheck::kAccepted;
        const bool good =
            verdict == c.verdict && blamed == c.blamed &&
            (!refused || (finding.rights == c.rights && finding.inherited == c.inherited));
        if (good) {
            std::printf("ok: descriptor trust: %s\n", c.name);
        } else {
            std::printf(
                "FAILED: descriptor trust: %s: %s: verdict %d blaming '%s' for rights 0x%lX%s, "
                "expected %d blaming '%s' for 0x%lX%s\n",
                c.name, sddl.c_str(), static_cast<int>(verdict), blamed.c_str(),
                static_cast<unsigned long>(finding.rights), finding.inherited ? " inherited" : "",
                static_cast<int>(c.verdict), c.blamed, static_cast<unsigned long>(c.rights),
                c.inherited ? " inherited" : "");
            ++failed;
        }
    }
    LocalFree(userSid);
    return failed == 0 ? 0 : 1;
}

// The DACL part of a descriptor's string ("D:..."), which is what the check compares.
std::string AccessList(PSECURITY_DESCRIPTOR descriptor) {
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return "";
    }
    std::string result = text;
    LocalFree(text);
    return result;
}

int SetDescriptor(const char* path, const char* sddlWithUser) {
    const std::string sddl = WithUser(sddlWithUser, UserSid());
    PSECURITY_DESCRIPTOR given = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &given,
                                                              nullptr)) {
        std::printf("the system does not take %s: error %lu\n", sddl.c_str(), GetLastError());
        return 1;
    }
    if (!SetFileSecurityA(path, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, given)) {
        std::printf("cannot set the descriptor of %s: error %lu\n", path, GetLastError());
        LocalFree(given);
        return 1;
    }
    alignas(8) BYTE room[8192];
    DWORD needed = 0;
    if (!GetFileSecurityA(path, DACL_SECURITY_INFORMATION, room, sizeof room, &needed)) {
        std::printf("cannot read the descriptor of %s back: error %lu\n", path, GetLastError());
        LocalFree(given);
        return 1;
    }
    LocalFree(given);
    std::printf("%s\n", AccessList(room).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        return RunTable();
    }
    if (argc == 4 && std::strcmp(argv[1], "set") == 0) {
        return SetDescriptor(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: descriptor_trust [set PATH SDDL]\n");
    return 2;
}
