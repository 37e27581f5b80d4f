/*
 * Exercises the compressed file format: an 8-byte header stating the content length, then a zlib
 * stream. It covers header parsing, compressing and restoring files on disk through the FolderTest
 * helpers, and the in-memory CompressBytes, DecompressBuffer and InflateCompressed. Damaged, cut
 * or mis-stated input must be refused with a reason. Kept output is checked against zlib's own
 * uncompress through ZlibRestore, not only against the library's reader.
 */
#include "archive/compressed_file.h"

#include "archive_test_support.h"

#include <zlib.h>

namespace {

TEST(CompressedHeader, MixKeyAndEveryMixByteRoundTrip) {
    // Two fixed values pin MixKey's output, so any change to the mixing breaks the test.
    EXPECT_EQ(MixKey(0x29), 0x25);
    EXPECT_EQ(MixKey(0x90), 0xF2);
    // Covers first bytes 0 through 254.
    for (int r = 0; r < 255; ++r) {
        SCOPED_TRACE(r);
        const std::uint8_t k = MixKey(static_cast<std::uint8_t>(r));
        const std::uint32_t n = 0xA1B2C3D4;
        // Byte 0 is r and bytes 1-3 are fixed bytes xored with r. Bytes 4-7 are the length, low
        // byte first (0xD4 of 0xA1B2C3D4 comes first), each xored with MixKey(r).
        const std::uint8_t header[8] = {
            static_cast<std::uint8_t>(r),         static_cast<std::uint8_t>(0x7A ^ r),
            static_cast<std::uint8_t>(0x49 ^ r),  static_cast<std::uint8_t>(0x47 ^ r),
            static_cast<std::uint8_t>(0xD4 ^ k),  static_cast<std::uint8_t>(0xC3 ^ k),
            static_cast<std::uint8_t>(0xB2 ^ k),  static_cast<std::uint8_t>(0xA1 ^ k)};
        std::uint32_t length = 0;
        ASSERT_TRUE(ParseCompressedHeader(header, length));
        EXPECT_EQ(length, n);
        // A 7-byte header is refused and also resets length to 0, although the previous call had
        // set it to n.
        EXPECT_FALSE(ParseCompressedHeader(std::span(header, 7), length));
        EXPECT_EQ(length, 0u);
    }
}

class CompressedFile : public FolderTest {};

TEST_F(CompressedFile, RepetitiveFileRoundTrips) {
    const std::string original = Repetitive(100000);
    Put("in.txt", original);
    // 0 here means compressed output was written; a file that does not shrink returns 1 instead,
    // as the next test shows.
    EXPECT_EQ(CompressFile(At("in.txt"), At("out.z")), 0);
    std::uint32_t length = 0;
    ASSERT_TRUE(IsCompressedFile(At("out.z"), length));
    EXPECT_EQ(length, 100000u);
    const std::string compressed = Get("out.z");
    EXPECT_LT(compressed.size(), 2000u);
    // 0x78 is the usual first byte of a zlib stream, so the 8 header bytes come right before it.
    EXPECT_EQ(static_cast<std::uint8_t>(compressed[8]), 0x78);  // zlib header follows at 8

    EXPECT_TRUE(DecompressFile(At("out.z"), At("back.txt")));
    EXPECT_EQ(Get("back.txt"), original);
    // The one-path form replaces the compressed file with its content.
    EXPECT_TRUE(DecompressFile(At("out.z")));  // in place
    EXPECT_EQ(Get("out.z"), original);
}

TEST_F(CompressedFile, FilesThatDoNotShrinkAreCopiedOrLeftAlone) {
    Put("empty", "");
    EXPECT_EQ(CompressFile(At("empty"), At("empty.out")), 1);
    EXPECT_EQ(Get("empty.out"), "");

    const std::string noise = Noise(5000);
    Put("noise", noise);
    EXPECT_EQ(CompressFile(At("noise"), At("noise.out")), 1);
    EXPECT_EQ(Get("noise.out"), noise);
    // In place, a file that would not shrink is left untouched and Z_OK comes back, whereas with
    // an output path it is copied and 1 comes back.
    EXPECT_EQ(CompressFile(At("noise")), Z_OK);  // in place: nothing written
    EXPECT_EQ(Get("noise"), noise);
}

TEST_F(CompressedFile, OutputThatCannotBeWrittenIsAFailure) {
    Put("in.txt", Repetitive(10000));
    EXPECT_EQ(CompressFile(At("in.txt"), At("missing/folder/out")), Z_ERRNO);
    Put("ro.txt", Repetitive(10000));
    std::filesystem::permissions(At("ro.txt"), std::filesystem::perms::owner_read);
    // Read-only input compressed in place must fail with Z_ERRNO and keep its original bytes.
    EXPECT_EQ(CompressFile(At("ro.txt")), Z_ERRNO);
    EXPECT_EQ(Get("ro.txt"), Repetitive(10000));
}

TEST_F(CompressedFile, DamageIsReportedAndNothingWritten) {
    const auto valid = *CompressBytes(AsBytes(Repetitive(20000)));
    // Every strict prefix, from nothing through header-only to one byte short, must fail.
    for (std::size_t size = 0; size < valid.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(DecompressBuffer(std::span(valid.data(), size)));
    }
    std::vector<std::uint8_t> flipped = valid;
    flipped[valid.size() / 2] ^= 0x55;
    std::string why;
    EXPECT_FALSE(DecompressBuffer(flipped, &why));
    EXPECT_FALSE(why.empty());

    // A header claiming 4 GiB from a few bytes is refused before anything is allocated.
    std::vector<std::uint8_t> absurd = valid;
    const std::uint8_t k = MixKey(absurd[0]);
    // Setting bytes 4-7 to 0xFF ^ k makes them decode to a stated length of 0xFFFFFFFF.
    for (int i = 4; i < 8; ++i) absurd[i] = 0xFF ^ k;
    EXPECT_FALSE(DecompressBuffer(absurd, &why));
    EXPECT_NE(why.find("claims"), std::string::npos);

    WriteFileText(root / "bad.z", std::string(flipped.begin(), flipped.end()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DecompressFile(At("bad.z")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DecompressFile(): " + At("bad.z")),
              std::string::npos);
    // A failed in-place decompression leaves the damaged file as it was, byte for byte.
    EXPECT_EQ(Get("bad.z"), std::string(flipped.begin(), flipped.end()));
}

// Content up to kWholeInflateLimit is inflated whole, longer content piece by piece by another
// library: both must restore alike and refuse damage with the same reason.
TEST(InflateCompressed, WholeAndPiecewiseRestoreAndRefuseAlike) {
    // Rewrites only the stated length, mixed with the key of the file's first byte, and leaves the
    // stream as it was.
    auto restate = [](std::vector<std::uint8_t> file, std::uint32_t length) {
        const std::uint8_t k = MixKey(file[0]);
        for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(length >> (8 * i)) ^ k;
        return file;
    };
    const std::string other_length = "the data inflates to another length than the header says";
    // The second size lies past kWholeInflateLimit by three whole pieces and 7 bytes, so the
    // piecewise path ends on a short piece.
    for (const std::size_t size : {std::size_t{100000}, kWholeInflateLimit + 3 * kInflatePiece + 7}) {
        SCOPED_TRACE(size);
        const std::string content = Repetitive(size);
        const std::vector<std::uint8_t> valid = *CompressBytes(AsBytes(content));
        std::string restored;
        std::size_t largest_piece = 0;
        ASSERT_TRUE(InflateCompressed(valid, [&](std::span<const std::uint8_t> piece) {
            restored.append(piece.begin(), piece.end());
            largest_piece = std::max(largest_piece, piece.size());
            return true;
        }));
        EXPECT_EQ(restored, content);
        EXPECT_LE(largest_piece, kInflatePiece);

        std::vector<std::uint8_t> checksum = valid, cut = valid;
        // Flipping the last byte spoils the zlib stream's trailing Adler-32 checksum; dropping 10
        // bytes cuts the stream before its end.
        checksum.back() ^= 1;
        cut.resize(cut.size() - 10);
        const struct {
            const char* what;
            std::vector<std::uint8_t> file;
            std::string reason;
        } damages[] = {
            {"one byte more stated", restate(valid, size + 1), other_length},
            {"one byte less stated", restate(valid, size - 1), other_length},
            {"checksum flipped", checksum, "damaged data"},
            {"stream cut short", cut, "damaged data"},
        };
        for (const auto& damage : damages) {
            SCOPED_TRACE(damage.what);
            std::string why;
            // InflateCompressed and DecompressBuffer must give the same reason for each damage.
            EXPECT_FALSE(InflateCompressed(damage.file, [](auto) { return true; }, &why));
            EXPECT_EQ(why, damage.reason);
            why.clear();
            EXPECT_FALSE(DecompressBuffer(damage.file, &why));
            EXPECT_EQ(why, damage.reason);
        }
        std::string why;
        // A sink that returns false ends inflation with the reason "stopped".
        EXPECT_FALSE(InflateCompressed(valid, [](auto) { return false; }, &why));
        EXPECT_EQ(why, "stopped");
    }
}

TEST(CompressBytes, ZlibsOwnUncompressRestoresWhatIsKept) {
    struct Case {
        const char* what;
        std::string content;
    };
    std::string half_noise = Repetitive(300000) + Noise(300000, 7) + Repetitive(300000);
    // The 3 MiB of zeros is far longer than deflate's longest match of 258 bytes.
    const std::vector<Case> cases = {
        {"short run", std::string(40, 'a')},
        {"text", Repetitive(100000)},
        {"zeros past the longest match", std::string(3 << 20, '\0')},
        {"text and noise in several blocks", half_noise},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto file = CompressBytes(AsBytes(test.content));
        ASSERT_TRUE(file);
        // The stream without its header must already be shorter than the content.
        EXPECT_LT(file->size() - kCompressedHeaderSize, test.content.size());
        EXPECT_EQ(ZlibRestore({reinterpret_cast<const char*>(file->data()), file->size()}),
                  test.content);
    }
    // Kept only when shorter: noise, one byte and nothing are not.
    int result = -1;
    // Not shrinking is no error: nothing is kept, yet the result is still Z_OK.
    EXPECT_FALSE(CompressBytes(AsBytes(Noise(70000)), &result));
    EXPECT_EQ(result, Z_OK);
    EXPECT_FALSE(CompressBytes(AsBytes(std::string("x"))));
    EXPECT_FALSE(CompressBytes({}));
}

TEST(CompressBytes, SameContentSameBytesAndEmptyContentRoundTrips) {
    const std::string text = Repetitive(3000);
    EXPECT_EQ(CompressBytes(AsBytes(text)), CompressBytes(AsBytes(text)));
    // A hand-made compressed file of empty content: header with n = 0, then a zlib stream.
    std::vector<std::uint8_t> file = {0, 0x7A, 0x49, 0x47, 0, 0, 0, 0};
    // The hand-made header starts with 0, so bytes 1-3 stand unmixed.
    std::vector<std::uint8_t> stream(32);
    uLongf size = stream.size();
    // compress2 of zero bytes at level 9; size comes back as the stream's real length, and only
    // that much is appended.
    ASSERT_EQ(compress2(stream.data(), &size, nullptr, 0, 9), Z_OK);
    file.insert(file.end(), stream.begin(), stream.begin() + size);
    const auto content = DecompressBuffer(file);
    ASSERT_TRUE(content);
    // Empty content restores as a present but empty value, which is distinct from a failure.
    EXPECT_TRUE(content->empty());
}

}  // namespace
