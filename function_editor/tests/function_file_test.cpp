/*
 * Checks serialize_function and parse_function against a byte layout built by hand. The file is
 * one spline flag byte, then the X and Y titles, each a little-endian int32 length followed by
 * that many bytes, then three transforms of four little-endian doubles with the function transform
 * first, an int32 point count, and one 32-byte record per point. parse_function reports failure
 * with a message naming the byte offset or the faulty value and leaves its target untouched. It
 * stops after the stated count of records. CTessalyDoc::save and load wrap these for files and
 * prefix errors with the path.
 */
#include "core/function_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/document.h"
#include "test_support.h"

namespace tessaly {
namespace {

using testing::make_function;
using testing::P;
using Bytes = std::vector<std::uint8_t>;

// The value is cast to uint32 first so that negatives emit their two's-complement bytes, lowest
// byte first.
void put_i32(Bytes& out, std::int32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}
void put_f64(Bytes& out, double value) {
    // std::bit_cast gives the IEEE 754 bit pattern, which is then written low byte first like the
    // integers.
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}
void put_text(Bytes& out, const std::string& text) {
    put_i32(out, static_cast<std::int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A serialization error fails the calling test, but the bytes gathered so far are still returned.
Bytes serialize(const CFunctionData& function) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(serialize_function(function, bytes, error)) << error;
    return bytes;
}

// A function that uses every field with values that differ from the defaults.
CFunctionData busy_function() {
    // The points are unsorted and two share x 1, so the round trip proves the file keeps stored
    // order and duplicates. The empty Y title tests a zero length word.
    CFunctionData function = make_function({{3, 1, false}, {1, 2, true}, {1, -4, true}, {7, 0.5, false}});
    function.points.writable(1).second_derivative = -2.25;
    function.spline_interpolation = 1;
    function.x_axis_title = "Speed";
    function.y_axis_title = "";
    function.function_transform = {0.5, -1, 2, 3};
    function.camera = {1, 2, 10, 20};
    function.selection_transform = {1, 0, 1, 1};
    return function;
}

TEST(FunctionFile, NewFunctionIsThe121ByteDefault) {
    // The single leading byte is the spline flag, 0 for a new function.
    Bytes expected{0};
    put_text(expected, "X Axis");
    put_text(expected, "Y Axis");
    for (int transform = 0; transform < 3; ++transform)
        for (double value : {0.0, 0.0, 1.0, 1.0}) put_f64(expected, value);
    put_i32(expected, 0);
    // 1 + (4 + 6) + (4 + 6) + 3 * 32 + 4 = 121 bytes.
    ASSERT_EQ(expected.size(), 121u);
    EXPECT_EQ(serialize(CFunctionData{}), expected);
}

TEST(FunctionFile, PointRecordLayoutAndPaddingAreFixed) {
    CFunctionData function = make_function({{1.5, -2, true}});
    function.points.writable(0).second_derivative = 4;
    Bytes bytes = serialize(function);
    ASSERT_EQ(bytes.size(), 121u + 32u);
    Bytes record(bytes.end() - 32, bytes.end());
    Bytes expected;
    put_f64(expected, 1.5);
    put_f64(expected, -2);
    put_f64(expected, 4);
    // After x, y and second derivative comes the selected flag, 1, in one byte, then seven zero
    // padding bytes.
    expected.insert(expected.end(), {1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(record, expected);

    // Padding bytes in a file are ignored and written back as 0.
    std::fill(bytes.end() - 7, bytes.end(), 0xAB);
    CFunctionData read;
    std::string error;
    ASSERT_TRUE(parse_function(bytes, read, error)) << error;
    EXPECT_EQ(read, function);
    // Equal serializations show that the 0xAB padding was dropped on read, not stored.
    EXPECT_EQ(serialize(read), serialize(function));
}

// Selection, pending selection transform, second derivatives, empty titles and unsorted
// points all come back as they were, byte for byte.
TEST(FunctionFile, RoundTripKeepsEverythingAsStored) {
    const CFunctionData original = busy_function();
    Bytes bytes = serialize(original);
    // 109 fixed bytes (1 + 4 + 4 + 96 + 4), 5 for "Speed", none for the empty Y title, and four
    // 32-byte records.
    EXPECT_EQ(bytes.size(), 109u + 5u + 0u + 4u * 32u);
    CFunctionData read;
    std::string error;
    ASSERT_TRUE(parse_function(bytes, read, error)) << error;
    EXPECT_EQ(read, original);
    EXPECT_EQ(read.points[0].x, 3);  // file order, not sorted
    EXPECT_EQ(read.selection_transform.translate_x, 1);
    EXPECT_EQ(serialize(read), bytes);

    // Both titles empty: two length words of 0 and no title bytes.
    CFunctionData untitled = original;
    untitled.x_axis_title.clear();
    const Bytes untitled_bytes = serialize(untitled);
    ASSERT_EQ(untitled_bytes.size(), 109u + 4u * 32u);
    // With no title bytes, bytes 1 to 8 are just the two zero length words.
    EXPECT_EQ(Bytes(untitled_bytes.begin() + 1, untitled_bytes.begin() + 9), Bytes(8, 0));
    ASSERT_TRUE(parse_function(untitled_bytes, read, error)) << error;
    EXPECT_EQ(read, untitled);
    EXPECT_TRUE(read.x_axis_title.empty() && read.y_axis_title.empty());
}

TEST(FunctionFile, EveryTruncatedPrefixIsRefusedAndLeavesTheTargetAlone) {
    const Bytes bytes = serialize(busy_function());
    const CFunctionData before = make_function({{9, 9}});
    // Every length from 0 to one short of the full file must fail.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        CFunctionData target = before;
        std::string error;
        EXPECT_FALSE(parse_function(std::span(bytes).first(length), target, error)) << "prefix " << length;
        EXPECT_FALSE(error.empty());
        // Comparing against before proves that no field is written until the whole file has
        // parsed.
        EXPECT_EQ(target, before) << "prefix " << length;
    }
    // The message names the field being read ("Speed" makes the X title 5 bytes long).
    const std::pair<std::size_t, const char*> messages[] = {
        {0, "file ends at byte 0 while reading the spline flag"},
        {3, "file ends at byte 3 while reading the X axis title length"},
        {12, "file ends at byte 12 while reading the Y axis title length"},
        {40, "file ends at byte 40 while reading the function transform"},
        {111, "file ends at byte 111 while reading the point count"},
    };
    // Byte 3 lies in the X length at bytes 1 to 4. Byte 12 lies in the Y length at 10 to 13, after
    // "Speed" at 5 to 9. Byte 40 lies in the first transform at 14 to 45, and byte 111 in the
    // count at 110 to 113.
    for (const auto& [length, message] : messages) {
        CFunctionData target;
        std::string error;
        EXPECT_FALSE(parse_function(std::span(bytes).first(length), target, error));
        EXPECT_EQ(error, message);
    }
}

TEST(FunctionFile, ImpossibleLengthsAndCountsAreRefused) {
    const Bytes valid = serialize(make_function({{0, 0}, {1, 1}}));
    // The X length word is at byte 1. The Y length follows the 4-byte word and the 6 bytes of "X
    // Axis", at 11. The count comes after 1 + 4 + 4 + 96 = 105 fixed bytes plus 12 title bytes.
    const std::size_t x_length_at = 1, y_length_at = 5 + 6, count_at = 105 + 12;
    struct Case {
        const char* name;
        std::size_t offset;
        std::int32_t value;
        const char* message_part;
    } cases[] = {
        {"negative X title length", x_length_at, -1, "negative"},
        {"X title past the end", x_length_at, 1000, "runs past the end"},
        {"huge X title length", x_length_at, 0x7fffffff, "runs past the end"},
        {"negative Y title length", y_length_at, -6, "negative"},
        {"negative point count", count_at, -1, "negative"},
        {"point count past the end", count_at, 3, "only 64 remain"},
        {"huge point count", count_at, 0x7fffffff, "needs"},
    };
    // A count of 3 over a file holding two 32-byte records leaves 64 bytes for 96. A count of
    // 0x7fffffff is refused with a message about the bytes it needs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = valid;
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.value) >> (8 * i));
        CFunctionData target;
        std::string error;
        EXPECT_FALSE(parse_function(bytes, target, error));
        EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
        // A refused file leaves the target a default CFunctionData.
        EXPECT_EQ(target, CFunctionData{});
    }
}

// Reading stops after the stated points, as the editor reads: whatever follows is ignored.
TEST(FunctionFile, BytesAfterTheLastPointAreIgnored) {
    const CFunctionData two = make_function({{0, 0}, {1, 1}});
    Bytes with_tail = serialize(two);
    // Three bytes beyond the last record make no difference to the result.
    with_tail.insert(with_tail.end(), {1, 2, 3});
    Bytes count_one = serialize(two);
    count_one[105 + 12] = 1;  // the second record is left over
    struct Case {
        const char* name;
        const Bytes& bytes;
        CFunctionData expected;
    } cases[] = {
        {"three bytes after the points", with_tail, two},
        {"a count smaller than the records", count_one, make_function({{0, 0}})},
    };
    for (const Case& c : cases) {
        CFunctionData read;
        std::string error;
        // Both cases must parse; the leftover bytes are neither read nor reported.
        EXPECT_TRUE(parse_function(c.bytes, read, error)) << c.name << ": " << error;
        EXPECT_EQ(read, c.expected) << c.name;
    }
}

TEST(FunctionFile, DocumentLoadAndSaveGoThroughFiles) {
    TempFolder dir;
    const auto path = dir / "curve.func";
    CTessalyDoc saved;
    saved.live() = busy_function();
    std::string error;
    ASSERT_TRUE(saved.save(path, error)) << error;
    // Saving over an existing file must succeed as well.
    ASSERT_TRUE(saved.save(path, error)) << error;  // over an existing file
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";

    CTessalyDoc opened;
    // A snapshot is pushed first so that a successful load has something to discard.
    opened.push_snapshot();
    ASSERT_TRUE(opened.load(path, error)) << error;
    EXPECT_EQ(opened.live(), saved.live());
    EXPECT_FALSE(opened.undo()) << "undo never crosses a load";

    // A damaged file names itself and leaves the document as it was.
    std::filesystem::resize_file(path, 50);
    // The file is cut to 50 bytes, inside the function transform, so parsing fails.
    EXPECT_FALSE(opened.load(path, error));
    EXPECT_NE(error.find(path.string() + ": "), std::string::npos) << error;
    EXPECT_EQ(opened.live(), saved.live());

    // A missing file yields "<name>: cannot open". Saving into a missing folder also fails and
    // names the file.
    EXPECT_FALSE(opened.load(dir / "missing.func", error));
    EXPECT_NE(error.find("missing.func: cannot open"), std::string::npos) << error;
    EXPECT_FALSE(saved.save(dir / "no-such-folder" / "x.func", error));
    EXPECT_NE(error.find("x.func: "), std::string::npos) << error;
}

}  // namespace
}  // namespace tessaly
