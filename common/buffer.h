// Buffer: a byte buffer whose storage is shared between copies and reference-counted.
//
// Copying a Buffer shares its bytes; the storage is freed when the last Buffer referring to it
// goes away. To change bytes, take a writable pointer with LockWritable: when the storage is
// shared this first makes a private copy, so other Buffers never see the change. While a
// writable pointer is out, a copy of the Buffer gets storage of its own (the bytes may still
// change under the pointer). Every LockWritable is paired with one UnlockWritable, or use
// WritableBytes, which does both.
//
// Not thread-safe for one Buffer; distinct Buffers sharing storage may live on different
// threads as long as none of them writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class Buffer {
public:
    Buffer() = default;
    explicit Buffer(std::size_t length);  // zero-filled
    explicit Buffer(std::span<const std::uint8_t> bytes);
    explicit Buffer(std::vector<std::uint8_t>&& bytes);

    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer& other);
    Buffer(Buffer&& other) noexcept = default;
    Buffer& operator=(Buffer&& other) noexcept = default;

    std::size_t size() const { return storage_ ? storage_->bytes.size() : 0; }
    bool empty() const { return size() == 0; }
    const std::uint8_t* data() const { return storage_ ? storage_->bytes.data() : nullptr; }
    std::span<const std::uint8_t> bytes() const { return {data(), size()}; }

    // A pointer through which the bytes may be changed; counts it. Unshares first.
    std::uint8_t* LockWritable();
    // Uncounts one pointer from LockWritable. Without one out, does nothing.
    void UnlockWritable();

    int writable_count() const { return storage_ ? storage_->writers : 0; }
    // True when another Buffer refers to the same storage.
    bool IsShared() const { return storage_ && storage_.use_count() > 1; }

private:
    struct Storage {
        std::vector<std::uint8_t> bytes;
        int writers = 0;
    };
    std::shared_ptr<Storage> storage_;
};

// Holds one writable pointer of a Buffer for a scope.
class WritableBytes {
public:
    explicit WritableBytes(Buffer& buffer) : buffer_(buffer), data_(buffer.LockWritable()) {}
    ~WritableBytes() { buffer_.UnlockWritable(); }
    WritableBytes(const WritableBytes&) = delete;
    WritableBytes& operator=(const WritableBytes&) = delete;

    std::uint8_t* data() const { return data_; }
    std::span<std::uint8_t> span() const { return {data_, buffer_.size()}; }

private:
    Buffer& buffer_;
    std::uint8_t* data_;
};
