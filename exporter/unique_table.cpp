/*
 * Implements the table as separate chaining over arrays: record bytes are appended to records_,
 * bucket_heads_ holds the newest index of each bucket and links_ points from each record to the
 * next older one in its bucket. AddRecord and FindRecord hash to a bucket and walk that chain,
 * newest first.
 */
#include "exporter/unique_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

std::uint32_t RecordHash(std::span<const std::uint8_t> record) {
    std::uint32_t h = 0;
    for (const std::uint8_t b : record) h = (h ^ 0xAAAAu) + b + 47u;
    return h;
}

UniqueTable::UniqueTable(std::uint32_t capacity, std::uint32_t record_size)
    : capacity_(capacity), record_size_(record_size) {
    // A capacity of 0 would make the bucket computation divide by zero.
    if (capacity == 0 || record_size == 0)
        throw std::invalid_argument("UniqueTable needs a capacity and a record size of at least 1");
    keep_apart_.assign(capacity, 0);
    attributes_.assign(capacity, 0);
    bucket_heads_.assign(capacity, -1);
    links_.assign(capacity, -1);
    // Record copies are kept back to back and reserved as they come, so a large table that
    // stays nearly empty (a small Level mesh) costs little.
}

bool UniqueTable::Equal(std::uint32_t index, std::span<const std::uint8_t> record) const {
    // Widening to size_t before multiplying keeps index * record_size from wrapping in 32 bits.
    return std::memcmp(records_.data() + std::size_t{index} * record_size_, record.data(),
                       record_size_) == 0;
}

std::int32_t UniqueTable::AddRecord(std::span<const std::uint8_t> record, std::uint32_t attribute,
                                    bool keep_apart) {
    if (record.size() != record_size_) throw std::invalid_argument("UniqueTable: record of the wrong size");
    const std::uint32_t bucket = RecordHash(record) % capacity_;
    if (!keep_apart) {
        for (std::int32_t i = bucket_heads_[bucket]; i >= 0; i = links_[static_cast<std::size_t>(i)]) {
            const auto index = static_cast<std::uint32_t>(i);
            if (keep_apart_[index]) continue;
            if (attributes_[index] == attribute && Equal(index, record)) return i;
        }
    }
    if (count_ >= capacity_) return -1;
    const std::uint32_t index = count_;
    // The bytes are appended first: if this throws std::bad_alloc, no other state has changed yet
    // and the table stays as it was.
    records_.insert(records_.end(), record.begin(), record.end());
    keep_apart_[index] = keep_apart ? 1 : 0;
    attributes_[index] = attribute;
    // Linking the new record in front of its chain is what makes FindRecord return the newest
    // match.
    links_[index] = bucket_heads_[bucket];
    bucket_heads_[bucket] = static_cast<std::int32_t>(index);
    ++count_;
    return static_cast<std::int32_t>(index);
}

std::int32_t UniqueTable::FindRecord(std::span<const std::uint8_t> record, std::uint32_t attribute) const {
    if (record.size() != record_size_) return -1;
    const std::uint32_t bucket = RecordHash(record) % capacity_;
    for (std::int32_t i = bucket_heads_[bucket]; i >= 0; i = links_[static_cast<std::size_t>(i)]) {
        const auto index = static_cast<std::uint32_t>(i);
        if ((attribute == kAnyAttribute || attributes_[index] == attribute) && Equal(index, record))
            return i;
    }
    return -1;
}

// The span points into records_, so a later AddRecord that grows the vector can invalidate it.
std::span<const std::uint8_t> UniqueTable::Record(std::uint32_t index) const {
    return {records_.data() + std::size_t{index} * record_size_, record_size_};
}
