/*
 * Builds a small PAK and its DIR in memory and checks what CheckArchiveBytes counts from them:
 * members, compressed members, PAK size and bytes that no member covers. It also checks that every
 * non-empty cut-short DIR, and every cut-short PAK, is reported as a problem.
 */
#include "archive/archive_check.h"

#include "archive/compressed_file.h"
#include "archive/dir_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A PAK of "plain" (5 bytes), 3 unused bytes, and a compressed member; its DIR.
struct SmallArchive {
    // Raw PAK bytes, and the DIR that WriteDir makes for the three members placed in them.
    std::vector<std::uint8_t> pak;
    std::vector<std::uint8_t> dir;
};

SmallArchive MakeSmallArchive() {
    SmallArchive archive;
    const std::string plain = "plain", unused = "xyz";
    // 3000 equal bytes surely shrink, so CompressBytes yields a value and the middle member counts
    // as compressed.
    std::vector<std::uint8_t> text(3000, 'q');
    const auto packed = CompressBytes(text);
    EXPECT_TRUE(packed.has_value());
    archive.pak.assign(plain.begin(), plain.end());
    archive.pak.insert(archive.pak.end(), unused.begin(), unused.end());
    // The 5 bytes of plain plus 3 unused ones put the compressed member at offset 8.
    const auto packed_offset = static_cast<std::uint32_t>(archive.pak.size());
    archive.pak.insert(archive.pak.end(), packed->begin(), packed->end());
    // The zero-length member sits exactly at the PAK's end, so it is in range only while the PAK
    // is whole.
    const std::vector<PakEntry> entries = {
        {"plain.txt", 0, 5},
        {"sub\\packed.txt", packed_offset, static_cast<std::uint32_t>(packed->size())},
        {"sub\\empty", static_cast<std::uint32_t>(archive.pak.size()), 0},
    };
    archive.dir = WriteDir(entries);
    return archive;
}

TEST(ArchiveCheck, CountsMembersCompressionAndUnusedBytes) {
    const SmallArchive archive = MakeSmallArchive();
    const ArchiveCheck check = CheckArchiveBytes(archive.dir, archive.pak, "x.dir", "x.pak");
    EXPECT_TRUE(check.ok()) << check.problems.front();
    EXPECT_EQ(check.members, 3u);
    EXPECT_EQ(check.compressed, 1u);
    EXPECT_EQ(check.pak_size, archive.pak.size());
    EXPECT_EQ(check.unused_bytes, 3u);

    // Overlapping members count their shared bytes once.
    const std::vector<PakEntry> overlapping = {{"a", 0, 6}, {"b", 2, 2}, {"c", 4, 4}};
    const ArchiveCheck overlap = CheckArchiveBytes(WriteDir(overlapping), archive.pak, "x.dir", "x.pak");
    // a covers bytes 0-5, b lies inside it at 2-3 and c covers 4-7, so their union is bytes 0-7:
    // eight covered bytes, not 6 + 2 + 4.
    EXPECT_EQ(overlap.unused_bytes, archive.pak.size() - 8);
}

TEST(ArchiveCheck, EveryTruncationIsReportedWithoutReadingPastTheInput) {
    const SmallArchive archive = MakeSmallArchive();
    for (std::size_t size = 0; size < archive.dir.size(); ++size) {
        SCOPED_TRACE("DIR cut to " + std::to_string(size));
        const ArchiveCheck check = CheckArchiveBytes(std::span(archive.dir.data(), size),
                                                     archive.pak, "x.dir", "x.pak");
        if (size > 0) {  // an empty DIR is a valid empty archive
            EXPECT_FALSE(check.ok());
        }
    }
    // Any cut leaves the compressed member, or at least the empty one at the old end, past the
    // end, so every size must fail.
    for (std::size_t size = 0; size < archive.pak.size(); ++size) {
        SCOPED_TRACE("PAK cut to " + std::to_string(size));
        const ArchiveCheck check = CheckArchiveBytes(archive.dir, std::span(archive.pak.data(), size),
                                                     "x.dir", "x.pak");
        ASSERT_FALSE(check.ok());
        EXPECT_NE(check.problems.front().find("runs past the end of the PAK"), std::string::npos);
        // Unused bytes are counted only within the bytes actually given.
        EXPECT_LE(check.unused_bytes, size);
    }
}

}  // namespace
