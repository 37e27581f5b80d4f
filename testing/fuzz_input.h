// FuzzInput: a fuzzer's bytes read as a sequence of choices, for the structure-aware fuzz
// targets. Every call takes bytes from the front; once the input is used up each call gives
// zeros (or empty text), so every input is a complete, valid program of choices and a short
// input simply stops early.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

class FuzzInput {
public:
    explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    bool empty() const { return bytes_.empty(); }
    std::size_t remaining() const { return bytes_.size(); }

    std::uint8_t Byte() {
        if (bytes_.empty()) return 0;
        const std::uint8_t byte = bytes_[0];
        bytes_ = bytes_.subspan(1);
        return byte;
    }

    std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t U32() { return U16() | static_cast<std::uint32_t>(U16()) << 16; }

    // A number from 0 to `count` - 1 (0 when `count` is 0).
    std::uint32_t Below(std::uint32_t count) {
        if (count == 0) return 0;
        return count <= 256 ? Byte() % count : U32() % count;
    }

    // Any double, NaN and infinities included, from 8 raw bytes.
    double AnyDouble() {
        std::uint64_t bits = U32() | static_cast<std::uint64_t>(U32()) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A small, ordinary number: -128 to 127.99 in steps of 1/256.
    double SmallDouble() { return static_cast<std::int16_t>(U16()) / 256.0; }

    // Up to `max` bytes, their count chosen by one byte.
    std::span<const std::uint8_t> Bytes(std::size_t max) {
        const std::size_t count = std::min<std::size_t>({Byte(), max, bytes_.size()});
        const std::span<const std::uint8_t> taken = bytes_.first(count);
        bytes_ = bytes_.subspan(count);
        return taken;
    }

    std::string Text(std::size_t max) {
        const std::span<const std::uint8_t> taken = Bytes(max);
        return std::string(taken.begin(), taken.end());
    }

    // Everything not yet taken.
    std::span<const std::uint8_t> Rest() {
        const std::span<const std::uint8_t> rest = bytes_;
        bytes_ = {};
        return rest;
    }

private:
    std::span<const std::uint8_t> bytes_;
};
