/*
 * Recognises a node's collision property text, computes the axis-aligned box of its points and
 * parses the block's eight values. CollisionBoundingBox must come first, because
 * ReadCollisionBlock fills AUTO values from its box. AUTO inertial lengths become the full size on
 * each axis, and an AUTO centre of mass becomes the box centre.
 */
#include "exporter/collision_block.h"

#include "exporter/lexer.h"

#include <algorithm>
#include <cstdint>
#include <string>

bool IsCollisionBlock(std::string_view property_text)
{
    return property_text.starts_with(kCollisionDataTag);
}

zoro::BoundingBox CollisionBoundingBox(std::span<const zoro::Vec3> positions)
{
    if (positions.empty()) return {};
    zoro::Vec3 low = positions.front();
    zoro::Vec3 high = low;
    // The first point seeds low and high, so a NaN coordinate in a later point never replaces them
    // (comparisons with NaN are false).
    for (const zoro::Vec3& p : positions) {
        if (p.x < low.x) low.x = p.x;
        if (p.y < low.y) low.y = p.y;
        if (p.z < low.z) low.z = p.z;
        if (p.x > high.x) high.x = p.x;
        if (p.y > high.y) high.y = p.y;
        if (p.z > high.z) high.z = p.z;
    }
    zoro::BoundingBox box;
    // Example: x from -1 to 3 gives half extent 2 and centre -1 + 2 = 1.
    box.half_extents = {(high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f};
    box.center = {low.x + box.half_extents.x, low.y + box.half_extents.y,
                  low.z + box.half_extents.z};
    return box;
}

namespace {

// ASCII letters only, whatever the process's locale.
bool IsAuto(std::string_view word)
{
    constexpr std::string_view kAuto = "AUTO";
    return word.size() == kAuto.size() &&
           std::equal(word.begin(), word.end(), kAuto.begin(), [](char a, char b) {
               // Only the word is folded; the constant is already in capitals.
               return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
           });
}

// A value that may be AUTO: the box value, or the next real after any word.
float ReadRealOrAuto(Lexer& lexer, float automatic)
{
    // A word that is not AUTO is dropped, and the value then comes from the ReadReal below.
    if (lexer.Kind() == kLexIdentifier) {
        const std::string word = lexer.ReadIdentifier();
        if (IsAuto(word)) return automatic;
    }
    return static_cast<float>(lexer.ReadReal());
}

}  // namespace

zoro::PhysicalBlock ReadCollisionBlock(std::string_view property_text, const zoro::BoundingBox& box)
{
    // The text is cut at the first zero byte (npos keeps all of it). The min keeps remove_prefix
    // in range when the text is shorter than the tag.
    std::string_view values = property_text.substr(0, property_text.find('\0'));
    values.remove_prefix(std::min(values.size(), kCollisionDataTag.size()));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
    Lexer lexer(Buffer(std::span<const std::uint8_t>(bytes, values.size())),
                /*hash_is_ordinary=*/false);

    const zoro::Vec3& h = box.half_extents;
    zoro::PhysicalBlock block;
    // The reads follow the order of the values in the text; the AUTO defaults are twice the half
    // extents and the box centre.
    block.mass = static_cast<float>(lexer.ReadReal());
    block.inertial_length.x = ReadRealOrAuto(lexer, 2 * h.x);
    block.inertial_length.y = ReadRealOrAuto(lexer, 2 * h.y);
    block.inertial_length.z = ReadRealOrAuto(lexer, 2 * h.z);
    block.restitution = static_cast<float>(lexer.ReadReal());
    block.center_of_mass.x = ReadRealOrAuto(lexer, box.center.x);
    block.center_of_mass.y = ReadRealOrAuto(lexer, box.center.y);
    block.center_of_mass.z = ReadRealOrAuto(lexer, box.center.z);
    return block;
}
