/*
 * Builds each Buffer on one shared Storage that holds the bytes and a count of writable pointers.
 * A copy shares that Storage unless pointers are out. LockWritable makes a private copy when
 * another Buffer shares the Storage.
 */
#include "common/buffer.h"

Buffer::Buffer(std::size_t length) : storage_(std::make_shared<Storage>()) {
    storage_->bytes.resize(length);
}

Buffer::Buffer(std::span<const std::uint8_t> bytes) : storage_(std::make_shared<Storage>()) {
    storage_->bytes.assign(bytes.begin(), bytes.end());
}

Buffer::Buffer(std::vector<std::uint8_t>&& bytes) : storage_(std::make_shared<Storage>()) {
    storage_->bytes = std::move(bytes);
}

Buffer::Buffer(const Buffer& other) {
    // A copy taken while a writable pointer is out gets its own bytes, so later writes through
    // that pointer do not reach it.
    if (other.storage_ && other.storage_->writers > 0) {
        storage_ = std::make_shared<Storage>();
        storage_->bytes = other.storage_->bytes;
    } else {
        storage_ = other.storage_;
    }
}

Buffer& Buffer::operator=(const Buffer& other) {
    // Copy-constructs a temporary under the same sharing rule, then move-assigns it.
    if (this != &other) *this = Buffer(other);
    return *this;
}

std::uint8_t* Buffer::LockWritable() {
    if (!storage_) storage_ = std::make_shared<Storage>();
    // The new private Storage starts with zero writers, and the increment below counts this
    // pointer on it.
    if (storage_.use_count() > 1) {
        auto own = std::make_shared<Storage>();
        own->bytes = storage_->bytes;
        storage_ = std::move(own);
    }
    ++storage_->writers;
    return storage_->bytes.data();
}

void Buffer::UnlockWritable() {
    if (storage_ && storage_->writers > 0) --storage_->writers;
}
