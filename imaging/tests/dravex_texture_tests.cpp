// The dravex-texture program, run as a user would.
#include "archive/compressed_file.h"
#include "imaging/tga.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Runs the program in the scratch folder; `arguments` are separated by spaces.
ProgramRun RunTool(const ScratchFolder& scratch, const std::string& arguments)
{
    std::vector<std::string> argv = {DRAVEX_TEXTURE};
    std::istringstream words(arguments);
    for (std::string word; words >> word;)
        argv.push_back(word);
    return RunProgram(std::move(argv), scratch.path());
}

std::vector<std::uint8_t> Tga(std::uint8_t colour_map_type, std::uint8_t type, std::uint8_t depth,
                              std::size_t data_bytes)
{
    std::vector<std::uint8_t> file = {0, colour_map_type, type, 0, 0, 0, 1, 24, 0, 0, 0, 0, 3, 0, 2, 0, depth, 0x20};
    if (colour_map_type == 0)
        file[6] = file[7] = 0;
    file.resize(file.size() + data_bytes, 0x40);
    return file;
}

TEST(DravexTexture, CooksIntoAFolder)
{
    ScratchFolder scratch;
    WriteBytes(scratch.path() / "car.paint.tga", Tga(0, 2, 32, 3 * 2 * 4));

    const ProgramRun plain = RunTool(scratch, "car.paint.tga out");
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.out, "out/car.paint_4x2_32.tga\nout/car.paint_4x2_8.tga\nout/car.paint.tx\n");

    // Default folder: the current one; --compress gives compressed files.
    fs::create_directory(scratch.path() / "here");
    fs::rename(scratch.path() / "car.paint.tga", scratch.path() / "here" / "car.paint.tga");
    const ProgramRun packed = RunTool(scratch, "--compress here/car.paint.tga");
    EXPECT_EQ(packed.exit_code, 0) << packed.err;
    for (const char* name : {"car.paint_4x2_32.tga", "car.paint_4x2_8.tga"}) {
        std::uint32_t length = 0;
        EXPECT_TRUE(ParseCompressedHeader(ReadBytes(scratch.path() / name), length)) << name;
        EXPECT_EQ(ReadBytes(scratch.path() / "out" / name).size(), length) << name;
    }
}

TEST(DravexTexture, RefusedInputLeavesNoFiles)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    };
    std::vector<std::uint8_t> colour_mapped = Tga(1, 1, 8, 256 * 3 + 6);
    colour_mapped[5] = 0;  // colour map length 256
    colour_mapped[6] = 1;
    const Case cases[] = {
        {"24-bit", Tga(0, 2, 24, 18),
         "in.tga: Error: tga_Parse: Unsupported targa format!\nRLE formats not supported.\n"},
        {"truncated", Tga(0, 2, 32, 23), "in.tga: Error: tga_Parse: Truncated targa file!"},
        {"colour-mapped", colour_mapped, "\nAutoCreateTexture: in is not 32bit!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        WriteBytes(scratch.path() / "in.tga", c.file);
        fs::create_directory(scratch.path() / "kept");
        for (const char* folder : {"out/deeper/", "kept"}) {
            const ProgramRun run = RunTool(scratch, std::string("in.tga ") + folder);
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        // The folders this run made are gone again; one that was there stays, empty.
        EXPECT_FALSE(fs::exists(scratch.path() / "out"));
        EXPECT_TRUE(fs::is_directory(scratch.path() / "kept") && fs::is_empty(scratch.path() / "kept"));
    }
}

TEST(DravexTexture, CommandLine)
{
    ScratchFolder scratch;
    const struct {
        const char* arguments;
        const char* problem;
    } mistakes[] = {
        {"", "dravex-texture: no input file\n"},
        {"--bogus in.tga", "dravex-texture: unknown option '--bogus'\n"},
        {"a.tga b c", "dravex-texture: too many arguments\n"},
    };
    for (const auto& mistake : mistakes) {
        SCOPED_TRACE(mistake.arguments);
        const ProgramRun run = RunTool(scratch, mistake.arguments);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, std::string(mistake.problem) + "usage: dravex-texture IN.tga [OUTDIR] [--compress]\n");
    }
    for (const char* help : {"--help", "-h", "in.tga --help"}) {
        const ProgramRun run = RunTool(scratch, help);
        EXPECT_EQ(run.exit_code, 0) << help;
        EXPECT_EQ(run.out, "usage: dravex-texture IN.tga [OUTDIR] [--compress]\n") << help;
        EXPECT_EQ(run.err, "") << help;
    }
}

// Only a regular file is read: /dev/zero would never end and a FIFO would wait for a writer.
TEST(DravexTexture, ReadsOnlyRegularFiles)
{
    ScratchFolder scratch;
    const std::string fifo = (scratch.path() / "pipe.tga").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(scratch.path() / "folder.tga");
    const struct {
        std::string input;
        std::string line;
    } cases[] = {
        {"missing.tga", "dravex-texture: missing.tga: cannot open for reading: No such file or directory\n"},
        {"/dev/zero", "dravex-texture: /dev/zero: is a device, not a regular file\n"},
        {"pipe.tga", "dravex-texture: pipe.tga: is a pipe (FIFO), not a regular file\n"},
        {"folder.tga", "dravex-texture: folder.tga: is a folder, not a file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ProgramRun run = RunTool(scratch, c.input + " out");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, c.line);
        EXPECT_FALSE(fs::exists(scratch.path() / "out"));
    }
}

// On this system '\\' is part of a file name, so it stays in the stem and is refused there: the
// part after it would name, and replace, another texture's files.
TEST(DravexTexture, RefusesAStemWithABackslash)
{
    ScratchFolder scratch;
    WriteBytes(scratch.path() / "x\\y.tga", Tga(0, 2, 32, 3 * 2 * 4));
    const ProgramRun run = RunProgram({DRAVEX_TEXTURE, "x\\y.tga", "out"}, scratch.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("AutoCreateTexture: x\\y is not a usable texture name!"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(scratch.path() / "out"));
}

// Running out of memory is one line and exit code 1, never an abort: the program may allocate
// far less than the file it has to read (a sparse file, so the test writes nothing).
TEST(DravexTexture, RunningOutOfMemoryIsOneLineAndExitCodeOne)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's own allocations exceed any limit";
    ScratchFolder scratch;
    WriteBytes(scratch.path() / "big.tga", {});
    fs::resize_file(scratch.path() / "big.tga", 64u << 20);
    const ProgramRun run =
        StartProgram({DRAVEX_TEXTURE, "big.tga", "out"}, scratch.path(), 16u << 20, RLIMIT_DATA).Wait();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "dravex-texture: big.tga: out of memory\n");
    EXPECT_FALSE(fs::exists(scratch.path() / "out"));
}

}  // namespace
