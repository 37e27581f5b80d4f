#include "core/atomic_file.h"

#include "common/posix_io.h"
#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace tessaly {
namespace {

std::string system_reason(int error = errno) { return std::strerror(error); }

}  // namespace

bool read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        error = "cannot open for reading: " + system_reason();
        return false;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = "is a folder, not a file";
        return false;
    }
    std::vector<std::uint8_t> content;
    if (!ReadAll(fd.get(), content)) {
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
