/*
 * Checks RecordHash against hand-computed values and UniqueTable's merging, attribute separation,
 * keep-apart skipping, full-table refusal, byte-wise comparison and dense index numbering. Each
 * test builds its own small table, so none depends on another's state.
 */
#include "exporter/unique_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>

namespace {

// Views the characters as bytes without copying and without a terminating null, so Bytes("abc") is
// exactly the 3-byte record that the size-3 tables expect; the string must outlive the span.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(RecordHash, MatchesTheKnownValueAndBuckets) {
    // Traced: after 'a' h = 43690 + 97 + 47 = 43834, after 'b' (43834 XOR 43690) + 98 + 47 = 545,
    // and after 'c' (545 XOR 43690) + 99 + 47 = 43147 + 146 = 43293.
    EXPECT_EQ(RecordHash(Bytes("abc")), 43293u);
    EXPECT_EQ(RecordHash(Bytes("abc")) % 20000u, 3293u);
    EXPECT_EQ(RecordHash(Bytes("abc")) % 1024u, 285u);
    EXPECT_EQ(RecordHash({}), 0u);
    // Bytes are unsigned and the sum wraps modulo 2^32.
    const std::array<std::uint8_t, 1> high{0xFF};
    EXPECT_EQ(RecordHash(high), (0u ^ 0xAAAAu) + 0xFFu + 47u);
}

TEST(UniqueTable, MergesEqualRecordsWithEqualAttributesOnly) {
    UniqueTable table(16, 3);
    EXPECT_EQ(table.FindRecord(Bytes("abc"), kAnyAttribute), -1);  // empty table
    EXPECT_EQ(table.AddRecord(Bytes("abc"), 0, false), 0);
    EXPECT_EQ(table.AddRecord(Bytes("xyz"), 0, false), 1);
    EXPECT_EQ(table.AddRecord(Bytes("abc"), 0, false), 0);
    EXPECT_EQ(table.AddRecord(Bytes("abc"), 5, false), 2);  // another attribute: a new record
    EXPECT_EQ(table.Count(), 3u);
    EXPECT_EQ(std::memcmp(table.Record(1).data(), "xyz", 3), 0);
    EXPECT_EQ(table.FindRecord(Bytes("abc"), 0), 0);
    EXPECT_EQ(table.FindRecord(Bytes("abc"), 5), 2);
    // Both "abc" entries hash to the same bucket, and chains are walked newest first, so index 2
    // is met before index 0.
    EXPECT_EQ(table.FindRecord(Bytes("abc"), kAnyAttribute), 2);  // the newest of the chain
    EXPECT_EQ(table.FindRecord(Bytes("abd"), kAnyAttribute), -1);
}

TEST(UniqueTable, KeptApartRecordsAreSkippedByAddButFoundByFind) {
    UniqueTable table(8, 3);
    EXPECT_EQ(table.AddRecord(Bytes("abc"), 0, true), 0);
    EXPECT_EQ(table.AddRecord(Bytes("abc"), 0, true), 1);
    EXPECT_EQ(table.AddRecord(Bytes("abc"), 0, false), 2);  // flagged entries skipped
    EXPECT_EQ(table.AddRecord(Bytes("abc"), 0, false), 2);
    UniqueTable only_flagged(8, 3);
    only_flagged.AddRecord(Bytes("abc"), 7, true);
    EXPECT_EQ(only_flagged.FindRecord(Bytes("abc"), 7), 0);
}

TEST(UniqueTable, RefusesTheRecordAfterTheLastAndStoresNothing) {
    UniqueTable table(2, 3);
    EXPECT_EQ(table.AddRecord(Bytes("aaa"), 0, false), 0);
    EXPECT_EQ(table.AddRecord(Bytes("bbb"), 0, false), 1);
    EXPECT_EQ(table.AddRecord(Bytes("ccc"), 0, false), -1);
    EXPECT_EQ(table.FindRecord(Bytes("ccc"), kAnyAttribute), -1);
    // The lookup runs before the capacity check, so a full table still returns the indices of
    // records it already holds.
    EXPECT_EQ(table.AddRecord(Bytes("aaa"), 0, false), 0);  // known records still found
    EXPECT_EQ(table.Count(), 2u);
}

TEST(UniqueTable, ComparesFloatsByTheirBytes) {
    UniqueTable table(4, 4);
    const float zero = 0.0f, negative_zero = -0.0f;
    std::uint8_t a[4], b[4];
    std::memcpy(a, &zero, 4);
    std::memcpy(b, &negative_zero, 4);
    EXPECT_EQ(table.AddRecord(a, 0, false), 0);
    // The two zeros differ only in the sign bit, so their bytes differ and they become two
    // records.
    EXPECT_EQ(table.AddRecord(b, 0, false), 1);
}

TEST(UniqueTable, HandsOutDenseIndicesUpToItsCapacity) {
    UniqueTable wide(64, 2);
    for (int i = 0; i < 64; ++i) {
        const std::uint8_t record[2] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7)};
        ASSERT_EQ(wide.AddRecord(record, 0, false), i);
    }
    for (int i = 63; i >= 0; --i) {
        const std::uint8_t record[2] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7)};
        ASSERT_EQ(wide.FindRecord(record, kAnyAttribute), i);
    }
}

}  // namespace
