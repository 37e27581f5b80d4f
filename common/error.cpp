// [SECTION] Log, Trace and their switches
// [SECTION] Raise, Abort, FatalCheckFailed
#include "common/error.h"

#include "common/log_folder.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// [SECTION] Log, Trace and their switches
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::size_t kLogTextSize = 1024;     // 1023 characters and the terminator
constexpr std::size_t kRaiseTextSize = 900;    // 899 characters and the terminator
constexpr std::size_t kAbortTraceSize = 2048;
constexpr const char* kLogFileName = "dbg.txt";

std::mutex g_log_lock;
std::atomic<bool> g_log_enabled{true};
std::atomic<bool> g_trace_enabled{false};

// Set while Log raises one of its own failures: the Raise inside must not try the log file
// again (it would fail the same way, and raise again, without end), so its text goes to
// standard error instead.
thread_local bool t_raising_log_failure = false;

struct LogFailureScope {
    LogFailureScope() { t_raising_log_failure = true; }
    ~LogFailureScope() { t_raising_log_failure = false; }
};

// A log folder that cannot be created is treated as a log file that cannot be opened: the
// line is skipped, so fatal checks still raise their own "Abort!". The user hears of it once
// on standard error (again only when the problem changes). Called under g_log_lock.
void WarnLogFolderUnusable(const std::string& problem)
{
    static std::string last_warned;
    if (problem == last_warned)
        return;
    last_warned = problem;
    std::fprintf(stderr, "%s; the log is not written\n", problem.c_str());
}

// Appends `text` to the log file with the current directory switched to the log folder.
// Returns the failure text for Raise, or nullptr. The lock is released before returning, so
// the caller raises outside it.
const char* AppendToLogFile(const char* text)
{
    std::lock_guard<std::mutex> hold(g_log_lock);
    std::error_code error;
    const std::filesystem::path remembered = std::filesystem::current_path(error);
    if (error)
        return "Cannot get current directory";
    std::string folder_problem;
    const std::optional<std::filesystem::path> folder = LogFolder(folder_problem);
    if (!folder) {
        WarnLogFolderUnusable(folder_problem);
        return nullptr;
    }
    if (::chdir(folder->c_str()) != 0)
        return "Cannot change to work directory";
    if (std::FILE* file = std::fopen(kLogFileName, "a")) {
        std::fwrite(text, 1, std::strlen(text), file);
        std::fclose(file);
    }
    if (::chdir(remembered.c_str()) != 0)
        return "Cannot change back to current directory";
    return nullptr;
}

int LogFormatted(const char* format, std::va_list args)
{
    if (!g_log_enabled.load())
        return 0;
    char text[kLogTextSize];
    const int result = std::vsnprintf(text, sizeof text, format, args);
    if (result < 0)
        text[0] = '\0';
    if (t_raising_log_failure) {
        std::fputs(text, stderr);
        return result;
    }
    if (const char* failure = AppendToLogFile(text)) {
        LogFailureScope scope;
        Raise("%s", failure);
    }
    return result;
}

// Logs a text longer than one Log call takes, in pieces.
void LogLongText(const char* text)
{
    constexpr int kPiece = static_cast<int>(kLogTextSize) - 1;
    for (std::size_t left = std::strlen(text); left > 0;) {
        Log("%.*s", kPiece, text);
        const std::size_t taken = left < kLogTextSize - 1 ? left : kLogTextSize - 1;
        text += taken;
        left -= taken;
    }
}

}  // namespace

int Log(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const int result = LogFormatted(format, args);
    va_end(args);
    return result;
}

int Trace(const char* format, ...)
{
    if (!g_trace_enabled.load())
        return 0;
    std::va_list args;
    va_start(args, format);
    const int result = LogFormatted(format, args);
    va_end(args);
    return result;
}

void SetLogEnabled(bool enabled) { g_log_enabled.store(enabled); }
void SetTraceEnabled(bool enabled) { g_trace_enabled.store(enabled); }

// ---------------------------------------------------------------------------------------------
// [SECTION] Raise, Abort, FatalCheckFailed
// ---------------------------------------------------------------------------------------------

namespace {

std::string ExceptionText(const char* message)
{
    return std::string("Application Exception:\n") + message + "\n";
}

}  // namespace

void Raise(const char* format, ...)
{
    char message[kRaiseTextSize];
    std::va_list args;
    va_start(args, format);
    if (std::vsnprintf(message, sizeof message, format, args) < 0)
        message[0] = '\0';
    va_end(args);
    std::string text = ExceptionText(message);
    Log("%s", text.c_str());
    throw ErrorException(std::move(text));
}

void Abort()
{
    char trace[kAbortTraceSize] = "";
    StackTrace(trace);
    std::string text = ExceptionText("Abort!\n");
    Log("%s", text.c_str());
    LogLongText(trace);
    throw ErrorException(std::move(text));
}

void FatalCheckFailed(const char* module, int line)
{
    Log("Abort at %s:%d, called from %s:%d\n", module != nullptr ? module : "(null)", line,
        "(null)", 0);
    Abort();
}
