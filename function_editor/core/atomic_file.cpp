/*
 * Adapts the editor's path-based file calls to the string-based helpers in common/, turning a
 * failed replacement into a one-line reason with the system's error text.
 */
#include "core/atomic_file.h"

#include "common/posix_io.h"
#include "common/replace_file.h"

#include <cerrno>
#include <cstring>

namespace tessaly {
namespace {

std::string system_reason(int error = errno) { return std::strerror(error); }

}  // namespace

bool read_regular_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error,
                       std::size_t max_bytes) {
    return ReadRegularFile(path.string(), bytes, error, max_bytes);
}

bool write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           std::string& error) {
    const ReplaceResult replaced = ReplaceFileAtomically(path.string(), bytes);
    if (replaced.ok()) return true;
    // Only a failure to create the temporary gets its own wording; every later step reads as a
    // plain write failure.
    const bool no_temporary = replaced.failed == ReplaceStep::kCreateTemporary;
    error = (no_temporary ? "cannot create a temporary file beside it: " : "cannot write: ") +
            system_reason(replaced.error_number);
    return false;
}

}  // namespace tessaly
