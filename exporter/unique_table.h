// UniqueTable: stores each distinct fixed-size record once and gives it a dense index.
//
//   UniqueTable vertices(20000, 36);                  // capacity, record size in bytes
//   const std::int32_t i = vertices.AddRecord(corner, 0, false);   // -1 when full
//   const std::int32_t j = vertices.FindRecord(corner, kAnyAttribute); // -1 when absent
//   for (std::uint32_t k = 0; k < vertices.Count(); ++k) Write(vertices.Record(k));
//
// Indices run from 0 in order of first insertion and never change. Records compare byte by
// byte (for floats: 0.0 and -0.0 differ, a NaN equals the same NaN bit pattern). Each record
// carries a 32-bit attribute; equal bytes with another attribute are another record.
// A record added with `keep_apart` set is never merged with a later AddRecord (which skips it),
// though FindRecord still finds it.
//
// The capacity is also the number of hash buckets, so chains stay short until the table is
// nearly full. A full table is not an error of the table: AddRecord returns -1 and stores
// nothing; the caller decides what that means. Running out of memory throws std::bad_alloc.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// FindRecord's attribute that matches any stored attribute.
inline constexpr std::uint32_t kAnyAttribute = 0xFFFFFFFFu;

// The table's hash: h = 0, then for each byte b: h = (h XOR 0xAAAA) + b + 47 (mod 2^32).
// The bucket of a record is RecordHash(record) % capacity.
std::uint32_t RecordHash(std::span<const std::uint8_t> record);

class UniqueTable {
public:
    // `capacity` records of `record_size` bytes each; both at least 1.
    UniqueTable(std::uint32_t capacity, std::uint32_t record_size);

    // The index of an equal record with an equal attribute that was not kept apart, else a new
    // index for a copy of `record`; -1 when a new one is needed and the table is full.
    // `record` must hold exactly record_size() bytes.
    std::int32_t AddRecord(std::span<const std::uint8_t> record, std::uint32_t attribute,
                           bool keep_apart);

    // The most recently stored equal record whose attribute equals `attribute` (any with
    // kAnyAttribute), kept apart or not; -1 when there is none.
    std::int32_t FindRecord(std::span<const std::uint8_t> record, std::uint32_t attribute) const;

    std::uint32_t Count() const { return count_; }
    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t record_size() const { return record_size_; }
    // The stored copy of record `index` (0 <= index < Count()).
    std::span<const std::uint8_t> Record(std::uint32_t index) const;
    std::uint32_t Attribute(std::uint32_t index) const { return attributes_[index]; }

private:
    bool Equal(std::uint32_t index, std::span<const std::uint8_t> record) const;

    std::uint32_t capacity_;
    std::uint32_t record_size_;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> keep_apart_;    // per record
    std::vector<std::uint32_t> attributes_;   // per record
    std::vector<std::int32_t> bucket_heads_;  // per bucket: newest record, -1 when empty
    std::vector<std::int32_t> links_;         // per record: next older record of its bucket
    std::vector<std::uint8_t> records_;       // Count() records back to back
};
