/*
 * Tests removing members from a PAK/DIR archive pair by rebuilding it, and switching in a pair
 * built beside it. Each test builds an archive in a fresh folder with MakeArchive, calls
 * RebuildWithout or ReplaceArchiveWith, then reads the pair back with Snapshot and compares names
 * and bytes. The before_step hook in RebuildOptions runs just before each RebuildStep. Tests use
 * it to fail a step in-process, to kill a forked child mid-protocol, or to start concurrent
 * readers that show the locking around the switch. Recovery tests leave the traces of an
 * interrupted rebuild and check whether opening or RecoverInterruptedRebuild rolls forward, rolls
 * back or refuses. LeftoverFiles checks that no temporary files survive.
 */
#include "archive/rebuild.h"

#include "archive/archive_check.h"
#include "archive/archive_lock.h"
#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "archive_test_support.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What an open archive shows: every member's name and bytes, in listing order.
using Members = std::vector<std::pair<std::string, std::string>>;

// Fixture for an archive named cars in the folder FolderTest provides; pak() and dir() are the two
// halves of the pair.
class Rebuild : public FolderTest {
public:
    std::string pak() const { return At("cars.pak"); }
    std::string dir() const { return At("cars.dir"); }

protected:

    // An archive whose PAK also holds bytes no member uses (a repointed member), with a
    // compressed member, a member of 0 bytes and names that share prefixes.
    Members MakeArchive() {
        // 20000 repetitive bytes compress well, so track.z holds real compressed bytes whose
        // header the first test parses back to 20000.
        const auto compressed = CompressBytes(AsBytes(Repetitive(20000)));
        EXPECT_TRUE(compressed.has_value());
        const std::string packed(compressed->begin(), compressed->end());
        // readme.txt and README.TXT differ only in case; the bytes of the first add stay in the
        // PAK unused, which the rebuild must drop. data\\car.tga and data\\car.tga.bak share a
        // prefix, so matching must use whole names.
        const std::vector<std::pair<std::string, std::string>> adds = {
            {"data\\car.tga", Noise(3000, 1)},
            {"data\\car.tga.bak", "backup"},
            {"readme.txt", "stale bytes that a later add repoints away from"},
            {"track.z", packed},
            {"empty.txt", ""},
            {"README.TXT", "readme, second version"},
            {"zeta\\wheel.bin", Noise(777, 2)},
        };
        PakArchive archive;
        EXPECT_TRUE(archive.Open(pak(), PAK_MODE_WRITE));
        for (const auto& [name, bytes] : adds) EXPECT_TRUE(archive.AddBytes(name, AsBytes(bytes)));
        EXPECT_TRUE(archive.Close());
        // The result is what the closed archive lists, so expectations follow the stored order
        // rather than the order of adds.
        return Snapshot();
    }

    // Reads each member's bytes straight out of the PAK by offset and length. On failure it
    // returns a one-element sentinel list, so a comparison fails with a readable value instead of
    // reading out of bounds.
    Members Snapshot() const {
        PakArchive archive;
        Members members;
        if (!archive.Open(pak(), PAK_MODE_READ)) return {{"<cannot open>", ""}};
        const auto bytes = archive.pak_bytes();
        for (const PakEntry& entry : archive.ListEntries()) {
            // Widening the offset to 64 bits keeps offset + length from wrapping before it is
            // compared with the PAK size.
            if (std::uint64_t{entry.offset} + entry.length > bytes.size()) return {{"<outside>", entry.name}};
            members.emplace_back(entry.name, std::string(bytes.begin() + entry.offset,
                                                         bytes.begin() + entry.offset + entry.length));
        }
        return members;
    }

    // Matches names exactly and with case, so callers pass the stored spellings, as in kDeleted,
    // even where the rebuild was given other cases.
    static Members Without(Members members, const std::vector<std::string>& names) {
        std::erase_if(members, [&](const auto& member) {
            return std::find(names.begin(), names.end(), member.first) != names.end();
        });
        return members;
    }

    // Any name other than the pair counts, for example the new PAK, the commit file, or the
    // elsewhere folder that a later test creates.
    std::vector<std::string> LeftoverFiles() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(root.path())) {
            const std::string name = item.path().filename().string();
            if (name != "cars.pak" && name != "cars.dir") names.push_back(name);
        }
        return names;
    }
};

// Stored spellings of two members, one of them the 0-byte member, that most tests delete.
const std::vector<std::string> kDeleted = {"data\\car.tga", "empty.txt"};

TEST_F(Rebuild, KeepsOtherMembersByteForByteInTheirOrderAndDropsUnusedBytes) {
    const Members before = MakeArchive();
    // Stays 0 when track.z is absent or its header does not parse, so the check on the next
    // statement then fails.
    const std::uint32_t compressed_length = [&] {
        std::uint32_t length = 0;
        for (const auto& [name, bytes] : before)
            if (name == "track.z") {
                EXPECT_TRUE(ParseCompressedHeader(AsBytes(bytes), length));
            }
        return length;
    }();
    EXPECT_EQ(compressed_length, 20000u);

    // Letter case is ignored, and naming one member twice removes it once.
    const std::vector<std::string> names = {"DATA\\CAR.TGA", "Empty.Txt", "empty.txt"};
    // Here the archive is named by its base path without an extension; other tests pass the .pak
    // path.
    const RebuildResult result = RebuildWithout(At("cars"), names);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.removed, 2u);
    EXPECT_EQ(result.kept, before.size() - 2);

    const Members after = Snapshot();
    EXPECT_EQ(after, Without(before, kDeleted));  // same order, same bytes (track.z still packed)

    std::uint64_t total = 0;
    for (const auto& member : after) total += member.second.size();
    // The PAK is exactly as long as the kept members added together, so no unused byte survives.
    EXPECT_EQ(fs::file_size(pak()), total);  // the repointed member's old bytes are gone
    PakArchive archive;
    ASSERT_TRUE(archive.Open(pak(), PAK_MODE_READ));
    // Offsets must start at 0 and each begin where the previous member ended.
    std::uint32_t next = 0;
    for (const PakEntry& entry : archive.ListEntries()) {
        EXPECT_EQ(entry.offset, next) << entry.name;  // back to back in listing order
        next += entry.length;
    }
    // A successful rebuild removes its new files and commit file.
    EXPECT_TRUE(LeftoverFiles().empty());
}

TEST_F(Rebuild, DeletingEveryMemberLeavesAnEmptyArchive) {
    const Members before = MakeArchive();
    std::vector<std::string> names;
    for (const auto& member : before) names.push_back(member.first);
    const RebuildResult result = RebuildWithout(pak(), names);
    ASSERT_TRUE(result.ok()) << result.message;
    // Removing every member leaves both files present at 0 bytes rather than deleting them.
    EXPECT_EQ(fs::file_size(pak()), 0u);
    EXPECT_EQ(fs::file_size(dir()), 0u);
    PakArchive archive;
    ASSERT_TRUE(archive.Open(pak(), PAK_MODE_WRITE));
    EXPECT_EQ(archive.MemberCount(), 0u);
}

TEST_F(Rebuild, KeepsThePermissionBitsOfTheOldFiles) {
    MakeArchive();
    // Mode 0640 instead of the default; the rebuilt PAK must carry these bits over from the old
    // file.
    fs::permissions(pak(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(RebuildWithout(pak(), kDeleted).ok());
    EXPECT_EQ(fs::status(pak()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Each case starts from a fresh archive, damages it, and records the raw bytes of both files. It
// then expects the named failed step, a message fragment, no commit, byte-identical files and no
// temporary files.
TEST_F(Rebuild, RefusalsLeaveTheArchiveUntouched) {
    struct Case {
        const char* what;
        std::function<void(Rebuild&)> damage;
        std::vector<std::string> names;
        RebuildStep step;
        const char* message_part;
    };
    const std::vector<Case> cases = {
        {"unknown names", [](Rebuild&) {}, {"readme.txt", "nope.tga", "data\\car"},
         RebuildStep::kFindMembers, "no member named nope.tga, data\\car"},
        {"read-only PAK", [](Rebuild& t) { fs::permissions(t.pak(), fs::perms::owner_read); },
         kDeleted, RebuildStep::kCheckWritable, "cars.pak is read-only"},
        {"read-only DIR", [](Rebuild& t) { fs::permissions(t.dir(), fs::perms::owner_read); },
         kDeleted, RebuildStep::kCheckWritable, "cars.dir is read-only"},
        {"DIR cut short", [](Rebuild& t) { fs::resize_file(t.dir(), fs::file_size(t.dir()) - 3); },
         kDeleted, RebuildStep::kReadArchive, "cars.dir is damaged"},
        {"member past the PAK end", [](Rebuild& t) { fs::resize_file(t.pak(), 100); },
         kDeleted, RebuildStep::kReadArchive, "lies past the end of the PAK"},
        {"no DIR", [](Rebuild& t) { fs::remove(t.dir()); },
         kDeleted, RebuildStep::kReadArchive, "cannot read the DIR file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fs::remove_all(root.path());
        fs::create_directories(root.path());
        MakeArchive();
        test.damage(*this);
        // A missing file is recorded as empty, so the no DIR case can still compare before and
        // after.
        const std::string pak_before = FileExists(pak()) ? Get("cars.pak") : "";
        const std::string dir_before = FileExists(dir()) ? Get("cars.dir") : "";

        const RebuildResult result = RebuildWithout(pak(), test.names);
        EXPECT_EQ(result.failed_step, test.step);
        EXPECT_NE(result.message.find(test.message_part), std::string::npos) << result.message;
        EXPECT_FALSE(result.committed);
        // Only the unknown-names case fills missing.
        if (test.step == RebuildStep::kFindMembers) {
            EXPECT_EQ(result.missing, (std::vector<std::string>{"nope.tga", "data\\car"}));
        }
        EXPECT_EQ(FileExists(pak()) ? Get("cars.pak") : "", pak_before);
        EXPECT_EQ(FileExists(dir()) ? Get("cars.dir") : "", dir_before);
        EXPECT_TRUE(LeftoverFiles().empty());
    }
}

// For each step of the switch: whether an interruption just before it leaves the new archive
// (else the old one), once after a crash and once after an in-process failure of that step.
struct Interruption {
    RebuildStep step;
    bool new_after_crash;
    bool new_after_failure;
};
// Table in step order. A crash just before kReplacePak finds the commit marker on disk, so the
// next open rolls forward to the new archive, while an in-process failure at that same step is
// undone and leaves the old one. From kReplaceDir on, both ways end with the new archive.
const Interruption kInterruptions[] = {
    {RebuildStep::kWriteNewPak, false, false}, {RebuildStep::kWriteNewDir, false, false},
    {RebuildStep::kSyncFolder, false, false},  {RebuildStep::kCommit, false, false},
    {RebuildStep::kReplacePak, true, false},   {RebuildStep::kReplaceDir, true, true},
    {RebuildStep::kFinish, true, true},
};

TEST_F(Rebuild, ACrashBeforeAnyStepOpensAsExactlyTheOldOrTheNewArchive) {
    for (const Interruption& at : kInterruptions) {
        SCOPED_TRACE(RebuildStepName(at.step));
        fs::remove_all(root.path());
        fs::create_directories(root.path());
        const Members before = MakeArchive();

        // A real child process dies at the chosen step, so the disk holds exactly what a crash
        // would leave.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RebuildOptions options;
            options.before_step = [&](RebuildStep step) {
                // _exit skips destructors and atexit handlers, so no cleanup runs. Exit code 42
                // means the hook fired, and 3 means the rebuild got past the step.
                if (step == at.step) ::_exit(42);  // the process dies here, mid-protocol
                return true;
            };
            RebuildWithout(pak(), kDeleted, options);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 42);
        // Relies on the enumerators being declared in protocol order: every step from kReplacePak
        // on comes after the commit marker is written.
        if (at.step >= RebuildStep::kReplacePak) {
            EXPECT_TRUE(FileExists(RebuildFilesFor(pak()).marker));
        }

        EXPECT_EQ(Snapshot(), at.new_after_crash ? Without(before, kDeleted) : before);
        EXPECT_TRUE(LeftoverFiles().empty());  // the open above finished or undid the rebuild
    }
}

TEST_F(Rebuild, AFailedStepReportsItselfAndLeavesAnArchiveThatOpens) {
    for (const Interruption& at : kInterruptions) {
        SCOPED_TRACE(RebuildStepName(at.step));
        fs::remove_all(root.path());
        fs::create_directories(root.path());
        const Members before = MakeArchive();

        RebuildOptions options;
        // Returning false makes that one step fail inside the same process.
        options.before_step = [&](RebuildStep step) { return step != at.step; };
        const RebuildResult result = RebuildWithout(pak(), kDeleted, options);
        EXPECT_EQ(result.failed_step, at.step);
        EXPECT_NE(result.message.find("cars.pak"), std::string::npos) << result.message;
        EXPECT_EQ(result.committed, at.new_after_failure);

        EXPECT_EQ(Snapshot(), at.new_after_failure ? Without(before, kDeleted) : before);
        EXPECT_TRUE(LeftoverFiles().empty());
    }
}

TEST_F(Rebuild, APakThatShrinksDuringTheCopyFailsNamingTheMember) {
    MakeArchive();
    RebuildOptions options;
    options.before_step = [&](RebuildStep step) {
        // Shrinks the PAK to 10 bytes just before the copy, so copying a kept member runs past the
        // end; the result names that member.
        if (step == RebuildStep::kWriteNewPak) fs::resize_file(pak(), 10);  // another program
        return true;
    };
    const std::vector<std::string> names = {"readme.txt"};
    const RebuildResult result = RebuildWithout(pak(), names, options);
    EXPECT_EQ(result.failed_step, RebuildStep::kWriteNewPak);
    EXPECT_FALSE(result.member.empty());
    EXPECT_NE(result.message.find("(copying member " + result.member + ")"), std::string::npos)
        << result.message;
    EXPECT_TRUE(LeftoverFiles().empty());
}

TEST_F(Rebuild, AReaderWaitsForARebuildInProgressInsteadOfUndoingIt) {
    const Members before = MakeArchive();
    std::future<Members> reader;
    RebuildOptions options;
    options.before_step = [&](RebuildStep step) {
        // At kCommit the new files exist but no marker does yet.
        if (step == RebuildStep::kCommit) {
            // The new files exist and no marker does: a reader that did not wait would
            // take them for leftovers and delete them.
            reader = std::async(std::launch::async, [this] { return Snapshot(); });
            // The reader must still be blocked after 200 ms; once the rebuild finishes it returns
            // the new archive.
            EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        }
        return true;
    };
    const RebuildResult result = RebuildWithout(pak(), kDeleted, options);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(reader.get(), Without(before, kDeleted));
}

TEST_F(Rebuild, ReadersReadTheOldPairWhileTheNewOneIsWrittenAndWaitOnlyForTheSwitch) {
    const Members before = MakeArchive();
    std::future<Members> during_switch;
    std::future<ArchiveCheck> check;
    RebuildOptions options;
    options.before_step = [&](RebuildStep step) {
        // Before kSyncFolder readers are not blocked: the reader and CheckArchive see the old
        // pair, and the new PAK is left in place.
        if (step == RebuildStep::kSyncFolder) {
            // The new files exist, no marker does, and the rebuild holds the write lock: a
            // reader takes the old pair at once and leaves the new files alone.
            auto reader = std::async(std::launch::async, [this] { return Snapshot(); });
            EXPECT_EQ(reader.wait_for(std::chrono::seconds(20)), std::future_status::ready);
            EXPECT_EQ(reader.get(), before);
            EXPECT_TRUE(CheckArchive(pak()).ok());
            EXPECT_TRUE(FileExists(RebuildFilesFor(pak()).new_pak));
        }
        if (step == RebuildStep::kReplacePak) {
            // The PAK is about to be switched: a reader that went ahead could read the old DIR
            // and then map the new PAK.
            during_switch = std::async(std::launch::async, [this] { return Snapshot(); });
            check = std::async(std::launch::async, [this] { return CheckArchive(pak()); });
            EXPECT_EQ(during_switch.wait_for(std::chrono::milliseconds(200)),
                      std::future_status::timeout);
            // A zero wait only polls: CheckArchive must be blocked as well during the switch.
            EXPECT_EQ(check.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        }
        return true;
    };
    const RebuildResult result = RebuildWithout(pak(), kDeleted, options);
    ASSERT_TRUE(result.ok()) << result.message;
    // Both blocked readers go on after the switch and see the 5 kept members.
    EXPECT_EQ(during_switch.get(), Without(before, kDeleted));
    const ArchiveCheck after = check.get();
    EXPECT_TRUE(after.ok());
    EXPECT_EQ(after.members, before.size() - kDeleted.size());
}

TEST_F(Rebuild, WaitsForAWritableArchiveAndGivesUpAfterTheWait) {
    // Shortens the lock wait to 0.2 seconds, which the refusal message quotes back.
    const ScopedEnv wait("VELMAR_ARCHIVE_LOCK_WAIT", "0.2");
    const Members before = MakeArchive();
    PakArchive writer;
    ASSERT_TRUE(writer.Open(pak(), PAK_MODE_WRITE));
    // The open writer holds the write lock, so the rebuild's lock step waits and gives up; the
    // message names this process's pid because the writer is in-process.
    ASSERT_TRUE(writer.AddBytes("c", AsBytes("bytes that stay")));

    const RebuildResult refused = RebuildWithout(pak(), kDeleted);
    EXPECT_EQ(refused.failed_step, RebuildStep::kLock);
    EXPECT_EQ(refused.message, pak() + " is being written by another program (process " +
                                   std::to_string(::getpid()) +
                                   "); gave up after waiting 0.2 seconds");
    // The refused rebuild did not disturb the writer, whose adds still land.
    EXPECT_TRUE(writer.AddBytes("d", AsBytes("more")));
    EXPECT_TRUE(writer.Close());
    Members expected = before;
    expected.emplace_back("c", "bytes that stay");
    expected.emplace_back("d", "more");
    // Both lists are sorted, so only the set of members matters, not where the new ones are
    // listed.
    std::sort(expected.begin(), expected.end());
    Members after = Snapshot();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, expected);

    ASSERT_TRUE(RebuildWithout(pak(), kDeleted).ok());  // once the writer has closed
    EXPECT_TRUE(LeftoverFiles().empty());
}

TEST_F(Rebuild, DeletingAMemberThatRunsPastThePakEndRepairsTheArchive) {
    const Members before = MakeArchive();
    // The last member in the PAK loses its tail, as after a copy cut short.
    fs::resize_file(pak(), fs::file_size(pak()) - 3);
    // Deleting the damaged member means no cut bytes need copying, so the rebuild succeeds and
    // leaves a consistent pair.
    const std::vector<std::string> damaged = {"ZETA\\WHEEL.BIN"};
    const RebuildResult result = RebuildWithout(pak(), damaged);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_TRUE(CheckArchive(pak()).ok());
    EXPECT_EQ(Snapshot(), Without(before, {"zeta\\wheel.bin"}));
}

class Recovery : public Rebuild {
protected:
    // Leaves the files of a rebuild interrupted just before `step`, as a crash would.
    Members InterruptBefore(RebuildStep stop) {
        const Members before = MakeArchive();
        const pid_t child = ::fork();
        if (child == 0) {
            RebuildOptions options;
            options.before_step = [&](RebuildStep step) {
                if (step == stop) ::_exit(42);
                return true;
            };
            RebuildWithout(pak(), kDeleted, options);
            ::_exit(3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Exit code 42 confirms the child stopped at the requested step.
        EXPECT_EQ(WEXITSTATUS(status), 42);
        return before;
    }
};

TEST_F(Recovery, NothingToDoWithoutTraces) {
    MakeArchive();
    const RecoveryResult result = RecoverInterruptedRebuild(pak(), dir());
    EXPECT_TRUE(result.ok);
    // An untouched pair needs no action.
    EXPECT_EQ(result.action, RecoveryAction::kNothing);
}

TEST_F(Recovery, LeftoversWithoutAMarkerAreDeleted) {
    const Members before = MakeArchive();
    const RebuildFiles files = RebuildFilesFor(pak());
    // A partial new PAK and a commit file cut short, with no finished marker, are treated as
    // leftovers of an uncommitted rebuild and deleted.
    Put("cars.pak.rebuilt", "half a");  // cut short by the crash
    Put("cars.rebuild-commit.tmp", "velmar archive rebu");
    const RecoveryResult result = RecoverInterruptedRebuild(pak(), dir());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.action, RecoveryAction::kRolledBack);
    EXPECT_TRUE(LeftoverFiles().empty());
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Recovery, AMarkerCompletesTheSwitch) {
    // Before kReplaceDir the marker exists and the PAK is already the new one, so recovery
    // finishes the switch.
    const Members before = InterruptBefore(RebuildStep::kReplaceDir);  // PAK already switched
    const RecoveryResult result = RecoverInterruptedRebuild(pak(), dir());
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.action, RecoveryAction::kRolledForward);
    EXPECT_EQ(Snapshot(), Without(before, kDeleted));
}

TEST_F(Recovery, NewFilesThatDoNotMatchTheMarkerAreUndoneWhileTheOldPairIsWhole) {
    const Members before = InterruptBefore(RebuildStep::kReplacePak);
    // Truncating the new PAK makes it disagree with the marker; the old pair has not been touched
    // yet, so recovery rolls back.
    fs::resize_file(RebuildFilesFor(pak()).new_pak, 10);
    const RecoveryResult result = RecoverInterruptedRebuild(pak(), dir());
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.action, RecoveryAction::kRolledBack);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(LeftoverFiles().empty());
}

// In each case neither pair can be confirmed. The open must fail with an Open(): message naming
// the archive and leave the folder exactly as it was.
TEST_F(Recovery, UndecidableStatesRefuseTheOpenAndTouchNothing) {
    struct Case {
        const char* what;
        RebuildStep interrupted_before;
        std::function<void(Rebuild&)> tamper;
    };
    const std::vector<Case> cases = {
        {"damaged marker", RebuildStep::kReplaceDir,
         [](Rebuild& t) { WriteFileText(RebuildFilesFor(t.pak()).marker, "roll forward?\n"); }},
        {"switched PAK changed since", RebuildStep::kReplaceDir,
         [](Rebuild& t) { fs::resize_file(t.pak(), 5); }},
        {"new DIR gone", RebuildStep::kReplacePak,
         [](Rebuild& t) { fs::remove(RebuildFilesFor(t.pak()).new_dir); }},
    };
    for (const auto& [what, interrupted_before, tamper] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(root.path());
        fs::create_directories(root.path());
        InterruptBefore(interrupted_before);
        tamper(*this);
        // The crashed rebuild's lock file may go: it locks nothing any more.
        fs::remove(ArchiveLockPath(pak()));
        const auto leftovers = LeftoverFiles();
        testing::internal::CaptureStderr();
        PakArchive archive;
        EXPECT_FALSE(archive.Open(pak(), PAK_MODE_READ));
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind from position 0 tests only whether err starts with the prefix.
        EXPECT_EQ(err.rfind("Open(): ", 0), 0u) << err;
        EXPECT_NE(err.find("cars"), std::string::npos) << err;
        EXPECT_EQ(LeftoverFiles(), leftovers);
    }
}

}  // namespace

namespace {

// The names in `folder`, sorted.
std::vector<std::string> ListFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A closed archive of one member, built under another base name in the same folder.
void BuildPair(const std::string& pak_path, const std::string& member, const std::string& bytes) {
    PakArchive archive;
    ASSERT_TRUE(archive.Open(pak_path, PAK_MODE_WRITE));
    ASSERT_TRUE(archive.AddBytes(member, AsBytes(bytes)));
    ASSERT_TRUE(archive.Close());
}

TEST_F(Rebuild, ReplaceArchiveWithSwitchesInAPairBuiltBeside) {
    MakeArchive();
    ::chmod(dir().c_str(), 0444);  // replaced all the same, as a new archive replaces an old one
    BuildPair(At(".cars.new.pak"), "fresh.txt", "new content");
    const RebuildResult result = ReplaceArchiveWith(pak(), At(".cars.new.pak"));
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(Snapshot(), (Members{{"fresh.txt", "new content"}}));
    // The built pair was moved into place, and none of its .cars.new files remain.
    EXPECT_EQ(ListFolder(root.path()), (std::vector<std::string>{"cars.dir", "cars.pak"}));

    // Where there was no archive, one is made.
    BuildPair(At(".boats.new.pak"), "a", "b");
    EXPECT_TRUE(ReplaceArchiveWith(At("boats.pak"), At(".boats.new.pak")).ok());
    EXPECT_TRUE(fs::exists(root / "boats.dir"));
    fs::remove(root / "boats.pak");
    fs::remove(root / "boats.dir");

    fs::create_directory(root / "elsewhere");
    BuildPair(At("elsewhere/.cars.new.pak"), "x", "y");
    // A pair in another folder is refused before anything changes.
    const RebuildResult refused = ReplaceArchiveWith(pak(), At("elsewhere/.cars.new.pak"));
    EXPECT_EQ(refused.failed_step, RebuildStep::kReadArchive);
    EXPECT_EQ(Snapshot(), (Members{{"fresh.txt", "new content"}}));
    EXPECT_EQ(ListFolder(root.path()), (std::vector<std::string>{"cars.dir", "cars.pak", "elsewhere"}));
}

TEST_F(Rebuild, ReplaceArchiveWithFailingBeforeItsCommitKeepsTheOldPair) {
    const Members old = MakeArchive();
    BuildPair(At(".cars.new.pak"), "fresh.txt", "new content");
    RebuildOptions options;
    // Fails the commit step: the old pair stays and the built pair is deleted, so only cars.dir
    // and cars.pak remain.
    options.before_step = [](RebuildStep step) { return step != RebuildStep::kCommit; };
    const RebuildResult result = ReplaceArchiveWith(pak(), At(".cars.new.pak"), options);
    EXPECT_EQ(result.failed_step, RebuildStep::kCommit);
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(Snapshot(), old);
    EXPECT_EQ(ListFolder(root.path()), (std::vector<std::string>{"cars.dir", "cars.pak"}));
}

}  // namespace
