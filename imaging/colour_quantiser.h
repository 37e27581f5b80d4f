// ColourQuantiser: median-cut reduction of a true-colour picture to a small palette.
//
// Feed every pixel with AddPixel (the 4 bytes red, green, blue, alpha read as one little-endian
// 32-bit value, i.e. red in the low byte), then call BuildPalette. The quantiser keeps each
// distinct value once with its pixel count; the palette comes from repeatedly splitting the
// colour box with the largest error at the pixel-count median of its widest channel.
//
// Deterministic: the same pixels in the same order give the same palette, byte for byte.
// Limits: at most 4,294,967,295 pixels in all (more than a TGA can hold).
// Memory: 8 bytes per distinct colour plus a hash table of 8 to 16 bytes per distinct colour
// while pixels are added; BuildPalette releases the table and works in 16 bytes per distinct
// colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ColourQuantiser {
public:
    ColourQuantiser();

    // Counts one pixel.
    void AddPixel(std::uint32_t value);

    // Builds a palette of at most `max_colours` entries and returns its size P. P is 0 when no
    // pixel was added or `max_colours` is 0; otherwise 1 <= P <= max_colours, and P is below
    // max_colours only when every distinct colour has an entry of its own. May be called
    // again (for instance with another maximum); the histogram is kept.
    std::size_t BuildPalette(std::size_t max_colours);

    // The palette of the last BuildPalette: P values laid out as the pixels given to AddPixel,
    // entry i being the (unweighted, truncated) mean colour of box i.
    const std::vector<std::uint32_t>& palette() const { return palette_; }

    std::size_t distinct_colours() const { return records_.size(); }
    std::uint64_t pixel_count() const { return pixel_count_; }

private:
    struct Record {
        std::uint32_t value;
        std::uint32_t count;
    };

    std::uint32_t FindOrInsert(std::uint32_t value);
    void Rehash(std::size_t slot_count);

    // Histogram: records in order of first appearance, and an open-addressing table of record
    // numbers (kNoRecord marks a free slot) whose size is a power of two kept at least twice
    // the number of records. The table is only an index of the records: BuildPalette frees
    // it and the next AddPixel rebuilds it.
    std::vector<Record> records_;
    std::vector<std::uint32_t> slots_;
    std::uint64_t pixel_count_ = 0;
    std::uint32_t last_value_ = 0;
    std::uint32_t last_record_ = 0;
    bool has_last_ = false;

    std::vector<std::uint32_t> palette_;
};
