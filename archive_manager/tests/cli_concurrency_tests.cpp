// kelvane2-cli runs that write one archive at the same time, as real processes: no member is
// lost or mixed up, and a writer that cannot get the archive says so and exits non-zero.
#include "archive/pak_archive.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Contents = std::map<std::string, std::string>;

// Fixed pseudo-random bytes: a linear congruential step seeded by the hash of `seed`, keeping bits
// 16 to 23 of each state, so one seed gives the same bytes on each call with the same standard
// library.
std::string Bytes(const std::string& seed, std::size_t size) {
    std::string text;
    unsigned state = static_cast<unsigned>(std::hash<std::string>{}(seed));
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text.push_back(static_cast<char>(state >> 16));
    }
    return text;
}

class ConcurrentWriters : public FolderTest {
protected:
    // Files for one side of a race: `count` files of their own, and "shared.bin", a name both
    // sides add with different bytes.
    Contents MakeSide(const std::string& side, int count) {
        Contents files;
        for (int i = 0; i < count; ++i) {
            const std::string name = side + std::to_string(i) + ".bin";
            // Sizes grow by 37 bytes per file, from 16,384 for i = 0 to 17,235 for i = 23, so no
            // two members of one side share a length.
            files[name] = Bytes(side + name, 16 * 1024 + 37 * i);
        }
        // Seeded with the side, so the two sides' shared.bin hold different bytes and the winner
        // can be told apart.
        files["shared.bin"] = Bytes(side + "shared", 20000);
        // Files go under a folder named for the side, and the add runs inside that folder, so
        // member names carry no folder part.
        for (const auto& [name, bytes] : files) Put(side + "/" + name, bytes);
        return files;
    }

    // Starts the program in `folder` (relative to root) without waiting, so two of these overlap
    // until each is waited on.
    RunningProgram Cli(std::vector<std::string> args, const std::string& folder = "") const {
        args.insert(args.begin(), KELVANE2_CLI_PATH);
        return StartProgram(std::move(args), At(folder));
    }

    Contents Members() const {
        PakArchive pak;
        Contents members;
        // A sentinel member makes every later comparison fail visibly instead of matching an empty
        // map.
        if (!pak.Open(At("game"), PAK_MODE_READ)) return {{"<cannot open>", ""}};
        for (const PakEntry& entry : pak.ListEntries()) {
            const auto bytes = pak.pak_bytes();
            // Widening to 64 bits keeps offset plus length from wrapping; a member that runs past
            // the PAK gets a marker instead of an out-of-range read.
            if (std::uint64_t{entry.offset} + entry.length > bytes.size())
                members[entry.name] = "<outside the PAK>";
            else
                members[entry.name] = std::string(bytes.begin() + entry.offset,
                                                  bytes.begin() + entry.offset + entry.length);
        }
        return members;
    }

    // Every member of `side` is in `members` with its own bytes ("shared.bin" aside).
    static void ExpectAllOf(const Contents& side, const Contents& members, const char* what) {
        for (const auto& [name, bytes] : side) {
            // Both sides add shared.bin, so only one side's bytes can be there; the caller checks
            // it on its own.
            if (name == "shared.bin") continue;
            const auto found = members.find(name);
            // ASSERT returns from the function before `found` is dereferenced when the name is
            // missing.
            ASSERT_NE(found, members.end()) << what << " lost " << name;
            EXPECT_TRUE(found->second == bytes) << what << ": " << name << " holds other bytes";
        }
    }

    void ExpectNoDamage() const {
        const ProgramRun verify = RunProgram({KELVANE2_CLI_PATH, "verify", At("game")}, At(""));
        EXPECT_EQ(verify.exit_code, 0) << verify.err;
    }

    // Both halves go so each round starts with no archive and the race also covers creating it.
    void RemoveArchive() const {
        fs::remove(At("game.pak"));
        fs::remove(At("game.dir"));
    }
};

TEST_F(ConcurrentWriters, TwoAddsAtOnceKeepEveryMemberWithItsOwnBytes) {
    const Contents a = MakeSide("a", 24), b = MakeSide("b", 24);
    // Twenty rounds, because the processes interleave differently from run to run.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RemoveArchive();
        // Both processes are started before either is waited on, so their adds overlap.
        RunningProgram first = Cli({"add", At("game"), "*"}, "a");
        RunningProgram second = Cli({"add", At("game"), "*"}, "b");
        const ProgramRun one = first.Wait(), two = second.Wait();
        // Both wait for the other rather than give up: the wait is far longer than an add.
        ASSERT_EQ(one.exit_code, 0) << one.err;
        ASSERT_EQ(two.exit_code, 0) << two.err;

        const Contents members = Members();
        // 25 files per side (24 own plus shared.bin), and shared.bin counts once: 25 + 25 - 1 =
        // 49.
        EXPECT_EQ(members.size(), a.size() + b.size() - 1);
        ExpectAllOf(a, members, "the first add");
        ExpectAllOf(b, members, "the second add");
        const std::string& shared = members.at("shared.bin");
        EXPECT_TRUE(shared == a.at("shared.bin") || shared == b.at("shared.bin"));
        ExpectNoDamage();
        // Once both writers have exited, the lock file must be gone.
        EXPECT_FALSE(fs::exists(At("game.pak.lock")));
    }
}

TEST_F(ConcurrentWriters, AnAddDuringADeleteKeepsItsMembersAndTheDeleteHolds) {
    const Contents kept = MakeSide("k", 12), added = MakeSide("n", 24);
    // gone.bin is not in `kept`, so the delete's result is checked by its absence alone.
    Put("k/gone.bin", Bytes("gone", 50000));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RemoveArchive();
        // The archive is built before the race so the delete has gone.bin to remove.
        ASSERT_EQ(RunProgram({KELVANE2_CLI_PATH, "add", At("game"), "*"}, At("k")).exit_code, 0);

        RunningProgram remove = Cli({"delete", At("game"), "gone.bin"});
        RunningProgram add = Cli({"add", At("game"), "*"}, "n");
        const ProgramRun removed = remove.Wait(), adding = add.Wait();
        ASSERT_EQ(removed.exit_code, 0) << removed.err;
        ASSERT_EQ(adding.exit_code, 0) << adding.err;

        const Contents members = Members();
        EXPECT_EQ(members.count("gone.bin"), 0u);
        ExpectAllOf(kept, members, "the archive");
        ExpectAllOf(added, members, "the add");
        // kept's 13 plus added's 25, less the one shared.bin both hold: 37.
        EXPECT_EQ(members.size(), kept.size() + added.size() - 1);
        ExpectNoDamage();
    }
}

TEST_F(ConcurrentWriters, ASecondWriterGivesUpAfterTheWaitAndChangesNothing) {
    Put("src/late.txt", "late");
    // The holder runs in this test's own process, so the lock names this process's id, which the
    // expected message checks.
    PakArchive holder;  // another program that keeps the archive open for adding
    ASSERT_TRUE(holder.Open(At("game"), PAK_MODE_WRITE));
    ASSERT_TRUE(holder.AddBytes("first.txt", AsBytes("first")));
    // Closing commits first.txt; the second Open then keeps the archive held with early.txt not
    // yet written out.
    ASSERT_TRUE(holder.Close());
    ASSERT_TRUE(holder.Open(At("game"), PAK_MODE_WRITE));
    ASSERT_TRUE(holder.AddBytes("early.txt", AsBytes("early")));

    {
        // The wait is cut to 0.3 seconds inside this block only, so both refusals come quickly.
        const ScopedEnv wait("VELMAR_ARCHIVE_LOCK_WAIT", "0.3");
        const ProgramRun add = Cli({"add", At("game"), "late.txt"}, "src").Wait();
        EXPECT_EQ(add.exit_code, 1);
        EXPECT_EQ(add.err, "Open(): " + At("game.pak") +
                               " is being written by another program (process " +
                               std::to_string(::getpid()) + "); gave up after waiting 0.3 seconds\n");
        // delete fails while locking and words its message differently from add's Open().
        const ProgramRun remove = Cli({"delete", At("game"), "early.txt"}).Wait();
        EXPECT_EQ(remove.exit_code, 1);
        EXPECT_NE(remove.err.find("kelvane2-cli: locking the archive failed: " + At("game.pak") +
                                  " is being written by another program"),
                  std::string::npos)
            << remove.err;
    }
    // A reader is not held up: it sees the archive as the writer's last Close left it.
    const ProgramRun list = RunProgram({KELVANE2_CLI_PATH, "list", At("game")}, At(""));
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_NE(list.out.find("first.txt\n"), std::string::npos) << list.out;
    // Only first.txt counts, because early.txt is committed only at the holder's Close.
    EXPECT_NE(list.out.find(" 1 files\n"), std::string::npos) << list.out;
    // This Close commits early.txt and releases the archive, so the next add gets in.
    ASSERT_TRUE(holder.Close());

    const ProgramRun add = Cli({"add", At("game"), "late.txt"}, "src").Wait();
    EXPECT_EQ(add.exit_code, 0) << add.err;
    EXPECT_EQ(Members(),
              (Contents{{"first.txt", "first"}, {"early.txt", "early"}, {"late.txt", "late"}}));
}

}  // namespace
