/*
 * Provides the test helpers: temporary folders, scoped environment variables, whole-file reads and
 * writes, and child programs run with redirected standard streams. RunProgram spawns and waits in
 * one call, while StartProgram forks and hands back a RunningProgram whose Wait, or destructor,
 * reaps the child and reads its captured output. Each run writes standard output and error to
 * "out" and "err" in a TempFolder of its own. DecimalCommaLocale builds a locale with localedef in
 * its folder and points LOCPATH there before switching LC_NUMERIC.
 */
#include "testing/test_support.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The child inherits the parent's environment through this, including any ScopedEnv changes made
// by the test.
extern char** environ;

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "velmar-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards `pattern` holds the path of the folder
    // it created.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Owner permissions are restored first so remove_all can enter folders a test made read-only;
    // errors are ignored so the destructor never throws.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The previous value is saved before Apply, so the destructor restores it, or unsets the
    // variable when it did not exist.
    if (const char* old = std::getenv(name)) old_ = old;
    Apply(value);
}

ScopedEnv::~ScopedEnv() { Apply(old_); }

void ScopedEnv::Apply(const std::optional<std::string>& value) {
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::string ReadFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed, so both iterators compare equal and the result is
    // "".
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileText(const fs::path& path, const std::string& text) {
    WriteBytes(path, AsBytes(text));
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // An open that failed also leaves the stream failed, so it is reported here too.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void FolderTest::Put(const std::string& relative, const std::string& text) const {
    const fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    WriteFileText(path, text);
}

ProgramRun RunProgram(std::vector<std::string> arguments, const fs::path& folder) {
    std::vector<char*> argv;
    // The pointers point into `arguments`, which is taken by value, so they stay valid for the
    // whole call.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The capture files are read before this folder is removed when the function returns.
    const TempFolder capture;
    const std::string out_path = capture.File("out"), err_path = capture.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    ProgramRun run;
    pid_t pid = 0;
    // argv[0] is used as a path, with no PATH search; if the spawn fails, exit_code stays -1 and
    // the unread files give "".
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal leaves exit_code at -1.
        if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFileText(out_path);
    run.err = ReadFileText(err_path);
    return run;
}

DecimalCommaLocale::DecimalCommaLocale()
{
    const std::string make = "localedef -i de_DE -f UTF-8 '" + folder_.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
    // When localedef fails, ok_ stays false and LOCPATH is left untouched.
    if (std::system(make.c_str()) != 0) return;
    // LOCPATH must be set before setlocale so the C library looks for the locale in this folder.
    locale_path_.emplace("LOCPATH", folder_.path().string());
    ok_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

DecimalCommaLocale::~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }

RunningProgram::RunningProgram(pid_t pid, std::unique_ptr<TempFolder> capture)
    : pid_(pid), capture_(std::move(capture)) {}

// The moved-from object gets pid -1, so only one destructor waits for the child.
RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), capture_(std::move(other.capture_)) {}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) Wait();
}

ProgramRun RunningProgram::Wait() {
    ProgramRun run;
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
        pid_ = -1;
    }
    // Output is read even when the child was already reaped, so a second Wait returns the same
    // text with exit_code -1.
    if (capture_) {
        run.out = ReadFileText(capture_->File("out"));
        run.err = ReadFileText(capture_->File("err"));
    }
    return run;
}

RunningProgram StartProgram(std::vector<std::string> arguments, const fs::path& folder,
                            std::optional<std::uint64_t> memory_limit, int limited_resource) {
    // Everything the child needs is made before fork: after it, only system calls.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    auto capture = std::make_unique<TempFolder>();
    const std::string out_path = capture->File("out"), err_path = capture->File("err");
    const std::string work = folder.string();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + arguments.front());
    if (pid == 0) {
        // Any failure before exec ends the child with 127, the same code as a failed execve.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(work.c_str()) != 0)
            ::_exit(127);
        if (memory_limit) {
            // Soft and hard limits are both set, so the child cannot raise its limit again.
            const rlimit limit{*memory_limit, *memory_limit};
            if (::setrlimit(limited_resource, &limit) != 0) ::_exit(127);
        }
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    return RunningProgram(pid, std::move(capture));
}
