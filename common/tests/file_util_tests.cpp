/*
 * Tests for the file helpers: path splitting, copy-on-write buffers, whole-file reads and writes,
 * the directory stack, file mapping, wildcard matching and folder listing. Helpers that fail write
 * their steps and an "Abort at" location to dbg.txt, then throw ErrorException. The FileUtil tests
 * work under FolderTest's root folder and read the log from its logs folder.
 */
#include "common/buffer.h"
#include "common/error.h"
#include "common/file_util.h"
#include "common/mapped_file.h"
#include "common/path_split.h"
#include "common/wildcard_search.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every test that may log gets its own log folder.
class FileUtil : public FolderTest {
protected:
    // Reads the log written to the fixture's own logs folder.
    std::string LogText() const { return ReadFileText(logs / "dbg.txt"); }
};

// The folder keeps its trailing separator, and both slashes count. A drive prefix such as "C:" is
// a folder. Only the last dot starts the extension, so "car.mesh.tga" has base "car.mesh". A dot
// inside the folder part is ignored, and ".hidden" is all extension with an empty base.
TEST(PathSplit, SplitsLikeTheWindowsSplitter) {
    struct Case {
        const char* path;
        const char* folder;
        const char* file_name;
        const char* base_name;
        const char* extension;
    } cases[] = {
        {"C:\\data\\car.mesh.tga", "C:\\data\\", "car.mesh.tga", "car.mesh", ".tga"},
        {"car.tga", "", "car.tga", "car", ".tga"},
        {"textures/paint.tga", "textures/", "paint.tga", "paint", ".tga"},
        {"a.b\\noext", "a.b\\", "noext", "noext", ""},
        {"C:name.x", "C:", "name.x", "name", ".x"},
        {"dir\\sub/", "dir\\sub/", "", "", ""},
        {"/abs/.hidden", "/abs/", ".hidden", "", ".hidden"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFolder(c.path), c.folder);
        EXPECT_EQ(GetFileName(c.path), c.file_name);
        EXPECT_EQ(GetBaseName(c.path), c.base_name);
        EXPECT_EQ(GetExtension(c.path), c.extension);
    }
}

TEST(BufferSharing, CopiesShareUntilWritten) {
    const std::uint8_t bytes[] = {1, 2, 3};
    Buffer a{std::span<const std::uint8_t>(bytes)};
    // A copy shares the storage of the original, so both point at the same bytes.
    Buffer b = a;
    EXPECT_TRUE(a.IsShared());
    EXPECT_EQ(a.data(), b.data());

    {
        // While a WritableBytes is alive, writable_count counts it, and any copy taken then gets
        // its own storage holding the written bytes.
        WritableBytes w(b);  // b gets its own copy first
        w.data()[0] = 9;
        EXPECT_EQ(b.writable_count(), 1);
        Buffer c = b;  // copied while a writable pointer is out: own storage
        EXPECT_NE(c.data(), b.data());
        EXPECT_EQ(c.bytes()[0], 9);
    }
    // The count drops when the WritableBytes goes out of scope. a keeps 1 and is no longer shared,
    // since b moved to its own copy.
    EXPECT_EQ(b.writable_count(), 0);
    EXPECT_EQ(a.bytes()[0], 1);
    EXPECT_EQ(b.bytes()[0], 9);
    EXPECT_FALSE(a.IsShared());
}

TEST_F(FileUtil, WholeFileRoundTripAndReplace) {
    // Zero and 0xFF check that bytes round-trip unchanged.
    const std::uint8_t bytes[] = {0, 1, 2, 0xFF};
    WriteWholeFile(At("f.bin"), Buffer(std::span<const std::uint8_t>(bytes)));
    EXPECT_EQ(FileSize(At("f.bin")), 4u);
    Buffer read = ReadWholeFile(At("f.bin"));
    EXPECT_TRUE(std::equal(read.bytes().begin(), read.bytes().end(), bytes));

    // Writing an empty buffer truncates the file. A single folder entry afterwards shows no side
    // file was left behind.
    WriteWholeFile(At("f.bin"), Buffer());
    EXPECT_EQ(FileSize(At("f.bin")), 0u);
    EXPECT_TRUE(ReadWholeFile(At("f.bin")).empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1);
}

TEST_F(FileUtil, WriteOverReadOnlyFileLogsAndSucceeds) {
    WriteFileText(root / "ro.txt", "old");
    ::chmod(At("ro.txt").c_str(), 0444);
    ASSERT_TRUE(IsReadOnly(At("ro.txt")));
    const std::uint8_t bytes[] = {'n', 'e', 'w'};
    WriteWholeFile(At("ro.txt"), Buffer(std::span<const std::uint8_t>(bytes)));
    EXPECT_EQ(ReadFileText(root / "ro.txt"), "new");
    EXPECT_FALSE(IsReadOnly(At("ro.txt")));
    EXPECT_EQ(LogText(), "Changing File attributes " + At("ro.txt") + "\n");
}

// Every failed first attempt tries once more after making the file writable, and the log
// tells the whole story in order.
TEST_F(FileUtil, WriteThatCannotOpenLogsEachStepInOrder) {
    fs::create_directory(root / "a folder");
    // A missing parent folder and an existing folder both fail to open even after the attribute
    // change. The log is removed first, so each run's log starts with these steps.
    for (const char* target : {"no/such/folder/x", "a folder"}) {
        SCOPED_TRACE(target);
        fs::remove(logs / "dbg.txt");
        EXPECT_THROW(WriteWholeFile(At(target), Buffer()), ErrorException);
        const std::string head = "Changing File attributes " + At(target) + "\n" +
                                 "Cannot open file for writing " + At(target) + "\n" +
                                 "Abort at Common/File:";
        EXPECT_EQ(LogText().substr(0, head.size()), head);
    }
}

TEST_F(FileUtil, FatalHelpersThrowAndLogWhere) {
    const std::string missing = At("missing.bin");
    // Each helper below throws on a missing file or folder, and the log gets the location, the
    // open failure and the exception block.
    EXPECT_FALSE(FileExists(missing));
    EXPECT_THROW(FileSize(missing), ErrorException);
    EXPECT_THROW(ReadWholeFile(missing), ErrorException);
    EXPECT_THROW(DeleteFileOrAbort(missing), ErrorException);
    EXPECT_THROW(WriteWholeFile(At("no/such/folder/x"), Buffer()), ErrorException);
    const std::string log = LogText();
    EXPECT_NE(log.find("Abort at Common/File:"), std::string::npos);
    EXPECT_NE(log.find("Cannot open file for writing " + At("no/such/folder/x")),
              std::string::npos);
    EXPECT_NE(log.find("Application Exception:\nAbort!\n"), std::string::npos);
}

TEST_F(FileUtil, DirectoryStackRestoresAndRefusesOverAndUnderflow) {
    const fs::path start = fs::current_path();
    // Push and pop put the working directory back, even after ChangeDirOrExit moved it.
    PushCurrentDir();
    ChangeDirOrExit(root.path().string());
    PopCurrentDir();
    EXPECT_EQ(fs::current_path(), start);

    // Popping an empty stack and pushing onto a full one both throw, and a refused push leaves the
    // depth at kDirectoryStackSlots.
    EXPECT_THROW(PopCurrentDir(), ErrorException);
    for (int i = 0; i < kDirectoryStackSlots; ++i) PushCurrentDir();
    EXPECT_THROW(PushCurrentDir(), ErrorException);
    EXPECT_EQ(DirectoryStackDepth(), kDirectoryStackSlots);
    for (int i = 0; i < kDirectoryStackSlots; ++i) PopCurrentDir();
    EXPECT_EQ(DirectoryStackDepth(), 0);
}

TEST_F(FileUtil, ChangeDirOrExitEndsTheProcess) {
    // EXPECT_EXIT runs the call in a child process; a folder that cannot be entered ends it with
    // exit code 255.
    EXPECT_EXIT(ChangeDirOrExit(At("nowhere")), ::testing::ExitedWithCode(255), "");
}

TEST_F(FileUtil, MappedFileMapsWholeFilesOnly) {
    MappedFile map;
    WriteFileText(root / "empty", "");
    // An empty file, a missing path and a folder all give no mapping. The second argument is true
    // for a read-only map and false for a writable one.
    EXPECT_EQ(map.Map(At("empty"), true), nullptr);
    EXPECT_EQ(map.Map(At("missing"), true), nullptr);
    EXPECT_EQ(map.Map(root.path().string(), true), nullptr);  // a folder

    WriteFileText(root / "data", "abc");
    ASSERT_NE(map.Map(At("data"), false), nullptr);
    EXPECT_EQ(map.size(), 3u);
    // The write through the mapping reaches the file once it is unmapped.
    map.data()[1] = 'X';
    map.Unmap();
    EXPECT_FALSE(map.mapped());
    EXPECT_EQ(ReadFileText(root / "data"), "aXc");
}

TEST_F(FileUtil, MappedFileReadsAndReplacesEarlierMappings) {
    MappedFile map;
    WriteFileText(root / "first", "first!");
    WriteFileText(root / "second", "2nd");
    ASSERT_NE(map.Map(At("first"), false), nullptr);
    map.data()[0] = 'F';

    // A new Map flushes and releases the earlier one.
    const std::uint8_t* second = map.Map(At("second"), true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(map.bytes().begin(), map.bytes().end()), "2nd");
    EXPECT_EQ(ReadFileText(root / "first"), "First!");
    // /proc/self/maps lists each mapped file by path, so the first file's absence shows it was
    // released.
    const std::string maps = ReadFileText("/proc/self/maps");
    EXPECT_EQ(maps.find(At("first")), std::string::npos) << "still mapped";
    EXPECT_NE(maps.find(At("second")), std::string::npos);

    // A read-only file maps for reading only, even for root, and a refused map leaves none.
    ::chmod(At("first").c_str(), 0444);
    // The writable map of a read-only file is refused and leaves nothing mapped; the read-only map
    // then shows the 'F' flushed earlier.
    EXPECT_EQ(map.Map(At("first"), false), nullptr);
    EXPECT_FALSE(map.mapped());
    ASSERT_NE(map.Map(At("first"), true), nullptr);
    EXPECT_EQ(std::string(map.bytes().begin(), map.bytes().end()), "First!");
}

// Matching ignores case. "*.*" also matches names without a dot, "car.*" takes "car" but not
// "cart", "?" stands for exactly one character, and an empty pattern matches only an empty name.
TEST(Wildcard, MatchesAsWindowsDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},     {"*.*", "a.b.c", true},     {"*.TGA", "car.tga", true},
        {"car.*", "car", true},     {"car.*", "cart", false},   {"c?r.tga", "CAR.TGA", true},
        {"c?r.tga", "cr.tga", false}, {"*a*b", "xaybzb", true}, {"*a*b", "xaybz", false},
        {"tex*", "tex", true},      {"", "", true},             {"a", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match);
    }
}

TEST_F(FileUtil, FindMatchesSortsIgnoringCaseAndFlagsFolders) {
    // Each file holds 2 bytes. The expected order ignores case, and "*.*" also takes "c" and
    // "Sub", which have no dot.
    for (const char* name : {"b.txt", "A.txt", "c", ".hidden"}) WriteFileText(root / name, "12");
    fs::create_directory(root / "Sub");
    const auto found = FindMatches(root.path().string(), "*.*");
    std::vector<std::string> names;
    for (const FoundEntry& e : found) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A.txt", "b.txt", "c", "Sub"}));
    EXPECT_TRUE(found[4].is_folder);
    EXPECT_EQ(found[1].size, 2u);
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(FindMatches(At("missing"), "*").empty());
}

TEST_F(FileUtil, FindMatchesFlagsLinksByTheirTargets) {
    // Links are flagged as links, but folder and size come from the target. A dangling link counts
    // as neither a folder nor having a size.
    WriteFileText(root / "file", "12345");
    fs::create_directory(root / "folder");
    fs::create_symlink(root / "file", root / "to-file");
    fs::create_directory_symlink(root / "folder", root / "to-folder");
    fs::create_symlink(root / "gone", root / "dangling");
    struct Expected {
        const char* name;
        bool is_folder, is_link;
        std::uint64_t size;
    } expected[] = {
        {"dangling", false, true, 0}, {"file", false, false, 5},     {"folder", true, false, 0},
        {"to-file", false, true, 5},  {"to-folder", true, true, 0},
    };
    const auto found = FindMatches(root.path().string(), "*");
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].is_folder, expected[i].is_folder);
        EXPECT_EQ(found[i].is_link, expected[i].is_link);
        EXPECT_EQ(found[i].size, expected[i].size);
    }
}

// An entry the folder lists but that cannot be examined is left out, not reported with made-up
// flags. A name that makes the full path too long for the system shows it for every user.
TEST_F(FileUtil, FindMatchesLeavesOutEntriesItCannotExamine) {
    const fs::path start = fs::current_path();
    // Folders of 200 characters are nested using relative mkdir and chdir until adding the
    // 250-character name would pass PATH_MAX. The deepest folder's own path still fits, but the
    // long file's full path does not.
    const std::string step(200, 'd');
    const std::string long_name(250, 'n');
    fs::path deep = root.path();
    fs::current_path(root.path());
    while (deep.string().size() + 1 + long_name.size() <= static_cast<std::size_t>(PATH_MAX)) {
        ASSERT_EQ(::mkdir(step.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(step.c_str()), 0);
        deep /= step;
    }
    for (const std::string& name : {std::string("ok"), long_name}) {
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    fs::current_path(start);
    ASSERT_GT(deep.string().size() + 1 + long_name.size(), static_cast<std::size_t>(PATH_MAX));

    // Only "ok" can be examined by its full path, so the long name is left out.
    const auto found = FindMatches(deep.string(), "*");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "ok");

    // Taken apart step by step: the whole path is too long for one call.
    fs::current_path(deep);
    ::unlink("ok");
    ::unlink(long_name.c_str());
    // Each step up removes one level; walking deep's parents up to root counts the levels, since
    // absolute paths this long cannot be used.
    for (fs::path at = deep; at != root.path(); at = at.parent_path()) {
        ASSERT_EQ(::chdir(".."), 0);
        ::rmdir(step.c_str());
    }
    fs::current_path(start);
}

}  // namespace
