/*
 * Tests PakArchive, which keeps member bytes in a PAK file and their names, offsets and lengths in
 * a DIR file beside it. Open derives both paths from one name and a mode. Add walks the current
 * folder and AddBytes appends a buffer, both growing the PAK, and Close writes the DIR. Extract,
 * Dump and ListEntries read an archive back. The cases fix file layout, the size limit,
 * member-name checks, link handling, whole-or-nothing writes, the overwrite question and
 * compression round trips.
 */
#include "archive/pak_archive.h"

#include "archive/compressed_file.h"
#include "archive/member_path.h"
#include "archive_test_support.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Names in the order ListEntries gives them.
std::vector<std::string> Names(const std::vector<PakEntry>& entries) {
    std::vector<std::string> names;
    for (const PakEntry& e : entries) names.push_back(e.name);
    return names;
}

// Adds working in another folder and reading stored member bytes to the FolderTest helpers.
class PakArchiveTest : public FolderTest {
protected:
    // Runs `work` with the current folder set to `relative`, as callers of Add do.
    template <typename Work>
    void InFolder(const std::string& relative, Work work) {
        // The previous folder is pushed before the work and popped after it, so later steps start
        // where this one began; Add names members relative to the current folder.
        PushCurrentDir();
        ChangeDirOrExit(At(relative));
        work();
        PopCurrentDir();
    }

    // Every member's bytes, read from the PAK at its recorded offset.
    std::map<std::string, std::string> MemberBytes(const std::string& archive) {
        PakArchive pak;
        // A second PakArchive opens the files, so it sees only what Close has already written.
        EXPECT_TRUE(pak.Open(archive, PAK_MODE_READ));
        std::map<std::string, std::string> bytes;
        for (const PakEntry& e : pak.ListEntries()) {
            // Reads through pak_bytes, the whole PAK as one view, without extracting anything.
            const auto view = pak.pak_bytes().subspan(e.offset, e.length);
            bytes[e.name] = std::string(view.begin(), view.end());
        }
        return bytes;
    }
};

TEST_F(PakArchiveTest, NewArchiveWithoutMembers) {
    PakArchive pak;
    // The name's extension is replaced, so cars.PAK opens as cars.dir and cars.pak.
    ASSERT_TRUE(pak.Open(At("cars.PAK"), PAK_MODE_WRITE));
    EXPECT_EQ(pak.dir_path(), At("cars.dir"));
    EXPECT_EQ(pak.pak_path(), At("cars.pak"));
    EXPECT_TRUE(pak.Close());
    // Closing with no members writes an empty DIR and never creates the PAK.
    EXPECT_EQ(fs::file_size(At("cars.dir")), 0u);
    EXPECT_FALSE(fs::exists(At("cars.pak")));

    // An archive without bytes opens for reading as an empty one.
    PakArchive reader;
    // A bare name works too. A missing PAK reads as an empty archive, from which "*" extracts
    // nothing and succeeds.
    ASSERT_TRUE(reader.Open(At("cars"), PAK_MODE_READ));
    EXPECT_EQ(reader.MemberCount(), 0u);
    EXPECT_TRUE(reader.Extract(At("out"), "*"));
    testing::internal::CaptureStderr();
    // Reopening the same object for a DIR that does not exist fails.
    EXPECT_FALSE(reader.Open(At("other.dir"), PAK_MODE_READ));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Open(): Error opening " + At("other.dir") + " for read\n");
}

TEST_F(PakArchiveTest, AddRecursesAndEveryMemberLandsAtItsOffset) {
    Put("src/a.tga", "AAAA");
    Put("src/.hidden", "hidden");
    Put("src/sub/b.tga", "BBBBBBBB");
    Put("src/sub/deeper/c.tga", "C");
    Put("src/sub/z.txt", "ZZ");
    Put("src/zero.bin", "");
    PakArchive pak;
    fs::create_directories(At("out"));
    ASSERT_TRUE(pak.Open(At("out/x"), PAK_MODE_WRITE | PAK_VERBOSE));
    testing::internal::CaptureStdout();
    InFolder("src", [&] { EXPECT_TRUE(pak.Add("*.*", true)); });
    // .hidden is left out and names are joined with backslashes. Members come in name order, each
    // folder walked where its name falls, and PAK_VERBOSE prints each one.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Add(): a.tga\nAdd(): sub\\b.tga\nAdd(): sub\\deeper\\c.tga\nAdd(): sub\\z.txt\n"
              "Add(): zero.bin\n");
    EXPECT_TRUE(pak.Close());

    const std::map<std::string, std::string> expected = {
        {"a.tga", "AAAA"}, {"sub\\b.tga", "BBBBBBBB"}, {"sub\\deeper\\c.tga", "C"},
        {"sub\\z.txt", "ZZ"}, {"zero.bin", ""}};
    EXPECT_EQ(MemberBytes(At("out/x")), expected);
    // 4 + 8 + 1 + 2 + 0 bytes: members are stored back to back with nothing between them.
    EXPECT_EQ(fs::file_size(At("out/x.pak")), 15u);

    PakArchive reader;
    ASSERT_TRUE(reader.Open(At("out/x.dir"), PAK_MODE_READ));
    // A trailing separator on the destination is accepted, and member folders are created under
    // it.
    EXPECT_TRUE(reader.Extract(At("dest/"), "*"));
    EXPECT_EQ(Get("dest/sub/deeper/c.tga"), "C");
    EXPECT_EQ(Get("dest/a.tga"), "AAAA");
    EXPECT_EQ(Get("dest/zero.bin"), "");
}

// Small files are read into one buffer kept from file to file, large ones mapped: neither may
// leak bytes into the next member.
TEST_F(PakArchiveTest, AddStoresLargeAndSmallFilesWhole) {
    // 1 MiB plus 7 noise bytes, and a copy shifted by 3 in the other folder. Leftovers from the
    // previous file's buffer or mapping would show as wrong or surplus bytes.
    const std::string big = Noise((1 << 20) + 7);
    Put("src/a/big.bin", big);
    Put("src/a/small.txt", "small");
    Put("src/b/big2.bin", big.substr(3));
    Put("src/b/tiny.txt", "t");
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    InFolder("src", [&] { EXPECT_TRUE(pak.Add("*.*", true)); });
    EXPECT_TRUE(pak.Close());
    const std::map<std::string, std::string> expected = {
        {"a\\big.bin", big}, {"a\\small.txt", "small"}, {"b\\big2.bin", big.substr(3)},
        {"b\\tiny.txt", "t"}};
    EXPECT_EQ(MemberBytes(At("x")), expected);
}

TEST_F(PakArchiveTest, MemberNamesCarryThePatternsFolderPart) {
    Put("tex/a.tga", "a");
    Put("tex/b.TGA", "b");
    Put("tex/c.txt", "c");
    Put("tex/inner/d.tga", "d");
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    InFolder("", [&] {
        // The pattern matches b.TGA regardless of case and leaves c.txt out.
        EXPECT_TRUE(pak.Add("tex\\*.tga", true));  // inner does not match: not searched
        EXPECT_TRUE(pak.Add("tex/inner", false));  // a folder, not recursed: length 0
        // A pattern that matches nothing makes Add fail.
        EXPECT_FALSE(pak.Add("tex/*.none", true));
    });
    // Newest siblings come first, so the folder added last heads the list.
    EXPECT_EQ(Names(pak.ListEntries()),
              (std::vector<std::string>{"tex\\inner", "tex\\b.TGA", "tex\\a.tga"}));
    EXPECT_EQ(pak.ListEntries()[0].length, 0u);
}

TEST_F(PakArchiveTest, ReAddingRepointsAndUnreadableFilesAreLeftOut) {
    Put("f.txt", "first");
    Put("own", "");
    ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0666), 0);
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    InFolder("", [&] {
        EXPECT_TRUE(pak.Add("f.txt", true));
        Put("f.txt", "second!");
        // The same name in other case is the same member. It now points at the new bytes while the
        // old ones stay in the PAK (5 + 7 = 12 bytes), and the first spelling f.txt is kept.
        EXPECT_TRUE(pak.Add("F.TXT", true));
        testing::internal::CaptureStderr();
        // The FIFO is reported as unreadable and left out, and Add returns false.
        EXPECT_FALSE(pak.Add("pipe", true));
        // The archive's own PAK is skipped with a message, yet Add still succeeds.
        EXPECT_TRUE(pak.Add("x.*", true));  // the archive's own files
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("Add(): Unable to read pipe, left out"), std::string::npos);
        EXPECT_NE(errors.find("x.pak belongs to this archive"), std::string::npos);
    });
    EXPECT_EQ(pak.MemberCount(), 1u);
    EXPECT_TRUE(pak.Close());
    EXPECT_EQ(fs::file_size(At("x.pak")), 12u);
    EXPECT_EQ(MemberBytes(At("x")), (std::map<std::string, std::string>{{"f.txt", "second!"}}));
}

TEST_F(PakArchiveTest, PakStaysBelowTwoGiB) {
    {
        std::ofstream sparse(At("x.pak"), std::ios::binary);
    }
    // The PAK starts 5 bytes short of kMaxPakSize.
    fs::resize_file(At("x.pak"), kMaxPakSize - 5);  // sparse: costs no disk
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    // Writable open appends at the existing end, so the member lands at kMaxPakSize - 5 and the
    // PAK reaches the limit exactly.
    EXPECT_TRUE(pak.AddBytes("fits", std::vector<std::uint8_t>(5)));
    testing::internal::CaptureStderr();
    // One byte more is refused, and the PAK size and the listing stay as they were.
    EXPECT_FALSE(pak.AddBytes("too much", std::vector<std::uint8_t>(1)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("past 2 GiB"), std::string::npos);
    EXPECT_EQ(fs::file_size(At("x.pak")), kMaxPakSize);
    EXPECT_EQ(Names(pak.ListEntries()), (std::vector<std::string>{"fits"}));
    EXPECT_EQ(pak.ListEntries()[0].offset, kMaxPakSize - 5);
}

TEST_F(PakArchiveTest, ReadOnlyArchiveRefusesAdd) {
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    ASSERT_TRUE(pak.AddBytes("m", std::vector<std::uint8_t>{1}));
    pak.Close();
    // The same object is reopened read-only after Close, and from then on refuses to add.
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pak.Add("*", true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Add(): Can't add to a read-only pack\n");
}

TEST_F(PakArchiveTest, ExtractByNameAndByPrefix) {
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    for (const char* name : {"tex\\a.tga", "TEX\\b.tga", "texture.x", "other.x"})
        pak.AddBytes(name, std::vector<std::uint8_t>{'1'});
    pak.Close();
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ));
    // tex\a.tga, TEX\b.tga and texture.x all begin with tex regardless of case, so all three match
    // and other.x does not.
    EXPECT_TRUE(pak.Extract(At("out"), "tex*.x"));  // after the * nothing counts
    EXPECT_TRUE(fs::exists(At("out/tex/a.tga")));
    EXPECT_TRUE(fs::exists(At("out/tex/b.tga")));  // both spellings share one folder node
    EXPECT_TRUE(fs::exists(At("out/texture.x")));
    EXPECT_FALSE(fs::exists(At("out/other.x")));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(pak.Extract(At("out"), "missing.x"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Extract(): missing.x not found in pack file\n");
    // Lookup ignores case; the file is written under the stored spelling.
    EXPECT_TRUE(pak.Extract(At("out2"), "OTHER.X"));
    EXPECT_TRUE(fs::exists(At("out2/other.x")));
}

TEST(MemberPathSplit, RefusesNamesThatLeaveTheDestination) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.tga", true},        {"sub\\b.tga", true},     {"sub/x\\.\\y", true},
        {"\\abs.tga", false},   {"/etc/passwd", false},   {"C:x.tga", false},
        {"c:\\x.tga", false},   {"..\\up.tga", false},    {"a\\..\\..\\b", false},
        {"a/../b", false},      {"sub\\..", false},       {"dir\\", false},
        {"..x\\y..", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // Leading separators, drive letters, ".." parts and a trailing separator are refused. "."
        // parts and names that merely contain dots pass, and both slash kinds separate.
        EXPECT_EQ(SplitMemberPath(c.name, why).has_value(), c.safe) << why;
    }
    std::string why;
    // Runs of separators produce no empty part.
    const auto parts = SplitMemberPath("a\\\\b/c.tga", why);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->folders, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(parts->file, "c.tga");
}

TEST_F(PakArchiveTest, UnsafeAndDamagedMembersAreRefusedOthersStillExtract) {
    // The PAK holds just "ok". past\end.txt needs bytes 1-5 and huge.txt ends beyond what 32 bits
    // hold, while z.txt is byte 1 alone.
    const std::vector<PakEntry> entries = {
        {"..\\escape.txt", 0, 1}, {"good\\g.txt", 0, 2}, {"/abs.txt", 0, 1},
        {"past\\end.txt", 1, 5}, {"huge.txt", 0xFFFFFFF0, 0x20}, {"z.txt", 1, 1}};
    WriteFileText(root / "x.pak", "ok");
    const auto dir = WriteDir(entries);
    WriteFileText(root / "x.dir", std::string(dir.begin(), dir.end()));
    fs::create_directories(At("dest/inside"));

    PakArchive pak;
    // Read mode opens even though members run past the PAK; only write mode refuses that, as the
    // next test shows.
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pak.Extract(At("dest/inside"), "*"));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Get("dest/inside/good/g.txt"), "ok");
    EXPECT_EQ(Get("dest/inside/z.txt"), "k");
    EXPECT_FALSE(fs::exists(At("dest/escape.txt")));
    // A refused member creates none of its folders.
    EXPECT_FALSE(fs::exists(At("dest/inside/past")));
    EXPECT_FALSE(fs::exists(At("dest/inside/huge.txt")));
    EXPECT_NE(errors.find("..\\escape.txt not extracted"), std::string::npos);
    EXPECT_NE(errors.find("/abs.txt not extracted"), std::string::npos);
    EXPECT_NE(errors.find("past\\end.txt not extracted: it runs past the end"), std::string::npos);
    // Unsafe names stay refused when asked for by name.
    EXPECT_FALSE(pak.Extract(At("dest"), "..\\escape.txt"));
}

TEST_F(PakArchiveTest, WritableOpenRefusesAPakThatAMemberRunsPast) {
    // b1 claims bytes the PAK lost; an append would land inside its range.
    const auto dir = WriteDir(std::vector<PakEntry>{{"a", 0, 2}, {"b1", 2, 6}});
    const std::string dir_text(dir.begin(), dir.end());
    WriteFileText(root / "x.dir", dir_text);
    WriteFileText(root / "x.pak", "aab");
    {
        PakArchive pak;
        testing::internal::CaptureStderr();
        // An append would start at byte 3, inside b1's claimed bytes 2-7. So write mode refuses
        // the archive, AddBytes then fails, and neither file changes.
        EXPECT_FALSE(pak.Open(At("x"), PAK_MODE_WRITE));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Open(): " + At("x.pak") + " is damaged: member b1 runs past the end\n");
        EXPECT_FALSE(pak.AddBytes("new", AsBytes("xyz")));
    }
    EXPECT_EQ(Get("x.dir"), dir_text);
    EXPECT_EQ(Get("x.pak"), "aab");

    PakArchive reader;  // the good members can still be taken out
    ASSERT_TRUE(reader.Open(At("x"), PAK_MODE_READ));
    EXPECT_TRUE(reader.Extract(At("out"), "a"));
    // a lies wholly inside the 3-byte PAK.
    EXPECT_EQ(Get("out/a"), "aa");
}

TEST_F(PakArchiveTest, ExtractionNeverFollowsALinkInsideTheDestination) {
    PakArchive writer;
    ASSERT_TRUE(writer.Open(At("x"), PAK_MODE_WRITE));
    writer.AddBytes("sub\\f.txt", AsBytes("member f"));
    writer.AddBytes("top.txt", AsBytes("member top"));
    writer.AddBytes("z.txt", AsBytes("member z"));
    writer.Close();
    fs::create_directories(At("outside"));
    Put("outside/target.txt", "not yours");
    fs::create_directories(At("dest"));
    fs::create_directory_symlink(At("outside"), At("dest/sub"));
    fs::create_symlink(At("outside/target.txt"), At("dest/top.txt"));

    PakArchive pak;
    // PAK_OVERWRITE_ALL removes the question, so only link handling decides what happens.
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ | PAK_OVERWRITE_ALL));
    testing::internal::CaptureStderr();
    // The directory link dest/sub is refused rather than followed. The link dest/top.txt is
    // replaced by a real file, so outside/target.txt keeps its content, and z.txt is still
    // extracted.
    EXPECT_FALSE(pak.Extract(At("dest"), "*"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ExtractFromPack(): sub\\f.txt not extracted: " + At("dest/sub") +
                  " is a symbolic link\n");
    EXPECT_FALSE(fs::exists(At("outside/f.txt")));
    EXPECT_EQ(Get("outside/target.txt"), "not yours");
    EXPECT_FALSE(fs::is_symlink(At("dest/top.txt")));  // the link itself was replaced
    EXPECT_EQ(Get("dest/top.txt"), "member top");
    EXPECT_EQ(Get("dest/z.txt"), "member z");
}

// Links deeper in the destination, links put where a file goes and what overwriting keeps.
TEST_F(PakArchiveTest, OverwritingReplacesLinksAndKeepsFilesOwnerAndMode) {
    PakArchive writer;
    ASSERT_TRUE(writer.Open(At("x"), PAK_MODE_WRITE));
    writer.AddBytes("a\\b\\deep.txt", AsBytes("member deep"));
    writer.AddBytes("a\\folder.txt", AsBytes("member folder"));
    writer.AddBytes("a\\dangling.txt", AsBytes("member dangling"));
    writer.AddBytes("a\\kept.txt", AsBytes("member kept"));
    writer.Close();
    Put("outside/inner/old.txt", "not yours");
    fs::create_directories(At("dest/a"));
    fs::create_directory_symlink(At("outside"), At("dest/a/b"));
    fs::create_directory_symlink(At("outside/inner"), At("dest/a/folder.txt"));
    fs::create_symlink(At("outside/nothing.txt"), At("dest/a/dangling.txt"));
    Put("dest/a/kept.txt", "old");
    ASSERT_EQ(::chmod(At("dest/a/kept.txt").c_str(), 0604), 0);
    const bool root_user = ::geteuid() == 0;
    // Setting another owner needs root, so ownership is checked only then; the mode is always
    // checked.
    if (root_user) ASSERT_EQ(::chown(At("dest/a/kept.txt").c_str(), 4321, 4322), 0);

    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ | PAK_OVERWRITE_ALL));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pak.Extract(At("dest"), "*"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ExtractFromPack(): a\\b\\deep.txt not extracted: " + At("dest/a/b") +
                  " is a symbolic link\n");
    // A link to a folder and a dangling link, both where files go, are replaced by files. The
    // linked folder and the link's target stay untouched.
    EXPECT_EQ(Get("dest/a/folder.txt"), "member folder");
    EXPECT_EQ(Get("dest/a/dangling.txt"), "member dangling");
    EXPECT_FALSE(fs::exists(At("outside/nothing.txt")));
    EXPECT_EQ(Get("outside/inner/old.txt"), "not yours");
    auto count = [](const std::string& folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    // Nothing was written through either link.
    EXPECT_EQ(count(At("outside")), 1);  // inner alone
    EXPECT_EQ(count(At("outside/inner")), 1);
    EXPECT_EQ(Get("dest/a/kept.txt"), "member kept");
    struct stat kept;
    ASSERT_EQ(::stat(At("dest/a/kept.txt").c_str(), &kept), 0);
    // Overwriting keeps the old file's mode 0604 rather than giving the file a fresh one.
    EXPECT_EQ(kept.st_mode & 07777, 0604u);
    if (root_user) EXPECT_EQ(std::make_pair(kept.st_uid, kept.st_gid), std::make_pair(4321u, 4322u));
    // b, folder.txt, dangling.txt and kept.txt.
    EXPECT_EQ(count(At("dest/a")), 4);  // no temporary file left
}

// A write that fails part way (the file size limit stops it) leaves the old file whole under
// its name, or no file where there was none, and no temporary file beside it.
TEST_F(PakArchiveTest, AFailedWriteLeavesTheOldFileOrNoFile) {
    PakArchive writer;
    ASSERT_TRUE(writer.Open(At("x"), PAK_MODE_WRITE));
    // 64 KiB of content cannot be written under the 4096-byte file size limit set below.
    writer.AddBytes("big.txt", AsBytes(Repetitive(64 * 1024)));
    writer.Close();
    struct Case {
        const char* old;  // null: no file before
    } cases[] = {{"old content"}, {nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old ? c.old : "no old file");
        fs::remove_all(At("out"));
        if (c.old) Put("out/big.txt", c.old);
        PakArchive pak;
        ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ | PAK_OVERWRITE_ALL));
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit small = before;
        small.rlim_cur = 4096;
        // Ignoring SIGXFSZ makes the over-limit write fail with an error instead of ending the
        // process.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        testing::internal::CaptureStderr();
        const bool extracted = pak.Extract(At("out"), "*");
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(extracted);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ExtractFromPack(): Unable to write " + At("out/big.txt") + "\n");
        if (c.old)
            EXPECT_EQ(Get("out/big.txt"), c.old);
        else
            EXPECT_FALSE(fs::exists(At("out/big.txt")));
        // Only the old file, or nothing, is in the folder: no temporary file survives the failure.
        EXPECT_EQ(std::distance(fs::directory_iterator(At("out")), fs::directory_iterator()),
                  c.old ? 1 : 0);
    }
}

TEST_F(PakArchiveTest, DamagedCompressedMemberIsWrittenAsStoredAndReported) {
    const std::string text = Repetitive(4000);
    auto damaged = *CompressBytes(AsBytes(text));
    // Early damage, found before any content is written.
    damaged[20] ^= 0xFF;
    // Damage found only at the very end, after pieces of the content went to the file.
    auto late = *CompressBytes(AsBytes(Repetitive(kWholeInflateLimit + 3 * kInflatePiece)));
    // The last bytes hold the stream's checksum.
    late.back() ^= 0xFF;
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    pak.AddBytes("bad.z", damaged);
    pak.AddBytes("late.z", late);
    pak.AddBytes("next.txt", std::vector<std::uint8_t>{'n'});
    pak.Close();
    // The damaged members were stored as given; AddBytes did not look at their content.
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ));
    testing::internal::CaptureStderr();
    // In both cases the stored bytes are written as they are and the member is reported. The next
    // member is still extracted, and Extract returns false.
    EXPECT_FALSE(pak.Extract(At("out"), "*", ExtractContent::kRestoreCompressed));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("bad.z: damaged data, written as stored"), std::string::npos);
    EXPECT_NE(errors.find("late.z: damaged data, written as stored"), std::string::npos);
    EXPECT_EQ(Get("out/bad.z"), std::string(damaged.begin(), damaged.end()));
    EXPECT_EQ(Get("out/late.z"), std::string(late.begin(), late.end()));
    EXPECT_EQ(Get("out/next.txt"), "n");
}

TEST_F(PakArchiveTest, DamagedDirFailsOpenAndIsNeverRewritten) {
    const auto dir = WriteDir(std::vector<PakEntry>{{"a.txt", 0, 1}, {"b.txt", 1, 1}});
    // The DIR loses its last 3 bytes, which cuts off part of b.txt's record.
    const std::string cut(dir.begin(), dir.end() - 3);
    WriteFileText(root / "x.dir", cut);
    WriteFileText(root / "x.pak", "ab");
    {
        PakArchive pak;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pak.Open(At("x"), PAK_MODE_WRITE));
        EXPECT_FALSE(pak.Open(At("x"), PAK_MODE_READ));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(At("x.dir") + " is damaged"),
                  std::string::npos);
        // A failed Open leaves the object with no members.
        EXPECT_EQ(pak.MemberCount(), 0u);
    }
    // The failed writable Open never rewrote the damaged DIR.
    EXPECT_EQ(Get("x.dir"), cut);
}

TEST_F(PakArchiveTest, OutputsThatCannotBeWrittenAreReported) {
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    pak.AddBytes("a.txt", std::vector<std::uint8_t>{'a'});
    pak.AddBytes("f\\g.txt", std::vector<std::uint8_t>{'g'});
    pak.Close();
    fs::create_directories(At("out/a.txt"));  // a folder where the file should go
    Put("out/f", "a file where a folder should go");

    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ | PAK_OVERWRITE_ALL));
    testing::internal::CaptureStderr();
    // A folder in the file's place makes the write fail; a file in a folder's place makes the
    // folder fail.
    EXPECT_FALSE(pak.Extract(At("out"), "a.txt"));
    EXPECT_FALSE(pak.Extract(At("out"), "f\\g.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ExtractFromPack(): Unable to write " + At("out/a.txt") + "\n" +
                  "ExtractFromPack(): Unable to make directory " + At("out/f") + "\n");
}

TEST_F(PakArchiveTest, AFolderThatCannotBeMadeSkipsOnlyItsMember) {
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    pak.AddBytes("f", AsBytes("file f"));
    pak.AddBytes("f\\g", AsBytes("wants a folder f"));
    pak.AddBytes("h", AsBytes("file h"));
    pak.Close();
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ));
    testing::internal::CaptureStderr();
    // The file f stands where f\g needs a folder, so only f\g is skipped and h is still extracted.
    EXPECT_FALSE(pak.Extract(At("out"), "*"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ExtractFromPack(): Unable to make directory " + At("out/f") + "\n");
    EXPECT_EQ(Get("out/f"), "file f");
    EXPECT_EQ(Get("out/h"), "file h");
}

TEST_F(PakArchiveTest, ReadOnlyDirIsNotRewrittenByClose) {
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    pak.AddBytes("a", std::vector<std::uint8_t>{'a'});
    ASSERT_TRUE(pak.Close());
    const std::string old_dir = Get("x.dir");
    fs::permissions(At("x.dir"), fs::perms::owner_read | fs::perms::group_read);

    // Reopening for writing succeeds; only Close finds that it cannot write the read-only DIR, and
    // it leaves the old DIR in place.
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    pak.AddBytes("b", std::vector<std::uint8_t>{'b'});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pak.Close());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Close(): Unable to write directory file\n");
    EXPECT_EQ(Get("x.dir"), old_dir);
}

TEST_F(PakArchiveTest, OverwriteQuestion) {
    PakArchive writer;
    ASSERT_TRUE(writer.Open(At("x"), PAK_MODE_WRITE));
    writer.AddBytes("a.txt", std::vector<std::uint8_t>{'n', 'e', 'w'});
    writer.AddBytes("b.txt", std::vector<std::uint8_t>{'n', 'e', 'w'});
    writer.Close();

    struct Case {
        const char* keys;  // answers in order; past the end: no answer
        bool result;
        const char* a_after;
        bool quit;
    } cases[] = {
        {"xn", true, "old", false},  // an unknown key asks again
        {"Y", true, "new", false},
        {"", false, "old", true},    // no terminal: Q
        {"q", false, "old", true},
        {"a", true, "new", false},   // and b.txt gets no question
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Put("out/a.txt", "old");
        Put("out/b.txt", "old");
        PakArchive pak;
        // Without PAK_OVERWRITE_ALL, an existing file brings the question.
        ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ));
        std::string keys = c.keys;
        int asked = 0;
        // Hands out the scripted keys in turn and then -1, counting every call so that any extra
        // question shows.
        pak.SetKeyReader([&] { return asked < static_cast<int>(keys.size()) ? keys[asked++] : (asked++, -1); });
        testing::internal::CaptureStderr();
        EXPECT_EQ(pak.Extract(At("out"), "a.txt"), c.result);
        const std::string question = testing::internal::GetCapturedStderr();
        // rfind at position 0 checks that the output starts with the question.
        EXPECT_EQ(question.rfind("Extract(): " + At("out/a.txt") + " [Overwrite? (Y,N,A,Q)] ", 0), 0u);
        EXPECT_EQ(Get("out/a.txt"), c.a_after);
        EXPECT_EQ(pak.quit_requested(), c.quit);
        if (std::string(c.keys) == "a") {
            const int before = asked;
            // The call count shows that the key reader was not called again for b.txt.
            EXPECT_TRUE(pak.Extract(At("out"), "b.txt"));
            EXPECT_EQ(asked, before);
            EXPECT_EQ(Get("out/b.txt"), "new");
        }
    }
}

TEST_F(PakArchiveTest, DumpPrintsRowsOnTheStreamAndTotalsOnStandardOutput) {
    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    // ten takes offsets 0-9, so twenty starts at 10.
    pak.AddBytes("ten", std::vector<std::uint8_t>(10));
    pak.AddBytes("twenty", std::vector<std::uint8_t>(20));
    std::FILE* rows = std::tmpfile();
    testing::internal::CaptureStdout();
    // Dump runs on the writable archive before Close.
    pak.Dump(rows);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " Offset     Length     Name\n"
              "--------  ----------  ----------\n"
              "          ----------  ----------\n"
              "                  30  2 files\n"
              "          ----------  ----------\n");
    std::rewind(rows);
    char text[256] = {};
    std::fread(text, 1, sizeof text - 1, rows);
    std::fclose(rows);
    // Rows come newest first, with the offset as 8 uppercase hex digits and the length
    // right-aligned in 10 columns.
    EXPECT_STREQ(text, "0000000A          20  twenty\n00000000          10  ten\n");
}

TEST_F(PakArchiveTest, CompressedAddAndRestoringExtractRoundTrip) {
    // Enough files to keep the compression workers busy; every kind of content.
    std::map<std::string, std::string> originals;
    std::set<std::string> shrinks;  // the files that must be stored compressed
    for (int i = 0; i < 40; ++i) {
        const std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
        // Odd i gives repetitive text that must shrink and be stored compressed; even i gives
        // noise that is stored as it is. Sizes and seeds differ from file to file.
        originals[name] = i % 2 ? Repetitive(1000 + 997 * i) : Noise(500 + 31 * i, i);
        if (i % 2) shrinks.insert(name);
    }
    originals["tiny"] = "x";
    originals["empty"] = "";
    const std::string repetitive = Repetitive(5000);
    const auto already = *CompressBytes(AsBytes(repetitive));
    // already.z is not in shrinks, so its bytes must be stored exactly as read.
    originals["already.z"] = std::string(already.begin(), already.end());
    for (const auto& [name, text] : originals) Put("src/" + name, text);

    PakArchive pak;
    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_WRITE));
    // kCompressWhenWorthIt keeps the compressed form only for the files it shrinks.
    InFolder("src", [&] { EXPECT_TRUE(pak.Add("*", true, AddContent::kCompressWhenWorthIt)); });
    pak.Close();

    const auto stored = MemberBytes(At("x"));
    ASSERT_EQ(stored.size(), originals.size());
    for (const auto& [member, bytes] : stored) {
        std::string name = member;
        // Member names use backslashes, while originals are keyed with slashes.
        std::replace(name.begin(), name.end(), '\\', '/');
        SCOPED_TRACE(name);
        if (shrinks.count(name)) {
            std::uint32_t length = 0;
            // Stored compressed members carry the header with the original length, and zlib alone
            // must restore them.
            EXPECT_TRUE(ParseCompressedHeader(AsBytes(bytes), length));
            EXPECT_EQ(length, originals.at(name).size());
            EXPECT_EQ(ZlibRestore(bytes), originals.at(name));
        } else {
            EXPECT_EQ(bytes, originals.at(name));  // as it is
        }
    }

    ASSERT_TRUE(pak.Open(At("x"), PAK_MODE_READ));
    // kRestoreCompressed restores every member whose bytes are in the compressed format, already.z
    // included, since it was compressed before being added.
    EXPECT_TRUE(pak.Extract(At("out"), "*", ExtractContent::kRestoreCompressed));
    for (const auto& [name, text] : originals) {
        SCOPED_TRACE(name);
        if (name == "already.z")
            EXPECT_EQ(Get("out/" + name), repetitive);  // restored too
        else
            EXPECT_EQ(Get("out/" + name), text);
    }
}

}  // namespace
