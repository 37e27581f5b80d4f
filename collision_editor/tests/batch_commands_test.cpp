/*
 * Tests the batch commands by calling RunBatchCommand in-process with argument vectors, catching
 * its exit code, standard output and standard error as strings through Batch. Files are written
 * into a fresh TempFolder from the shared SingleTriangle and EverySection fixtures. They are then
 * read back byte for byte to check that --set changes only the first 32 bytes and that refused
 * commands leave files as they were. In the cases below, exit code 0 is success, 2 is a wrong
 * command line or value, and 1 is a file that could not be read or written.
 */
#include "core/batch_commands.h"

#include <sys/stat.h>

#include <sstream>

#include <gtest/gtest.h>

#include "core/zoro_document.h"
#include "test_support.h"

namespace {

using ambrel_test::EverySection;
using ambrel_test::SingleTriangle;

struct BatchRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the command with string streams as its outputs, so tests compare exact text without
// starting the program.
BatchRun Batch(std::vector<std::string> arguments) {
    std::ostringstream out, err;
    const int code = ambrel::RunBatchCommand(arguments, out, err);
    return {code, out.str(), err.str()};
}

TEST(BatchCommandsTest, InfoPrintsTheTextThenTheEightValues) {
    TempFolder folder;
    const std::string path = folder.File("tri.zoro");
    WriteBytes(path, zoro::WriteZoro(SingleTriangle()));

    // The text block keeps its leading space on each line, while the eight value lines have none;
    // each value is printed as "%f", so a mass of 100 becomes "100.000000".
    const BatchRun run = Batch({"--info", path});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, " File: " + path +
                           "\n"
                           " Bounding Box Center: 0.500000, 0.500000, 0.000000\n"
                           " Bounding Box Extents: 0.500000, 0.500000, 0.000000\n"
                           " Number of Vertices: 3\n"
                           " Number of Spheres: 0\n"
                           " Number of Polygons: 1\n"
                           " Number of Edges: 3\n"
                           "Mass: 100.000000\n"
                           "Inertial length X: 1.000000\n"
                           "Inertial length Y: 2.000000\n"
                           "Inertial length Z: 0.500000\n"
                           "Coefficient of restitution: 0.250000\n"
                           "Center of mass X: 0.500000\n"
                           "Center of mass Y: -1.000000\n"
                           "Center of mass Z: 2.000000\n");
}

// Values that are not named keep their exact bits, even one that "%f" would round to zero.
TEST(BatchCommandsTest, SetChangesOnlyTheNamedValues) {
    TempFolder folder;
    const std::string path = folder.File("every.zoro");
    zoro::ZoroFile file = EverySection();
    file.physical.inertial_length.x = 1e-7f;
    const std::vector<std::uint8_t> original = zoro::WriteZoro(file);
    WriteBytes(path, original);

    // mass is named twice and the later mass=7 wins over 250.5, as expected.mass shows; com-z
    // reaches center_of_mass.z.
    const BatchRun run = Batch({"--set", "mass=250.5", "com-z=-1.25", "restitution=0.1", "mass=7", path});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");

    zoro::PhysicalBlock expected = file.physical;
    expected.mass = 7;
    expected.center_of_mass.z = -1.25f;
    expected.restitution = 0.1f;
    const std::vector<std::uint8_t> saved = ReadBytes(path);
    // Equal lengths show the rewrite neither truncates nor extends the file.
    ASSERT_EQ(saved.size(), original.size());
    EXPECT_EQ(zoro::DecodePhysicalBlock(saved), expected);
    // Everything past the 32-byte physical block is unchanged.
    EXPECT_TRUE(std::equal(saved.begin() + 32, saved.end(), original.begin() + 32));
}

TEST(BatchCommandsTest, FailuresGiveOneLineAndTheirExitCode) {
    TempFolder folder;
    const std::string good = folder.File("good.zoro");
    const std::string locked = folder.File("locked.zoro");
    const std::string cut = folder.File("cut.zoro");
    const std::string tiny = folder.File("tiny.zoro");
    const std::string missing = folder.File("missing.zoro");
    WriteBytes(good, zoro::WriteZoro(SingleTriangle()));
    WriteBytes(locked, zoro::WriteZoro(SingleTriangle()));
    ::chmod(locked.c_str(), 0444);
    std::vector<std::uint8_t> cut_bytes = zoro::WriteZoro(EverySection());
    // Cutting at 100 bytes ends the file inside the vertex table: the message below reports 5
    // vertices needing 60 bytes at byte 96 with 100 - 96 = 4 remaining.
    cut_bytes.resize(100);
    WriteBytes(cut, cut_bytes);
    // Three bytes cannot hold the 32-byte physical block, so --set has nothing it can rewrite.
    WriteBytes(tiny, std::vector<std::uint8_t>{1, 2, 3});

    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string first_error_line;
    } cases[] = {
        {{"--info"}, 2, "ambrel: --info takes exactly one file"},
        {{"--info", good, good}, 2, "ambrel: --info takes exactly one file"},
        {{"--set", good}, 2, "ambrel: --set takes at least one KEY=VALUE and a file"},
        {{"--set", "weight=1", good}, 2, "ambrel: unknown key 'weight'"},
        {{"--set", "mass", good}, 2, "ambrel: expected KEY=VALUE, got 'mass'"},
        {{"--set", "mass=abc", good}, 2, "ambrel: the value of 'mass=abc' is not a number"},
        {{"--set", "mass= 1", good}, 2, "ambrel: the value of 'mass= 1' is not a number"},
        {{"--set", "mass=0x10", good}, 2, "ambrel: the value of 'mass=0x10' is not a number"},
        {{"--set", "mass=nan", good}, 2, "ambrel: the value of 'mass=nan' is not a finite 32-bit number"},
        {{"--set", "com-x=-inf", good}, 2, "ambrel: the value of 'com-x=-inf' is not a finite 32-bit number"},
        {{"--set", "mass=1e39", good}, 2, "ambrel: the value of 'mass=1e39' is not a finite 32-bit number"},
        {{"--info", missing}, 1, "ambrel: " + missing + ": cannot open for reading: No such file or directory"},
        {{"--set", "mass=1.0", missing}, 1, "ambrel: " + missing + ": cannot open for reading: No such file or directory"},
        {{"--info", "/dev/zero"}, 1, "ambrel: /dev/zero: is a device, not a regular file"},
        {{"--set", "mass=1.0", locked}, 1, "ambrel: cannot write " + locked + ": the file is read-only"},
        {{"--info", cut}, 1,
         "ambrel: " + cut + " is damaged: the vertex count 5 needs 60 bytes of vertices at byte 96 but only 4 remain"},
        {{"--set", "mass=1.0", tiny}, 1,
         "ambrel: cannot rewrite " + tiny +
             ": the file ends inside the physical block: it needs 32 bytes at byte 0 but only 3 remain"},
    };
    for (const auto& c : cases) {
        // The last argument is the file path in every file case, which labels a failing case.
        SCOPED_TRACE(c.arguments.back());
        const BatchRun run = Batch(c.arguments);
        EXPECT_EQ(run.code, c.code);
        // Only the first line of standard error is compared, so usage errors may add lines after
        // it.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_error_line);
        if (c.code == 1) {
            // A file failure (exit code 1) must be exactly one line.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
    // Refused commands, including the read-only file's rejected write, left both files
    // byte-identical.
    EXPECT_EQ(ReadBytes(locked), zoro::WriteZoro(SingleTriangle()));
    EXPECT_EQ(ReadBytes(good), zoro::WriteZoro(SingleTriangle()));
}

TEST(BatchCommandsTest, DamagedFileStillShowsWhatWasReadAndCanBeSet) {
    TempFolder folder;
    const std::string cut = folder.File("cut.zoro");
    std::vector<std::uint8_t> bytes = zoro::WriteZoro(EverySection());
    // Same 100-byte cut: the physical block, bounding box and sphere count are readable; the
    // vertices are not.
    bytes.resize(100);
    WriteBytes(cut, bytes);

    const BatchRun info = Batch({"--info", cut});
    // --info still lists what was read, with the damage line right after the sphere count, and
    // still prints the physical values.
    EXPECT_NE(info.out.find(" Number of Spheres: 2\n Damaged file: "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Mass: 12.500000\n"), std::string::npos) << info.out;

    const BatchRun set = Batch({"--set", "mass=3.0", cut});
    EXPECT_EQ(set.code, 0);
    // Saving a damaged file succeeds with exit code 0 but reports a warning on standard error.
    EXPECT_NE(set.err.find("warning"), std::string::npos);
    const std::vector<std::uint8_t> saved = ReadBytes(cut);
    // The rewrite keeps the cut length rather than completing the file.
    ASSERT_EQ(saved.size(), 100u);
    EXPECT_EQ(zoro::DecodePhysicalBlock(saved)->mass, 3.0f);
}

}  // namespace
