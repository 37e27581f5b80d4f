// The bounding sphere of a mesh: a pattern search that shrinks a sphere around the points.
//
//   const BoundingSphere sphere = FitBoundingSphere(positions);
//   Write(sphere.centre); Write(sphere.radius);
//
// FitBoundingSphere, in 32-bit floats throughout:
//  1. Box: min and max per axis, starting from the first point (a coordinate compares as
//     `p < min` / `p > max`, so a NaN coordinate never widens the box). Centre
//     c = min + (max - min) * 0.5; radius r = FarthestDistance(c); step s = length of max - min;
//     threshold t = s * 0.001.
//  2. At most 1,000 times, leaving at the start of a round when s <= t:
//     a. Try c + s*d for d = +x, -x, +y, -y, +z, -z in this order; at the first whose farthest
//        distance is strictly below r, move c by (s * 0.5) * d.
//     b. Otherwise, for each point p in order with d = p - c and L = |d| > 0, try
//        B1 = (0, -dz/L, dy/L), B2 = (-dz/L, 0, dx/L), B3 = (-dy/L, dx/L, 0) as c + s*B1,
//        c + s*(-B1), c + s*B2, c + s*(-B2), c + s*B3, c + s*(-B3); at the first that is strictly
//        closer, move c by (s * 0.5) times that direction and end the scan.
//     c. If nothing moved, halve s.
//     d. r = FarthestDistance(c).
//  3. The result is c and r.
// Written out plainly, round b costs a full pass over the points for each of up to six
// candidates per point. This implementation gives bit for bit the same centre and radius while
// deciding most candidates from a handful of points (see bounding_sphere.cpp); 65,536 points fit
// well under a second.
#pragma once

#include "exporter/geometry.h"

#include <span>

struct BoundingSphere {
    Float3 centre;
    float radius = 0;
};

// The largest distance from `centre` to any point: the square root of the largest squared
// distance dx*dx + dy*dy + dz*dz (a strictly greater value replaces the kept one, starting from
// 0, so points with a NaN coordinate never count). 0 for no points.
float FarthestDistance(Float3 centre, std::span<const Float3> points);

// See above. No points: centre (0, 0, 0), radius 0. One point: that point, radius 0.
BoundingSphere FitBoundingSphere(std::span<const Float3> points);
