// Class identity in the host: every plug-in class has a pair of 32-bit numbers as its class id
// and belongs to one super class (what kind of thing it is: a scene exporter, a material, ...).
#pragma once

#include <cstdint>

namespace host {

using SuperClassId = std::uint32_t;

class Class_ID {
public:
    constexpr Class_ID() = default;
    constexpr Class_ID(std::uint32_t a, std::uint32_t b) : a_(a), b_(b) {}

    constexpr std::uint32_t PartA() const { return a_; }
    constexpr std::uint32_t PartB() const { return b_; }
    friend constexpr bool operator==(const Class_ID&, const Class_ID&) = default;

private:
    std::uint32_t a_ = 0;
    std::uint32_t b_ = 0;
};

// Super classes.
inline constexpr SuperClassId kSceneExportSuperClass = 0x00000A20;

// Classes of the host's own that plug-ins ask about.
inline constexpr Class_ID triObjectClassID{9, 0};          // the triangle-mesh object
inline constexpr Class_ID kStandardMaterialClassId{2, 0};  // the standard material
inline constexpr Class_ID kMultiMaterialClassId{0x200, 0}; // one material per face group
inline constexpr Class_ID kBitmapTextureClassId{0x240, 0}; // a texture map from a picture file

}  // namespace host
