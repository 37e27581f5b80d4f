/*
 * Checks ReplaceFileAtomically and ReadFileBytes against a real temporary folder. A replacement
 * made through a symbolic link must rewrite the link's target and keep the target's permission
 * bits, with or without flushing, and must leave no temporary file behind. A failed replacement
 * must report which step failed and describe the file and the system error. A target whose name is
 * already the longest a folder entry allows must still be replaceable.
 */
#include "common/posix_io.h"
#include "common/replace_file.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::size_t EntriesIn(const fs::path& folder) {
    // Counts every entry, hidden ones included, so a leftover temporary file of any name changes
    // the count.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Keeps the permission bits together with the set-id and sticky bits. The stat result is not
// checked, so a missing file yields 0 from the zeroed struct.
mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(ReplaceFile, KeepsModeAndLinkAndLeavesNoTemporary) {
    TempFolder work;
    WriteFileText(work / "real.txt", "old");
    ::chmod((work / "real.txt").c_str(), 0640);
    // The relative link target is resolved against the link's own folder, so the link points at
    // real.txt beside it.
    fs::create_symlink("real.txt", work / "link.txt");

    // The second pass replaces what the first one wrote, so each mode is checked against a file
    // that already went through a replacement.
    for (const bool flush : {true, false}) {
        const std::string text = flush ? "flushed" : "not flushed";
        ASSERT_TRUE(ReplaceFileAtomically((work / "link.txt").string(), AsBytes(text), flush).ok());
        EXPECT_TRUE(fs::is_symlink(work / "link.txt"));
        EXPECT_EQ(ReadFileText(work / "real.txt"), text);
        EXPECT_EQ(ModeOf(work / "real.txt"), 0640u);
        // Exactly the real file and the link remain: the link was not turned into a regular file,
        // and no temporary is left behind.
        EXPECT_EQ(EntriesIn(work.path()), 2u);
    }
}

TEST(ReplaceFile, FailuresNameTheStepAndTheFileAndLeaveNothing) {
    TempFolder work;
    fs::create_directory(work / "folder");
    WriteFileText(work / "folder" / "inside", "kept");
    // The described text is matched right after the work folder path. The folder case fixes only
    // the prefix because the system message after it can vary.
    struct Case {
        std::string path;
        ReplaceStep step;
        std::string described;
    } cases[] = {
        {(work / "missing" / "f").string(), ReplaceStep::kCreateTemporary,
         "/missing/f: cannot create a temporary file beside it: No such file or directory"},
        {(work / "folder").string(), ReplaceStep::kReplace, "/folder: cannot replace the file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ReplaceResult result = ReplaceFileAtomically(c.path, AsBytes("new"));
        EXPECT_EQ(result.failed, c.step);
        EXPECT_NE(result.Describe(c.path).find(work.path().string() + c.described), std::string::npos)
            << result.Describe(c.path);
    }
    // Only "folder" remains, so neither failure left a temporary file beside its target, and the
    // failed replacement of a folder kept the file inside it.
    EXPECT_EQ(EntriesIn(work.path()), 1u);
    EXPECT_EQ(ReadFileText(work / "folder" / "inside"), "kept");
}

TEST(ReplaceFile, TargetWhoseNameIsAtTheLimitStillGetsATemporary) {
    TempFolder work;
    // A name of NAME_MAX characters leaves no room to add anything to it, yet both creating and
    // replacing the file must succeed and leave a single entry.
    const fs::path target = work / std::string(NAME_MAX, 'n');
    ASSERT_TRUE(ReplaceFileAtomically(target.string(), AsBytes("first")).ok());
    ASSERT_TRUE(ReplaceFileAtomically(target.string(), AsBytes("second")).ok());
    EXPECT_EQ(ReadFileText(target), "second");
    EXPECT_EQ(EntriesIn(work.path()), 1u);
}

TEST(PosixIo, ReadFileBytesReadsWholeFilesAndRefusesFolders) {
    TempFolder work;
    const std::string big(200000, 'x');  // more than one read chunk
    WriteFileText(work / "big", big);
    const auto bytes = ReadFileBytes((work / "big").string());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), big);

    // Failures come back as an empty result with the reason in errno: ENOENT for a missing file
    // and EISDIR for a folder.
    EXPECT_FALSE(ReadFileBytes((work / "nothing").string()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(ReadFileBytes(work.path().string()));
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
