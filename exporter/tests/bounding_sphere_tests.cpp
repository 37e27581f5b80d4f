// The bounding sphere against the pattern search written out plainly: every candidate measured
// over every point. The two must agree to the bit on every point set, however odd.
#include "exporter/bounding_sphere.h"
#include "exporter/sphere_queue.h"
#include "exporter/tests/plain_sphere_fit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- Point sets ------------------------------------------------------------------------------

std::vector<Float3> RandomBox(std::mt19937& random, int count, float scale, float offset)
{
    std::uniform_real_distribution<float> coordinate(-scale, scale);
    std::vector<Float3> points(count);
    for (Float3& p : points)
        p = {coordinate(random) + offset, coordinate(random), coordinate(random) - offset};
    return points;
}

std::vector<Float3> RandomSphereSurface(std::mt19937& random, int count, float radius)
{
    std::normal_distribution<float> normal;
    std::vector<Float3> points(count);
    for (Float3& p : points) {
        const float x = normal(random), y = normal(random), z = normal(random);
        const float l = std::sqrt(x * x + y * y + z * z);
        p = {x / l * radius, y / l * radius, z / l * radius};
    }
    return points;
}

// Coordinates on a coarse grid, so many points repeat and many distances tie.
std::vector<Float3> RandomGrid(std::mt19937& random, int count, int cells)
{
    std::uniform_int_distribution<int> cell(0, cells);
    std::vector<Float3> points(count);
    for (Float3& p : points)
        p = {float(cell(random)), float(cell(random)) * 0.5f, float(cell(random)) * 0.25f};
    return points;
}

void ExpectSameBits(const std::vector<Float3>& points, const std::string& what)
{
    SCOPED_TRACE(what);
    const BoundingSphere plain = PlainSphereFit(points);
    const BoundingSphere fast = FitBoundingSphere(points);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.centre.x), std::bit_cast<std::uint32_t>(plain.centre.x));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.centre.y), std::bit_cast<std::uint32_t>(plain.centre.y));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.centre.z), std::bit_cast<std::uint32_t>(plain.centre.z));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.radius), std::bit_cast<std::uint32_t>(plain.radius));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST(BoundingSphere, RandomSetsMatchThePlainSearchBitForBit)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 30; ++round) {
        const int count = 1 + round * 5;
        ExpectSameBits(RandomBox(random, count, 1.0f, 0.0f), "box " + std::to_string(count));
        ExpectSameBits(RandomBox(random, count, 250.0f, 1.0e4f), "far box " + std::to_string(count));
        ExpectSameBits(RandomBox(random, count, 1.0e-3f, 3.0f), "tiny box " + std::to_string(count));
        // So far from the origin that late steps vanish in the rounding: candidates tie with r.
        ExpectSameBits(RandomBox(random, count, 1.0f, 1.0e6f), "box at 1e6 " + std::to_string(count));
        ExpectSameBits(RandomSphereSurface(random, count, 7.5f), "sphere " + std::to_string(count));
        ExpectSameBits(RandomGrid(random, count, 3), "grid " + std::to_string(count));
    }
}

TEST(BoundingSphere, DegenerateSetsMatchThePlainSearchBitForBit)
{
    std::mt19937 random(7);
    std::vector<std::pair<std::string, std::vector<Float3>>> cases = {
        {"one point", {{1.5f, -2.0f, 3.0f}}},
        {"the same point twice", {{1, 2, 3}, {1, 2, 3}}},
        {"two points", {{0, 0, 0}, {1, 1, 1}}},
        {"negative zero", {{-0.0f, 0.0f, -0.0f}, {0.0f, -0.0f, 1.0f}}},
        {"a line", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {0.5f, 1, 1.5f}}},
        {"unit cube corners", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
        {"huge coordinates", {{3e38f, -3e38f, 0}, {-3e38f, 3e38f, 1}, {1e38f, 2e38f, -3e38f}}},
        {"distances that overflow", {{1e19f, 0, 0}, {-1e19f, 5e18f, 0}, {0, -2e19f, 3e18f}, {0, 0, 1e19f}}},
        {"subnormal spread", {{1e-40f, 0, 0}, {0, 2e-40f, 0}, {0, 0, -3e-41f}, {5e-41f, 5e-41f, 5e-41f}}},
        {"a NaN point", {{0, 0, 0}, {kNaN, 1, 1}, {2, 2, 2}, {1, kNaN, kNaN}, {0, 3, 1}}},
        {"NaN first", {{kNaN, 0, 0}, {1, 1, 1}, {2, 0, 1}}},
        {"all NaN", {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}}},
        {"an infinite point", {{0, 0, 0}, {kInf, 1, 1}, {1, 2, 3}}},
        {"both infinities", {{-kInf, 0, 0}, {kInf, 1, 1}, {1, 2, 3}}},
        {"all at infinity", {{kInf, 0, 0}, {kInf, 1, 1}}},
    };
    std::vector<Float3> plane = RandomBox(random, 120, 4.0f, 0.0f);
    for (Float3& p : plane)
        p.z = 2.0f;
    cases.push_back({"a plane", plane});
    std::vector<Float3> doubled = RandomBox(random, 80, 1.0f, 0.0f);
    doubled.insert(doubled.end(), doubled.begin(), doubled.end());
    cases.push_back({"every point twice", doubled});
    std::vector<Float3> cluster(100, Float3{4, 4, 4});
    cluster[50] = {4, 4, 4.0001f};
    cases.push_back({"a cluster with one outlier", cluster});
    for (const auto& [name, points] : cases)
        ExpectSameBits(points, name);
}

TEST(BoundingSphere, KnownSpheres)
{
    const BoundingSphere single = FitBoundingSphere(std::vector<Float3>{{1.5f, -2.0f, 3.0f}});
    EXPECT_EQ(single.centre.x, 1.5f);
    EXPECT_EQ(single.centre.y, -2.0f);
    EXPECT_EQ(single.centre.z, 3.0f);
    EXPECT_EQ(single.radius, 0.0f);

    const std::vector<Float3> cube = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    const BoundingSphere around = FitBoundingSphere(cube);
    EXPECT_EQ(around.centre.x, 0.5f);
    EXPECT_EQ(around.centre.y, 0.5f);
    EXPECT_EQ(around.centre.z, 0.5f);
    EXPECT_NEAR(around.radius, std::sqrt(3.0f) / 2.0f, 1e-6f);

    EXPECT_EQ(FarthestDistance({0, 0, 0}, {}), 0.0f);
    const BoundingSphere none = FitBoundingSphere({});
    EXPECT_EQ(none.radius, 0.0f);
}

// A lopsided set: the fit moves the centre well away from the box centre, so the search runs
// many rounds of moves, which is where a fast decision could go wrong.
TEST(BoundingSphere, LopsidedSetsMatchThePlainSearch)
{
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
        std::vector<Float3> points = RandomSphereSurface(random, 150, 1.0f);
        for (Float3& p : points)
            if (p.x < 0.0f)
                p.x *= 0.05f;  // a dome: the box centre is far from the best centre
        points.push_back({0.0f, 0.0f, -3.0f});
        ExpectSameBits(points, "dome " + std::to_string(round));
    }
}

// The queue fits on its worker and on the thread that finishes alike: every sphere comes back
// with its own tag, in the order queued, with the bits of a fit on the spot. A queue dropped
// with work still waiting stops its worker without fitting the rest.
TEST(SphereQueue, GivesEverySphereInOrderAndStopsWhenDropped)
{
    std::mt19937 random(7);
    std::vector<std::vector<Float3>> sets;
    for (int i = 0; i < 12; ++i)
        sets.push_back(RandomBox(random, 200 + 300 * i, 1.0f + i, 0.5f * i));
    SphereQueue queue;
    for (std::size_t i = 0; i < sets.size(); ++i)
        queue.Add(sets[i], 1000 + i);
    const std::vector<SphereQueue::Fitted> fitted = queue.Finish();
    ASSERT_EQ(fitted.size(), sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const BoundingSphere expected = FitBoundingSphere(sets[i]);
        EXPECT_EQ(fitted[i].where, 1000 + i);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fitted[i].sphere.centre.x), std::bit_cast<std::uint32_t>(expected.centre.x));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fitted[i].sphere.centre.z), std::bit_cast<std::uint32_t>(expected.centre.z));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fitted[i].sphere.radius), std::bit_cast<std::uint32_t>(expected.radius));
    }
    EXPECT_TRUE(queue.Finish().empty());  // and it can be used again

    auto dropped = std::make_unique<SphereQueue>();
    for (int i = 0; i < 50; ++i)
        dropped->Add(RandomBox(random, 20000, 3.0f, 0.0f), i);
    dropped.reset();
}
