// The collision property block of a node: "[CollisionData]" followed by eight values, read with
// the Lexer ("#" and "//" comments allowed):
//
//   [CollisionData]
//   100.0        # mass: a real
//   AUTO AUTO AUTO   # inertial length X Y Z: a real, or AUTO for the box size on that axis
//   0.5          # coefficient of restitution: a real
//   AUTO AUTO AUTO   # centre of mass X Y Z: a real, or AUTO for the box centre on that axis
//
// A real needs its decimal point ("5" is refused, "5." and "5.0" are fine). AUTO may be in any
// letter case; the mass and the restitution cannot be AUTO. In the six other places any other
// word is taken as a label and skipped, so "comX= 1.5" reads 1.5. Text after the eighth value
// is not read.
#pragma once

#include "zoro/zoro_file.h"

#include <span>
#include <string_view>

inline constexpr std::string_view kCollisionDataTag = "[CollisionData]";

// True when the node's property text marks it as a collision node (exact letter case).
bool IsCollisionBlock(std::string_view property_text);

// Min and max per axis over all positions; centre and half extents. No positions: all zero.
zoro::BoundingBox CollisionBoundingBox(std::span<const zoro::Vec3> positions);

// The eight values of the block that `property_text` holds (everything after its first 15
// characters, up to a zero byte if there is one). A malformed block raises the Lexer's error
// (ErrorException) before anything is returned.
zoro::PhysicalBlock ReadCollisionBlock(std::string_view property_text, const zoro::BoundingBox& box);
