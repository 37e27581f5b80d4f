// [SECTION] Histogram
// [SECTION] Boxes: mean, error, split
// [SECTION] BuildPalette
#include "imaging/colour_quantiser.h"

#include <algorithm>
#include <array>
#include <bit>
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
        Grow();
    return record;
}

void ColourQuantiser::Grow()
{
    std::vector<std::uint32_t> bigger(2 * slots_.size(), kNoRecord);
    const std::size_t mask = bigger.size() - 1;
    for (std::uint32_t record = 0; record < records_.size(); ++record) {
        std::size_t slot = SlotOf(records_[record].value, bigger.size());
        while (bigger[slot] != kNoRecord)
            slot = (slot + 1) & mask;
        bigger[slot] = record;
    }
    slots_.swap(bigger);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Boxes: mean, error, split
// ---------------------------------------------------------------------------------------------

namespace {

struct Colour {
    std::array<std::uint8_t, 4> channel;  // red, green, blue, alpha
    std::uint64_t count;
};

struct Box {
    std::size_t first = 0;  // positions in the colour array, inclusive
    std::size_t last = 0;
    std::uint64_t count = 0;
    std::array<std::uint8_t, 4> mean{};
    float error = 0.0f;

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
// squares is exact (64-bit integers); the root and the share are taken in double precision and
// the product is rounded once to float.
void MeasureBox(const std::vector<Colour>& colours, std::uint64_t total_pixels, Box& box)
{
    std::array<std::uint64_t, 4> sum{};
    for (std::size_t i = box.first; i <= box.last; ++i)
        for (int c = 0; c < 4; ++c)
            sum[c] += colours[i].channel[c];
    const std::uint64_t n = box.size();
    for (int c = 0; c < 4; ++c)
        box.mean[c] = static_cast<std::uint8_t>(sum[c] / n);

    std::uint64_t squares = 0;
    for (std::size_t i = box.first; i <= box.last; ++i)
        for (int c = 0; c < 4; ++c) {
            const std::int64_t d = static_cast<std::int64_t>(colours[i].channel[c]) - box.mean[c];
            squares += static_cast<std::uint64_t>(d * d);
        }
    const double rms = std::sqrt(static_cast<double>(squares) / static_cast<double>(n));
    const double share = static_cast<double>(box.count) / static_cast<double>(total_pixels);
    box.error = static_cast<float>(rms * share);
}

// The channel with the largest range over the box; the earlier channel on equal ranges.
int WidestChannel(const std::vector<Colour>& colours, const Box& box, int& lo, int& hi)
{
    std::array<int, 4> minimum{255, 255, 255, 255};
    std::array<int, 4> maximum{0, 0, 0, 0};
    for (std::size_t i = box.first; i <= box.last; ++i)
        for (int c = 0; c < 4; ++c) {
            minimum[c] = std::min<int>(minimum[c], colours[i].channel[c]);
            maximum[c] = std::max<int>(maximum[c], colours[i].channel[c]);
        }
    int widest = 0;
    for (int c = 1; c < 4; ++c)
        if (maximum[c] - minimum[c] > maximum[widest] - minimum[widest])
            widest = c;
    lo = minimum[widest];
    hi = maximum[widest];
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
// Both parts keep their colours' order. `scratch` has room for every colour.
Box SplitBox(std::vector<Colour>& colours, std::vector<Colour>& scratch,
             std::uint64_t total_pixels, Box& box)
{
    int lo = 0;
    int hi = 0;
    const int channel = WidestChannel(colours, box, lo, hi);

    std::array<std::uint64_t, 257> below{};
    for (std::size_t i = box.first; i <= box.last; ++i)
        below[colours[i].channel[channel] + 1u] += colours[i].count;
    for (std::size_t v = 1; v < below.size(); ++v)
        below[v] += below[v - 1];
    const int cut = FindCut(below, box.count, lo, hi);

    const auto is_lower = [&](const Colour& c) { return c.channel[channel] < cut; };
    auto out = scratch.begin();
    out = std::copy_if(colours.begin() + box.first, colours.begin() + box.last + 1, out, is_lower);
    const auto lower_size = static_cast<std::size_t>(out - scratch.begin());
    std::remove_copy_if(colours.begin() + box.first, colours.begin() + box.last + 1, out, is_lower);
    std::copy(scratch.begin(), scratch.begin() + box.size(), colours.begin() + box.first);

    Box upper;
    upper.first = box.first + lower_size;
    upper.last = box.last;
    upper.count = box.count - below[static_cast<std::size_t>(cut)];
    box.last = upper.first - 1;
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
