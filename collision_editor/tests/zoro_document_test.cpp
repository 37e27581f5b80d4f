/*
 * Tests the layer beneath the dialog: the command-line path rules, the information text, "%f"
 * formatting and narrowing to float, loading from disk and rewriting the physical block. Documents
 * are built in memory by DocumentOf, which runs ScanZoro over given bytes, or read from disk by
 * LoadZoroDocument. Saves are checked by reading the file back, its permission bits and the folder
 * listing, showing that only the first 32 bytes change and no other file is left beside it. Prefix
 * makes truncated files for the damage reports.
 */
#include "common/number_text.h"
#include "core/zoro_document.h"

#include <sys/stat.h>

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "core/command_line.h"
#include "core/file_io.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using ambrel_test::EverySection;
using ambrel_test::SingleTriangle;

// Keeps only the first length bytes of the encoding, giving a file damaged at a chosen point; a
// length past the end would pad with zero bytes.
std::vector<std::uint8_t> Prefix(const zoro::ZoroFile& file, std::size_t length) {
    std::vector<std::uint8_t> bytes = zoro::WriteZoro(file);
    bytes.resize(length);
    return bytes;
}

// Fills path, bytes and summary directly, with no disk access.
ambrel::ZoroDocument DocumentOf(const std::string& path, std::vector<std::uint8_t> bytes) {
    ambrel::ZoroDocument document;
    document.path = path;
    document.bytes = std::move(bytes);
    document.summary = zoro::ScanZoro(document.bytes);
    return document;
}

// lstat reports a symbolic link's own mode; the 07777 mask keeps permission, setuid, setgid and
// sticky bits and drops the file type.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sorting makes the comparison independent of directory order; the saves below use it to show the
// folder holds only the target.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CommandLineTest, ThePathIsTheWholeLineWithAnOptionalQuotePair) {
    const struct {
        const char* line;
        const char* path;
    } cases[] = {
        {"C:\\Game Data\\box.zoro", "C:\\Game Data\\box.zoro"},
        {"\"/data/my box.zoro\"", "/data/my box.zoro"},
        {"\"/data/box.zoro\" extra", "/data/box.zoro\" extr"},  // the last character goes, whatever it is
        {"\"", ""},
        {"", ""},
    };
    // The whole line is the path; a leading quote removes both the first and the last character,
    // so "\"/data/box.zoro\" extra" loses its first quote and its final 'a', and a lone quote
    // becomes empty.
    for (const auto& c : cases) EXPECT_EQ(ambrel::PathFromCommandLine(c.line), c.path) << c.line;

    const std::vector<std::string> words = {"/data/my", "", "box.zoro"};
    // Words are joined with one space each, so an empty word leaves two adjacent spaces.
    EXPECT_EQ(ambrel::JoinArguments(words), "/data/my  box.zoro");
}

TEST(CommandLineTest, FileNameFollowsTheLastSeparatorOfEitherKind) {
    EXPECT_EQ(ambrel::FileNameOfPath("C:\\Game Data\\box.zoro"), "box.zoro");
    EXPECT_EQ(ambrel::FileNameOfPath("/data/sub\\wheel.zoro"), "wheel.zoro");
    EXPECT_EQ(ambrel::FileNameOfPath("plain.zoro"), "plain.zoro");
    // A trailing separator leaves an empty file name.
    EXPECT_EQ(ambrel::FileNameOfPath("folder/"), "");
}

TEST(InformationTextTest, WholeFileListsVerticesBeforeSpheres) {
    const auto document = DocumentOf("/work/every.zoro", zoro::WriteZoro(EverySection()));
    // Lines are joined by newlines with no newline after the last one.
    EXPECT_EQ(ambrel::InformationText(document),
              " File: /work/every.zoro\n"
              " Bounding Box Center: 1.500000, -2.000000, 0.250000\n"
              " Bounding Box Extents: 1.500000, 2.000000, 0.750000\n"
              " Number of Vertices: 5\n"
              " Number of Spheres: 2\n"
              " Number of Polygons: 2\n"
              " Number of Edges: 6");
}

TEST(InformationTextTest, DamagedFileShowsOnlyWhatWasReadAndTheDamage) {
    const auto cut_in_vertices = DocumentOf("cut.zoro", Prefix(EverySection(), 100));
    // The first 32 bytes are intact, so saving is allowed even though the vertex table is cut; the
    // vertex line is omitted and the damage line follows the spheres.
    EXPECT_TRUE(cut_in_vertices.CanSave());
    EXPECT_EQ(ambrel::InformationText(cut_in_vertices),
              " File: cut.zoro\n"
              " Bounding Box Center: 1.500000, -2.000000, 0.250000\n"
              " Bounding Box Extents: 1.500000, 2.000000, 0.750000\n"
              " Number of Spheres: 2\n"
              " Damaged file: the vertex count 5 needs 60 bytes of vertices at byte 96 but only 4 remain.");

    const auto too_short = DocumentOf("short.zoro", Prefix(EverySection(), 20));
    // 20 bytes is less than the 32-byte block, so saving is refused and the text says why.
    EXPECT_FALSE(too_short.CanSave());
    EXPECT_EQ(ambrel::InformationText(too_short),
              " File: short.zoro\n"
              " Damaged file: the file ends inside the physical block: it needs 32 bytes at byte 0 but only 20 "
              "remain.\n"
              " The physical constants cannot be read, so nothing can be saved.");
}

TEST(NumberTextTest, ValuesShowAsPercentFAndOnlyFiniteFloatsAreStored) {
    const struct {
        float value;
        const char* text;
    } formats[] = {{100.0f, "100.000000"}, {-0.5f, "-0.500000"}, {0.0000001f, "0.000000"},
                   {1e10f, "10000000000.000000"}, {0.1f, "0.100000"}};
    // Six decimals always: 0.0000001 shows as zero, and 1e10, exact in a float, prints every
    // integer digit.
    for (const auto& c : formats) EXPECT_EQ(ambrel::FormatValue(c.value), c.text);

    // Narrowing rounds to nearest: up to just below the midpoint 2^128 - 2^103 between FLT_MAX
    // and 2^128 a value still becomes FLT_MAX; the midpoint itself ties to the even 2^128.
    constexpr float kMax = std::numeric_limits<float>::max();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // FiniteFloat refuses what is or rounds to an infinity, and NaN.
    const struct {
        const char* text;
        float stored;
        bool finite;
    } narrowed[] = {
        {"0.1", 0.1f, true},          {"1e-50", 0.0f, true},
        {"3.4028235e38", kMax, true}, {"-3.4028235e38", -kMax, true},
        {"0x1.fffffefffffffp127", kMax, true}, {"0x1.ffffffp127", kInf, false},
        {"3.4028236e38", kInf, false}, {"-1e300", -kInf, false}, {"1e39", kInf, false},
    };
    // NarrowToFloat gives the rounded float, infinities included; FiniteFloat returns that same
    // value only when it is finite. "1e-50" underflows to 0 and is accepted.
    for (const auto& c : narrowed) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ambrel::NarrowToFloat(ParseLeadingNumber(c.text)), c.stored);
        EXPECT_EQ(ambrel::FiniteFloat(ParseLeadingNumber(c.text)), c.finite ? std::optional<float>(c.stored) : std::nullopt);
    }
    // NaN is refused too, though it is no overflow.
    EXPECT_EQ(ambrel::FiniteFloat(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

// Only regular files are read: a device such as /dev/zero would give bytes without end and a
// FIFO without a writer would block for ever.
TEST(LoadTest, UnreadablePathsAreRefusedWithTheirReason) {
    TempFolder folder;
    const std::string fifo = folder.File("pipe.zoro");
    // The FIFO has no writer; the case checks that loading reports its type and returns.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string path;
        const char* problem;
    } cases[] = {
        {folder.File("missing.zoro"), "cannot open for reading: No such file or directory"},
        {folder.path().string(), "is a folder, not a file"},
        {"/dev/zero", "is a device, not a regular file"},
        {fifo, "is a pipe (FIFO), not a regular file"},
    };
    for (const auto& c : cases) {
        const auto loaded = ambrel::LoadZoroDocument(c.path);
        EXPECT_FALSE(loaded.document) << c.path;
        // On failure no document is returned and the error is the path, a colon and the reason.
        EXPECT_EQ(loaded.error, c.path + ": " + c.problem);
    }
}

// A file well past 64 KiB (valid sections, then bytes the scan ignores) keeps its length and
// every byte after offset 32; only the physical block changes.
TEST(SaveTest, RewritesOnlyThePhysicalBlockOfALargeFile) {
    TempFolder folder;
    const std::string path = folder.File("large.zoro");
    std::vector<std::uint8_t> original = zoro::WriteZoro(EverySection());
    // 200000 bytes of (k*7 + 3) mod 256 put the file well past 64 KiB with a non-repeating-looking
    // tail.
    for (std::size_t k = 0; k < 200000; ++k) original.push_back(std::uint8_t(k * 7 + 3));
    WriteBytes(path, original);
    ::chmod(path.c_str(), 0604);

    auto loaded = ambrel::LoadZoroDocument(path);
    ASSERT_TRUE(loaded.document) << loaded.error;
    zoro::PhysicalBlock block = SingleTriangle().physical;
    // An empty string means the save succeeded.
    EXPECT_EQ(ambrel::SavePhysicalBlock(*loaded.document, block), "");

    const std::vector<std::uint8_t> saved = ReadBytes(path);
    ASSERT_EQ(saved.size(), original.size());
    EXPECT_EQ(zoro::DecodePhysicalBlock(saved), block);
    EXPECT_TRUE(std::equal(saved.begin() + 32, saved.end(), original.begin() + 32));
    EXPECT_EQ(ModeOf(path), 0604u);
    EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{"large.zoro"});
}

TEST(SaveTest, DamagedFileWithAnIntactPhysicalBlockIsRewrittenWhole) {
    TempFolder folder;
    const std::string path = folder.File("cut.zoro");
    const std::vector<std::uint8_t> original = Prefix(EverySection(), 100);
    WriteBytes(path, original);
    auto document = ambrel::LoadZoroDocument(path).document;
    ASSERT_TRUE(document && document->CanSave());
    EXPECT_EQ(ambrel::SavePhysicalBlock(*document, SingleTriangle().physical), "");
    const std::vector<std::uint8_t> saved = ReadBytes(path);
    // The damaged file keeps its cut length of 100 bytes.
    ASSERT_EQ(saved.size(), 100u);
    EXPECT_TRUE(std::equal(saved.begin() + 32, saved.end(), original.begin() + 32));
}

TEST(SaveTest, ReadOnlyFileOrFolderIsRefusedAndLeftUntouched) {
    const struct {
        const char* name;
        mode_t file_mode;
        mode_t folder_mode;
        const char* problem;
    } cases[] = {
        {"read-only file", 0444, 0755, "the file is read-only"},
        {"read-only folder", 0644, 0555, "the folder is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.File("box.zoro");
        const std::vector<std::uint8_t> original = zoro::WriteZoro(SingleTriangle());
        WriteBytes(path, original);
        auto document = ambrel::LoadZoroDocument(path).document;
        ASSERT_TRUE(document);
        ::chmod(path.c_str(), c.file_mode);
        ::chmod(folder.path().c_str(), c.folder_mode);

        EXPECT_EQ(ambrel::SavePhysicalBlock(*document, EverySection().physical), c.problem);
        EXPECT_EQ(ReadBytes(path), original);
        EXPECT_EQ(ModeOf(path), c.file_mode);
        // A refused save also leaves the document's bytes in memory as loaded.
        EXPECT_EQ(document->bytes, original);
        EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{"box.zoro"});
    }
}

TEST(SaveTest, SymbolicLinkStaysALinkToTheRewrittenFile) {
    TempFolder folder;
    const std::string target = folder.File("real.zoro");
    const std::string link = folder.File("link.zoro");
    WriteBytes(target, zoro::WriteZoro(SingleTriangle()));
    // The link's target is relative, resolved in the link's folder.
    fs::create_symlink("real.zoro", link);

    auto document = ambrel::LoadZoroDocument(link).document;
    ASSERT_TRUE(document);
    EXPECT_EQ(ambrel::SavePhysicalBlock(*document, EverySection().physical), "");
    // The save writes through the link to its target instead of replacing the link with a file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(zoro::DecodePhysicalBlock(ReadBytes(target)), EverySection().physical);
}

}  // namespace
