/*
 * Builds the ".tx" descriptor bytes. AddVariant keeps the size entries ordered largest first, with
 * at most one variant of each format per size. ClassifyAlpha computes the class that a caller
 * passes to SetAlphaClass. Serialise writes the whole state through the little-endian helpers
 * below. Serialise only reads the descriptor, so the stem, alpha class and variants may be set in
 * any order before it is called.
 */
#include "imaging/texture_descriptor.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr std::uint32_t kDescriptorVersion = 5;

// Keeps only the low byte of value, so callers pass values that are already masked or checked to
// fit.
void AppendU8(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
}

void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    AppendU8(out, value & 0xFF);
    AppendU8(out, (value >> 8) & 0xFF);
}

// The low half goes first, so 5 becomes the bytes 05 00 00 00.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    AppendU16(out, value & 0xFFFF);
    AppendU16(out, value >> 16);
}

void AppendText(std::vector<std::uint8_t>& out, const std::optional<std::string>& text)
{
    if (!text) {
        AppendU8(out, 0);
        return;
    }
    assert(text->size() <= kMaxDescriptorText);
    // The length byte is n + 1 so that an empty stem (byte 1) stays distinct from an absent one
    // (byte 0).
    AppendU8(out, static_cast<std::uint32_t>(text->size() + 1));
    out.insert(out.end(), text->begin(), text->end());
}

bool Exceeds(const TextureSize& candidate, const TextureSize& entry)
{
    if (candidate.width > candidate.height)
        return candidate.width > entry.width;
    return candidate.height > entry.height;
}

}  // namespace

AlphaClass ClassifyAlpha(const Image& image)
{
    if (image.kind != ImageKind::TrueColour)
        return AlphaClass::Opaque;
    bool some_clear = false;
    // Index 3 is the alpha of the first four-byte pixel, and each step of 4 moves to the next
    // pixel's alpha; a trailing partial pixel is never read.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        const std::uint8_t alpha = image.pixels[i];
        if (alpha == 0)
            some_clear = true;
        else if (alpha != kOpaqueAlpha)
            return AlphaClass::Translucent;
    }
    // Alphas 128, 0, 128 give CutOut. Alphas 128 then 64 return Translucent at the second pixel,
    // without reading further.
    return some_clear ? AlphaClass::CutOut : AlphaClass::Opaque;
}

void TextureDescriptor::AddVariant(std::uint16_t width, std::uint16_t height,
                                   TextureFormat format, std::string file_name)
{
    assert(file_name.size() <= kMaxDescriptorText);
    for (TextureSize& entry : sizes_) {
        if (entry.width != width || entry.height != height)
            continue;
        const bool has_format = std::any_of(entry.variants.begin(), entry.variants.end(),
                                            [&](const TextureVariant& v) { return v.format == format; });
        // A second variant of a format already present at this size is dropped, and its file name
        // goes unused.
        if (!has_format)
            entry.variants.push_back({format, std::move(file_name)});
        return;
    }
    TextureSize added{width, height, {{format, std::move(file_name)}}};
    // Adding 64x32 to the entries 128x128 and 32x32 compares widths: 64 > 128 fails and 64 > 32
    // holds, so it goes between them. When no entry is exceeded, find_if yields end() and the size
    // goes last.
    const auto before = std::find_if(sizes_.begin(), sizes_.end(),
                                     [&](const TextureSize& entry) { return Exceeds(added, entry); });
    sizes_.insert(before, std::move(added));
}

std::vector<std::uint8_t> TextureDescriptor::Serialise() const
{
    std::vector<std::uint8_t> out{'T', 'T', 'E', 'X'};
    AppendU32(out, kDescriptorVersion);
    AppendU32(out, static_cast<std::uint32_t>(sizes_.size()));
    AppendU32(out, static_cast<std::uint32_t>(alpha_class_));
    AppendU8(out, 1);
    AppendU8(out, 1);
    AppendU8(out, 0);
    AppendText(out, std::nullopt);
    AppendU8(out, 0);
    AppendText(out, std::nullopt);
    AppendU8(out, 0);
    AppendU8(out, 1);
    AppendU32(out, 0);
    AppendText(out, stem_);
    for (const TextureSize& entry : sizes_) {
        AppendU16(out, entry.width);
        AppendU16(out, entry.height);
        AppendU32(out, static_cast<std::uint32_t>(entry.variants.size()));
        for (const TextureVariant& variant : entry.variants) {
            assert(variant.file_name.size() <= kMaxDescriptorText);
            AppendU32(out, static_cast<std::uint32_t>(variant.format));
            AppendU8(out, static_cast<std::uint32_t>(variant.file_name.size() + 1));
            out.insert(out.end(), variant.file_name.begin(), variant.file_name.end());
            AppendU8(out, 0);
        }
    }
    return out;
}
