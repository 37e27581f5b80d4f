// Welding: keeps each distinct value once, by its exact bytes, in order of first appearance,
// and gives every value handed in the index of its stored copy. Values that differ in any bit
// (0.0 and -0.0, two NaNs of different payload) stay apart, so welding never moves a point.
//
// Adding is amortised constant time (open addressing over a power-of-two table, grown at half
// full), so millions of mesh corners weld in well under a second.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

template <std::size_t N>
class VertexWelder {
public:
    using Value = std::array<float, N>;

    explicit VertexWelder(std::size_t expected = 0) { Rehash(TableSizeFor(expected)); }

    // The index of `value`'s copy, adding it when it is new.
    std::uint32_t Add(const Value& value) {
        std::array<std::uint32_t, N> bits;
        std::memcpy(bits.data(), value.data(), sizeof bits);
        std::size_t slot = Hash(bits) & mask_;
        while (true) {
            const std::uint32_t entry = table_[slot];
            if (entry == kEmpty) break;
            if (std::memcmp(&values_[entry], value.data(), sizeof(Value)) == 0) return entry;
            slot = (slot + 1) & mask_;
        }
        const auto index = std::uint32_t(values_.size());
        values_.push_back(value);
        table_[slot] = index;
        if (values_.size() * 2 > table_.size()) Rehash(table_.size() * 2);
        return index;
    }

    const std::vector<Value>& values() const { return values_; }
    std::vector<Value> TakeValues() { return std::move(values_); }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    static std::size_t TableSizeFor(std::size_t expected) {
        return std::bit_ceil(std::max<std::size_t>(16, expected * 2));
    }

    static std::size_t Hash(const std::array<std::uint32_t, N>& bits) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (std::uint32_t word : bits) {
            h ^= word;
            h *= 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        return std::size_t(h);
    }

    void Rehash(std::size_t size) {
        table_.assign(size, kEmpty);
        mask_ = size - 1;
        for (std::uint32_t index = 0; index < values_.size(); ++index) {
            std::array<std::uint32_t, N> bits;
            std::memcpy(bits.data(), values_[index].data(), sizeof bits);
            std::size_t slot = Hash(bits) & mask_;
            while (table_[slot] != kEmpty) slot = (slot + 1) & mask_;
            table_[slot] = index;
        }
    }

    std::vector<Value> values_;
    std::vector<std::uint32_t> table_;
    std::size_t mask_ = 0;
};
