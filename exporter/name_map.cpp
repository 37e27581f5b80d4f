/*
 * Maps names to int32 values, using a bucket array of prime size with collision chains threaded
 * through a vector of entries. A new entry becomes the head of its bucket's chain, so within one
 * map the newest of two equal keys is found first. Once the entry count reaches the bucket count,
 * inserts go to a chained overflow map about twice the size, and Lookup falls through to it.
 */
#include "exporter/name_map.h"

std::uint32_t NameHash(std::string_view key) {
    std::uint32_t h = 5381;
    // Starting at 5381, each step multiplies by 33 and adds the character sign-extended, so bytes
    // of 0x80 and above add as negative values modulo 2^32.
    for (const char c : key) h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h;
}

std::uint32_t PrimeAtOrAbove(std::uint32_t n) {
    if (n < 2) return 2;
    // Tries each candidate by trial division up to its square root: a requested 10 gives 11, and
    // any value below 2 gives 2.
    for (std::uint32_t candidate = n;; ++candidate) {
        bool prime = true;
        for (std::uint32_t d = 2; std::uint64_t{d} * d <= candidate; ++d) {
            if (candidate % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime) return candidate;
    }
}

NameMap::NameMap(std::uint32_t requested_size) : buckets_(PrimeAtOrAbove(requested_size), -1) {}
NameMap::~NameMap() = default;
NameMap::NameMap(NameMap&&) noexcept = default;
NameMap& NameMap::operator=(NameMap&&) noexcept = default;

void NameMap::Insert(std::string_view key, std::int32_t value) {
    // A full map never rehashes. Instead the overflow map takes this insert and every later one.
    if (entries_.size() >= buckets_.size()) {
        if (!overflow_) overflow_ = std::make_unique<NameMap>(size() * 2);
        overflow_->Insert(key, value);
        return;
    }
    const std::uint32_t bucket = NameHash(key) % size();
    // No duplicate check is made: inserting a key twice keeps both entries.
    entries_.push_back({std::string(key), value, buckets_[bucket]});
    buckets_[bucket] = static_cast<std::int32_t>(entries_.size() - 1);
}

std::optional<std::int32_t> NameMap::Lookup(std::string_view key) const {
    const std::uint32_t bucket = NameHash(key) % size();
    for (std::int32_t i = buckets_[bucket]; i >= 0; i = entries_[static_cast<std::size_t>(i)].next) {
        const Entry& entry = entries_[static_cast<std::size_t>(i)];
        if (entry.key == key) return entry.value;
    }
    // A key is found in the overflow map only when this level's chain has no match.
    if (overflow_) return overflow_->Lookup(key);
    return std::nullopt;
}
