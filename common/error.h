// Error reporting of the common library: the error log, fatal errors and stack traces.
//
// A condition the library cannot recover from is reported in one way: a detail line to
// `Trace`, the "Abort at <module>:<line>, called from (null):0" line to `Log`, then `Abort`,
// which logs a stack trace and throws `ErrorException`. `FatalCheckFailed` does the last two
// steps, so a fatal check reads
//
//     if (!ok) { Trace("Cannot find file %s\n", path); FatalCheckFailed("Common/File", __LINE__); }
//
// The log is the file "dbg.txt" in the log folder (see common/log_folder.h). Programs that
// must not write it (the exporter plug-in) call SetLogEnabled(false) once at start.
//
// Thread safety: Log is serialised by one process-wide lock. While it appends, Log changes
// the process's current directory to the log folder and back; code on other threads must not
// rely on the current directory during a Log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#define VELMAR_PRINTF_FORMAT(format_index, first_arg) \
    __attribute__((format(printf, format_index, first_arg)))

// The exception of every fatal error of the common library. Thrown by value; owns a copy of
// its text ("Application Exception:\n<message>\n").
class ErrorException : public std::exception {
public:
    explicit ErrorException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// Debug detail line. Writes nothing and returns 0 unless SetTraceEnabled(true), in which case
// the text goes to Log and the formatting result is returned.
int Trace(const char* format, ...) VELMAR_PRINTF_FORMAT(1, 2);

// Appends the formatted text, cut to at most 1023 characters, to "dbg.txt" in the log folder,
// unchanged (no time stamp, no added line end). Returns the formatting result (the length of
// the whole formatted text, as printf does), or 0 when the log is disabled.
// A log file that cannot be opened is skipped silently; a log folder that cannot be created
// (or is refused, see common/log_folder.h) is skipped too, with one line on standard error.
// When the current directory cannot be read or re-entered, or the log folder exists but cannot
// be entered, Log raises "Cannot get current directory", "Cannot change back to current
// directory" or "Cannot change to work directory"; those texts go to standard error instead of
// the log, so Log never recurses.
int Log(const char* format, ...) VELMAR_PRINTF_FORMAT(1, 2);

// Formats the message (cut to 899 characters), logs "Application Exception:\n<message>\n" and
// throws ErrorException carrying that text.
[[noreturn]] void Raise(const char* format, ...) VELMAR_PRINTF_FORMAT(1, 2);

// Builds a stack trace into a 2048-byte buffer, then Raise("Abort!\n"). The trace is appended
// to the log right after the "Application Exception:" block, so the log reads: where, what,
// how we got there.
[[noreturn]] void Abort();

// Logs "Abort at <module>:<line>, called from (null):0\n", then Abort(). `module` names the
// library module ("Common/File", "REG"); `line` is the caller's __LINE__.
[[noreturn]] void FatalCheckFailed(const char* module, int line);

// Switches Log on (the default) or off for the whole process. Off, Log writes nothing and
// returns 0; Raise still throws.
void SetLogEnabled(bool enabled);
void SetTraceEnabled(bool enabled);

// Where a stack trace starts. All zero means "here": the frame of StackTrace itself.
// With `pc` set the trace starts at the first frame executing that address; with only `frame`
// set, at the first frame whose canonical frame address equals it. `stack` is accepted for
// callers that have it; the unwinder of this platform does not need it.
struct StackStart {
    std::uintptr_t pc = 0;
    std::uintptr_t frame = 0;
    std::uintptr_t stack = 0;
};

// The library that provides the platform's unwinder; its dependencies provide dladdr.
inline constexpr const char* kUnwindLibrary = "libgcc_s.so.1";

// Appends a trace of the calling thread's stack to the zero-terminated text in `buffer`,
// never writing past its end (the text is cut and stays zero-terminated). A buffer with no
// terminator inside it is left alone. Never fails: every problem becomes a line of the text.
//
// Shape of the text:
//   "Stack trace :\n"
//   per frame: "PC = 0x%016lx  " (full pointer width), then "  <function> - " (demangled,
//   cut to 255 characters; "<module>+0x<offset>" when only the module is known) or
//   "  <unknown module> - ", then "<file> (line <n>)\n" or "<unknown source file>\n".
//   Function names of the program itself and source lines come from its debugging
//   information when the system's DWARF library (libdw.so.1) is installed; without it only
//   exported names are found. Arguments travel in registers here, so no "Params:" line.
// When the unwinder library cannot be loaded the whole text is
// "ERROR: couldn't LoadLibrary('<library>')\n"; a missing entry point adds "<name> not
// available\n". `library` exists so tests can name a library that does not exist.
void StackTrace(std::span<char> buffer, StackStart start = {},
                const char* library = kUnwindLibrary);
