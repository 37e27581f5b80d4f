/*
 * Tests for the error and logging module, the stack tracer and the log folder lookup. Fatal checks
 * and Raise write a location line, the exception block and a stack trace to dbg.txt in the log
 * folder, then throw ErrorException, whose message holds only the block. Log and Trace return the
 * formatted length, cut what they write to fixed buffers and can be switched off. Failures to
 * reach the log folder are either skipped with one warning or raised once. ErrorLogTest points
 * VELMAR_LOG_DIR at a fresh folder for each test and puts the working directory back afterwards.
 */
#include "common/error.h"

#include "common/log_folder.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every test gets its own log folder, and starts and ends in the folder it found.
class ErrorLogTest : public ::testing::Test {
protected:
    // Only finds the log because log_dir_ points VELMAR_LOG_DIR at logs_ for the whole test.
    std::string LogText() const { return ReadFileText(logs_ / "dbg.txt"); }

    // Members are built in declaration order, so the folder exists before the variable naming it
    // is set. They are torn down in reverse, so the variable is restored before the folder goes.
    TempFolder logs_;
    ScopedEnv log_dir_{"VELMAR_LOG_DIR", logs_.path().string()};
    // Captured when the fixture is built, before any test body changes directory.
    std::filesystem::path start_dir_ = std::filesystem::current_path();
    // Without this, a test that enters another folder or deletes its working directory would leave
    // later tests running there.
    void TearDown() override { std::filesystem::current_path(start_dir_); }
};

// Captureless lambdas convert to this function pointer. If nothing is thrown, a non-fatal failure
// is recorded and the empty result makes the caller's comparison fail too.
std::string CaughtMessage(void (*fatal)())
{
    try {
        fatal();
    } catch (const ErrorException& error) {
        EXPECT_STREQ(error.what(), error.message().c_str());
        return error.message();
    }
    ADD_FAILURE() << "no ErrorException thrown";
    return {};
}

TEST_F(ErrorLogTest, FatalCheckLogsWhereThenWhatThenTraceAndThrows)
{
    // The Trace line comes first to show that trace output, which is off by default, never reaches
    // the log.
    const std::string message = CaughtMessage([] {
        Trace("Cannot find file %s\n", "missing.bin");
        FatalCheckFailed("Common/File", 42);
    });
    // The exception carries only the "Application Exception" block, without the location or trace.
    EXPECT_EQ(message, "Application Exception:\nAbort!\n\n");

    const std::string log = LogText();
    // Only this prefix is compared, since the frame lines that follow differ from run to run.
    const std::string expected_head =
        "Abort at Common/File:42, called from (null):0\n"
        "Application Exception:\nAbort!\n\n"
        "Stack trace :\n";
    EXPECT_EQ(log.substr(0, expected_head.size()), expected_head);
    EXPECT_EQ(log.find("missing.bin"), std::string::npos) << "Trace writes nothing by default";
}

// Deep enough that the whole trace would not fit Abort's 2048-byte buffer.
volatile bool g_fail_at_bottom = true;
// Each level adds 1 after its recursive call, so no level becomes a tail call and all 201 frames
// stay on the stack.
[[gnu::noinline]] int FailDeepDown(int depth)
{
    if (depth > 0)
        return FailDeepDown(depth - 1) + 1;
    // The volatile flag keeps the compiler from proving the fatal branch always taken.
    if (g_fail_at_bottom)
        FatalCheckFailed("Common/File", 7);
    return 0;
}

TEST_F(ErrorLogTest, AbortTraceIsCutToItsBuffer)
{
    EXPECT_THROW(FailDeepDown(200), ErrorException);
    const std::string log = LogText();
    const std::string block = "Application Exception:\nAbort!\n\n";
    // The trace follows the exception block and is the last thing in the log, so its length is
    // everything after this offset.
    const std::size_t trace_start = log.find(block) + block.size();
    ASSERT_NE(log.find(block), std::string::npos);
    EXPECT_EQ(log.compare(trace_start, 14, "Stack trace :\n"), 0);
    // 2047 is the 2048-byte buffer less its terminator; over 1500 shows it was filled rather than
    // cut short.
    EXPECT_LE(log.size() - trace_start, 2047u);
    EXPECT_GT(log.size() - trace_start, 1500u) << "filled up to its buffer";
}

TEST_F(ErrorLogTest, LogAppendsUnchangedReturnsLengthAndKeepsCurrentDirectory)
{
    TempFolder elsewhere;
    // Log must find the log folder by itself and return to this folder afterwards.
    std::filesystem::current_path(elsewhere.path());

    // "first 1" is 7 characters; Log adds no newline, so the two calls join on one line.
    EXPECT_EQ(Log("first %d", 1), 7);
    EXPECT_EQ(Log("|second\n"), 8);
    EXPECT_EQ(LogText(), "first 1|second\n");
    EXPECT_EQ(std::filesystem::current_path(), elsewhere.path());
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "dbg.txt"));
}

TEST_F(ErrorLogTest, LongTextsAreCutToTheirBuffers)
{
    const std::string long_text(2000, 'x');
    // 1023 characters reach the file, a 1024-byte buffer less its terminator, while the return
    // value is the full formatted length.
    EXPECT_EQ(Log("%s", long_text.c_str()), 2000) << "the formatting result, as printf gives";
    EXPECT_EQ(LogText(), std::string(1023, 'x'));

    try {
        Raise("%s", long_text.c_str());
        FAIL();
    } catch (const ErrorException& error) {
        // Raise keeps 899 characters of its text and adds the closing newline.
        EXPECT_EQ(error.message(), "Application Exception:\n" + std::string(899, 'x') + "\n");
    }
}

TEST_F(ErrorLogTest, DisabledLogWritesNothingButRaiseStillThrows)
{
    // The switch is process-wide, so it is set back on before the check below.
    SetLogEnabled(false);
    EXPECT_EQ(Log("hidden\n"), 0);
    EXPECT_THROW(Raise("still %s", "fatal"), ErrorException);
    SetLogEnabled(true);
    // No file at all shows that Raise's own logging was also suppressed.
    EXPECT_FALSE(std::filesystem::exists(logs_ / "dbg.txt"));
}

TEST_F(ErrorLogTest, TraceGoesToTheLogOnlyWhenSwitchedOn)
{
    // Off by default, Trace returns 0; switched on, it returns 12, the length of "loud detail\n".
    EXPECT_EQ(Trace("quiet\n"), 0);
    SetTraceEnabled(true);
    EXPECT_EQ(Trace("loud %s\n", "detail"), 12);
    SetTraceEnabled(false);
    EXPECT_EQ(LogText(), "loud detail\n");
}

// A log folder that cannot be created loses the line, like a log file that cannot be opened,
// so the caller's own fatal error still comes through; the user hears of it once.
TEST_F(ErrorLogTest, LogFolderThatCannotBeCreatedIsSkippedWithOneWarning)
{
    TempFolder base;
    // A regular file at the folder's path makes creating the folder fail.
    WriteFileText(base / "not-a-folder", "x");
    ScopedEnv bad_dir("VELMAR_LOG_DIR", (base / "not-a-folder").string());
    testing::internal::CaptureStderr();
    // Log still reports the formatted length although nothing is written.
    EXPECT_EQ(Log("lost\n"), 5);
    EXPECT_EQ(Log("lost again\n"), 11);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Log folder " + (base / "not-a-folder").string() + " cannot be created: ", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with("; the log is not written\n")) << err;
    // A single newline over two lost calls shows the warning is given only once.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "warned once";
    EXPECT_EQ(ReadFileText(base / "not-a-folder"), "x");
    // The fatal check still throws its usual message while the log cannot be written.
    EXPECT_EQ(CaughtMessage([] { FatalCheckFailed("REG", 1); }), "Application Exception:\nAbort!\n\n");
    EXPECT_EQ(std::filesystem::current_path(), start_dir_);
}

// A failing Log raises its own failure once; the Raise's own Log must not fail again and
// again. The failure text reaches the exception (and standard error), never the log.
TEST_F(ErrorLogTest, LogFailuresRaiseOnceWithTheirTexts)
{
    // Here Log itself throws, with the failure text as the message.
    auto expect_raised = [](const char* text) {
        try {
            Log("lost\n");
            ADD_FAILURE() << "no ErrorException thrown";
        } catch (const ErrorException& error) {
            EXPECT_EQ(error.message(), std::string("Application Exception:\n") + text + "\n");
        }
    };
    // Root can enter a mode-0 folder, so this case cannot fail for root and is skipped.
    if (::geteuid() != 0) {
        SCOPED_TRACE("log folder exists but cannot be entered");
        TempFolder base;
        std::filesystem::create_directory(base / "closed");
        ::chmod((base / "closed").c_str(), 0);
        ScopedEnv closed_dir("VELMAR_LOG_DIR", (base / "closed").string());
        expect_raised("Cannot change to work directory");
        ::chmod((base / "closed").c_str(), 0700);
        EXPECT_EQ(std::filesystem::current_path(), start_dir_);
    }
    {
        SCOPED_TRACE("current directory deleted");
        // The process id keeps the name apart from other runs. Once it is removed, asking for the
        // current directory fails; TearDown later moves back to start_dir_.
        auto gone = std::filesystem::temp_directory_path() / ("velmar-gone-" + std::to_string(::getpid()));
        std::filesystem::create_directory(gone);
        std::filesystem::current_path(gone);
        std::filesystem::remove(gone);
        expect_raised("Cannot get current directory");
    }
}

TEST(StackTraceTest, MissingLibraryGivesExactlyTheLoadLine)
{
    char buffer[256] = "";
    // When the named library cannot be loaded, the buffer holds only this one line.
    StackTrace(buffer, {}, "imagehlp.dll");
    EXPECT_STREQ(buffer, "ERROR: couldn't LoadLibrary('imagehlp.dll')\n");
}

TEST(StackTraceTest, LibraryWithoutTheUnwinderNamesEachMissingEntry)
{
    char buffer[512] = "";
    // This library loads but lacks the unwinder entries, so each missing one is named, then the
    // header and an error line follow.
    StackTrace(buffer, {}, "libz.so.1");
    EXPECT_STREQ(buffer,
                 "_Unwind_Backtrace not available\n"
                 "_Unwind_GetIP not available\n"
                 "_Unwind_GetCFA not available\n"
                 "Stack trace :\n"
                 "ERROR: StackWalk functionality not available\n");
}

TEST(StackTraceTest, EveryFrameLineHasTheTraceShape)
{
    // StackTrace appends after the text already in the buffer.
    char buffer[4096] = "before\n";
    StackTrace(buffer);
    std::istringstream lines(buffer);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "before");
    std::getline(lines, line);
    EXPECT_EQ(line, "Stack trace :");
    // A program counter of 16 hex digits, four spaces, a function, " - ", then either an
    // unknown-source marker or a file with its line.
    const std::regex frame("PC = 0x[0-9a-f]{16}    .+ - (<unknown source file>|.+ \\(line [0-9]+\\))");
    int frames = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, frame)) << line;
        ++frames;
    }
    EXPECT_GE(frames, 3) << buffer;

    // With the system's DWARF library the program's own functions and lines are named.
    if (void* dwarf = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL)) {
        ::dlclose(dwarf);
        EXPECT_NE(std::string(buffer).find("StackTrace("), std::string::npos) << buffer;
        EXPECT_NE(std::string(buffer).find("error_tests.cpp (line "), std::string::npos) << buffer;
    }
}

// One call site, so that the frame above StackTrace has the same program counter each time.
[[gnu::noinline]] void TraceFromHere(std::span<char> buffer, StackStart start)
{
    // Called from a single place, so the frame above StackTrace has the same return address in
    // both traces.
    StackTrace(buffer, start);
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
}

TEST(StackTraceTest, StartsAtTheGivenProgramCounter)
{
    char full[4096] = "";
    TraceFromHere(full, {});
    std::string text(full);
    // The second frame line is TraceFromHere's own frame. Its address starts 8 characters into
    // "\nPC = 0x...", and is 16 digits long.
    const std::size_t second = text.find("\nPC = 0x", text.find("\nPC = 0x") + 1);
    ASSERT_NE(second, std::string::npos) << text;
    const std::uintptr_t pc = std::stoull(text.substr(second + 8, 16), nullptr, 16);

    char from[4096] = "";
    TraceFromHere(from, StackStart{pc});
    // 24 characters: "PC = 0x", the 16 address digits and the first following space.
    const std::string expected_first = text.substr(second + 1, 8 + 16);
    EXPECT_EQ(std::string(from).substr(std::strlen("Stack trace :\n"), expected_first.size()),
              expected_first)
        << from;
}

TEST(StackTraceTest, NeverWritesPastTheBuffer)
{
    // Eight '#' guard bytes follow each span, and the empty first byte gives StackTrace no earlier
    // text.
    for (std::size_t size : {1u, 2u, 17u, 100u}) {
        SCOPED_TRACE(size);
        std::string storage(size + 8, '#');
        storage[0] = '\0';
        StackTrace(std::span<char>(storage.data(), size));
        EXPECT_EQ(storage.substr(size), std::string(8, '#'));
        // The output stays terminated inside the span, so it is shorter than the span.
        EXPECT_LT(std::strlen(storage.c_str()), size);
    }
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // A buffer with no terminator in its span is left exactly as it was.
    StackTrace(unterminated);
    EXPECT_EQ(std::string(unterminated, 4), "abcd");
}

// The order tried is VELMAR_LOG_DIR, then XDG_STATE_HOME/velmar-games, then
// HOME/.local/state/velmar-games. Each folder found is also created.
TEST(LogFolderTest, FollowsTheEnvironmentAndIsCreated)
{
    TempFolder base;
    {
        ScopedEnv dir("VELMAR_LOG_DIR", (base / "explicit").string());
        EXPECT_EQ(LogFolder(), base / "explicit");
        EXPECT_TRUE(std::filesystem::is_directory(base / "explicit"));
    }
    // A ScopedEnv holding nullopt unsets the variable for its lifetime.
    ScopedEnv no_dir("VELMAR_LOG_DIR", std::nullopt);
    {
        ScopedEnv state("XDG_STATE_HOME", (base / "state").string());
        EXPECT_EQ(LogFolder(), base / "state" / "velmar-games");
    }
    ScopedEnv no_state("XDG_STATE_HOME", std::nullopt);
    ScopedEnv home("HOME", (base / "home").string());
    EXPECT_EQ(LogFolder(), base / "home" / ".local" / "state" / "velmar-games");
    EXPECT_TRUE(std::filesystem::is_directory(LogFolder()));
}

}  // namespace
