// MappedFile: a whole file mapped into memory, read-only or read-write (POSIX mmap).
//
// Created unmapped. Map releases any earlier mapping, then maps the whole file; every failure
// (missing file, a file of 0 bytes, no permission, not a regular file, a read-write map of a
// read-only file, see IsReadOnly in common/file_util.h) releases what was opened and returns
// nullptr. Unmap flushes a read-write view to the file, unmaps and closes;
// the destructor unmaps. Move-only.
//
// The original platform's sharing modes (read sharing for read-only views, none for
// read-write ones) have no POSIX counterpart and are not enforced.
// A read-only view must not be written through. When another process shortens the file
// while it is mapped, reading past the new end raises SIGBUS, as on every POSIX system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The base address of the whole file, or nullptr.
    std::uint8_t* Map(const std::string& path, bool read_only);
    void Unmap();

    bool mapped() const { return base_ != nullptr; }
    std::uint8_t* data() const { return base_; }
    std::size_t size() const { return length_; }
    std::span<const std::uint8_t> bytes() const { return {base_, length_}; }

private:
    std::uint8_t* base_ = nullptr;
    std::size_t length_ = 0;
    int fd_ = -1;
    bool read_only_ = true;
};
