// [SECTION] Histogram
// [SECTION] Boxes: mean, error, split
// [SECTION] BuildPalette
#include "imaging/colour_quantiser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------
// [SECTION] Histogram
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kNoRecord = std::numeric_limits<std::uint32_t>::max();
// The smallest power of two that is not below the 8,209 buckets the histogram starts with.
constexpr std::size_t kInitialSlots = 16384;

std::size_t SlotOf(std::uint32_t value, std::size_t slot_count)
{
    // Fibonacci hashing: the high bits of the product spread neighbouring colours apart.
    const std::uint64_t product = static_cast<std::uint64_t>(value) * 0x9E3779B97F4A7C15ull;
    const int bits = std::countr_zero(slot_count);
    return static_cast<std::size_t>(product >> (64 - bits));
}

}  // namespace

ColourQuantiser::ColourQuantiser() : slots_(kInitialSlots, kNoRecord) {}

void ColourQuantiser::AddPixel(std::uint32_t value)
{
    assert(pixel_count_ < std::numeric_limits<std::uint32_t>::max());
    ++pixel_count_;
    // Pictures repeat the previous pixel often; that needs no lookup.
    if (has_last_ && value == last_value_) {
        ++records_[last_record_].count;
        return;
    }
    last_record_ = FindOrInsert(value);
    last_value_ = value;
    has_last_ = true;
    ++records_[last_record_].count;
}

std::uint32_t ColourQuantiser::FindOrInsert(std::uint32_t value)
{
    if (slots_.empty())
        Rehash(std::max(kInitialSlots, std::bit_ceil(2 * records_.size() + 1)));
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = SlotOf(value, slots_.size());
    while (slots_[slot] != kNoRecord) {
        if (records_[slots_[slot]].value == value)
            return slots_[slot];
        slot = (slot + 1) & mask;
    }
    const auto record = static_cast<std::uint32_t>(records_.size());
    records_.push_back({value, 0});
    slots_[slot] = record;
    if (2 * records_.size() > slots_.size())
        Rehash(2 * slots_.size());
    return record;
}

void ColourQuantiser::Rehash(std::size_t slot_count)
{
    std::vector<std::uint32_t> slots(slot_count, kNoRecord);
    const std::size_t mask = slot_count - 1;
    for (std::uint32_t record = 0; record < records_.size(); ++record) {
        std::size_t slot = SlotOf(records_[record].value, slot_count);
        while (slots[slot] != kNoRecord)
            slot = (slot + 1) & mask;
        slots[slot] = record;
    }
    slots_.swap(slots);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Boxes: mean, error, split
// ---------------------------------------------------------------------------------------------

namespace {

struct Colour {
    std::array<std::uint8_t, 4> channel;  // red, green, blue, alpha
    std::uint32_t count;
};

// Per-channel facts about a box's colours, gathered in one pass.
struct ChannelStats {
    std::array<int, 4> minimum{255, 255, 255, 255};
    std::array<int, 4> maximum{0, 0, 0, 0};
};

struct Box {
    std::size_t first = 0;  // positions in the colour array, inclusive
    std::size_t last = 0;
    std::uint64_t count = 0;
    std::array<std::uint8_t, 4> mean{};
    float error = 0.0f;
    ChannelStats stats;

    std::size_t size() const { return last - first + 1; }
};

std::array<std::uint8_t, 4> Channels(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::uint32_t Value(const std::array<std::uint8_t, 4>& c)
{
    return static_cast<std::uint32_t>(c[0]) | (static_cast<std::uint32_t>(c[1]) << 8) |
           (static_cast<std::uint32_t>(c[2]) << 16) | (static_cast<std::uint32_t>(c[3]) << 24);
}

// Mean: each channel summed over the box's distinct colours (not weighted by their counts)
// and divided by their number, truncated. Error: the root-mean-square distance of those
// colours from the mean in four-channel space, times the box's share of all pixels. The sum of
// squares is exact in integers (sum (c - m)^2 = sum c^2 - 2 m sum c + n m^2 for the truncated
// mean m); the root and the share are taken in double precision and the product is rounded
// once to float. Also records each channel's range for a later split.
void MeasureBox(const std::vector<Colour>& colours, std::uint64_t total_pixels, Box& box)
{
    std::array<std::uint64_t, 4> sum{};
    std::array<std::uint64_t, 4> sum_of_squares{};
    ChannelStats stats;
    for (std::size_t i = box.first; i <= box.last; ++i) {
        for (int c = 0; c < 4; ++c) {
            const int v = colours[i].channel[c];
            sum[c] += static_cast<std::uint64_t>(v);
            sum_of_squares[c] += static_cast<std::uint64_t>(v * v);
            stats.minimum[c] = std::min(stats.minimum[c], v);
            stats.maximum[c] = std::max(stats.maximum[c], v);
        }
    }
    const std::uint64_t n = box.size();
    std::uint64_t squares = 0;
    for (int c = 0; c < 4; ++c) {
        const std::uint64_t mean = sum[c] / n;
        box.mean[c] = static_cast<std::uint8_t>(mean);
        squares += sum_of_squares[c] - 2 * mean * sum[c] + n * mean * mean;
    }
    box.stats = stats;
    const double rms = std::sqrt(static_cast<double>(squares) / static_cast<double>(n));
    const double share = static_cast<double>(box.count) / static_cast<double>(total_pixels);
    box.error = static_cast<float>(rms * share);
}

// The channel with the largest range over the box; the earlier channel on equal ranges.
int WidestChannel(const ChannelStats& stats)
{
    int widest = 0;
    for (int c = 1; c < 4; ++c)
        if (stats.maximum[c] - stats.minimum[c] > stats.maximum[widest] - stats.minimum[widest])
            widest = c;
    return widest;
}

// The cut value t: colours whose channel is below t go to the lower part. A bisection for
// the pixel-count median that stops as soon as the lower part holds half the pixels (either
// rounding), or the search interval has closed. lo < t <= hi throughout, so both parts keep
// at least one colour. `below` answers "pixels with channel < v" from a prefix sum.
int FindCut(const std::array<std::uint64_t, 257>& below, std::uint64_t count, int lo, int hi)
{
    const std::uint64_t half = count / 2;
    const std::uint64_t upper_half = (count + 1) / 2;
    int t = (hi + lo + 1) / 2;
    for (;;) {
        const std::uint64_t under = below[static_cast<std::size_t>(t)];
        if (t == hi || t == lo || under == half || under == upper_half)
            return t;
        if (under <= half) {
            if (t == hi - 1)
                return t;
            lo = t;
            t = (hi + t) / 2;
        } else {
            if (t == lo + 1)
                return t;
            hi = t;
            t = (lo + t) / 2;
        }
    }
}

// Splits `box` in place: it keeps the colours below the cut, the returned box takes the rest.
// Both parts keep their colours' order: the lower ones are moved up in place, the upper ones
// wait in `scratch` (room for every colour) and are copied back behind them.
Box SplitBox(std::vector<Colour>& colours, std::vector<Colour>& scratch,
             std::uint64_t total_pixels, Box& box)
{
    const int channel = WidestChannel(box.stats);
    std::array<std::uint64_t, 257> below{};
    for (std::size_t i = box.first; i <= box.last; ++i)
        below[colours[i].channel[channel] + 1u] += colours[i].count;
    for (std::size_t v = 1; v < below.size(); ++v)
        below[v] += below[v - 1];
    const int cut = FindCut(below, box.count, box.stats.minimum[channel], box.stats.maximum[channel]);

    std::size_t lower_end = box.first;
    std::size_t upper_size = 0;
    for (std::size_t i = box.first; i <= box.last; ++i) {
        if (colours[i].channel[channel] < cut)
            colours[lower_end++] = colours[i];
        else
            scratch[upper_size++] = colours[i];
    }
    std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(upper_size),
              colours.begin() + static_cast<std::ptrdiff_t>(lower_end));

    Box upper;
    upper.first = lower_end;
    upper.last = box.last;
    upper.count = box.count - below[static_cast<std::size_t>(cut)];
    box.last = lower_end - 1;
    box.count = below[static_cast<std::size_t>(cut)];
    MeasureBox(colours, total_pixels, box);
    MeasureBox(colours, total_pixels, upper);
    return upper;
}

// The box with the largest error; the later box on equal errors.
std::size_t WorstBox(const std::vector<Box>& boxes)
{
    std::size_t worst = 0;
    for (std::size_t b = 1; b < boxes.size(); ++b)
        if (boxes[b].error >= boxes[worst].error)
            worst = b;
    return worst;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] BuildPalette
// ---------------------------------------------------------------------------------------------

std::size_t ColourQuantiser::BuildPalette(std::size_t max_colours)
{
    palette_.clear();
    if (records_.empty() || max_colours == 0)
        return 0;
    // The hash table is not needed here; free it while the colour arrays exist.
    std::vector<std::uint32_t>().swap(slots_);

    // Newest distinct colour first.
    std::vector<Colour> colours;
    colours.reserve(records_.size());
    for (auto record = records_.rbegin(); record != records_.rend(); ++record)
        colours.push_back({Channels(record->value), record->count});
    std::vector<Colour> scratch(colours.size());

    std::vector<Box> boxes(1);
    boxes[0].first = 0;
    boxes[0].last = colours.size() - 1;
    boxes[0].count = pixel_count_;
    MeasureBox(colours, pixel_count_, boxes[0]);
    boxes.reserve(std::min(max_colours, colours.size()));
    while (boxes.size() < max_colours) {
        Box& worst = boxes[WorstBox(boxes)];
        if (worst.size() == 1)
            break;
        const Box upper = SplitBox(colours, scratch, pixel_count_, worst);
        boxes.push_back(upper);
    }

    for (const Box& box : boxes)
        palette_.push_back(Value(box.mean));
    return palette_.size();
}
