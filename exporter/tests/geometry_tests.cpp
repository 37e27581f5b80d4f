/*
 * Tests FaceNormal: the unit normal follows the corner order, so swapping two corners flips its
 * sign, and corners that span no area give the zero vector.
 */
#include "exporter/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(FaceNormal, UnitNormalOfTheCornerOrder)
{
    // (2, 0, 0) crossed with (0, 3, 0) is (0, 0, 6), which normalises to (0, 0, 1) whatever the
    // edge lengths.
    const Float3 ccw[3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
    const Float3 n = FaceNormal(ccw);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 1.0f);

    const Float3 cw[3] = {{0, 0, 0}, {0, 3, 0}, {2, 0, 0}};
    EXPECT_EQ(FaceNormal(cw).z, -1.0f);

    // Two edges from the first corner, (-1, 1, 0) and (-1, 0, 1), cross to (1, 1, 1), so each
    // component is 1/sqrt(3), about 0.577.
    const Float3 slanted[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Float3 s = FaceNormal(slanted);
    EXPECT_NEAR(s.x, 1.0f / std::sqrt(3.0f), 1e-6f);
    EXPECT_EQ(s.x, s.y);
    EXPECT_EQ(s.y, s.z);
}

// A face of no area has no direction: (0, 0, 0), never NaN from a division by zero.
TEST(FaceNormal, NoAreaGivesZero)
{
    // The empty list is a case too: with no corners at all the result must still be zero.
    const std::vector<std::pair<std::string, std::vector<Float3>>> cases = {
        {"one point three times", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
        {"two equal corners", {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}}},
        {"collinear", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}}},
        {"no corners", {}},
    };
    for (const auto& [name, points] : cases) {
        SCOPED_TRACE(name);
        const Float3 n = FaceNormal(points);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, 0.0f);
    }
}
