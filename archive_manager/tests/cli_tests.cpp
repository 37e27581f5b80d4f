// kelvane2-cli run as a program: exit codes, output, and no terminal on standard input.
#include "common/tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

class Kelvane2Cli : public ::testing::Test {
protected:
    TempFolder logs;
    TempFolder root;
    ScopedEnv log_dir{"VELMAR_LOG_DIR", logs.path().string()};

    std::string At(const std::string& relative) const { return (root / relative).string(); }
    void Put(const std::string& relative, const std::string& text) const {
        fs::create_directories((root / relative).parent_path());
        WriteFileText(root / relative, text);
    }

    // Runs the program in `folder` (relative to root) with standard input from /dev/null.
    CliRun Cli(std::vector<std::string> args, const std::string& folder = "") const {
        args.insert(args.begin(), KELVANE2_CLI_PATH);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string out_path = At(".out"), err_path = At(".err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string dir = At(folder);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        pid_t pid = 0;
        CliRun run;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = ReadFileText(out_path);
        run.err = ReadFileText(err_path);
        fs::remove(out_path);
        fs::remove(err_path);
        return run;
    }
};

TEST_F(Kelvane2Cli, WrongUsageExitsTwoWithAUsageLine) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"list"},
        {"list", "a", "b"},
        {"add", "x"},
        {"add", "x", "--shrink", "*"},
        {"extract", "x"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " ...");
        const CliRun run = Cli(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST_F(Kelvane2Cli, AddListExtractRoundTripWithCompression) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 10) + "\n";
    Put("src/car/body.txt", text);
    Put("src/car/textures/paint.tga", text + "tga");
    Put("src/car/tiny", "t");

    fs::create_directory(At("pak"));
    CliRun add = Cli({"add", At("pak/sample"), "--compress", "car/*.*"}, "src");
    EXPECT_EQ(add.exit_code, 0) << add.err;
    EXPECT_TRUE(fs::exists(At("pak/sample.dir")));

    const CliRun list = Cli({"list", At("pak/sample.PAK")});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(list.out.rfind(" Offset     Length     Name\n--------  ----------  ----------\n", 0),
              0u);
    EXPECT_NE(list.out.find("  car\\textures\\paint.tga\n"), std::string::npos);
    EXPECT_NE(list.out.find("  3 files\n"), std::string::npos);

    const CliRun extract = Cli({"extract", At("pak/sample"), At("out"), "--decompress"});
    EXPECT_EQ(extract.exit_code, 0) << extract.err;
    EXPECT_EQ(ReadFileText(root / "out/car/body.txt"), text);
    EXPECT_EQ(ReadFileText(root / "out/car/textures/paint.tga"), text + "tga");
    EXPECT_EQ(ReadFileText(root / "out/car/tiny"), "t");

    // Without --decompress the stored (compressed) bytes come out; names may use '/'.
    const CliRun stored = Cli({"extract", At("pak/sample"), At("raw"), "car/body.txt"});
    EXPECT_EQ(stored.exit_code, 0) << stored.err;
    EXPECT_LT(fs::file_size(At("raw/car/body.txt")), text.size());
}

TEST_F(Kelvane2Cli, FailuresExitOneWithAMessage) {
    Put("src/a.txt", "a");
    const CliRun missing = Cli({"list", At("nothing")});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "Open(): Error opening " + At("nothing.dir") + " for read\n");

    const CliRun no_match = Cli({"add", At("x"), "*.none", "a.txt"}, "src");
    EXPECT_EQ(no_match.exit_code, 1);
    EXPECT_EQ(no_match.err, "kelvane2-cli: *.none matches no file\n");
    EXPECT_EQ(Cli({"list", At("x")}).exit_code, 0);  // a.txt still went in

    const CliRun not_there = Cli({"extract", At("x"), At("out"), "b.txt"});
    EXPECT_EQ(not_there.exit_code, 1);
    EXPECT_EQ(not_there.err, "Extract(): b.txt not found in pack file\n");
}

TEST_F(Kelvane2Cli, ExistingFileWithoutTerminalAnswersQuit) {
    Put("src/a.txt", "from archive");
    Put("src/b.txt", "from archive");
    ASSERT_EQ(Cli({"add", At("x"), "*.txt"}, "src").exit_code, 0);
    Put("out/a.txt", "mine");

    const CliRun run = Cli({"extract", At("x"), At("out"), "a.txt", "b.txt"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Extract(): " + At("out") + "/a.txt [Overwrite? (Y,N,A,Q)] q\n");
    EXPECT_EQ(ReadFileText(root / "out/a.txt"), "mine");
    EXPECT_FALSE(fs::exists(At("out/b.txt")));  // Q stops the whole command

    const CliRun forced = Cli({"extract", "--overwrite-all", At("x"), At("out")});
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(ReadFileText(root / "out/a.txt"), "from archive");
}

}  // namespace
