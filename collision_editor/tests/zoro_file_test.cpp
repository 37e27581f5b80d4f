/*
 * Checks the ZORO writer, strict reader and scanner against a fixed 196-byte encoding of
 * SingleTriangle() and against EverySection(), then corrupts single fields to check that each
 * error names its section and byte offset. Each test produces bytes with WriteZoro or takes them
 * from a literal table. It reads them back with both ReadZoro and ScanZoro and compares the
 * results. PutI32 overwrites one little-endian i32 inside a valid encoding so that each damage
 * case changes exactly one field.
 */
#include "zoro/zoro_file.h"

#include <functional>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using ambrel_test::EverySection;
using ambrel_test::SingleTriangle;

// The sizes follow EncodedSize: 32 + 24 + four 4-byte counts = 72 fixed bytes, plus 3 vertices ×
// 12 = 36, one polygon 16 + 3 × 4 = 28, and 3 edges × 20 = 60, giving 196.
const std::vector<std::uint8_t> kSingleTriangleBytes = {
    // physical block: mass 100, inertial length 1 2 0.5, restitution 0.25, centre of mass 0.5 -1 2
    0x00, 0x00, 0xc8, 0x42, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x3f,
    0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0x40,
    // bounding box: centre 0.5 0.5 0, half extents 0.5 0.5 0
    0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f,
    0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x00,
    // sphere count 0
    0x00, 0x00, 0x00, 0x00,
    // vertex count 3 and the vertices
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00,
    // polygon count 1; normal 0 0 1, n = 3, indices 0 1 2
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f,
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    // edge count 3, the vertex pairs, then the normals
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f,
};

// Writes value least significant byte first over the four bytes at offset, matching the file's
// byte order. A negative value goes through uint32, so -1 becomes four 0xff bytes. at() throws
// std::out_of_range instead of writing past the end.
void PutI32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
    for (int k = 0; k < 4; ++k) bytes.at(offset + k) = std::uint8_t(std::uint32_t(value) >> (8 * k));
}

// Comparing against a literal table catches a change in field order, byte order or sizes even when
// reader and writer change together.
TEST(ZoroFileTest, SingleTriangleIsTheGolden196Bytes) {
    ASSERT_EQ(kSingleTriangleBytes.size(), 196u);
    EXPECT_EQ(zoro::EncodedSize(SingleTriangle()), 196u);
    EXPECT_EQ(zoro::WriteZoro(SingleTriangle()), kSingleTriangleBytes);

    const zoro::ReadResult read = zoro::ReadZoro(kSingleTriangleBytes);
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_EQ(*read.file, SingleTriangle());

    // On a whole file the scan must agree with the strict read: no damage, and all six summary
    // values set.
    const zoro::ZoroSummary summary = zoro::ScanZoro(kSingleTriangleBytes);
    EXPECT_TRUE(summary.IsWhole()) << summary.damage;
    EXPECT_EQ(summary.physical, SingleTriangle().physical);
    EXPECT_EQ(summary.box, SingleTriangle().box);
    EXPECT_EQ(summary.sphere_count, 0);
    EXPECT_EQ(summary.vertex_count, 3);
    EXPECT_EQ(summary.polygon_count, 1);
    EXPECT_EQ(summary.edge_count, 3);
}

// The two sphere records are only copied as raw 16-byte arrays, so equality after the round trip
// shows they come back byte for byte. 344 = 72 fixed + 2 × 16 + 5 × 12 + polygons of 4 and 3
// indices (32 + 28) + 6 × 20.
TEST(ZoroFileTest, EverySectionRoundTripsIncludingOpaqueSpheres) {
    const std::vector<std::uint8_t> bytes = zoro::WriteZoro(EverySection());
    EXPECT_EQ(bytes.size(), zoro::EncodedSize(EverySection()));
    EXPECT_EQ(bytes.size(), 344u);
    const zoro::ReadResult read = zoro::ReadZoro(bytes);
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_EQ(*read.file, EverySection());
    const zoro::ZoroSummary summary = zoro::ScanZoro(bytes);
    EXPECT_EQ(summary.sphere_count, 2);
    EXPECT_EQ(summary.vertex_count, 5);
    EXPECT_EQ(summary.polygon_count, 2);
    EXPECT_EQ(summary.edge_count, 6);
}

TEST(ZoroFileTest, PhysicalBlockEncodesAndDecodesOnItsOwn) {
    const auto block = SingleTriangle().physical;
    const auto encoded = zoro::EncodePhysicalBlock(block);
    // std::equal walks only the 32 encoded bytes, so this compares them with the first 32 bytes of
    // the table, not the whole file.
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), kSingleTriangleBytes.begin()));
    EXPECT_EQ(zoro::DecodePhysicalBlock(kSingleTriangleBytes), block);
    // 31 bytes is one short of the block, so the decoder returns nullopt without reading.
    EXPECT_FALSE(zoro::DecodePhysicalBlock(std::span(kSingleTriangleBytes).first(31)));
}

// Every prefix of a valid file is refused by the strict reader and reported as damage by the
// scan, which keeps exactly the values that lie inside the prefix. Each prefix is copied into
// a buffer of its own size so that the sanitizers catch any read past it.
TEST(ZoroFileTest, EveryTruncatedPrefixIsReportedAsDamage) {
    const std::vector<std::uint8_t> whole = zoro::WriteZoro(EverySection());
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        // A fresh vector of exactly length bytes, so a read past the prefix falls outside the
        // allocation.
        const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        const zoro::ReadResult read = zoro::ReadZoro(prefix);
        EXPECT_FALSE(read.file);
        EXPECT_FALSE(read.error.empty());

        const zoro::ZoroSummary summary = zoro::ScanZoro(prefix);
        EXPECT_FALSE(summary.IsWhole());
        // The thresholds follow from the layout. The box ends at 56. The sphere count plus 2 × 16
        // bytes ends at 92. The vertex count plus 5 × 12 ends at 156. The polygons end at 220. The
        // edge count needs all 344 bytes, which no proper prefix has.
        EXPECT_EQ(summary.physical.has_value(), length >= 32);
        EXPECT_EQ(summary.box.has_value(), length >= 56);
        EXPECT_EQ(summary.sphere_count.has_value(), length >= 92);
        EXPECT_EQ(summary.vertex_count.has_value(), length >= 156);
        EXPECT_EQ(summary.polygon_count.has_value(), length >= 220);
        EXPECT_FALSE(summary.edge_count.has_value());
    }
}

// Offsets in EverySection(): sphere count 56, vertex count 92, polygon count 156, polygon 0's
// n at 172, polygon 1's n at 204 and indices at 208, edge count 220, vertex pairs 224..271,
// normals 272..343.
TEST(ZoroFileTest, DamagedSectionsAreNamedWithTheirOffsets) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
        bool scan_sees_it;  // false: only the strict reader looks at indices and trailing bytes
    };
    // Worked numbers: INT32_MAX × 12 = 25769803764 against 344 − 96 = 248 bytes left, and 7 edges
    // × 20 = 140 against 344 − 224 = 120. Byte 216 is polygon 1's third index (208, 212, 216).
    // Byte 244 is the second index of edge 2, whose pair starts at 224 + 2 × 8 = 240, the offset
    // the message names.
    const Case cases[] = {
        {"negative sphere count", [](auto& b) { PutI32(b, 56, -1); },
         "the sphere count at byte 56 is negative (-1)", true},
        {"huge vertex count", [](auto& b) { PutI32(b, 92, INT32_MAX); },
         "the vertex count 2147483647 needs 25769803764 bytes of vertices at byte 96 but only 248 remain", true},
        {"negative polygon count", [](auto& b) { PutI32(b, 156, -2); },
         "the polygon count at byte 156 is negative (-2)", true},
        {"nine-sided polygon", [](auto& b) { PutI32(b, 172, 9); },
         "polygon 0 has a vertex count of 9 at byte 172; a polygon has 3 to 8 vertices", true},
        {"two-sided polygon", [](auto& b) { PutI32(b, 204, 2); }, "polygon 1 has a vertex count of 2", true},
        {"edges past the end", [](auto& b) { PutI32(b, 220, 7); },
         "the edge count 7 needs 140 bytes of edges at byte 224 but only 120 remain", true},
        {"polygon index past the vertices", [](auto& b) { PutI32(b, 216, 5); },
         "polygon 1 at byte 216 names vertex 5 but the file has 5 vertices", false},
        {"negative edge index", [](auto& b) { PutI32(b, 244, -1); }, "edge 2 at byte 240 names vertex -1", false},
        {"trailing byte", [](auto& b) { b.push_back(0); }, "1 unexpected bytes follow the edge normals at byte 344",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = zoro::WriteZoro(EverySection());
        // Each case damages a fresh copy, so one case's change cannot carry into the next.
        c.damage(bytes);
        const zoro::ReadResult read = zoro::ReadZoro(bytes);
        EXPECT_FALSE(read.file);
        // This is a substring match, so a case may give only part of the message, as the two-sided
        // polygon case does.
        EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
        const zoro::ZoroSummary summary = zoro::ScanZoro(bytes);
        EXPECT_EQ(!summary.IsWhole(), c.scan_sees_it) << summary.damage;
        if (c.scan_sees_it) {
            // When the scan finds the damage, ReadZoro returns the scan's text unchanged, so the
            // two strings must be identical.
            EXPECT_EQ(summary.damage, read.error);
        }
    }
}

}  // namespace
