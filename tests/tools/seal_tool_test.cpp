// seal_module as a program: its usage, what it does to a file, and its exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "driver_host.h"
#include "module_seal.h"
#include "random_bytes.h"
#include "station_folder.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(SealTool, HelpSaysWhatItDoesAndExitsWithZero) {
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun run = RunProgram({SEAL_TOOL_PATH, option});
        EXPECT_EQ(run.exitStatus, 0) << option;
        EXPECT_TRUE(Contains(run.out, "usage: seal_module FILE\n")) << run.out;
        EXPECT_TRUE(Contains(run.out, "by appending three bytes")) << run.out;
        EXPECT_TRUE(Contains(run.out,
                             "Exit status: 0 FILE carries the seal, 1 it could not be "
                             "read or written, 2 a usage error."))
            << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(SealTool, UsageErrorsExitWithTwoAndTouchNothing) {
    StationFolder folder;
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } rows[] = {
        {{}, "seal_module: expected one FILE"},
        {{"a", "b"}, "seal_module: expected one FILE"},
        {{"--seal"}, "seal_module: unknown option --seal (a file of that name: ./--seal)"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> command{SEAL_TOOL_PATH};
        command.insert(command.end(), row.arguments.begin(), row.arguments.end());
        const ProgramRun run = RunProgram(command);
        EXPECT_EQ(run.exitStatus, 2) << row.message;
        EXPECT_TRUE(Contains(run.err, row.message)) << run.err;
        EXPECT_TRUE(Contains(run.err, "usage: seal_module FILE")) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(fs::is_empty(folder.host()));
}

TEST(SealTool, AppendsThreeBytesOnceAndLeavesASealedFileAsItIs) {
    StationFolder folder;
    folder.WriteFile("media3.so", {0x7F, 'E', 'L', 'F', 1, 2, 3});
    const fs::path file = folder.root() / "media3.so";

    ProgramRun run = RunProgram({SEAL_TOOL_PATH, file.string()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::uint8_t> sealed = folder.ReadFile("media3.so");
    ASSERT_EQ(sealed.size(), 10u);
    EXPECT_EQ(std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + 7),
              (std::vector<std::uint8_t>{0x7F, 'E', 'L', 'F', 1, 2, 3}));
    ByteSums sums{0, 0};
    AddBytes(sums, sealed.data(), sealed.size());
    EXPECT_EQ(sums.sum, kSealSum);
    EXPECT_EQ(sums.exclusiveOr, kSealXor);

    run = RunProgram({SEAL_TOOL_PATH, file.string()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(folder.ReadFile("media3.so"), sealed);
}

TEST(SealTool, AFileThatCannotBeOpenedExitsWithOne) {
    StationFolder folder;
    const ProgramRun run = RunProgram({SEAL_TOOL_PATH, (folder.root() / "missing.so").string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, "seal_module: cannot open " +
                                      (folder.root() / "missing.so").string() +
                                      ": No such file or directory"))
        << run.err;
    EXPECT_FALSE(fs::exists(folder.root() / "missing.so"));
}

TEST(SealTool, SealedFilesCarryTheSealWhateverTheirBytes) {
    StationFolder folder;
    for (unsigned seed = 0; seed < 20; ++seed) {
        const std::string name = "module" + std::to_string(seed);
        WriteSealedModule(folder, name, RandomBytes(seed * 37, seed));
        const std::vector<std::uint8_t> sealed = folder.ReadFile(name);
        unsigned sum = 0;
        unsigned exclusiveOr = 0;
        for (std::uint8_t byte : sealed) {
            sum = (sum + byte) & 0xFF;
            exclusiveOr ^= byte;
        }
        EXPECT_EQ(sum, 0xD7u) << name;
        EXPECT_EQ(exclusiveOr, 0x4Bu) << name;
        EXPECT_EQ(sealed.size(), seed * 37 + 3) << name;

        // Sealing a sealed file changes nothing.
        WriteSealedModule(folder, name, sealed);
        EXPECT_EQ(fs::file_size(folder.root() / name), sealed.size()) << name;
    }
}

}  // namespace
