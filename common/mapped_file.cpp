/*
 * Owns one mmap view and the descriptor it came from. Both stay open from a successful Map until
 * Unmap, which the destructor, move assignment and the next Map all call.
 */
#include "common/mapped_file.h"

#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::~MappedFile() { Unmap(); }

// The source is left with a null base and fd -1, so its own Unmap or destructor releases nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      fd_(std::exchange(other.fd_, -1)),
      read_only_(other.read_only_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Unmap();
        base_ = std::exchange(other.base_, nullptr);
        length_ = std::exchange(other.length_, 0);
        fd_ = std::exchange(other.fd_, -1);
        read_only_ = other.read_only_;
    }
    return *this;
}

std::uint8_t* MappedFile::Map(const std::string& path, bool read_only) {
    // Releasing first means a failed Map leaves the object unmapped instead of keeping the old
    // view.
    Unmap();
    const int fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status{};
    // A file without write permission bits is read-only for every user, root included, as
    // IsReadOnly (common/file_util.h) has it: it gets no read-write view.
    const bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
                        (read_only || (status.st_mode & 0222) != 0);
    if (!usable) {
        ::close(fd);
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(status.st_size);
    // With MAP_SHARED, writes through a read-write view reach the file itself. The size was read
    // once, so bytes appended to the file later are not in the view.
    void* view = ::mmap(nullptr, length, read_only ? PROT_READ : PROT_READ | PROT_WRITE,
                        MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    base_ = static_cast<std::uint8_t*>(view);
    length_ = length;
    fd_ = fd;
    read_only_ = read_only;
    return base_;
}

void MappedFile::Unmap() {
    if (base_) {
        // A read-write view is flushed synchronously before the unmap, so its writes are in the
        // file when Unmap returns.
        if (!read_only_) ::msync(base_, length_, MS_SYNC);
        ::munmap(base_, length_);
    }
    if (fd_ >= 0) ::close(fd_);
    base_ = nullptr;
    length_ = 0;
    fd_ = -1;
}
