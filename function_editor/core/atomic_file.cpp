#include "core/atomic_file.h"

#include "common/posix_io.h"
#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessaly {
namespace {

std::string system_reason(int error = errno) { return std::strerror(error); }

// Reads until `limit` bytes or the end of the file, resuming after a signal.
bool read_at_most(int fd, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, out.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

const char* not_regular_reason(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a pipe (FIFO), not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

}  // namespace

bool read_regular_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error,
                       std::size_t max_bytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer before it is refused.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        error = "cannot open for reading: " + system_reason();
        return false;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        error = "cannot read: " + system_reason();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = not_regular_reason(status.st_mode);
        return false;
    }
    const auto size = static_cast<std::uintmax_t>(std::max<off_t>(status.st_size, 0));
    const auto limit = static_cast<std::size_t>(std::min<std::uintmax_t>(size, max_bytes));
    std::vector<std::uint8_t> content;
    if (!read_at_most(fd.get(), limit, content)) {
        error = "cannot read: " + system_reason();
        return false;
    }
    bytes = std::move(content);
    return true;
}

bool write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           std::string& error) {
    const ReplaceResult replaced = ReplaceFileAtomically(path.string(), bytes);
    if (replaced.ok()) return true;
    const bool no_temporary = replaced.failed == ReplaceStep::kCreateTemporary;
    error = (no_temporary ? "cannot create a temporary file beside it: " : "cannot write: ") +
            system_reason(replaced.error_number);
    return false;
}

}  // namespace tessaly
