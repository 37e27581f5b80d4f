// kelvane2-cli run as a program: exit codes, output, and no terminal on standard input.
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class Kelvane2Cli : public FolderTest {
protected:
    // Runs the program in `folder` (relative to root) with standard input from /dev/null.
    ProgramRun Cli(std::vector<std::string> args, const std::string& folder = "") const {
        args.insert(args.begin(), KELVANE2_CLI_PATH);
        return RunProgram(std::move(args), At(folder));
    }
};

TEST_F(Kelvane2Cli, WrongUsageExitsTwoWithAUsageLine) {
    // An empty list, an unknown command, too few or too many words, and an unknown option in add.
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
        const ProgramRun run = Cli(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST_F(Kelvane2Cli, HelpPrintsTheUsageOnStandardOutput) {
    const std::vector<std::vector<std::string>> cases = {
        {"-h"}, {"--help"}, {"list", "--help"}, {"extract", "-h"}, {"add", "x", "--help", "*"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const ProgramRun run = Cli(args);
        EXPECT_EQ(run.exit_code, 0);
        // The usage starts with the named command's line, and a help flag alone starts with
        // list's.
        EXPECT_EQ(run.out.rfind("usage: kelvane2-cli " + (args.size() > 1 ? args[0] : "list"), 0),
                  0u)
            << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(Kelvane2Cli, AnArchiveEmptiedByDeleteListsAndVerifiesAsEmpty) {
    Put("src/a.txt", "a");
    ASSERT_EQ(Cli({"add", At("x"), "a.txt"}, "src").exit_code, 0);
    ASSERT_EQ(Cli({"delete", At("x"), "a.txt"}).exit_code, 0);
    // Deleting the last member leaves an empty archive behind rather than removing its files.
    ASSERT_EQ(fs::file_size(At("x.pak")), 0u);

    const ProgramRun list = Cli({"list", At("x")});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    // An empty archive still prints the total line, with 0 in the length column.
    EXPECT_NE(list.out.find("           0  0 files\n"), std::string::npos) << list.out;
    const ProgramRun verify = Cli({"verify", At("x")});
    EXPECT_EQ(verify.exit_code, 0) << verify.err;
    EXPECT_EQ(verify.out, At("x.pak") + ": 0 members, 0 compressed, 0 PAK bytes, 0 used by no "
                                        "member, no damage\n");
}

TEST_F(Kelvane2Cli, DeletingADamagedMemberRepairsTheArchive) {
    Put("src/a.txt", "aaaa");
    Put("src/b.txt", "bbbb");
    ASSERT_EQ(Cli({"add", At("x"), "a.txt", "b.txt"}, "src").exit_code, 0);
    // a.txt sits at bytes 0 to 3 and b.txt at 4 to 7; cutting the PAK to 6 bytes leaves b.txt with
    // 2 of its 4.
    fs::resize_file(At("x.pak"), 6);  // b.txt, added last, lost half its bytes
    EXPECT_EQ(Cli({"verify", At("x")}).exit_code, 1);

    const ProgramRun remove = Cli({"delete", At("x"), "b.txt"});
    // Deleting rebuilds the archive without the damaged member, so verify passes again and a.txt
    // still extracts.
    EXPECT_EQ(remove.exit_code, 0) << remove.err;
    EXPECT_EQ(Cli({"verify", At("x")}).exit_code, 0);
    EXPECT_EQ(Cli({"extract", At("x"), At("out")}).exit_code, 0);
    EXPECT_EQ(Get("out/a.txt"), "aaaa");
}

TEST_F(Kelvane2Cli, AddListExtractRoundTripWithCompression) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 10) + "\n";
    Put("src/car/body.txt", text);
    Put("src/car/textures/paint.tga", text + "tga");
    Put("src/car/tiny", "t");

    fs::create_directory(At("pak"));
    ProgramRun add = Cli({"add", At("pak/sample"), "--compress", "car/*.*"}, "src");
    EXPECT_EQ(add.exit_code, 0) << add.err;
    // The DIR is created beside the PAK under the same base name.
    EXPECT_TRUE(fs::exists(At("pak/sample.dir")));

    // An upper-case .PAK extension still names the same archive.
    const ProgramRun list = Cli({"list", At("pak/sample.PAK")});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(list.out.rfind(" Offset     Length     Name\n--------  ----------  ----------\n", 0),
              0u);
    EXPECT_NE(list.out.find("  car\\textures\\paint.tga\n"), std::string::npos);
    EXPECT_NE(list.out.find("  3 files\n"), std::string::npos);

    const ProgramRun extract = Cli({"extract", At("pak/sample"), At("out"), "--decompress"});
    EXPECT_EQ(extract.exit_code, 0) << extract.err;
    EXPECT_EQ(ReadFileText(root / "out/car/body.txt"), text);
    EXPECT_EQ(ReadFileText(root / "out/car/textures/paint.tga"), text + "tga");
    EXPECT_EQ(ReadFileText(root / "out/car/tiny"), "t");

    // Without --decompress the stored (compressed) bytes come out; names may use '/'.
    const ProgramRun stored = Cli({"extract", At("pak/sample"), At("raw"), "car/body.txt"});
    EXPECT_EQ(stored.exit_code, 0) << stored.err;
    // A smaller file proves the stored bytes are the compressed ones.
    EXPECT_LT(fs::file_size(At("raw/car/body.txt")), text.size());
}

TEST_F(Kelvane2Cli, FailuresExitOneWithAMessage) {
    Put("src/a.txt", "a");
    const ProgramRun missing = Cli({"list", At("nothing")});
    EXPECT_EQ(missing.exit_code, 1);
    // A missing DIR fails at the first open, before any listing.
    EXPECT_EQ(missing.err, "Open(): Error opening " + At("nothing.dir") + " for read\n");

    const ProgramRun no_match = Cli({"add", At("x"), "*.none", "a.txt"}, "src");
    EXPECT_EQ(no_match.exit_code, 1);
    EXPECT_EQ(no_match.err, "kelvane2-cli: *.none matches no file\n");
    // An unmatched pattern gives exit code 1 but does not stop the patterns that matched.
    EXPECT_EQ(Cli({"list", At("x")}).exit_code, 0);  // a.txt still went in

    const ProgramRun not_there = Cli({"extract", At("x"), At("out"), "b.txt"});
    EXPECT_EQ(not_there.exit_code, 1);
    EXPECT_EQ(not_there.err, "Extract(): b.txt not found in pack file\n");
}

TEST_F(Kelvane2Cli, ExistingFileWithoutTerminalAnswersQuit) {
    Put("src/a.txt", "from archive");
    Put("src/b.txt", "from archive");
    ASSERT_EQ(Cli({"add", At("x"), "*.txt"}, "src").exit_code, 0);
    Put("out/a.txt", "mine");

    const ProgramRun run = Cli({"extract", At("x"), At("out"), "a.txt", "b.txt"});
    EXPECT_EQ(run.exit_code, 1);
    // With standard input from /dev/null the prompt is answered q, which is echoed with the reason
    // and the option to use.
    EXPECT_EQ(run.err, "Extract(): " + At("out") + "/a.txt [Overwrite? (Y,N,A,Q)] q\n"
                       "kelvane2-cli: the answer is Q because there is no terminal to ask; use "
                       "--overwrite-all to overwrite existing files\n");
    EXPECT_EQ(ReadFileText(root / "out/a.txt"), "mine");
    EXPECT_FALSE(fs::exists(At("out/b.txt")));  // Q stops the whole command

    // --overwrite-all may come before the archive name.
    const ProgramRun forced = Cli({"extract", "--overwrite-all", At("x"), At("out")});
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(ReadFileText(root / "out/a.txt"), "from archive");
}

TEST_F(Kelvane2Cli, RefusedAddsLeaveNoArchiveBehind) {
    Put("src/a.txt", "a");
    fs::create_directory(At("pak"));
    const std::string no_folder_part =
        ": member names take the pattern's folder part, which must be relative, without a drive "
        "or \"..\"; run the command inside that folder instead\n";
    const struct {
        std::string pattern;
        std::string error;
    } cases[] = {
        {At("src") + "/*", no_folder_part},
        {"../src/*", no_folder_part},
        {"sub/../../src/a.txt", no_folder_part},
        {"C:src/*", no_folder_part},
        {"*.none", " matches no file\n"},
    };
    // Each refused pattern must fail before any archive is made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const ProgramRun run = Cli({"add", At("pak/x"), c.pattern}, "src");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "kelvane2-cli: " + c.pattern + c.error)
            << run.err;
        // The refusal comes before the archive is opened, so no empty PAK and DIR appear.
        EXPECT_TRUE(fs::is_empty(At("pak")));  // no empty PAK and DIR made for nothing
    }

    // An archive that existed before stays, even when nothing goes in.
    ASSERT_EQ(Cli({"add", At("pak/x"), "a.txt"}, "src").exit_code, 0);
    EXPECT_EQ(Cli({"add", At("pak/x"), "*.none"}, "src").exit_code, 1);
    EXPECT_EQ(Cli({"list", At("pak/x")}).exit_code, 0);
}

TEST_F(Kelvane2Cli, AddToAReadOnlyArchiveRewritesNothing) {
    Put("src/a.txt", "a");
    Put("src/b.txt", "b");
    ASSERT_EQ(Cli({"add", At("x"), "a.txt", "b.txt"}, "src").exit_code, 0);
    for (const char* read_only : {"x.pak", "x.dir"}) {
        SCOPED_TRACE(read_only);
        fs::permissions(At(read_only), fs::perms::owner_read);
        const std::string dir = Get("x.dir");
        // The inode shows whether the DIR was replaced by a new file, which equal content alone
        // would not reveal.
        const auto inode = [&] {
            struct stat status {};
            ::stat(At("x.dir").c_str(), &status);
            return status.st_ino;
        };
        const auto inode_before = inode();

        const ProgramRun run = Cli({"add", At("x"), "a.txt"}, "src");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "kelvane2-cli: " + At("x.pak") + " or .dir is read only.\n");
        EXPECT_EQ(inode(), inode_before);
        EXPECT_EQ(Get("x.dir"), dir);
        // Write permission comes back so the next case starts from a writable archive and the
        // folder can be removed.
        fs::permissions(At(read_only), fs::perms::owner_read | fs::perms::owner_write);
    }
}

}  // namespace
