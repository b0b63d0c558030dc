// Who may put a link module where the host loads it: the driver passes over a module that anyone
// but the host's user or root could have written or replaced, and df1host says why in one line.
// Each case lays out the built media0.so in a station folder and checks both the digit that
// Open_yyy reports and df1host's reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "child_process.h"
#include "driver_host.h"

namespace {

namespace fs = std::filesystem;

// A user other than the test's own, for the cases that need root to hand a file over.
constexpr uid_t kOtherUser = 65534;
constexpr char kNoModule[] = "df1host: the driver accepted no link module: ";

// The built media0.so at `relative` in the station folder, its folders made on the way, each
// its owner's alone.
void PlaceModule(const StationFolder& folder, const std::string& relative) {
    const fs::path target = folder.root() / relative;
    for (fs::path inner = target.parent_path(); inner != folder.root();
         inner = inner.parent_path()) {
        fs::create_directories(inner);
        fs::permissions(inner, fs::perms::owner_all, fs::perm_options::replace);
    }
    folder.CopyIn(MEDIA0_PATH, relative);
}

void Mode(const StationFolder& folder, const std::string& relative, mode_t mode) {
    const fs::path path = relative.empty() ? folder.root() : folder.root() / relative;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void HandOver(const StationFolder& folder, const std::string& relative) {
    const fs::path path = relative.empty() ? folder.root() : folder.root() / relative;
    ASSERT_EQ(lchown(path.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0) << path;
}

void Link(const StationFolder& folder, const std::string& target, const std::string& name) {
    fs::create_symlink(target, folder.root() / name);
}

struct TrustCase {
    const char* name;
    void (*arrange)(const StationFolder& folder);
    bool needsRoot;  // hands a file over to another user
    int number;      // the digit Open_yyy reports
    // How df1host's line goes on after kNoModule, up to the owner's name where there is one;
    // nullptr when the module is accepted.
    const char* reason;

    friend void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }
};

const TrustCase kTrustCases[] = {
    {"module_its_owners_alone", [](const StationFolder& f) { PlaceModule(f, "media0.so"); }, false,
     0, nullptr},
    {"group_writable_module",
     [](const StationFolder& f) {
         PlaceModule(f, "media0.so");
         Mode(f, "media0.so", 0664);
     },
     false, -1, "../media0.so: its group may write it; chmod g-w ../media0.so\n"},
    {"world_writable_module",
     [](const StationFolder& f) {
         PlaceModule(f, "media0.so");
         Mode(f, "media0.so", 0646);
     },
     false, -1, "../media0.so: others may write it; chmod go-w ../media0.so\n"},
    {"foreign_owned_module",
     [](const StationFolder& f) {
         PlaceModule(f, "media0.so");
         HandOver(f, "media0.so");
     },
     true, -1, "../media0.so: it is owned by "},
    {"group_writable_folder",
     [](const StationFolder& f) {
         PlaceModule(f, "media0.so");
         Mode(f, "", 0770);
     },
     false, -1, "../media0.so: its group may write the station folder ..; chmod g-w ..\n"},
    {"world_writable_folder",
     [](const StationFolder& f) {
         PlaceModule(f, "media0.so");
         Mode(f, "", 0777);
     },
     false, -1, "../media0.so: others may write the station folder ..; chmod go-w ..\n"},
    {"foreign_owned_folder",
     [](const StationFolder& f) {
         PlaceModule(f, "media0.so");
         Mode(f, "", 0755);
         HandOver(f, "");
     },
     true, -1, "../media0.so: the station folder .. is owned by "},
    {"sticky_world_writable_folder",
     [](const StationFolder& f) {
         PlaceModule(f, "media0.so");
         Mode(f, "", 01777);
     },
     false, 0, nullptr},
    {"link_to_module_elsewhere",
     [](const StationFolder& f) {
         PlaceModule(f, "lib/media0.so");
         Link(f, "lib/media0.so", "media0.so");
     },
     false, 0, nullptr},
    {"absolute_link_to_module_elsewhere",
     [](const StationFolder& f) {
         PlaceModule(f, "lib/media0.so");
         Link(f, (f.root() / "lib/media0.so").string(), "media0.so");
     },
     false, 0, nullptr},
    {"link_to_group_writable_module",
     [](const StationFolder& f) {
         PlaceModule(f, "lib/media0.so");
         Mode(f, "lib/media0.so", 0664);
         Link(f, "lib/media0.so", "media0.so");
     },
     false, -1,
     "../media0.so: its group may write ../lib/media0.so, the file it leads to; chmod g-w "
     "../lib/media0.so\n"},
    {"link_to_foreign_owned_module",
     [](const StationFolder& f) {
         PlaceModule(f, "lib/media0.so");
         HandOver(f, "lib/media0.so");
         Link(f, "lib/media0.so", "media0.so");
     },
     true, -1, "../media0.so: ../lib/media0.so, the file it leads to, is owned by "},
    {"link_into_world_writable_folder",
     [](const StationFolder& f) {
         PlaceModule(f, "lib/media0.so");
         Mode(f, "lib", 0777);
         Link(f, "lib/media0.so", "media0.so");
     },
     false, -1, "../media0.so: others may write the folder ../lib; chmod go-w ../lib\n"},
    {"link_through_world_writable_folder",
     [](const StationFolder& f) {
         PlaceModule(f, "open/lib/media0.so");
         Mode(f, "open", 0777);
         Link(f, "open/lib/media0.so", "media0.so");
     },
     false, -1, "../media0.so: others may write the folder ../open; chmod go-w ../open\n"},
    {"link_into_sticky_folder",
     [](const StationFolder& f) {
         PlaceModule(f, "lib/media0.so");
         Mode(f, "lib", 01777);
         Link(f, "lib/media0.so", "media0.so");
     },
     false, 0, nullptr},
    {"link_through_a_linked_folder",
     [](const StationFolder& f) {
         PlaceModule(f, "open/lib/media0.so");
         Mode(f, "open", 0777);
         Link(f, "open/lib", "lib");
         Link(f, "lib/../lib/media0.so", "media0.so");
     },
     false, -1, "../media0.so: others may write the folder ../open; chmod go-w ../open\n"},
    {"link_owned_by_another_user",
     [](const StationFolder& f) {
         PlaceModule(f, "lib/media0.so");
         Link(f, "lib/media0.so", "media0.so");
         HandOver(f, "media0.so");
     },
     true, -1, "../media0.so: the symbolic link ../media0.so is owned by "},
    {"link_to_nothing", [](const StationFolder& f) { Link(f, "lib/media0.so", "media0.so"); },
     false, -1, "../media0.so: cannot reach ../lib: No such file or directory\n"},
    {"links_in_a_loop",
     [](const StationFolder& f) {
         Link(f, "loop", "media0.so");
         Link(f, "media0.so", "loop");
     },
     false, -1,
     "../media0.so: more symbolic links on the way to it than the driver follows, or a path too "
     "long, at ../media0.so\n"},
    {"pipe",
     [](const StationFolder& f) { ASSERT_EQ(mkfifo((f.root() / "media0.so").c_str(), 0600), 0); },
     false, -1, "../media0.so: it is not a regular file\n"},
};

class ModuleTrust : public DriverHost, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(ModuleTrust, PassedOverWithTheReason) {
    const TrustCase& c = GetParam();
    if (c.needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "handing a file to another user takes root";
    }
    folder.WriteStations({Station(1, kFamilyMicroLogix)});
    c.arrange(folder);
    ASSERT_FALSE(HasFatalFailure());

    const OpenReport report = Open();
    EXPECT_EQ(report.linkModuleNumber, c.number);
    EXPECT_EQ(report.result, c.number < 0 ? -1 : 0);
    if (c.reason == nullptr) {
        return;
    }
    // df1host loads the drevan.so that Open() put in the station folder.
    const ProgramRun run =
        RunProgram({DF1HOST_PATH, "-C", folder.host().string(), "read", "1", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind(std::string(kNoModule) + c.reason, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleTrust, ::testing::ValuesIn(kTrustCases), CaseName());

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using ModuleTrustReport = DriverHost;

// -v names every file that the search looked at, the one taken and why each other was not.
TEST_F(ModuleTrustReport, VerboseNamesEveryFileAndWhy) {
    PlaceModule(folder, "media0.so");
    PlaceModule(folder, "media1.so");
    Mode(folder, "media1.so", 0664);
    folder.WriteFile("media7.so", {0x7F, 'E', 'L', 'F'});
    PlaceModule(folder, "media_.so");
    // A MicroLogix refuses N7:105 before anything is sent; its COM1 leads nowhere.
    folder.WriteStations({Station(1, kFamilyMicroLogix)});
    Link(folder, "nowhere", "COM1");
    folder.CopyIn(DREVAN_PATH, "drevan.so");

    const ProgramRun run =
        RunProgram({DF1HOST_PATH, "-C", folder.host().string(), "-v", "read", "1", "N7:105"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    for (const char* line : {
             "link module ../media0.so: accepted\n",
             "link module ../media1.so: passed over: its group may write it; chmod g-w "
             "../media1.so\n",
             "link module ../media7.so: passed over: it does not carry the module seal; a module "
             "rebuilt or patched must be sealed again: seal_module ../media7.so\n",
             "link module ../media_.so: passed over: its name has no digit where the module "
             "number goes (media0 to media9)\n",
         }) {
        EXPECT_TRUE(Contains(run.out, line)) << line << "in:\n" << run.out;
    }
}

// detect copies the link modules into a folder of its own: a module passed over where it is must
// not pass there.
TEST_F(ModuleTrustReport, DetectTakesNoModuleThatTheDriverPassesOver) {
    PlaceModule(folder, "media0.so");
    Mode(folder, "media0.so", 0646);
    folder.CopyIn(DREVAN_PATH, "drevan.so");
    PlcSim plcsim({"--link", (folder.root() / "COM1").string()});

    const ProgramRun run =
        RunProgram({DF1HOST_PATH, "-C", folder.host().string(), "detect", "COM1"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(Contains(run.err, "others may write it; chmod go-w ")) << run.err;
    EXPECT_FALSE(Contains(run.err, "candidate 1 of")) << run.err;
}

}  // namespace
