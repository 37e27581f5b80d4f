// NameMap: a hash map from a text to a 32-bit value, with a fixed pool that chains on to an
// overflow map when full, so it never refuses an insert.
//
//   NameMap names(1024);                    // 1,031 buckets and pool entries
//   names.Insert("viper_door", 7);
//   if (std::optional<std::int32_t> index = names.Lookup("viper_door")) ...
//
// Keys compare exactly (letter case counts). Inserting a key already present adds a second
// entry; Lookup finds the newer one first. When the pool is full the entry goes into the
// overflow map, made on first need with twice this map's size requested.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The map's hash: h = 5381, then for each byte c (taken as a signed byte): h = h * 33 + c,
// modulo 2^32. The bucket is h % bucket count.
std::uint32_t NameHash(std::string_view key);

// The smallest prime at or above n (2 for n below 2).
std::uint32_t PrimeAtOrAbove(std::uint32_t n);

class NameMap {
public:
    // Bucket count and pool size are PrimeAtOrAbove(requested_size).
    explicit NameMap(std::uint32_t requested_size);
    ~NameMap();
    NameMap(NameMap&&) noexcept;
    NameMap& operator=(NameMap&&) noexcept;

    void Insert(std::string_view key, std::int32_t value);
    std::optional<std::int32_t> Lookup(std::string_view key) const;

    std::uint32_t size() const { return static_cast<std::uint32_t>(buckets_.size()); }
    // The overflow map, or null while the pool has room.
    const NameMap* overflow() const { return overflow_.get(); }

private:
    struct Entry {
        std::string key;
        std::int32_t value = 0;
        std::int32_t next = -1;  // next entry of the same bucket
    };
    std::vector<std::int32_t> buckets_;  // newest entry of each bucket, -1 when empty
    std::vector<Entry> entries_;         // used pool entries; the pool holds size() of them
    std::unique_ptr<NameMap> overflow_;
};
