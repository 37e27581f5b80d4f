// Helpers shared by the test programs. Every test that touches the log folder or the settings
// store points VELMAR_LOG_DIR / VELMAR_REGISTRY at a folder of its own (ScopedEnv), so tests can
// run in parallel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

// A new empty folder under the system's temporary folder, removed with its contents (its own
// write bits restored first, for tests that make it read-only). Throws when it cannot be made.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Sets (or with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Apply(const std::optional<std::string>& value);
    std::string name_;
    std::optional<std::string> old_;
};

// The bytes of a text, for byte interfaces.
inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whole files. Reading a missing file gives nothing (""); a write that fails throws.
std::string ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A test with a fresh work folder `root` and a private log folder `logs`.
class FolderTest : public ::testing::Test {
protected:
    TempFolder logs;
    TempFolder root;
    ScopedEnv log_dir{"VELMAR_LOG_DIR", logs.path().string()};

    std::string At(const std::string& relative) const { return (root / relative).string(); }
    // Writes `text` at `relative`, creating its folders.
    void Put(const std::string& relative, const std::string& text) const;
    std::string Get(const std::string& relative) const { return ReadFileText(root / relative); }
};

// What a program run left: its exit code (-1 when it did not exit normally) and its output.
struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs `arguments` (the program's path first) in `folder`, with standard input from /dev/null
// and standard output and error captured, and waits for it.
ProgramRun RunProgram(std::vector<std::string> arguments, const std::filesystem::path& folder);

// Switches LC_NUMERIC to a locale whose decimal separator is a comma (de_DE.UTF-8, made with
// localedef in a folder of its own) until the end of the scope, then back to "C". Qt does the
// same to a program at start; files and parsed numbers must not follow it. ok() is false when
// the system cannot make such a locale: the test then skips.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool ok() const { return ok_; }

private:
    TempFolder folder_;
    std::optional<ScopedEnv> locale_path_;
    bool ok_ = false;
};

// A program started by StartProgram: it runs alongside the test until Wait.
class RunningProgram {
public:
    RunningProgram(pid_t pid, std::unique_ptr<TempFolder> capture);
    RunningProgram(RunningProgram&& other) noexcept;
    RunningProgram& operator=(RunningProgram&&) = delete;
    ~RunningProgram();  // waits, if Wait was not called

    // Waits for the program to end and returns what it left.
    ProgramRun Wait();

private:
    pid_t pid_;
    std::unique_ptr<TempFolder> capture_;
};

// Starts `arguments` (the program's path first) in `folder` as RunProgram does, without
// waiting. With `memory_limit` (bytes), the program runs under that limit of `limited_resource`,
// so an allocation beyond it fails as on a machine out of memory: RLIMIT_AS counts all of the
// address space, libraries included; RLIMIT_DATA only what the program allocates, so it suits
// programs that map large libraries.
RunningProgram StartProgram(std::vector<std::string> arguments, const std::filesystem::path& folder,
                            std::optional<std::uint64_t> memory_limit = std::nullopt,
                            int limited_resource = RLIMIT_AS);

// Whether the tests run under AddressSanitizer, which reserves more address space than any
// RLIMIT_AS a memory test sets.
constexpr bool kUnderAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
