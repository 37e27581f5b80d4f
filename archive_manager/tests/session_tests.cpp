// The archive manager's commands through a scripted Prompter: texts and captions shown, and
// the files on disk afterwards.
#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "core/archive_session.h"
#include "core/scripted_prompter.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kelvane2;

namespace {

using Members = std::map<std::string, std::string>;  // name -> stored bytes

// The ScopedEnv members are declared before `session`, so TMPDIR and the registry file already
// point into this test's folders when ArchiveSession is built.
class Session : public FolderTest {
protected:
    TempFolder temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
    ScopedEnv registry{"VELMAR_REGISTRY", (root / "registry.reg").string()};
    ScriptedPrompter prompter;
    ArchiveSession session{prompter};

    // Writes a PAK/DIR pair whose members hold the given bytes; Stored reads them back unchanged.
    void MakeArchive(const std::string& relative, const Members& members) {
        PakArchive pak;
        // A failed ASSERT in a void helper returns only from the helper, but it still marks the
        // test as failed.
        ASSERT_TRUE(pak.Open(At(relative), PAK_MODE_WRITE));
        for (const auto& [name, bytes] : members) ASSERT_TRUE(pak.AddBytes(name, AsBytes(bytes)));
        ASSERT_TRUE(pak.Close());
    }
    // The archive's members as a fresh read-only open sees them.
    Members Stored(const std::string& relative) const {
        PakArchive pak;
        // A failed open gives a single marker member, so any comparison with expected members
        // fails visibly instead of matching an empty map.
        if (!pak.Open(At(relative), PAK_MODE_READ)) return {{"<cannot open>", ""}};
        Members members;
        // Each member's raw bytes are cut from the loaded PAK at the entry's offset and length,
        // without decompressing.
        for (const PakEntry& e : pak.ListEntries())
            members[e.name] = std::string(reinterpret_cast<const char*>(pak.pak_bytes().data()) + e.offset, e.length);
        return members;
    }
    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        // Only the visible rows, in display order, so the filter and sort show up in the result.
        for (std::size_t i = 0; i < session.table().visible_count(); ++i)
            names.push_back(session.table().VisibleRow(i).name);
        return names;
    }
    std::vector<std::string> Messages() const { return prompter.Messages(); }
    // Gives the in-memory compressed form of `text`, the same bytes the tests expect Add to store
    // for a compressed file.
    static std::string Packed(const std::string& text) {
        auto bytes = CompressBytes(AsBytes(text));
        return {bytes->begin(), bytes->end()};
    }
    // Builds repetitive text of exactly `size` bytes from "row N" lines, where N is the current
    // length mod 13; it compresses well and can be rebuilt for comparison.
    static std::string Text(std::size_t size) {
        std::string text;
        while (text.size() < size) text += "row " + std::to_string(text.size() % 13) + "\n";
        return text.substr(0, size);
    }
};

TEST_F(Session, OpenFillsRowsTitleRecentListAndPackDump) {
    MakeArchive("cars", {{"b.tga", "bb"}, {"A.txt", Packed(Text(3000))}, {"sub\\c.x", ""}});
    // Opening by the DIR path, with an upper-case extension, resolves to the lowercase .pak path.
    EXPECT_TRUE(session.LoadArchiveList(At("cars.DIR")));
    EXPECT_EQ(session.archive_path(), At("cars.pak"));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"A.txt", "b.tga", "sub\\c.x"}));
    // The rows sort A.txt first, and its uncompressed size of 3000 comes from the compressed
    // header.
    EXPECT_EQ(session.table().VisibleRow(0).uncompressed, 3000u);
    EXPECT_TRUE(session.add_enabled());
    const auto pak_kb = std::to_string(fs::file_size(At("cars.pak")) / 1024);
    EXPECT_EQ(session.title(), "Kelvane2 - " + At("cars.pak") + " 3 files " + pak_kb + "kb ");
    EXPECT_EQ(*session.recent().Entry(0), At("cars.pak"));
    // The pack dump goes to a per-user folder under TMPDIR named with the uid. It lists each
    // member on a line indented two spaces and ends with a "-1" line.
    const std::string dump = ReadFileText(temp.path() / ("velmar-games-" + std::to_string(::getuid())) / "packdump.txt");
    EXPECT_NE(dump.find("  b.tga\n"), std::string::npos) << dump;
    EXPECT_TRUE(dump.ends_with("-1\n"));
}

TEST_F(Session, FailedOpensWarnAndStaleRecentEntriesGo) {
    // Messages() gives each shown message as "caption|text". After a failed open the title stays
    // empty and Add stays disabled.
    EXPECT_FALSE(session.LoadArchiveList(At("missing.pak")));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Open Error|Failed to open PAK file " + At("missing.pak") + "."}));
    EXPECT_EQ(session.title(), "");
    EXPECT_FALSE(session.add_enabled());

    // packdump.txt is a link planted in the private folder: not followed, and the open works.
    MakeArchive("gone", {{"a", "1"}});
    // The private folder is made beforehand with owner-only permissions and holds a planted link;
    // the open must still succeed.
    const fs::path private_folder = temp.path() / ("velmar-games-" + std::to_string(::getuid()));
    fs::create_directories(private_folder);
    fs::permissions(private_folder, fs::perms::owner_all, fs::perm_options::replace);
    WriteFileText(root / "victim", "keep");
    fs::create_symlink(root / "victim", private_folder / "packdump.txt");
    EXPECT_TRUE(session.LoadArchiveList(At("gone.pak")));
    // The file the link points to is unchanged, so the dump was not written through the link.
    EXPECT_EQ(ReadFileText(root / "victim"), "keep");

    // With the DIR gone, the recent entry is stale; OpenRecent(0) fails and removes it from the
    // list.
    fs::remove(At("gone.dir"));
    session.OpenRecent(0);
    EXPECT_EQ(session.recent().size(), 0u);
    // An index past the end of the list only beeps; no message is shown.
    session.OpenRecent(3);
    EXPECT_EQ(prompter.beeps, 1);
}

TEST_F(Session, AddAsksPerFileAndWritesTheDirAtOnce) {
    MakeArchive("cars", {{"old.txt", "x"}});
    Put("in/big.txt", Text(5000));
    Put("in/tiny.txt", "ab");
    Put("in/plain.txt", Text(4000));
    Put("in/old.txt", "again");
    Put("in/packed.bin", Packed(Text(900)));
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    prompter.files_to_add = {{At("in/big.txt"), At("in/tiny.txt"), At("in/plain.txt"), At("in/old.txt"),
                              At("in/packed.bin")}};
    // Answers are used in file order, only by the files that are asked about. old.txt already
    // exists and is refused before any question, so it takes no answer.
    prompter.yes_no_all = {YesNoAllAnswer::kYes, YesNoAllAnswer::kYes, YesNoAllAnswer::kNo,
                           YesNoAllAnswer::kNoToAll};
    session.Add();

    EXPECT_EQ(Messages(), (std::vector<std::string>{"Add Error|old.txt already exists in PAK file."}));
    // The DIR is on disk already and the archive is open read-only again: another writer gets
    // it at once, without waiting for our write lock.
    {
        // With a lock wait of 0, a second writer would fail at once if the lock were still held.
        // The lock file is gone and the write open succeeds.
        ScopedEnv no_wait("VELMAR_ARCHIVE_LOCK_WAIT", "0");
        EXPECT_FALSE(fs::exists(ArchiveLockPath(At("cars.pak"))));
        PakArchive other;
        EXPECT_TRUE(other.Open(At("cars.pak"), PAK_MODE_WRITE));
    }
    // Five members: old.txt plus the four new files.
    const Members stored = Stored("cars");
    EXPECT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored.at("plain.txt"), Text(4000));
    EXPECT_EQ(stored.at("tiny.txt"), "ab");  // compression does not pay off
    EXPECT_EQ(stored.at("packed.bin"), Packed(Text(900)));  // already compressed: as it is
    std::uint32_t length = 0;
    // big.txt was stored compressed, and its header claims the original 5000 bytes.
    EXPECT_TRUE(ParseCompressedHeader(AsBytes(stored.at("big.txt")), length));
    EXPECT_EQ(length, 5000u);
    EXPECT_EQ(session.table().size(), 5u);
    // The chosen files are untouched, and nothing was written beside them.
    EXPECT_EQ(Get("in/big.txt"), Text(5000));
    // Exactly the five files created above remain in the input folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "in"), fs::directory_iterator()), 5);
    ASSERT_EQ(prompter.shown[0].caption, "Compress Query");
    EXPECT_EQ(prompter.shown[0].text, "Compress big.txt");
}

TEST_F(Session, AddStoresExactlyTheChosenFiles) {
    // The star and question mark in this file name are literal; ab1.txt must not be picked up as a
    // wildcard match.
    Put("in/a*b?.txt", "star");
    Put("in/ab1.txt", "other");
    Put("in/.hidden", "dot");
    Put("in/dir/x.txt", "x");
    Put("in/dir/.skip", "s");
    Put("in/dir/deeper/y.txt", "y");
    Put("in/cars.PAK", "p");
    Put("in/unreadable.txt", "u");
    fs::permissions(At("in/unreadable.txt"), fs::perms::none);
    // Root can read a file whose permissions are none, so the expected result depends on the
    // effective user.
    const bool root_user = ::geteuid() == 0;
    // A path without an extension becomes "new.pak".
    prompter.new_archive = {At("new")};
    session.New();
    EXPECT_EQ(session.title(), "Kelvane2 - " + At("new.pak"));
    prompter.files_to_add = {{At("in/a*b?.txt"), At("in/.hidden"), At("in/dir"), At("in/cars.PAK"),
                              At("in/unreadable.txt")}};
    // kNoToAll means every file is stored as it is, with no further questions.
    prompter.yes_no_all = {YesNoAllAnswer::kNoToAll};
    session.Add();

    // The chosen folder is added with all its subfolders, and names are stored relative with
    // backslashes. A dot file inside the folder (dir/.skip) is left out, but a chosen dot file
    // (.hidden) is added. The chosen .PAK file is refused with a message.
    Members expected = {{"a*b?.txt", "star"}, {".hidden", "dot"}, {"dir\\x.txt", "x"}, {"dir\\deeper\\y.txt", "y"}};
    std::vector<std::string> messages = {"Add Error|You cannot add PAK files to a pack file!"};
    if (root_user) expected["unreadable.txt"] = "u";
    else messages.push_back("Add Error|Failed to add file unreadable.txt to PAK file.");
    EXPECT_EQ(Stored("new"), expected);
    EXPECT_EQ(Messages(), messages);
    EXPECT_EQ(session.table().size(), expected.size());
}

// Compression happens in memory: a chosen file that lies in the temporary folder itself, where
// a compressed copy of the same name would once have gone, keeps its bytes.
TEST_F(Session, AFileInTheTemporaryFolderSurvivesItsCompression) {
    MakeArchive("cars", {{"x", "x"}});
    // The chosen file lies in the very folder TMPDIR points to.
    const fs::path chosen = temp.path() / "notes.txt";
    WriteFileText(chosen, Text(3000));
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    prompter.files_to_add = {{chosen.string()}};
    // kYes asks for notes.txt to be compressed; afterwards the source must still hold its original
    // bytes.
    prompter.yes_no_all = {YesNoAllAnswer::kYes};
    session.Add();
    EXPECT_EQ(ReadFileText(chosen), Text(3000));
    std::uint32_t length = 0;
    EXPECT_TRUE(ParseCompressedHeader(AsBytes(Stored("cars").at("notes.txt")), length));
    EXPECT_EQ(length, 3000u);
}

TEST_F(Session, ClosingTheCompressQueryStopsAndNothingAddedLeavesNoPair) {
    Put("in/a.txt", "a");
    // New normalises "fresh.PAK" to "fresh.pak" and writes nothing to disk by itself.
    prompter.new_archive = {At("fresh.PAK")};
    session.New();
    prompter.files_to_add = {{At("in/a.txt")}};
    // An empty script makes the compress question report closed, which ends the Add. No PAK or DIR
    // exists afterwards, yet the new archive stays open.
    session.Add();  // the question is closed at once
    EXPECT_FALSE(fs::exists(At("fresh.pak")));
    EXPECT_FALSE(fs::exists(At("fresh.dir")));
    EXPECT_EQ(session.title(), "Kelvane2 - " + At("fresh.pak"));
    EXPECT_TRUE(session.has_archive());
}

TEST_F(Session, DropOpensOneArchiveOrAddsTheFiles) {
    MakeArchive("cars", {{"a.txt", "a"}});
    Put("in/a.txt", "new a");
    Put("in/b.txt", "b");
    // Dropping a plain file with no archive open is refused.
    session.AddDropped({At("in/b.txt")});
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Add Error|No Pak file opened."}));
    // Dropping a single archive file opens it instead of adding it.
    session.AddDropped({At("cars.DIR")});
    EXPECT_EQ(session.archive_path(), At("cars.pak"));
    prompter.yes_no_all = {YesNoAllAnswer::kNo};
    // a.txt already exists and is refused before any question, so the one scripted answer goes to
    // b.txt, which is stored as it is.
    session.AddDropped({At("in/a.txt"), At("in/b.txt")});
    // The existence test comes first, so only b is asked about.
    ASSERT_EQ(prompter.shown.size(), 3u);
    EXPECT_EQ(prompter.shown[1].text, "a.txt already exists in PAK file.");
    EXPECT_EQ(prompter.shown[2].text, "Compress b.txt");
    EXPECT_EQ(Stored("cars"), (Members{{"a.txt", "a"}, {"b.txt", "b"}}));
}

TEST_F(Session, ReadOnlyArchivesRefuseAddAndDelete) {
    MakeArchive("cars", {{"a", "1"}, {"b", "2"}});
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    // Only the DIR is made read-only, which is enough for both Add and Delete to refuse.
    fs::permissions(At("cars.dir"), fs::perms::owner_read, fs::perm_options::replace);
    session.AddDropped({At("cars.pak"), At("cars.dir")});
    session.Delete({"a"});
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Add Error|" + At("cars.pak") + " or .dir is read only.",
                              "Delete Error|" + At("cars.pak") + " is a read only PAK file.\nCannot delete files."}));
}

TEST_F(Session, ExtractAsksOncePerExistingFileAndEscapeSkips) {
    MakeArchive("cars", {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", Packed(Text(2000))}, {"d.txt", "new d"}});
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    // An empty selection is refused before the folder is asked for.
    session.Extract({});
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Export Error|No selected files!"}));

    Put("out/a.txt", "old a");
    Put("out/b.txt", "old b");
    Put("out/c.txt", "old c");
    fs::permissions(At("out/b.txt"), fs::perms::owner_read, fs::perm_options::replace);
    prompter.folders = {At("out")};
    // The overwrite question for a.txt is closed, which skips that file. The next answer,
    // kYesToAll, covers b.txt and c.txt, and d.txt does not exist, so it is not asked about.
    prompter.yes_no_all = {YesNoAllAnswer::kClosed, YesNoAllAnswer::kYesToAll};
    session.Extract({"a.txt", "b.txt", "c.txt", "d.txt"});
    EXPECT_EQ(Get("out/a.txt"), "old a");  // Escape skipped it
    EXPECT_EQ(Get("out/b.txt"), "new b");  // read-only: made writable, replaced
    EXPECT_EQ(Get("out/c.txt"), Text(2000));  // restored, no question after Yes To All
    EXPECT_EQ(Get("out/d.txt"), "new d");
    EXPECT_EQ(session.extract_folder(), At("out"));
    // shown[0] is the earlier error, then come the folder chooser and the questions for a.txt and
    // b.txt, four in all.
    EXPECT_EQ(prompter.shown[1].kind, "folder");
    EXPECT_EQ(prompter.shown[1].caption, "Select Directory");
    EXPECT_EQ(prompter.shown[2].text, "File " + At("out") + "/a.txt exists\nOverwrite ?");
    EXPECT_EQ(prompter.shown.size(), 4u);

    // The next command starts at the saved folder and asks again.
    ArchiveSession later(prompter);
    later.LoadSettings();
    EXPECT_EQ(later.extract_folder(), At("out"));
    ASSERT_TRUE(later.LoadArchiveList(At("cars.pak")));
    prompter.folders = {At("out")};
    later.Extract({"d.txt"});
    EXPECT_EQ(prompter.shown.back().caption, "Overwrite Query");
    // The folder chooser is shown the saved folder as its starting point, just before the
    // overwrite question.
    EXPECT_EQ(prompter.shown[prompter.shown.size() - 2].text, At("out"));
}

TEST_F(Session, ExtractNeverTouchesAnythingOutsideTheFolder) {
    // Names the writer refuses to produce, written as a DIR by hand.
    const std::vector<PakEntry> entries = {{"..\\victim", 0, 3}, {"link\\x", 3, 3}, {"st*r", 6, 3}, {"s", 9, 1}};
    WriteBytes(At("evil.dir"), WriteDir(entries));
    WriteFileText(At("evil.pak"), "BADBADok!S");
    Put("victim", "safe");
    Put("elsewhere/x", "safe");
    fs::create_directories(At("out"));
    // out/link leads outside the extract folder, to test whether a member path can be written
    // through it.
    fs::create_directory_symlink(At("elsewhere"), At("out/link"));
    // victim is read-only. A read-only target inside the folder is made writable, so this checks
    // that nothing outside is made writable.
    fs::permissions(At("victim"), fs::perms::owner_read, fs::perm_options::replace);
    Put("out/stxr", "untouched");
    ASSERT_TRUE(session.LoadArchiveList(At("evil.pak")));
    prompter.folders = {At("out")};
    prompter.yes_no_all = {YesNoAllAnswer::kYesToAll};
    session.Extract({"..\\victim", "link\\x", "st*r"});
    EXPECT_EQ(Get("victim"), "safe");
    EXPECT_EQ(fs::status(At("victim")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(Get("elsewhere/x"), "safe");
    // "st*r" is written under its literal name, and "s" and "stxr" are not touched.
    EXPECT_EQ(Get("out/st*r"), "ok!");  // the star is literal; s and stxr stay out of it
    EXPECT_EQ(Get("out/stxr"), "untouched");
    EXPECT_FALSE(fs::exists(At("out/s")));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Export Error|Error extracting ..\\victim",
                                                    "Export Error|Error extracting link\\x"}));
}

TEST_F(Session, DeleteRebuildsWithoutTheSelectedMembersOnly) {
    const std::string packed = Packed(Text(3000));
    MakeArchive("cars", {{"a.txt", "a"}, {"b.tga", "b"}, {"c.txt", packed}, {"d.tga", "d"}});
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    // Selecting every member is refused with advice, and nothing is deleted.
    session.Delete({"a.txt", "b.tga", "c.txt", "d.tga"});
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Delete All Files|You have chosen to delete all files in the pack file.\nJust delete the " +
                              At("cars.pak") + " and the " + At("cars.dir") + " files using windows."}));

    // The filter shows only b.tga and d.tga; the rebuild must keep the hidden rows too.
    session.SetFilter("*.tga");  // rows the list does not show are kept
    // The first Delete is answered No and changes nothing; the second is answered Yes.
    prompter.yes_no = {false, true};
    session.Delete({"b.tga"});
    EXPECT_EQ(Stored("cars").size(), 4u);
    session.Delete({"b.tga"});
    // shown[0] is the delete-all message, so shown[1] is the first Delete Query.
    EXPECT_EQ(prompter.shown[1].caption, "Delete Query");
    EXPECT_EQ(prompter.shown[1].text, "Are you sure you want to delete files from " + At("cars.pak") + "?");
    EXPECT_EQ(Stored("cars"), (Members{{"a.txt", "a"}, {"c.txt", packed}, {"d.tga", "d"}}));
    // After the rebuild the filter still applies: only d.tga is visible out of three rows.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"d.tga"}));
    EXPECT_EQ(session.table().size(), 3u);
}

TEST_F(Session, NewKeepsThePathAndReplacesBothFilesOnYes) {
    // A DIR path is refused for New, and no archive is opened.
    prompter.new_archive = {At("cars.DIR")};
    session.New();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error|Not a PAK file!"}));
    EXPECT_FALSE(session.has_archive());

    MakeArchive("Old", {{"a", "1"}});
    // Only the DIR is left, so the open fails, while New still finds an existing pair to ask
    // about.
    fs::remove(At("Old.pak"));  // a missing half is nothing to delete
    ASSERT_FALSE(session.LoadArchiveList(At("Old.pak")));
    prompter.new_archive = {At("Old.Pak"), At("Old.Pak")};
    // The first overwrite question is answered No and the DIR stays; the second is answered Yes,
    // and both files are removed, the missing PAK causing no error.
    prompter.yes_no = {false, true};
    session.New();
    EXPECT_TRUE(fs::exists(At("Old.dir")));
    session.New();
    EXPECT_EQ(prompter.shown[2].caption, "File Exists");
    // The question quotes the path as typed, while the session's path and title use the lowercase
    // extension.
    EXPECT_EQ(prompter.shown[2].text, At("Old.Pak") + " already exists.\nDo you want to overwrite?");
    EXPECT_FALSE(fs::exists(At("Old.dir")));
    EXPECT_EQ(session.archive_path(), At("Old.pak"));
    EXPECT_EQ(session.title(), "Kelvane2 - " + At("Old.pak"));
    EXPECT_TRUE(session.add_enabled());
    EXPECT_EQ(session.table().size(), 0u);
}

TEST_F(Session, DragOutOffersOnlyExtractedFilesInAPrivateFolder) {
    MakeArchive("cars", {{"sub\\a.txt", Packed(Text(1500))}, {"b.txt", "b"}});
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    // Only "sub\\a.txt" can be extracted; "missing" is reported and left out of the returned
    // paths. The file lands in a "sub" folder within the drag folder.
    const std::vector<std::string> first = session.PrepareDragOut({"sub\\a.txt", "missing"});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(ReadFileText(first[0]), Text(1500));
    const fs::path folder = fs::path(first[0]).parent_path().parent_path();
    EXPECT_EQ(folder.parent_path().filename(), "velmar-games-" + std::to_string(::getuid()));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Export Error|Error extracting missing"}));
    // The files stay until the next drag.
    const std::vector<std::string> second = session.PrepareDragOut({"b.txt"});
    EXPECT_FALSE(fs::exists(folder));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(ReadFileText(second[0]), "b");
}

TEST_F(Session, ProgressCancelKeepsWhatWasAddedBefore) {
    MakeArchive("cars", {{"x", "x"}});
    Put("in/a", "a");
    Put("in/b", "b");
    Put("in/c", "c");
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    prompter.files_to_add = {{At("in/a"), At("in/b"), At("in/c")}};
    prompter.yes_no_all = {YesNoAllAnswer::kNoToAll};
    // Cancelling at the second progress step keeps a and b, which were already added, and lists
    // them in the table; c is never added.
    prompter.cancel_at_step = 2;
    session.Add();
    EXPECT_EQ(Stored("cars"), (Members{{"a", "a"}, {"b", "b"}, {"x", "x"}}));
    EXPECT_EQ(session.table().size(), 3u);
}

}  // namespace

namespace {

TEST_F(Session, VerifyNamesDamagedMembers) {
    std::string broken = Packed(Text(3000));
    // Flipping one byte in the middle of the compressed data makes bad.txt fail the check, while
    // good.txt passes.
    broken[broken.size() / 2] ^= 0x5A;
    MakeArchive("cars", {{"good.txt", Packed(Text(2000))}, {"bad.txt", broken}});
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    session.Verify();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Verify");
    EXPECT_EQ(prompter.shown[0].icon, MessageIcon::kWarning);
    EXPECT_NE(prompter.shown[0].text.find("1 problem:\n"), std::string::npos) << prompter.shown[0].text;
    EXPECT_NE(prompter.shown[0].text.find("bad.txt"), std::string::npos);
    EXPECT_EQ(prompter.shown[0].text.find("good.txt"), std::string::npos);

    // Many problems: the count of all, the first twenty named.
    std::vector<PakEntry> entries;
    // All 25 entries point past the five-byte PAK, so each is a problem. The message names m100 to
    // m119 and ends with "... and 5 more.".
    for (int i = 0; i < 25; ++i) entries.push_back({"m" + std::to_string(100 + i), 1000u + i, 10});
    WriteBytes(At("many.dir"), WriteDir(entries));
    WriteFileText(At("many.pak"), "short");
    ASSERT_TRUE(session.LoadArchiveList(At("many.pak")));
    session.Verify();
    const std::string& text = prompter.shown.back().text;
    EXPECT_NE(text.find("25 problems:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m119"), std::string::npos);
    EXPECT_EQ(text.find("m120"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n... and 5 more.")) << text;
}

}  // namespace

namespace {

// Another program rebuilds the archive while Add waits for an answer: nothing is appended to
// the replaced PAK, and both refusals are shown.
TEST_F(Session, AddIntoAReplacedArchiveIsReportedNotSilent) {
    MakeArchive("cars", {{"x", "x"}});
    Put("in/a.txt", "a");
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    prompter.files_to_add = {{At("in/a.txt")}};
    prompter.yes_no_all = {YesNoAllAnswer::kNo};
    // Runs just before the question. Copy and rename put a new file under the name cars.pak with
    // the same contents, so the archive Add opened is no longer the file on disk.
    prompter.before_yes_no_all = [&] {
        fs::copy_file(At("cars.pak"), At("copy.pak"));
        fs::rename(At("copy.pak"), At("cars.pak"));
    };
    session.Add();
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Add Error|Failed to add file a.txt to PAK file.",
                              "Add Error|Failed to write DIR file " + At("cars.dir") +
                                  ".\nThe files added last are not listed in the archive."}));
    // The replacement PAK gains nothing and the rows are unchanged; both failures were reported.
    EXPECT_EQ(Stored("cars"), (Members{{"x", "x"}}));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"x"}));
}

}  // namespace

namespace {

// While another program holds the archive for writing, Add and Delete wait in the progress
// window (which can be cancelled) rather than in a window that does not answer, and give up
// with their open failure once the wait runs out.
TEST_F(Session, AddAndDeleteWaitVisiblyForAnotherWriter) {
    MakeArchive("cars", {{"x", "x"}, {"y", "y"}});
    Put("in/a.txt", "a");
    ASSERT_TRUE(session.LoadArchiveList(At("cars.pak")));
    ArchiveWriteLock other;
    // The write lock is held from here, so this session's writers must wait.
    ASSERT_TRUE(other.TryAcquire(At("cars.pak")));
    // The lock wait is 0.2 seconds, so Add and then Delete each give up after a short wait.
    ScopedEnv short_wait("VELMAR_ARCHIVE_LOCK_WAIT", "0.2");

    prompter.files_to_add = {{At("in/a.txt")}};
    session.Add();
    prompter.yes_no = {true};
    session.Delete({"x"});
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Add Error|Failed to open PAK file " + At("cars.pak") + ".",
                                                    "Open Error|Failed to open PAK file " + At("cars.pak") + "."}));
    ASSERT_FALSE(prompter.progress_items.empty());
    // The last progress item names the PAK and says another program is writing it.
    EXPECT_EQ(prompter.progress_items.back(), At("cars.pak") + " is being written by another program");
    EXPECT_EQ(Stored("cars"), (Members{{"x", "x"}, {"y", "y"}}));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"x", "y"}));

    // Cancel stops the wait at once; once the other writer is done, Add goes through.
    prompter.cancel_at_step = prompter.progress_items.size();
    prompter.files_to_add = {{At("in/a.txt")}};
    session.Add();
    EXPECT_EQ(Messages().size(), 3u);
    other.Release();
    // SIZE_MAX turns cancelling off, so this Add runs to the end.
    prompter.cancel_at_step = SIZE_MAX;
    prompter.files_to_add = {{At("in/a.txt")}};
    prompter.yes_no_all = {YesNoAllAnswer::kNo};
    session.Add();
    EXPECT_EQ(Stored("cars"), (Members{{"a.txt", "a"}, {"x", "x"}, {"y", "y"}}));
}

}  // namespace
