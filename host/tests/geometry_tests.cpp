/*
 * Checks the host's matrix arithmetic (product order, inverse, and the inverse of a singular
 * matrix) and VertexWelder, which numbers values by exact bytes in order of first appearance and
 * keeps those numbers as its table grows.
 */
#include "host/sdk/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/vertex_welder.h"

namespace {

using host::Matrix3;
using host::Point3;

// All four rows are compared, the last being the move, within 1e-5 because an inverse in floats is
// not exact.
void ExpectNear(const Matrix3& a, const Matrix3& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.Row(r)[c], b.Row(r)[c], 1e-5f) << r << "," << c;
}

TEST(HostGeometry, ProductAppliesTheFirstTransformFirst) {
    // a: scale x by 2; b: move by (1, 0, 0). p * (a * b) = (p * a) * b.
    const Matrix3 a({2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
    const Matrix3 b({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    EXPECT_EQ(Point3(1, 1, 1) * (a * b), Point3(3, 1, 1));
    // b first moves (1, 1, 1) to (2, 1, 1), then a doubles x, giving 4.
    EXPECT_EQ(Point3(1, 1, 1) * (b * a), Point3(4, 1, 1));
}

TEST(HostGeometry, InverseUndoesATurnScaleAndMove) {
    // A quarter turn about y with scale 2, then a move by (1, 2, 3); both orders of the product
    // must give the identity.
    const Matrix3 m({0, 0, -2}, {0, 1, 0}, {2, 0, 0}, {1, 2, 3});
    ExpectNear(m * host::Inverse(m), Matrix3());
    ExpectNear(host::Inverse(m) * m, Matrix3());
}

TEST(HostGeometry, SingularMatrixHasTheIdentityAsInverse) {
    // The zero third row flattens z, so there is no inverse and Inverse gives the identity instead
    // of failing.
    const Matrix3 flat({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {5, 5, 5});
    EXPECT_EQ(host::Inverse(flat), Matrix3());
}

TEST(VertexWelder, KeepsFirstAppearanceOrderAndExactBytes) {
    VertexWelder<3> welder;
    EXPECT_EQ(welder.Add({1, 2, 3}), 0u);
    EXPECT_EQ(welder.Add({0.0f, 0, 0}), 1u);
    EXPECT_EQ(welder.Add({1, 2, 3}), 0u);
    // Values are matched by bit pattern, so -0.0 gets its own index although it equals 0.0 as a
    // float.
    EXPECT_EQ(welder.Add({-0.0f, 0, 0}), 2u);  // another bit pattern: kept apart
    EXPECT_EQ(welder.values().size(), 3u);
}

TEST(VertexWelder, GrowsPastItsFirstTable) {
    // Starting from a table of 1, each of 10000 distinct values gets the next index, and re-adding
    // every 777th after the growth must return its first index.
    VertexWelder<2> welder(1);
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(welder.Add({float(i), 0.5f}), std::uint32_t(i));
    for (int i = 0; i < 10000; i += 777) EXPECT_EQ(welder.Add({float(i), 0.5f}), std::uint32_t(i));
}

}  // namespace
