/*
 * Tests reading a collision property block against a bounding box. It covers AUTO values taken
 * from the box, label words, lexical errors with the token where reading stopped, independence
 * from the locale, and exact recognition of the tag.
 */
#include "exporter/collision_block.h"

#include "common/error.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The box from (-1, 0, -2) to (1, 4, 2).
const zoro::Vec3 kCorners[] = {{-1, 0, -2}, {1, 4, 2}, {0, 1, 0}};

TEST(CollisionBlockTest, BoundingBoxFromAllPositions)
{
    // kCorners span x from -1 to 1, y from 0 to 4 and z from -2 to 2, giving centre (0, 2, 0) and
    // half extents (1, 2, 2). No positions give a default box.
    const zoro::BoundingBox box = CollisionBoundingBox(kCorners);
    EXPECT_EQ(box.center, (zoro::Vec3{0, 2, 0}));
    EXPECT_EQ(box.half_extents, (zoro::Vec3{1, 2, 2}));
    EXPECT_EQ(CollisionBoundingBox({}), zoro::BoundingBox{});
}

TEST(CollisionBlockTest, AutoTakesBoxSizeAndCentreInAnyCase)
{
    const zoro::BoundingBox box = CollisionBoundingBox(kCorners);
    // The second text shows AUTO in any case, values separated by spaces, and both // and #
    // comments skipped.
    const char* texts[] = {
        "[CollisionData]\n100.0\nAUTO AUTO AUTO\n0.5\nAUTO AUTO AUTO\n",
        "[CollisionData] 100.0 auto Auto aUTO 0.5 // restitution\n auto AUTO auto # centre",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const zoro::PhysicalBlock block = ReadCollisionBlock(text, box);
        EXPECT_EQ(block.mass, 100.0f);
        // AUTO lengths are the full box size, twice the half extents: (2, 4, 4). AUTO centre of
        // mass is the box centre.
        EXPECT_EQ(block.inertial_length, (zoro::Vec3{2, 4, 4}));
        EXPECT_EQ(block.restitution, 0.5f);
        EXPECT_EQ(block.center_of_mass, (zoro::Vec3{0, 2, 0}));
    }
}

TEST(CollisionBlockTest, WordsBeforeTheSixOptionalValuesAreLabels)
{
    // The words lx=, ly, comX, y and z= are skipped. "2." reads as 2, AUTO for the third length
    // takes the box's 4, and everything after the eighth value is ignored.
    const zoro::PhysicalBlock block = ReadCollisionBlock(
        "[CollisionData] 2.5 lx= 1.5 ly 2. AUTO 0.25 comX -1.0 y 0.0 z= 3.75 trailing words 7",
        CollisionBoundingBox(kCorners));
    EXPECT_EQ(block.mass, 2.5f);
    EXPECT_EQ(block.inertial_length, (zoro::Vec3{1.5f, 2, 4}));
    EXPECT_EQ(block.restitution, 0.25f);
    EXPECT_EQ(block.center_of_mass, (zoro::Vec3{-1, 0, 3.75f}));
}

// Each malformed block raises the lexer's error, naming the line and the token it stopped at.
TEST(CollisionBlockTest, MalformedBlocksRaiseTheLexicalError)
{
    struct Case {
        const char* name;
        const char* text;
        const char* current_token;
    };
    // Mass and restitution cannot be AUTO, an integer is not accepted as a value, and a missing
    // value stops at an empty token. An open quote reports the token before it.
    const Case cases[] = {
        {"AUTO as the mass", "[CollisionData] AUTO 1.0 1.0 1.0 0.5 1.0 1.0 1.0", "AUTO"},
        {"AUTO as the restitution", "[CollisionData] 1.0 1.0 1.0 1.0 auto 1.0 1.0 1.0", "auto"},
        {"an integer", "[CollisionData] 1.0 AUTO AUTO 5 0.5 AUTO AUTO AUTO", "5"},
        {"a label before the mass", "[CollisionData] mass 1.0 AUTO AUTO AUTO 0.5 AUTO AUTO AUTO",
         "mass"},
        {"a missing value", "[CollisionData] 1.0 AUTO AUTO AUTO 0.5 AUTO AUTO", ""},
        {"an open string", "[CollisionData] 1.0 \"AUTO AUTO AUTO 0.5 AUTO AUTO AUTO", "1.0"},
        {"nothing at all", "[CollisionData]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadCollisionBlock(c.text, {});
            ADD_FAILURE() << "accepted";
        } catch (const ErrorException& error) {
            EXPECT_NE(error.message().find("Error! Line: 1:\nCurrent Line:" +
                                           std::string(c.current_token) + "\nFile Data:\n"),
                      std::string::npos)
                << error.message();
        }
    }
}

// A user's locale (which Qt puts in force) never changes how numbers read.
TEST(CollisionBlockTest, ReadsPointsInADecimalCommaLocale)
{
    // The locale is held in an optional so reset restores it before the checks run.
    std::optional<DecimalCommaLocale> comma_locale(std::in_place);
    if (!comma_locale->ok()) GTEST_SKIP() << "no decimal comma locale can be made here";
    const zoro::PhysicalBlock block =
        ReadCollisionBlock("[CollisionData] 1.5 AUTO AUTO AUTO 0.25 AUTO AUTO -2.75", {});
    comma_locale.reset();
    EXPECT_EQ(block.mass, 1.5f);
    EXPECT_EQ(block.restitution, 0.25f);
    EXPECT_EQ(block.center_of_mass.z, -2.75f);
}

TEST(CollisionBlockTest, RecognisesTheTagExactly)
{
    // The tag must open the text, in exactly this case and in full.
    EXPECT_TRUE(IsCollisionBlock("[CollisionData]\n1.0"));
    EXPECT_FALSE(IsCollisionBlock("[collisiondata]\n1.0"));
    EXPECT_FALSE(IsCollisionBlock(" [CollisionData]"));
    EXPECT_FALSE(IsCollisionBlock("[Collision"));
}

}  // namespace
