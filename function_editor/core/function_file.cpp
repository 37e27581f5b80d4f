/*
 * Encodes a CFunctionData into the function file's byte layout, decodes it back, and wraps both in
 * file I/O. ByteWriter appends little-endian integers and raw double bit patterns to a vector.
 * ByteReader walks a span with a cursor, and each read helper calls need() before consuming, so no
 * read runs off the span. parse_function fills a local CFunctionData and moves it into the
 * caller's only after every section has decoded. The file wrappers prefix any error with the path.
 */
#include "core/function_file.h"

#include <bit>
#include <cstring>
#include <limits>

#include "core/atomic_file.h"

namespace tessaly {
namespace {

constexpr std::size_t kRecordBytes = 32;
// The 32-byte record less these 25 bytes (8 + 8 + 8 + 1) leaves 7 padding bytes.
constexpr std::size_t kRecordFieldBytes = 25;  // x, y, second derivative, selected

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t value) { out_.push_back(value); }
    void u32(std::uint32_t value) {
        // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void u64(std::uint64_t value) {
        for (int shift = 0; shift < 64; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    // The double's bit pattern is stored unchanged, so -0.0 and NaN payloads survive a round trip.
    void f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
    void bytes(const std::string& text) { out_.insert(out_.end(), text.begin(), text.end()); }
    void transform(const PlaneTransform& t) {
        f64(t.translate_x);
        f64(t.translate_y);
        f64(t.scale_x);
        f64(t.scale_y);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// Every read checks the remaining length first and reports what was being read.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t remaining() const { return bytes_.size() - offset_; }
    std::size_t offset() const { return offset_; }

    bool need(std::size_t count, const char* what, std::string& error) const {
        if (remaining() >= count) return true;
        // The message gives the file's total size, which is the point where reading ran out.
        error = "file ends at byte " + std::to_string(bytes_.size()) + " while reading " + what;
        return false;
    }
    // The read methods do no bounds checks of their own; callers must call need() first.
    std::uint8_t u8() { return bytes_[offset_++]; }
    std::int32_t i32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes_[offset_ + i]} << (8 * i);
        offset_ += 4;
        return static_cast<std::int32_t>(value);
    }
    double f64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{bytes_[offset_ + i]} << (8 * i);
        offset_ += 8;
        return std::bit_cast<double>(value);
    }
    std::string text(std::size_t length) {
        // Copies exactly `length` bytes, zero bytes included, with nothing added or removed.
        std::string value(reinterpret_cast<const char*>(bytes_.data() + offset_), length);
        offset_ += length;
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

bool read_title(ByteReader& in, const char* which, std::string& title, std::string& error) {
    std::string length_name = "the " + std::string(which) + " title length";
    if (!in.need(4, length_name.c_str(), error)) return false;
    std::int32_t length = in.i32();
    // A negative length means the top bit was set (FF FF FF FF gives -1); it is refused before the
    // size_t cast, which would turn it into a huge value.
    if (length < 0) {
        error = "the " + std::string(which) + " title length is negative (" + std::to_string(length) + ")";
        return false;
    }
    if (static_cast<std::size_t>(length) > in.remaining()) {
        error = "the " + std::string(which) + " title length " + std::to_string(length) +
                " runs past the end of the file (" + std::to_string(in.remaining()) + " bytes remain)";
        return false;
    }
    title = in.text(static_cast<std::size_t>(length));
    return true;
}

bool read_transform(ByteReader& in, const char* which, PlaneTransform& t, std::string& error) {
    if (!in.need(32, which, error)) return false;
    t.translate_x = in.f64();
    t.translate_y = in.f64();
    t.scale_x = in.f64();
    t.scale_y = in.f64();
    return true;
}

bool read_points(ByteReader& in, PointSequence& points, std::string& error) {
    if (!in.need(4, "the point count", error)) return false;
    std::int32_t count = in.i32();
    if (count < 0) {
        error = "the point count is negative (" + std::to_string(count) + ")";
        return false;
    }
    // Example: a count of 3 needs 96 bytes. With every record checked at once, the loop reads
    // without further need() calls.
    std::size_t expected = static_cast<std::size_t>(count) * kRecordBytes;
    if (expected > in.remaining()) {
        error = "the point count " + std::to_string(count) + " needs " + std::to_string(expected) +
                " bytes but only " + std::to_string(in.remaining()) + " remain";
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        FunctionPoint point;  // cleared record; padding stays 0
        point.x = in.f64();
        point.y = in.f64();
        point.second_derivative = in.f64();
        // The selected byte is kept as stored, so values other than 0 and 1 survive a load and
        // save.
        point.selected = in.u8();
        // Reads and discards the padding, so the record's own padding stays zero.
        in.text(kRecordBytes - kRecordFieldBytes);  // padding, ignored
        points.push_back(point);
    }
    return true;
}

}  // namespace

bool serialize_function(const CFunctionData& function, std::vector<std::uint8_t>& bytes,
                        std::string& error) {
    // Titles and the count go out in 32-bit fields that the reader treats as signed, so anything
    // above INT32_MAX is refused rather than truncated.
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (function.x_axis_title.size() > kMax || function.y_axis_title.size() > kMax) {
        error = "an axis title is too long for the function file";
        return false;
    }
    if (function.count() > kMax) {
        error = "too many points for the function file";
        return false;
    }
    std::vector<std::uint8_t> out;
    // 109 is the fixed part: 1 flag byte, two 4-byte lengths, three 32-byte transforms and the
    // 4-byte count.
    out.reserve(109 + function.x_axis_title.size() + function.y_axis_title.size() +
                kRecordBytes * function.count());
    ByteWriter w(out);
    w.u8(function.spline_interpolation);
    w.u32(static_cast<std::uint32_t>(function.x_axis_title.size()));
    w.bytes(function.x_axis_title);
    w.u32(static_cast<std::uint32_t>(function.y_axis_title.size()));
    w.bytes(function.y_axis_title);
    w.transform(function.function_transform);
    w.transform(function.camera);
    w.transform(function.selection_transform);
    w.u32(static_cast<std::uint32_t>(function.count()));
    function.points.for_each([&](const FunctionPoint& point) {
        w.f64(point.x);
        w.f64(point.y);
        w.f64(point.second_derivative);
        w.u8(point.selected);
        for (std::size_t i = kRecordFieldBytes; i < kRecordBytes; ++i) w.u8(0);
    });
    // `bytes` is replaced only on success.
    bytes = std::move(out);
    return true;
}

bool parse_function(std::span<const std::uint8_t> bytes, CFunctionData& function, std::string& error) {
    ByteReader in(bytes);
    CFunctionData read;
    if (!in.need(1, "the spline flag", error)) return false;
    read.spline_interpolation = in.u8();
    // Sections are read in file order; the first failure stops the chain, and its message is the
    // one left in `error`.
    if (!read_title(in, "X axis", read.x_axis_title, error) ||
        !read_title(in, "Y axis", read.y_axis_title, error) ||
        !read_transform(in, "the function transform", read.function_transform, error) ||
        !read_transform(in, "the camera", read.camera, error) ||
        !read_transform(in, "the selection transform", read.selection_transform, error) ||
        !read_points(in, read.points, error))
        return false;
    function = std::move(read);
    return true;
}

bool load_function_file(const std::filesystem::path& path, CFunctionData& function, std::string& error) {
    std::vector<std::uint8_t> bytes;
    std::string problem;
    // One `problem` string serves both steps, so the message comes from whichever step failed
    // first.
    if (!read_regular_file(path, bytes, problem) || !parse_function(bytes, function, problem)) {
        error = path.string() + ": " + problem;
        return false;
    }
    return true;
}

bool save_function_file(const std::filesystem::path& path, const CFunctionData& function,
                        std::string& error) {
    std::vector<std::uint8_t> bytes;
    std::string problem;
    // Serializing fails before any file is touched when a title or the count is too large.
    if (!serialize_function(function, bytes, problem) || !write_file_atomically(path, bytes, problem)) {
        error = path.string() + ": " + problem;
        return false;
    }
    return true;
}

}  // namespace tessaly
