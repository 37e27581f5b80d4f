// StackTrace: the platform's unwinder and symbol lookup, both loaded at run time.
//
// [SECTION] Bounded text
// [SECTION] Unwinder
// [SECTION] Symbols and source lines
// [SECTION] StackTrace
#include "common/error.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <unwind.h>

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] Bounded text
// ---------------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------------
// [SECTION] Unwinder
// ---------------------------------------------------------------------------------------------

using BacktraceFn = _Unwind_Reason_Code (*)(_Unwind_Trace_Fn, void*);
using GetIpFn = _Unwind_Ptr (*)(_Unwind_Context*);
using GetCfaFn = _Unwind_Word (*)(_Unwind_Context*);
using DladdrFn = int (*)(const void*, Dl_info*);

struct UnwindApi {
    BacktraceFn backtrace = nullptr;
    GetIpFn get_ip = nullptr;
    GetCfaFn get_cfa = nullptr;
    DladdrFn dladdr = nullptr;

    bool can_walk() const { return backtrace != nullptr && get_ip != nullptr && get_cfa != nullptr; }
};

template <typename Fn>
void LookUp(void* library, const char* name, Fn& fn, BoundedText& out)
{
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    if (fn == nullptr)
        out.Append("%s not available\n", name);
}

// In this order, each missing one named in the trace.
UnwindApi LookUpUnwindApi(void* library, BoundedText& out)
{
    UnwindApi api;
    LookUp(library, "_Unwind_Backtrace", api.backtrace, out);
    LookUp(library, "_Unwind_GetIP", api.get_ip, out);
    LookUp(library, "_Unwind_GetCFA", api.get_cfa, out);
    LookUp(library, "dladdr", api.dladdr, out);
    return api;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Symbols and source lines
// ---------------------------------------------------------------------------------------------

std::string Demangled(const char* name)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && demangled != nullptr ? demangled : name;
    std::free(demangled);
    return result;
}

// Function names (also of functions the program does not export) and source lines from the
// debugging information, through the system's DWARF library when it is installed. Without it
// every lookup fails and the trace falls back to dladdr; it is an improvement, not a need, so
// its absence adds no line to the trace.
class DebugSymbols {
public:
    static constexpr const char* kLibrary = "libdw.so.1";

    DebugSymbols()
    {
        // Loaded once for the process: unloading it and its dependencies (which hold
        // thread-local storage) after every trace is wasted work and trips the leak checker of
        // sanitizer builds at exit.
        library_ = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (library_ == nullptr)
            return;
        if (!Bind() || (session_ = begin_(&callbacks_)) == nullptr)
            return;
        if (report_process_(session_, ::getpid()) != 0 || report_end_(session_, nullptr, nullptr) != 0) {
            end_(session_);
            session_ = nullptr;
        }
    }
    ~DebugSymbols()
    {
        if (session_ != nullptr)
            end_(session_);
        if (library_ != nullptr)
            ::dlclose(library_);
    }
    DebugSymbols(const DebugSymbols&) = delete;
    DebugSymbols& operator=(const DebugSymbols&) = delete;

    // The function containing `address`; nullptr when unknown. Valid while this object lives.
    const char* FunctionName(std::uintptr_t address) const
    {
        void* module = Module(address);
        return module != nullptr ? module_name_(module, address) : nullptr;
    }

    // The source file and line of `address`; nullptr when unknown.
    const char* SourceLine(std::uintptr_t address, int& line) const
    {
        void* module = Module(address);
        void* source = module != nullptr ? module_source_(module, address) : nullptr;
        if (source == nullptr)
            return nullptr;
        std::uint64_t line_address = 0;
        return line_info_(source, &line_address, &line, nullptr, nullptr, nullptr);
    }

private:
    // The library's session callbacks: four pointers (find ELF file, find debugging
    // information, section address, debugging information path), the first two taken from
    // the library's own standard implementations for a live process.
    struct Callbacks {
        void* find_elf = nullptr;
        void* find_debuginfo = nullptr;
        void* section_address = nullptr;
        char** debuginfo_path = nullptr;
    };
    using BeginFn = void* (*)(const Callbacks*);
    using ReportProcessFn = int (*)(void*, pid_t);
    using ReportEndFn = int (*)(void*, void*, void*);
    using EndFn = void (*)(void*);
    using AddressModuleFn = void* (*)(void*, std::uint64_t);
    using ModuleNameFn = const char* (*)(void*, std::uint64_t);
    using ModuleSourceFn = void* (*)(void*, std::uint64_t);
    using LineInfoFn = const char* (*)(void*, std::uint64_t*, int*, int*, std::uint64_t*, std::uint64_t*);

    template <typename Fn>
    bool Bind(const char* name, Fn& fn)
    {
        fn = reinterpret_cast<Fn>(::dlsym(library_, name));
        return fn != nullptr;
    }

    // Separate debugging files: the library's standard search, unless that search may ask a
    // debuginfod server (DEBUGINFOD_URLS set); an abort must never wait on the network, so
    // then only the debugging information inside the files themselves is used.
    static int NoSeparateDebugFile(void*, void**, const char*, std::uint64_t, const char*,
                                   const char*, std::uint32_t, char**)
    {
        return -1;
    }

    bool Bind()
    {
        callbacks_.find_elf = ::dlsym(library_, "dwfl_linux_proc_find_elf");
        const char* servers = std::getenv("DEBUGINFOD_URLS");
        if (servers != nullptr && *servers != '\0')
            callbacks_.find_debuginfo = reinterpret_cast<void*>(&NoSeparateDebugFile);
        else
            callbacks_.find_debuginfo = ::dlsym(library_, "dwfl_standard_find_debuginfo");
        return callbacks_.find_elf != nullptr && callbacks_.find_debuginfo != nullptr &&
               Bind("dwfl_begin", begin_) && Bind("dwfl_linux_proc_report", report_process_) &&
               Bind("dwfl_report_end", report_end_) && Bind("dwfl_end", end_) &&
               Bind("dwfl_addrmodule", address_module_) && Bind("dwfl_module_addrname", module_name_) &&
               Bind("dwfl_module_getsrc", module_source_) && Bind("dwfl_lineinfo", line_info_);
    }

    void* Module(std::uintptr_t address) const
    {
        return session_ != nullptr ? address_module_(session_, address) : nullptr;
    }

    void* library_ = nullptr;
    void* session_ = nullptr;
    Callbacks callbacks_;
    BeginFn begin_ = nullptr;
    ReportProcessFn report_process_ = nullptr;
    ReportEndFn report_end_ = nullptr;
    EndFn end_ = nullptr;
    AddressModuleFn address_module_ = nullptr;
    ModuleNameFn module_name_ = nullptr;
    ModuleSourceFn module_source_ = nullptr;
    LineInfoFn line_info_ = nullptr;
};

constexpr int kAddressDigits = static_cast<int>(sizeof(std::uintptr_t) * 2);
constexpr int kMaxSymbolLength = 255;
constexpr int kMaxFrames = 256;

// "  <function> - ", "  <module>+0x<offset> - " or "  <unknown module> - ".
void AppendFunction(const UnwindApi& api, const DebugSymbols& symbols, std::uintptr_t pc,
                    std::uintptr_t lookup, BoundedText& out)
{
    if (const char* name = symbols.FunctionName(lookup)) {
        out.Append("  %.*s - ", kMaxSymbolLength, Demangled(name).c_str());
        return;
    }
    Dl_info info{};
    if (api.dladdr == nullptr || api.dladdr(reinterpret_cast<const void*>(lookup), &info) == 0) {
        out.Append("  <unknown module> - ");
    } else if (info.dli_sname != nullptr) {
        out.Append("  %.*s - ", kMaxSymbolLength, Demangled(info.dli_sname).c_str());
    } else if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
        const char* slash = std::strrchr(info.dli_fname, '/');
        const char* module = slash != nullptr ? slash + 1 : info.dli_fname;
        const auto offset = pc - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        out.Append("  %.*s+0x%" PRIxPTR " - ", kMaxSymbolLength, module, offset);
    } else {
        out.Append("  <unknown module> - ");
    }
}

void AppendSource(const DebugSymbols& symbols, std::uintptr_t lookup, BoundedText& out)
{
    int line = 0;
    if (const char* file = symbols.SourceLine(lookup, line))
        out.Append("%s (line %ld)\n", file, static_cast<long>(line));
    else
        out.Append("<unknown source file>\n");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] StackTrace
// ---------------------------------------------------------------------------------------------

struct Walk {
    const UnwindApi& api;
    const DebugSymbols& symbols;
    BoundedText& out;
    StackStart start;
    bool started = false;
    int frames = 0;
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
    const auto pc = static_cast<std::uintptr_t>(walk.api.get_ip(context));
    const auto frame = static_cast<std::uintptr_t>(walk.api.get_cfa(context));
    if (!walk.started) {
        walk.started = IsStartFrame(walk.start, pc, frame);
        if (!walk.started)
            return _URC_NO_REASON;
    }
    if (pc == 0)  // past the outermost frame
        return _URC_END_OF_STACK;
    if (frame == 0) {
        walk.out.Append("ERROR: AddrFrame.Offset == 0\n");
        return _URC_END_OF_STACK;
    }
    // A return address may lie just past the end of the calling function; look up the call.
    const std::uintptr_t lookup = pc - 1;
    walk.out.Append("PC = 0x%0*" PRIxPTR "  ", kAddressDigits, pc);
    AppendFunction(walk.api, walk.symbols, pc, lookup, walk.out);
    AppendSource(walk.symbols, lookup, walk.out);
    if (++walk.frames >= kMaxFrames || walk.out.full())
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
    if (!api.can_walk()) {
        out.Append("ERROR: StackWalk functionality not available\n");
    } else {
        const DebugSymbols symbols;
        Walk walk{api, symbols, out, start};
        api.backtrace(&VisitFrame, &walk);
    }
    ::dlclose(handle);
}
