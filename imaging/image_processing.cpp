// [SECTION] Grey to true colour
// [SECTION] Resample
// [SECTION] MapToPalette
#include "imaging/image_processing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

// ---------------------------------------------------------------------------------------------
// [SECTION] Grey to true colour
// ---------------------------------------------------------------------------------------------

namespace {

void GreyToTrueColourBytes(std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const std::uint8_t grey = bytes[i + 1];
        bytes[i] = grey;
        bytes[i + 2] = grey;
    }
}

// The image as TrueColour when it is TrueColour or Grey; Empty otherwise.
Image AsTrueColour(const Image& image)
{
    if (image.kind == ImageKind::TrueColour || image.kind == ImageKind::Grey)
        return GreyToTrueColour(image);
    return Image{};
}

}  // namespace

Image GreyToTrueColour(const Image& image)
{
    Image result = image;
    if (result.kind == ImageKind::Grey) {
        GreyToTrueColourBytes(result.pixels);
        result.kind = ImageKind::TrueColour;
    }
    return result;
}

Palette PaletteColours(const Palette& palette)
{
    Palette result = palette;
    if (result.kind == ImageKind::Grey) {
        GreyToTrueColourBytes(result.entries);
        result.kind = ImageKind::TrueColour;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Resample
// ---------------------------------------------------------------------------------------------

namespace {

// Where one destination column (or row) samples the source: the two neighbours and the
// weight of the second one.
struct Tap {
    std::size_t near = 0;
    std::size_t far = 0;
    float fraction = 0.0f;
};

// The source position is accumulated step by step in 32-bit floats, so the taps match those
// of a loop that adds the ratio once per destination column.
std::vector<Tap> MakeTaps(std::int32_t source_size, std::int32_t destination_size)
{
    const float ratio = static_cast<float>(source_size) / static_cast<float>(destination_size);
    const std::int32_t last = source_size - 1;
    std::vector<Tap> taps(static_cast<std::size_t>(destination_size));
    float position = ratio * 0.5f - 0.5f;
    for (Tap& tap : taps) {
        const float whole = std::floor(position);
        const auto index = static_cast<std::int32_t>(whole);
        tap.near = static_cast<std::size_t>(std::clamp(index, 0, last));
        tap.far = static_cast<std::size_t>(std::clamp(index + 1, 0, last));
        tap.fraction = position - whole;
        position += ratio;
    }
    return taps;
}

std::uint8_t RoundToByte(float value)
{
    const float rounded = std::nearbyint(value);  // ties to even in the default rounding mode
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

void ResampleRow(const std::uint8_t* upper, const std::uint8_t* lower, float fy,
                 const std::vector<Tap>& columns, std::uint8_t* out)
{
    for (const Tap& column : columns) {
        const float fx = column.fraction;
        const std::uint8_t* p[4] = {upper + 4 * column.near, lower + 4 * column.near,
                                    upper + 4 * column.far, lower + 4 * column.far};
        const float weight[4] = {(1.0f - fx) * (1.0f - fy), (1.0f - fx) * fy, fx * (1.0f - fy),
                                 fx * fy};
        float covered[4];
        float alpha = 0.0f;
        for (int k = 0; k < 4; ++k) {
            covered[k] = weight[k] * static_cast<float>(p[k][3]);
            alpha += covered[k];
        }
        for (int c = 0; c < 3; ++c) {
            float sum = 0.0f;
            if (alpha > 0.0f) {
                for (int k = 0; k < 4; ++k)
                    sum += covered[k] * static_cast<float>(p[k][c]);
                sum /= alpha;
            } else {
                for (int k = 0; k < 4; ++k)
                    sum += weight[k] * static_cast<float>(p[k][c]);
            }
            out[c] = RoundToByte(sum);
        }
        out[3] = RoundToByte(alpha);
        out += 4;
    }
}

}  // namespace

Image Resample(const Image& image, std::int32_t width, std::int32_t height)
{
    Image source = AsTrueColour(image);
    if (source.IsEmpty() || source.PixelCount() == 0 || width < 1 || height < 1)
        return Image{};
    if (width == source.width && height == source.height)
        return source;

    const std::vector<Tap> columns = MakeTaps(source.width, width);
    const std::vector<Tap> rows = MakeTaps(source.height, height);
    Image result = MakeImage(ImageKind::TrueColour, width, height);
    const std::size_t source_row = 4 * static_cast<std::size_t>(source.width);
    const std::size_t result_row = 4 * static_cast<std::size_t>(width);
    for (std::size_t j = 0; j < rows.size(); ++j) {
        ResampleRow(source.pixels.data() + rows[j].near * source_row,
                    source.pixels.data() + rows[j].far * source_row, rows[j].fraction, columns,
                    result.pixels.data() + j * result_row);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] MapToPalette
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::size_t kMaxMappedEntries = 256;
constexpr int kMaxColourSum = 3 * 255;

std::uint32_t PixelKey(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Finds the nearest palette entry exactly as a scan over all entries would, but visits only
// the entries that can still win. Entries are grouped by alpha (kAlphaBucketWidth values per
// group) and sorted by red + green + blue inside each group. Since
// |dR| + |dG| + |dB| >= |d(R + G + B)|, an entry whose sum differs from the pixel's by ds, in a
// group whose alphas differ from the pixel's by at least da, is at distance at least
// (ds + 1) * (da + 1). The search starts from the pixel's own group and walks outwards, in
// each group from the pixel's sum outwards, and stops in every direction once that bound
// exceeds the best distance found. Entries that are skipped are strictly farther, so ties
// are still settled by the lowest index.
class NearestEntrySearch {
public:
    explicit NearestEntrySearch(const Palette& palette)
    {
        const std::size_t count = palette.EntryCount();
        entries_.resize(count);
        for (std::size_t e = 0; e < count; ++e) {
            const std::uint8_t* bytes = palette.entries.data() + 4 * e;
            entries_[e] = {bytes[0], bytes[1], bytes[2], bytes[3],
                           bytes[0] + bytes[1] + bytes[2], static_cast<std::uint8_t>(e)};
        }
        sorted_ = entries_;
        std::stable_sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) {
            return BucketOf(a.a) != BucketOf(b.a) ? BucketOf(a.a) < BucketOf(b.a) : a.sum < b.sum;
        });
        std::size_t position = 0;
        for (int bucket = 0; bucket < kBuckets; ++bucket) {
            Group& group = groups_[static_cast<std::size_t>(bucket)];
            group.begin = position;
            while (position < sorted_.size() && BucketOf(sorted_[position].a) == bucket) {
                group.lowest_alpha = std::min(group.lowest_alpha, sorted_[position].a);
                group.highest_alpha = std::max(group.highest_alpha, sorted_[position].a);
                ++position;
            }
            group.end = position;
            std::size_t at = group.begin;
            for (int sum = 0; sum <= kMaxColourSum; ++sum) {
                while (at < group.end && sorted_[at].sum < sum)
                    ++at;
                group.first_at_or_above[static_cast<std::size_t>(sum)] = static_cast<std::uint16_t>(at);
            }
        }
    }

    // The index of the nearest entry to pixel `p`; `hint` is any valid index (a good guess,
    // such as the previous pixel's answer, makes the search shorter).
    std::uint8_t Nearest(const std::uint8_t* p, std::uint8_t hint) const
    {
        Best best{Distance(p, entries_[hint]), hint};
        const int own = BucketOf(p[3]);
        SearchGroup(p, groups_[static_cast<std::size_t>(own)], best);
        for (int bucket = own - 1; bucket >= 0; --bucket)
            if (!SearchGroup(p, groups_[static_cast<std::size_t>(bucket)], best))
                break;
        for (int bucket = own + 1; bucket < kBuckets; ++bucket)
            if (!SearchGroup(p, groups_[static_cast<std::size_t>(bucket)], best))
                break;
        return best.index;
    }

private:
    static constexpr int kAlphaBucketWidth = 8;
    static constexpr int kBuckets = 256 / kAlphaBucketWidth;

    struct Entry {
        int r, g, b, a;
        int sum;
        std::uint8_t index;
    };

    struct Group {
        std::size_t begin = 0;  // range in sorted_
        std::size_t end = 0;
        int lowest_alpha = 255;
        int highest_alpha = 0;
        std::array<std::uint16_t, kMaxColourSum + 1> first_at_or_above{};
    };

    struct Best {
        std::uint32_t distance;
        std::uint8_t index;
    };

    static int BucketOf(int alpha) { return alpha / kAlphaBucketWidth; }

    static std::uint32_t Distance(const std::uint8_t* p, const Entry& e)
    {
        const int colour = std::abs(p[0] - e.r) + std::abs(p[1] - e.g) + std::abs(p[2] - e.b) + 1;
        const int alpha = std::abs(p[3] - e.a) + 1;
        return static_cast<std::uint32_t>(colour * alpha);
    }

    static void Consider(const std::uint8_t* p, const Entry& e, Best& best)
    {
        const std::uint32_t d = Distance(p, e);
        if (d < best.distance || (d == best.distance && e.index < best.index))
            best = {d, e.index};
    }

    // Searches one group; false when its alpha alone puts it out of reach, so that groups
    // farther in the same direction need not be searched. Empty groups are passed over.
    bool SearchGroup(const std::uint8_t* p, const Group& group, Best& best) const
    {
        if (group.begin == group.end)
            return true;
        const int alpha = p[3];
        const int alpha_gap = alpha < group.lowest_alpha    ? group.lowest_alpha - alpha
                              : alpha > group.highest_alpha ? alpha - group.highest_alpha
                                                            : 0;
        const auto alpha_factor = static_cast<std::uint32_t>(alpha_gap + 1);
        if (alpha_factor > best.distance)
            return false;
        const int sum = p[0] + p[1] + p[2];
        const std::size_t start = group.first_at_or_above[static_cast<std::size_t>(sum)];
        for (std::size_t j = start; j < group.end; ++j) {
            if (static_cast<std::uint32_t>(sorted_[j].sum - sum + 1) * alpha_factor > best.distance)
                break;
            Consider(p, sorted_[j], best);
        }
        for (std::size_t j = start; j-- > group.begin;) {
            if (static_cast<std::uint32_t>(sum - sorted_[j].sum + 1) * alpha_factor > best.distance)
                break;
            Consider(p, sorted_[j], best);
        }
        return true;
    }

    std::vector<Entry> entries_;  // by index
    std::vector<Entry> sorted_;   // by alpha group, then by colour sum
    std::array<Group, kBuckets> groups_;
};

// Remembers the answers for recently seen colours, so each distinct colour of a picture is
// usually searched once. Direct-mapped: a colour that collides simply replaces the older one.
class NearestEntryCache {
public:
    static constexpr int kBits = 16;

    bool Find(std::uint32_t key, std::uint8_t& index) const
    {
        const Slot& slot = slots_[SlotOf(key)];
        if (!slot.used || slot.key != key)
            return false;
        index = slot.index;
        return true;
    }

    void Remember(std::uint32_t key, std::uint8_t index)
    {
        slots_[SlotOf(key)] = {key, index, true};
    }

private:
    struct Slot {
        std::uint32_t key = 0;
        std::uint8_t index = 0;
        bool used = false;
    };

    static std::size_t SlotOf(std::uint32_t key)
    {
        return static_cast<std::size_t>((key * 0x9E3779B1u) >> (32 - kBits));
    }

    std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << kBits);
};

}  // namespace

Image MapToPalette(const Image& image, const Palette& palette)
{
    const Image source = AsTrueColour(image);
    const Palette colours = PaletteColours(palette);
    if (source.IsEmpty() || colours.EntryCount() == 0 || colours.EntryCount() > kMaxMappedEntries)
        return Image{};

    const NearestEntrySearch search(colours);
    NearestEntryCache cache;
    Image result = MakeImage(ImageKind::Indexed, source.width, source.height);
    std::uint8_t previous = 0;
    const std::uint8_t* p = source.pixels.data();
    for (std::size_t i = 0, n = source.PixelCount(); i < n; ++i, p += 4) {
        const std::uint32_t key = PixelKey(p);
        std::uint8_t index;
        if (!cache.Find(key, index)) {
            index = search.Nearest(p, previous);
            cache.Remember(key, index);
        }
        result.pixels[i] = index;
        previous = index;
    }
    return result;
}
