/*
 * Tests tessaly-cli through run_tessaly_cli, which takes the words after the program name and
 * writes to two streams, so each case checks the exit status and the exact text of standard output
 * and standard error. Before each test the fixture saves two files in a temporary folder: a
 * three-point hat with a moved selected point and a function transform, and a function of one
 * point. Status 0 means success, 1 a failing file or function, and 2 a usage error. One test
 * starts the built program as a separate process with a memory limit.
 */
#include "cli/tessaly_cli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include <sys/stat.h>

#include "core/function_file.h"
#include "test_support.h"

namespace tessaly {
namespace {

using testing::make_function;
using testing::P;

struct CliRun {
    int status;
    std::string out, err;
};

// Both streams are captured whole, so a test can require one of them to be empty.
CliRun run(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = run_tessaly_cli(args, out, err);
    return {status, out.str(), err.str()};
}

class TessalyCli : public ::testing::Test {
protected:
    void SetUp() override {
        // y = 2 * curve(x) + 1 in world units, with world x = 10 * effective x.
        CFunctionData f = make_function({{0, 0}, {1, 1, true}, {2, 0}});
        f.selection_transform = {0, 0.5, 1, 1};  // the selected point is effectively (1, 1.5)
        f.function_transform = {0, 1, 10, 2};
        f.x_axis_title = "Time \"s\"";
        std::string error;
        // A failing ASSERT in SetUp ends that test before its body runs.
        ASSERT_TRUE(save_function_file(hat_, f, error)) << error;
        ASSERT_TRUE(save_function_file(single_, make_function({{0, 0}}), error)) << error;
    }
    // Declared before the paths, because members are initialised in order and both paths are built
    // from it.
    TempFolder dir_;
    const std::string hat_ = (dir_ / "hat.func").string();
    const std::string single_ = (dir_ / "single.func").string();
};

TEST_F(TessalyCli, NewWritesTheDefaultFunctionAndNeverOverwrites) {
    const std::string path = (dir_ / "new.func").string();
    CliRun made = run({"new", path});
    EXPECT_EQ(made.status, 0) << made.err;
    // Pins the exact size of the default function file written by "new".
    EXPECT_EQ(std::filesystem::file_size(path), 121u);
    // Anything under the name is kept: a file, and a symbolic link to nowhere, which a write
    // would have followed or replaced.
    const std::string dangling = (dir_ / "dangling.func").string();
    // A link to a target that does not exist: the name is taken although no file is behind it.
    std::filesystem::create_symlink(dir_ / "elsewhere.func", dangling);
    for (const std::string& taken : {hat_, dangling}) {
        // Both an existing file and a dangling link are refused with status 1.
        CliRun again = run({"new", taken});
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.err, "tessaly-cli: " + taken + ": already exists; not overwritten\n");
    }
    // The link is still a link and its target was not created, so "new" neither followed nor
    // replaced it.
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere.func"));
    CFunctionData kept;
    std::string error;
    // The hat still loads with its three points, so the refused "new" did not touch it.
    ASSERT_TRUE(load_function_file(hat_, kept, error));
    EXPECT_EQ(kept.count(), 3u);
}

TEST_F(TessalyCli, InfoPrintsEveryField) {
    CliRun info = run({"info", hat_});
    ASSERT_EQ(info.status, 0) << info.err;
    // The title is printed quoted, with its inner quotes escaped by backslashes.
    EXPECT_EQ(info.out, "file: " + hat_ +
                            "\n"
                            "spline interpolation: 0 (straight segments)\n"
                            "x axis title: \"Time \\\"s\\\"\"\n"
                            "y axis title: \"Y Axis\"\n"
                            "function transform: translate (0, 1) scale (10, 2)\n"
                            "camera: centre (0, 0) half-extent (1, 1)\n"
                            "selection transform: translate (0, 0.5) scale (1, 1)\n"
                            "points: 3\n"
                            "  0: x 0, y 0, not selected\n"
                            "  1: x 1, y 1, selected\n"
                            "  2: x 2, y 0, not selected\n");
}

TEST_F(TessalyCli, SampleAndBakeGiveTheCurveInWorldUnits) {
    // Straight segments through (0, 0), (1, 1.5), (2, 0); world = (10 x, 2 y + 1).
    CliRun sample = run({"sample", hat_, "0", "5", "10", "25", "-10"});
    ASSERT_EQ(sample.status, 0) << sample.err;
    EXPECT_EQ(sample.out, "1\n2.5\n4\n-0.5\n-2\n");

    // A count of 3 from 0 to 20 samples world x 0, 10 and 20. With --csv the output starts with a
    // header line.
    CliRun bake = run({"bake", hat_, "--count", "3", "--from", "0", "--to", "20", "--csv"});
    ASSERT_EQ(bake.status, 0) << bake.err;
    EXPECT_EQ(bake.out, "x,y\n0,1\n10,4\n20,1\n");
    // The options come in any order, and without --csv there is no header. Numbers are printed
    // with 17 significant digits, so 0.1 shows as 0.10000000000000001.
    CliRun plain = run({"bake", hat_, "--from", "0.1", "--to", "0.3", "--count", "2"});
    EXPECT_EQ(plain.out, "0.10000000000000001,1.03\n0.29999999999999999,1.0900000000000001\n");

    // The spline rule is taken from the file's flag and prepared before sampling.
    CFunctionData spline = make_function({{0, 0}, {1, 1}, {2, 0}});
    spline.spline_interpolation = 1;
    std::string error;
    ASSERT_TRUE(save_function_file(hat_, spline, error));
    // These are the same numbers the curve tests expect for the natural spline of this hat at 0.5
    // and 3.
    EXPECT_EQ(run({"sample", hat_, "0.5", "3"}).out, "0.6875\n-1.5\n");
}

TEST_F(TessalyCli, FailuresNameTheFileAndUsageErrorsExitWithTwo) {
    // A one-point function has no curve, so sampling fails with status 1.
    CliRun single = run({"sample", single_, "1"});
    EXPECT_EQ(single.status, 1);
    EXPECT_EQ(single.err, "tessaly-cli: " + single_ + ": the function has 1 point(s); a curve needs at least 2\n");
    const std::string missing = (dir_ / "missing.func").string();
    CliRun absent = run({"info", missing});
    EXPECT_EQ(absent.status, 1);
    // rfind at position 0 is a prefix test; the system's reason that follows is left unchecked.
    EXPECT_EQ(absent.err.rfind("tessaly-cli: " + missing + ": cannot open", 0), 0u) << absent.err;

    // Only regular files are read: a device would never end, a FIFO would wait for a writer.
    const std::string fifo = (dir_ / "pipe.func").string();
    // A FIFO in the test folder, which an open for reading would block on until a writer came.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char*> not_files[] = {
        {"/dev/zero", "is a device, not a regular file"},
        {fifo, "is a pipe (FIFO), not a regular file"},
        {dir_.path().string(), "is a folder, not a file"},
    };
    // Each kind of non-file is refused with status 1 and its own reason, before any read.
    for (const auto& [path, reason] : not_files) {
        CliRun refused = run({"info", path});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "tessaly-cli: " + path + ": " + reason + "\n");
    }

    // Each must exit 2 with the usage text and nothing on standard output. Covered: no words, a
    // missing file, an unknown command, extra words, no x to sample, numbers with trailing text,
    // infinity, overflow, spaces or hex, counts that are missing, too small or fractional, and an
    // unknown option.
    const std::vector<std::vector<std::string>> usage_errors = {
        {},
        {"info"},
        {"frobnicate", hat_},
        {"info", hat_, "extra"},
        {"sample", hat_},
        {"sample", hat_, "1.5x"},
        {"sample", hat_, "inf"},
        {"sample", hat_, "1e999"},
        {"sample", hat_, " 1"},
        {"sample", hat_, "1 "},
        {"sample", hat_, "0x1"},
        {"bake", hat_, "--from", "0", "--to", "1", "--count", " 3"},
        {"bake", hat_, "--from", "0", "--to", "1"},
        {"bake", hat_, "--from", "0", "--to", "1", "--count", "1"},
        {"bake", hat_, "--from", "0", "--to", "1", "--count", "3.5"},
        {"bake", hat_, "--from", "0", "--to", "1", "--count"},
        {"bake", hat_, "--from", "0", "--to", "1", "--count", "3", "--tsv"},
    };
    for (const auto& args : usage_errors) {
        CliRun wrong = run(args);
        EXPECT_EQ(wrong.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(wrong.err.find("usage: tessaly-cli"), std::string::npos);
        EXPECT_TRUE(wrong.out.empty());
    }

    // A count too large to hold, or past the documented bound, is refused before any output.
    const std::pair<const char*, const char*> counts[] = {
        {"100000001", "--count must be at most 100000000"},
        {"99999999999999999999", "--count must be at most 100000000"},
        {"-99999999999999999999", "--count must be a whole number of at least 2"},
        {"-5", "--count must be a whole number of at least 2"},
    };
    // The message starts with the reason and ends with the rejected count in quotes.
    for (const auto& [count, message] : counts) {
        CliRun wrong = run({"bake", hat_, "--from", "0", "--to", "1", "--count", count});
        EXPECT_EQ(wrong.status, 2) << count;
        EXPECT_EQ(wrong.err.rfind("tessaly-cli: " + std::string(message) + ": \"" + count + "\"\n", 0), 0u)
            << wrong.err;
        EXPECT_TRUE(wrong.out.empty());
    }
}

// Points stored as NaN or infinity are printed as stored, with a warning that names them.
TEST_F(TessalyCli, NonFinitePointsAreNamedOnStandardError) {
    const double inf = std::numeric_limits<double>::infinity();
    // Points 1 and 3 are not finite (a NaN y and an infinite x); the warnings use the same
    // zero-based numbers as the info listing.
    CFunctionData f = make_function({{0, 0}, {1, std::nan("")}, {2, 0}, {-inf, 1}});
    // An infinite function transform gets its own warning, after the one for the points.
    f.function_transform.translate_y = inf;
    std::string error;
    ASSERT_TRUE(save_function_file(hat_, f, error)) << error;
    const std::string warnings = "tessaly-cli: warning: " + hat_ +
                                 ": points 1, 3 are not finite (NaN or infinite x or y)\n"
                                 "tessaly-cli: warning: " + hat_ + ": the function transform is not finite\n";

    CliRun info = run({"info", hat_});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.err, warnings);
    // Non-finite values are printed as "nan" and "-inf", not left out.
    EXPECT_NE(info.out.find("  1: x 1, y nan, not selected\n  2: x 2, y 0, not selected\n  3: x -inf, y 1,"),
              std::string::npos)
        << info.out;
    // Sampling still succeeds with status 0 and gives the same two warnings.
    CliRun sample = run({"sample", hat_, "0.5"});
    EXPECT_EQ(sample.status, 0);
    EXPECT_EQ(sample.err, warnings);
}

// The program, allowed to allocate far less than the file it has to read (a sparse one): one
// line and exit code 1, never an abort.
TEST_F(TessalyCli, RunningOutOfMemoryIsOneLineAndExitCodeOne) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's own allocations exceed any limit";
    const std::string big = (dir_ / "big.func").string();
    WriteFileText(big, "");
    // A file of 64 MiB of zero bytes, with the data limit below at 16 MiB, so reading it whole
    // must fail.
    std::filesystem::resize_file(big, 64u << 20);
    const ProgramRun info =
        StartProgram({TESSALY_CLI_PROGRAM, "info", big}, dir_.path(), 16u << 20, RLIMIT_DATA).Wait();
    EXPECT_EQ(info.exit_code, 1);
    EXPECT_EQ(info.err, "tessaly-cli: " + big + ": out of memory; the command did not finish\n");
    EXPECT_EQ(info.out, "");
}

}  // namespace
}  // namespace tessaly
