// [SECTION] Log, Trace and their switches
// [SECTION] Raise, Abort, FatalCheckFailed
// [SECTION] StackTrace
#include "common/error.h"

#include "common/log_folder.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <unwind.h>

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
    if (::chdir(LogFolder().c_str()) != 0)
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
    Log("Abort at %s:%d, called from %s:%d\n", module, line, "(null)", 0);
    Abort();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] StackTrace
// ---------------------------------------------------------------------------------------------

namespace {

// Appends to a zero-terminated text in a fixed buffer, cutting what does not fit.
class BoundedText {
public:
    explicit BoundedText(std::span<char> buffer)
        : buffer_(buffer), length_(strnlen(buffer.data(), buffer.size()))
    {
    }

    bool usable() const { return length_ < buffer_.size(); }
    bool full() const { return !usable() || length_ + 1 == buffer_.size(); }

    void Append(const char* format, ...) VELMAR_PRINTF_FORMAT(2, 3)
    {
        if (!usable())
            return;
        std::va_list args;
        va_start(args, format);
        const int written =
            std::vsnprintf(buffer_.data() + length_, buffer_.size() - length_, format, args);
        va_end(args);
        if (written > 0)
            length_ = std::min(length_ + static_cast<std::size_t>(written), buffer_.size() - 1);
    }

private:
    std::span<char> buffer_;
    std::size_t length_;
};

using BacktraceFn = _Unwind_Reason_Code (*)(_Unwind_Trace_Fn, void*);
using GetIpFn = _Unwind_Ptr (*)(_Unwind_Context*);
using GetCfaFn = _Unwind_Word (*)(_Unwind_Context*);
using DladdrFn = int (*)(const void*, Dl_info*);

struct UnwindApi {
    BacktraceFn backtrace = nullptr;
    GetIpFn get_ip = nullptr;
    GetCfaFn get_cfa = nullptr;
    DladdrFn dladdr = nullptr;
};

template <typename Fn>
void LookUp(void* library, const char* name, Fn& fn, BoundedText& out)
{
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    if (fn == nullptr)
        out.Append("%s not available\n", name);
}

UnwindApi LookUpUnwindApi(void* library, BoundedText& out)
{
    UnwindApi api;
    LookUp(library, "_Unwind_Backtrace", api.backtrace, out);
    LookUp(library, "_Unwind_GetIP", api.get_ip, out);
    LookUp(library, "_Unwind_GetCFA", api.get_cfa, out);
    LookUp(library, "dladdr", api.dladdr, out);
    return api;
}

constexpr int kAddressDigits = static_cast<int>(sizeof(std::uintptr_t) * 2);
constexpr int kMaxSymbolLength = 255;
constexpr int kMaxFrames = 256;

// "  <symbol> - ", "  <module>+0x<offset> - " or "  <unknown module> - ".
void AppendSymbol(const UnwindApi& api, std::uintptr_t pc, BoundedText& out)
{
    Dl_info info{};
    // A return address may lie just past the end of its call's function; look up the call.
    const void* lookup = reinterpret_cast<const void*>(pc > 0 ? pc - 1 : pc);
    if (api.dladdr == nullptr || api.dladdr(lookup, &info) == 0) {
        out.Append("  <unknown module> - ");
        return;
    }
    if (info.dli_sname != nullptr) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        out.Append("  %.*s - ", kMaxSymbolLength, status == 0 ? demangled : info.dli_sname);
        std::free(demangled);
        return;
    }
    if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
        const char* slash = std::strrchr(info.dli_fname, '/');
        const char* module = slash != nullptr ? slash + 1 : info.dli_fname;
        const auto offset = pc - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        out.Append("  %.*s+0x%" PRIxPTR " - ", kMaxSymbolLength, module, offset);
        return;
    }
    out.Append("  <unknown module> - ");
}

struct Walk {
    const UnwindApi* api;
    BoundedText* out;
    StackStart start;
    bool started;
    int frames;
};

bool IsStartFrame(const StackStart& start, std::uintptr_t pc, std::uintptr_t frame)
{
    if (start.pc != 0)
        return pc == start.pc;
    if (start.frame != 0)
        return frame == start.frame;
    return true;
}

_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* opaque)
{
    Walk& walk = *static_cast<Walk*>(opaque);
    const auto pc = static_cast<std::uintptr_t>(walk.api->get_ip(context));
    const auto frame = static_cast<std::uintptr_t>(walk.api->get_cfa(context));
    if (!walk.started) {
        walk.started = IsStartFrame(walk.start, pc, frame);
        if (!walk.started)
            return _URC_NO_REASON;
    }
    if (pc == 0)  // past the outermost frame
        return _URC_END_OF_STACK;
    if (frame == 0) {
        walk.out->Append("ERROR: AddrFrame.Offset == 0\n");
        return _URC_END_OF_STACK;
    }
    walk.out->Append("PC = 0x%0*" PRIxPTR "  ", kAddressDigits, pc);
    AppendSymbol(*walk.api, pc, *walk.out);
    walk.out->Append("<unknown source file>\n");
    if (++walk.frames >= kMaxFrames || walk.out->full())
        return _URC_END_OF_STACK;
    return _URC_NO_REASON;
}

}  // namespace

void StackTrace(std::span<char> buffer, StackStart start, const char* library)
{
    BoundedText out(buffer);
    if (!out.usable())
        return;
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        out.Append("ERROR: couldn't LoadLibrary('%s')\n", library);
        return;
    }
    const UnwindApi api = LookUpUnwindApi(handle, out);
    out.Append("Stack trace :\n");
    if (api.backtrace == nullptr || api.get_ip == nullptr || api.get_cfa == nullptr) {
        out.Append("ERROR: StackWalk functionality not available\n");
    } else {
        Walk walk{&api, &out, start, false, 0};
        api.backtrace(&VisitFrame, &walk);
    }
    ::dlclose(handle);
}
