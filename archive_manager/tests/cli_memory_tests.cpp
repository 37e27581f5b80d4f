// kelvane2-cli under a memory limit far below what crafted archives claim: memory follows the
// files' sizes and what the user asked for, and running out is one line with exit code 1.
#include "archive/compressed_file.h"
#include "archive/dir_tree.h"
#include "archive/pak_archive.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The program itself needs a few MiB; every fixture below asks for several times this limit
// when memory follows what the archive claims instead of what it is.
constexpr std::uint64_t kLimit = 32u << 20;

class MemoryLimit : public FolderTest {
protected:
    void SetUp() override {
        if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory exceeds any limit";
    }

    ProgramRun Limited(std::vector<std::string> args) const {
        args.insert(args.begin(), KELVANE2_CLI_PATH);
        return StartProgram(std::move(args), At(""), kLimit).Wait();
    }

    void WriteArchive(const std::string& base, const std::vector<std::uint8_t>& dir,
                      const std::string& pak) const {
        WriteBytes(root / (base + ".dir"), dir);
        WriteFileText(root / (base + ".pak"), pak);
    }
};

// One name 1,024 bytes deep, then `siblings` records of members that end beside each other at
// the bottom (all with the same character, so an open sees one member): every record repeats
// the whole name to whoever lists them, but the archive holds one member.
std::vector<std::uint8_t> DeepChainThenSiblings(std::size_t siblings) {
    std::vector<std::uint8_t> dir;
    for (std::size_t depth = 0; depth + 1 < kMaxMemberNameLength; ++depth) {
        dir.push_back('d');
        dir.push_back(DIR_HAS_CHILDREN);
    }
    for (std::size_t i = 0; i < siblings; ++i) {
        dir.push_back('x');
        dir.push_back(DIR_IS_MEMBER | (i + 1 < siblings ? DIR_MORE_SIBLINGS : 0));
        dir.insert(dir.end(), 8, 0);  // offset 0, length 0
    }
    return dir;
}

TEST_F(MemoryLimit, CraftedArchivesNeedMemoryForWhatTheyHoldNotForWhatTheyClaim) {
    // 60,000 records that each repeat a 1,024-byte name: 600 KB of DIR, 60 MB of names.
    WriteArchive("deep", DeepChainThenSiblings(60000), "");
    // A compressed member that honestly inflates to 64 MiB from 64 KB.
    {
        const auto packed = CompressBytes(std::vector<std::uint8_t>(64u << 20, 0));
        ASSERT_TRUE(packed.has_value());
        PakArchive pak;
        ASSERT_TRUE(pak.Open(At("claim"), PAK_MODE_WRITE));
        ASSERT_TRUE(pak.AddBytes("big.bin", *packed));
        ASSERT_TRUE(pak.Close());
    }
    const std::string deep_name = std::string(kMaxMemberNameLength - 1, 'd') + "x";
    const struct {
        std::vector<std::string> args;
        std::string out_part;
    } cases[] = {
        {{"verify", At("deep")}, "1 members, 0 compressed, 0 PAK bytes, 0 used by no member, no damage"},
        {{"delete", At("deep"), deep_name}, ""},
        {{"verify", At("claim")}, "1 members, 1 compressed,"},
        {{"extract", "--decompress", At("claim"), At("out")}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramRun run = Limited(c.args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.out.find(c.out_part), std::string::npos) << run.out;
    }
    EXPECT_EQ(fs::file_size(At("out/big.bin")), 64u << 20);
    EXPECT_EQ(fs::file_size(At("deep.dir")), 0u);  // the delete went through
}

TEST_F(MemoryLimit, RunningOutOfMemoryIsOneLineAndExitCodeOne) {
    // 27,000 distinct names of 42 bytes: a 2.4 MB DIR whose name tree needs over 50 MB.
    std::vector<unsigned char> letters;
    for (int c = 'a'; c <= 'z'; ++c) letters.push_back(static_cast<unsigned char>(c));
    for (int c = '0'; c <= '9'; ++c) letters.push_back(static_cast<unsigned char>(c));
    for (int c = 0x80; c <= 0xFF; ++c) letters.push_back(static_cast<unsigned char>(c));
    DirTree tree;
    for (unsigned char first : letters)
        for (unsigned char second : letters)
            tree.Insert(std::string{char(first), char(second)} + std::string(40, 'z'), 0, 0);
    WriteArchive("wide", tree.Write(), "");

    const ProgramRun run = Limited({"list", At("wide")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "kelvane2-cli: list: out of memory; the command did not finish\n");
}

}  // namespace
