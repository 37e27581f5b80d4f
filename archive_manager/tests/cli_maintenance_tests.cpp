// kelvane2-cli delete and verify, run in-process through the command table.
#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "archive_manager/cli_commands.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MaintenanceCommands : public FolderTest {
public:  // the damage table reaches in through lambdas
    using FolderTest::At;
    using FolderTest::root;

    // Runs the command table in this process and captures both streams through gtest's capture
    // hooks; the fields match a real program run, so the checks read the same.
    static ProgramRun Cli(const std::vector<std::string>& args) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ProgramRun run;
        run.exit_code = RunCli(args);
        run.out = testing::internal::GetCapturedStdout();
        run.err = testing::internal::GetCapturedStderr();
        return run;
    }

    // cars: plain members in a folder, a compressed member, and 4 bytes no member uses
    // (a.txt was added twice).
    void MakeArchive() {
        // Repeating rows compress well, so packed.txt is a real compressed member.
        std::string text;
        for (int i = 0; i < 500; ++i) text += "row " + std::to_string(i % 7) + "\n";
        const auto packed = CompressBytes(AsBytes(text));
        ASSERT_TRUE(packed.has_value());
        PakArchive archive;
        ASSERT_TRUE(archive.Open(At("cars"), PAK_MODE_WRITE));
        archive.AddBytes("a.txt", AsBytes("aaaa"));
        // The second a.txt replaces the first, leaving the four bytes of "aaaa" in the PAK that no
        // member uses; verify reports them.
        archive.AddBytes("a.txt", AsBytes("bb"));
        archive.AddBytes("sub\\b.bin", AsBytes("binary"));
        archive.AddBytes("sub\\c.txt", AsBytes("see"));
        archive.AddBytes("packed.txt", *packed);
        ASSERT_TRUE(archive.Close());
    }

    std::vector<std::string> MemberNames() const {
        PakArchive archive;
        std::vector<std::string> names;
        // A sentinel name makes the comparison fail visibly when the archive cannot open.
        if (!archive.Open(At("cars"), PAK_MODE_READ)) return {"<cannot open>"};
        for (const PakEntry& entry : archive.ListEntries()) names.push_back(entry.name);
        return names;
    }

    // The offset and the bytes of member `name`.
    std::uint32_t OffsetOf(const std::string& name) const {
        PakArchive archive;
        // EXPECT rather than ASSERT, since ASSERT cannot return a value; a failure is recorded and
        // 0 comes back.
        EXPECT_TRUE(archive.Open(At("cars"), PAK_MODE_READ));
        for (const PakEntry& entry : archive.ListEntries())
            if (entry.name == name) return entry.offset;
        ADD_FAILURE() << "no member " << name;
        return 0;
    }
    std::string BytesOf(const std::string& name) const {
        PakArchive archive;
        EXPECT_TRUE(archive.Open(At("cars"), PAK_MODE_READ));
        for (const PakEntry& entry : archive.ListEntries())
            if (entry.name == name)
                return std::string(archive.pak_bytes().begin() + entry.offset,
                                   archive.pak_bytes().begin() + entry.offset + entry.length);
        ADD_FAILURE() << "no member " << name;
        return {};
    }

    void FlipByte(const std::string& file, std::uint64_t at) const {
        std::string bytes = ReadFileText(root / file);
        // XOR with 0x5A changes the byte for certain; at() throws when `at` lies past the file's
        // end.
        bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x5A);
        WriteFileText(root / file, bytes);
    }
};

TEST_F(MaintenanceCommands, VerifySummarisesAnIntactArchive) {
    MakeArchive();
    // The archive is named by its DIR, with an upper-case extension, and still reports on
    // cars.pak.
    const ProgramRun run = Cli({"verify", At("cars.DIR")});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The expected summary takes the PAK size from the file, so it does not depend on how well
    // packed.txt compressed.
    const std::uint64_t pak_size = fs::file_size(At("cars.pak"));
    EXPECT_EQ(run.out, At("cars.pak") + ": 4 members, 1 compressed, " + std::to_string(pak_size) +
                           " PAK bytes, 4 used by no member, no damage\n");
}

TEST_F(MaintenanceCommands, VerifyReportsEveryKindOfDamage) {
    struct Case {
        const char* what;
        std::function<void(MaintenanceCommands&)> damage;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"DIR cut short inside a record",
         [](MaintenanceCommands& t) { fs::resize_file(t.At("cars.dir"), fs::file_size(t.At("cars.dir")) - 3); },
         "cars.dir is damaged"},
        {"bytes after the last record",
         [](MaintenanceCommands& t) { WriteFileText(t.root / "cars.dir", ReadFileText(t.root / "cars.dir") + "x"); },
         "cars.dir is damaged"},
        {"member past the PAK end",
         [](MaintenanceCommands& t) { fs::resize_file(t.At("cars.pak"), t.OffsetOf("packed.txt") + 3); },
         "runs past the end of the PAK"},
        {"corrupt compressed data",
         [](MaintenanceCommands& t) { t.FlipByte("cars.pak", t.OffsetOf("packed.txt") + 20); },
         "member packed.txt (offset"},  // and "is a damaged compressed file"
        {"compressed header stating another length",
         [](MaintenanceCommands& t) { t.FlipByte("cars.pak", t.OffsetOf("packed.txt") + 4); },
         "is a damaged compressed file"},
        {"no DIR", [](MaintenanceCommands& t) { fs::remove(t.At("cars.dir")); },
         "cannot read the DIR file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh folder each case keeps one case's damage out of the next.
        fs::remove_all(root.path());
        fs::create_directories(root.path());
        MakeArchive();
        test.damage(*this);
        const ProgramRun run = Cli({"verify", At("cars")});
        EXPECT_EQ(run.exit_code, 1);
        // rfind at position 0 checks that the error text starts with the program's prefix.
        EXPECT_EQ(run.err.rfind("kelvane2-cli: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(test.problem), std::string::npos) << run.err;
        // Each problem is one line on standard error, so the summary's count must match: one line
        // gives ", 1 problem", three give ", 3 problems".
        const auto lines = std::count(run.err.begin(), run.err.end(), '\n');
        const std::string verdict =
            lines == 1 ? ", 1 problem\n" : ", " + std::to_string(lines) + " problems\n";
        EXPECT_TRUE(run.out.ends_with(verdict)) << run.out;
    }
}

TEST_F(MaintenanceCommands, DeleteRebuildsWithoutTheNamedMembers) {
    MakeArchive();
    const std::string packed_before = BytesOf("packed.txt");
    std::vector<std::string> before = MemberNames();

    // Names match regardless of case and with '/' for '\\', so SUB/B.BIN removes sub\b.bin.
    const ProgramRun run = Cli({"delete", At("cars.pak"), "SUB/B.BIN", "a.txt"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    // std::erase keeps the order of the remaining names, which must match the rebuilt archive's
    // order.
    std::erase(before, "sub\\b.bin");
    std::erase(before, "a.txt");
    EXPECT_EQ(MemberNames(), before);

    const ProgramRun verify = Cli({"verify", At("cars")});
    EXPECT_EQ(verify.exit_code, 0) << verify.err;
    EXPECT_NE(verify.out.find("2 members, 1 compressed"), std::string::npos) << verify.out;
    // The rebuild drops the four bytes left by the replaced a.txt.
    EXPECT_NE(verify.out.find(" 0 used by no member"), std::string::npos) << verify.out;
    EXPECT_EQ(BytesOf("packed.txt"), packed_before);  // still compressed, byte for byte
}

TEST_F(MaintenanceCommands, DeleteRefusalsExitOneAndRewriteNothing) {
    MakeArchive();
    const std::string pak = ReadFileText(root / "cars.pak"), dir = ReadFileText(root / "cars.dir");

    // a.txt exists, but the unknown names (sub is a folder, not a member) refuse the whole delete
    // and are reported together.
    const ProgramRun missing = Cli({"delete", At("cars"), "a.txt", "nope.tga", "sub"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "kelvane2-cli: " + At("cars.pak") + ": no member named nope.tga, sub\n");

    // A read-only DIR is caught before any rewrite begins.
    fs::permissions(At("cars.dir"), fs::perms::owner_read);
    const ProgramRun read_only = Cli({"delete", At("cars"), "a.txt"});
    EXPECT_EQ(read_only.exit_code, 1);
    EXPECT_EQ(read_only.err, "kelvane2-cli: checking that the archive is writable failed: " +
                                 At("cars.dir") + " is read-only\n");

    // Neither refusal left a trace in either file.
    EXPECT_EQ(ReadFileText(root / "cars.pak"), pak);
    EXPECT_EQ(ReadFileText(root / "cars.dir"), dir);

    const ProgramRun usage = Cli({"delete", At("cars")});
    // No member names is a usage error, exit code 2, not a failure.
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_NE(usage.err.find("usage: kelvane2-cli delete ARCHIVE NAME..."), std::string::npos);
}

}  // namespace
