/*
 * Checks the settings format and its file handling: serialize_settings turns an EditorSettings
 * into a fixed 24-byte array, parse_settings reads such bytes back, and load_settings_file and
 * store_settings_file move them to and from disk. The tests pin the offsets of single fields. They
 * show that input shorter than 24 bytes gives all the defaults, while an out-of-range field falls
 * back alone. They also show that loading writes a missing file at once and that a store that
 * cannot write reports the file name.
 */
#include "core/editor_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "test_support.h"

namespace tessaly {
namespace {

// Reads the whole file, so the tests can check the exact size that a load or a store leaves on
// disk.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) { return ReadBytes(path); }

TEST(Settings, DefaultsAndTheTwentyFourByteLayout) {
    const EditorSettings defaults;
    EXPECT_EQ(serialize_settings(defaults),
              (std::array<std::uint8_t, 24>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    const EditorSettings modes{Operation::Scale, Target::Selection, ScaleCenter::Cursor, OperationAxis::Y,
                               SelectionMode::Invert};
    auto bytes = serialize_settings(modes);
    // The operation is at offset 4 and the selection mode at offset 20; Scale is written as 3 and
    // Invert as 2.
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes[20], 2);
    EXPECT_EQ(parse_settings(bytes), modes);
}

TEST(Settings, DamagedContentIsNotTrusted) {
    const EditorSettings modes{Operation::Translate, Target::Function, ScaleCenter::CameraCenter, OperationAxis::X,
                               SelectionMode::Subtract};
    auto valid = serialize_settings(modes);
    // Every length from 0 to 23 is tried, and each must give the defaults as a whole, not a partly
    // read value.
    for (std::size_t length = 0; length < valid.size(); ++length)
        EXPECT_EQ(parse_settings(std::span(valid).first(length)), EditorSettings{}) << "short file of " << length;

    auto damaged = valid;
    damaged[0] = 0xff;   // reserved: ignored
    damaged[4] = 4;      // no such Operation
    damaged[11] = 0x80;  // Target negative
    // Only the two broken fields take their defaults, AddPoint and Camera; the byte at offset 0 is
    // ignored, and the other fields keep what the bytes held.
    EditorSettings expected = modes;
    expected.operation = Operation::AddPoint;
    expected.target = Target::Camera;
    EXPECT_EQ(parse_settings(damaged), expected);
}

TEST(Settings, FileIsCreatedAtStartAndRewrittenWholeAtClose) {
    TempFolder dir;
    const auto path = dir / "Tessal.cfg";
    EXPECT_EQ(load_settings_file(path), EditorSettings{});
    EXPECT_EQ(file_bytes(path).size(), 24u) << "a missing file is written at once";

    WriteFileText(path, "abc");  // shortened
    EXPECT_EQ(load_settings_file(path), EditorSettings{});

    EditorSettings modes;
    modes.operation = Operation::SelectPoints;
    modes.selection_mode = SelectionMode::Invert;
    std::string error;
    ASSERT_TRUE(store_settings_file(modes, error, path)) << error;
    EXPECT_EQ(file_bytes(path).size(), 24u);
    EXPECT_EQ(load_settings_file(path), modes);
    // The store leaves exactly one entry in the folder, so no side file stays next to Tessal.cfg.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // Storing into a folder that does not exist returns false and puts the file name, followed by
    // a colon, in error.
    EXPECT_FALSE(store_settings_file(modes, error, dir / "missing" / "Tessal.cfg"));
    EXPECT_NE(error.find("Tessal.cfg: "), std::string::npos);
    EXPECT_EQ(load_settings_file(dir.path()), EditorSettings{}) << "an unreadable path gives the defaults";
}

// Only the first 24 bytes count; what is not a regular file gives the defaults at once
// (a FIFO must not wait for a writer, a device must not be read without end).
TEST(Settings, OnlyTheFirst24BytesOfARegularFileAreRead) {
    TempFolder dir;
    const EditorSettings modes{Operation::Scale, Target::Function, ScaleCenter::Cursor, OperationAxis::Y,
                               SelectionMode::Subtract};
    auto bytes = serialize_settings(modes);
    std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
    // The padding after the 24 valid bytes must change nothing in the loaded result.
    longer.resize(4096, 0x7f);
    WriteBytes(dir / "long.cfg", longer);
    EXPECT_EQ(load_settings_file(dir / "long.cfg"), modes);

    const auto fifo = dir / "Tessal.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load_settings_file(fifo), EditorSettings{});
    EXPECT_EQ(load_settings_file("/dev/zero"), EditorSettings{});
}

}  // namespace
}  // namespace tessaly
