#include "core/point_sequence.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tessaly {
namespace {

FunctionPoint numbered(int id) {
    FunctionPoint point;
    point.x = id;
    point.selected = static_cast<std::uint8_t>(id % 3 == 0);
    return point;
}

void expect_same(const PointSequence& sequence, const std::vector<FunctionPoint>& reference) {
    ASSERT_EQ(sequence.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(sequence[i], reference[i]) << "index " << i;
    EXPECT_EQ(sequence.to_vector(), reference);
}

// Random inserts, appends and erasures against a plain vector: crosses many block splits
// and merges, at the front, the back and in between.
TEST(PointSequence, BehavesLikeAVectorUnderRandomEdits) {
    std::mt19937 random(7);
    PointSequence sequence;
    std::vector<FunctionPoint> reference;
    int next_id = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 1500; ++i) {
            FunctionPoint point = numbered(next_id++);
            std::size_t at = random() % (reference.size() + 1);
            if (i % 5 == 0) at = 0;
            if (i % 7 == 0) at = reference.size();
            sequence.insert(at, point);
            reference.insert(reference.begin() + static_cast<std::ptrdiff_t>(at), point);
        }
        expect_same(sequence, reference);
        int modulus = round % 2 == 0 ? 3 : 1;  // every other round removes almost everything
        auto remove = [&](const FunctionPoint& p) { return static_cast<int>(p.x) % (modulus + 1) != 0; };
        sequence.erase_if(remove);
        std::erase_if(reference, remove);
        expect_same(sequence, reference);
    }
    sequence.writable(5).y = 42;
    reference[5].y = 42;
    expect_same(sequence, reference);
}

TEST(PointSequence, EqualityIgnoresBlockLayout) {
    PointSequence appended, inserted_at_front;
    for (int i = 0; i < 600; ++i) appended.push_back(numbered(i));
    for (int i = 599; i >= 0; --i) inserted_at_front.insert(0, numbered(i));
    EXPECT_EQ(appended, inserted_at_front);
    inserted_at_front.writable(300).x = -1;
    EXPECT_FALSE(appended == inserted_at_front);
}

// Copies share blocks; a change through any way in must leave the other copy as it was.
TEST(PointSequence, CopiesAreIndependentThoughTheyShareBlocks) {
    PointSequence original;
    for (int i = 0; i < 1000; ++i) original.push_back(numbered(i));
    const std::vector<FunctionPoint> before = original.to_vector();
    const std::vector<std::function<void(PointSequence&)>> changes = {
        [](PointSequence& s) { s.writable(500).x = -7; },
        [](PointSequence& s) { s.insert(10, numbered(-1)); },
        [](PointSequence& s) { s.push_back(numbered(-1)); },
        [](PointSequence& s) { s.erase_if([](const FunctionPoint& p) { return p.x > 990; }); },
        [](PointSequence& s) { s.update_each([](FunctionPoint& p) { p.selected = 1; }); },
        [](PointSequence& s) { s.clear(); },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        SCOPED_TRACE(k);
        PointSequence copy = original;
        EXPECT_EQ(copy.generation(), original.generation());
        changes[k](copy);
        EXPECT_NE(copy.generation(), original.generation());
        EXPECT_EQ(original.to_vector(), before);
        EXPECT_FALSE(copy == original);
        // And the other way round: the original changes, the copy keeps what it had.
        PointSequence kept = original;
        changes[k](original);
        EXPECT_EQ(kept.to_vector(), before);
        original = kept;
    }
}

// An update that leaves a record as it was stores nothing: the blocks stay shared and the
// generation stays, so a snapshot costs nothing and a view keeps what it worked out.
TEST(PointSequence, UpdateThatChangesNothingKeepsTheSharedBlocks) {
    PointSequence original;
    for (int i = 0; i < 1000; ++i) original.push_back(numbered(i));
    original.writable(3).x = NAN;  // equal to itself byte for byte, though not by ==
    PointSequence copy = original;
    copy.update_each([](FunctionPoint& p) { p.y = 0; });
    EXPECT_EQ(copy.generation(), original.generation());
    copy.update_each([](FunctionPoint& p) { p.y = p.x == 700 ? 1 : 0; });
    EXPECT_NE(copy.generation(), original.generation());
    EXPECT_EQ(copy[700].y, 1);
    EXPECT_EQ(original[700].y, 0);
    EXPECT_EQ(&copy[0], &original[0]) << "the untouched first block is still the same block";
    EXPECT_NE(&copy[700], &original[700]);
}

}  // namespace
}  // namespace tessaly
