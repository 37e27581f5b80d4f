/*
 * Tests DirTree, a tree of member-name characters that Write turns into DIR bytes, and ParseDir,
 * which reads such bytes back into entries. Golden bytes fix the record layout. Other cases show
 * that letter case shares nodes and that siblings come out newest first. Over-long, empty or
 * zero-containing names are refused, and so is truncated DIR input or input with trailing bytes.
 */
#include "archive/dir_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A parse error fails the calling test with its message; whatever entries were read still come
// back.
std::vector<PakEntry> Parse(const Bytes& dir) {
    std::vector<PakEntry> entries;
    std::string error;
    EXPECT_TRUE(ParseDir(dir, entries, error)) << error;
    return entries;
}

std::vector<std::string> Names(const std::vector<PakEntry>& entries) {
    std::vector<std::string> names;
    for (const PakEntry& e : entries) names.push_back(e.name);
    return names;
}

// b.tga, then a.tga, then a.tga.bak: a sibling list, a shared prefix and a member that ends
// where another name goes on.
const Bytes kThreeMembers = {
    'a', 0xC0, '.', 0x40, 't', 0x40, 'g', 0x40,
    'a', 0x48, 3, 0, 0, 0, 4, 0, 0, 0,
    '.', 0x40, 'b', 0x40, 'a', 0x40,
    'k', 0x08, 7, 0, 0, 0, 2, 0, 0, 0,
    'b', 0x40, '.', 0x40, 't', 0x40, 'g', 0x40,
    'a', 0x08, 0, 0, 0, 0, 3, 0, 0, 0,
};

TEST(DirTree, OneNestedNameWritesTwelveRecords) {
    DirTree tree;
    // The 12 characters give 11 two-byte records of a character and DIR_HAS_CHILDREN. One 10-byte
    // record follows: 'a', DIR_IS_MEMBER, offset 0x01020304 low byte first, then length 5. That
    // makes 22 + 10 = 32 bytes.
    ASSERT_TRUE(tree.Insert("data\\car.tga", 0x01020304, 5));
    Bytes expected;
    for (char c : std::string("data\\car.tg")) {
        expected.push_back(static_cast<std::uint8_t>(c));
        expected.push_back(DIR_HAS_CHILDREN);
    }
    expected.insert(expected.end(), {'a', DIR_IS_MEMBER, 4, 3, 2, 1, 5, 0, 0, 0});
    EXPECT_EQ(tree.Write(), expected);
    EXPECT_EQ(expected.size(), 32u);
}

TEST(DirTree, GoldenBytesOfSiblingsAndPrefixMembers) {
    DirTree tree;
    tree.Insert("b.tga", 0, 3);
    tree.Insert("a.tga", 3, 4);
    tree.Insert("a.tga.bak", 7, 2);
    EXPECT_EQ(tree.Write(), kThreeMembers);
    // A member that ends at a node is listed before the names that go on from it, as a.tga before
    // a.tga.bak.
    EXPECT_EQ(tree.ListEntries(), (std::vector<PakEntry>{
                                      {"a.tga", 3, 4}, {"a.tga.bak", 7, 2}, {"b.tga", 0, 3}}));
    EXPECT_EQ(Parse(kThreeMembers), tree.ListEntries());
}

// Siblings are kept newest first, so inserting b then a lists a, b. The written DIR reads back as
// a, b, and re-inserting in that order lists b, a.
TEST(DirTree, ReadingReversesEverySiblingList) {
    DirTree tree;
    tree.Insert("b.tga", 0, 1);
    tree.Insert("a.tga", 1, 1);
    EXPECT_EQ(Names(tree.ListEntries()), (std::vector<std::string>{"a.tga", "b.tga"}));

    DirTree reread;
    for (const PakEntry& e : Parse(tree.Write())) reread.Insert(e.name, e.offset, e.length);
    EXPECT_EQ(Names(reread.ListEntries()), (std::vector<std::string>{"b.tga", "a.tga"}));
}

TEST(DirTree, LetterCaseSharesNodesAndKeepsFirstSpelling) {
    DirTree tree;
    tree.Insert("ABC.TGA", 0, 1);
    tree.Insert("abd.tga", 1, 2);
    tree.Insert("a.tga", 3, 3);  // reuses the A of ABC.TGA
    tree.Insert("A.TGA", 6, 4);  // the same member as a.tga
    // Each node keeps the spelling it was created with, so abd.tga reuses A and B and lists as
    // ABd.tga. A.TGA then reaches the member of a.tga, kept as A.tga, and only repoints it to
    // offset 6, length 4.
    EXPECT_EQ(tree.ListEntries(), (std::vector<PakEntry>{
                                      {"A.tga", 6, 4}, {"ABd.tga", 1, 2}, {"ABC.TGA", 0, 1}}));
    EXPECT_EQ(tree.MemberCount(), 3u);
    ASSERT_TRUE(tree.Lookup("abc.tga"));
    EXPECT_EQ(*tree.Lookup("abc.tga"), (PakEntry{"ABC.TGA", 0, 1}));
    EXPECT_FALSE(tree.Lookup("ab"));  // a path of nodes, but no member ends there
    EXPECT_FALSE(tree.Lookup("abc.tgax"));
    EXPECT_FALSE(tree.Lookup(""));
}

TEST(DirTree, EmptyTreeIsAnEmptyDir) {
    DirTree tree;
    // No members write zero bytes, and zero bytes parse as no members.
    EXPECT_TRUE(tree.Write().empty());
    EXPECT_TRUE(Parse({}).empty());
}

TEST(DirTree, InsertRefusesNamesTheFormatCannotHold) {
    DirTree tree;
    EXPECT_FALSE(tree.Insert("", 0, 0));
    EXPECT_FALSE(tree.Insert(std::string("a\0b", 3), 0, 0));
    EXPECT_FALSE(tree.Insert(std::string(kMaxMemberNameLength + 1, 'x'), 0, 0));
    // Refused names leave the tree without a single member.
    EXPECT_TRUE(tree.empty());
    EXPECT_TRUE(tree.Insert(std::string(kMaxMemberNameLength, 'x'), 0, 0));
    EXPECT_EQ(Parse(tree.Write()).size(), 1u);  // the longest name reads back
}

TEST(DirTree, EveryTruncatedPrefixIsDamage) {
    // Size 0 is skipped because empty input is a valid empty DIR.
    for (std::size_t size = 1; size < kThreeMembers.size(); ++size) {
        SCOPED_TRACE(size);
        Bytes prefix(kThreeMembers.begin(), kThreeMembers.begin() + size);
        std::vector<PakEntry> entries;
        std::string error;
        EXPECT_FALSE(ParseDir(prefix, entries, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(DirTree, DamageIsReported) {
    // kMaxMemberNameLength characters that all have children, then one more: a name one character
    // over the limit.
    Bytes too_deep;
    for (std::size_t i = 0; i < kMaxMemberNameLength; ++i) {
        too_deep.push_back('x');
        too_deep.push_back(DIR_HAS_CHILDREN);
    }
    too_deep.push_back('y');
    too_deep.push_back(0);
    struct Case {
        const char* what;
        Bytes dir;
        const char* error;
    } cases[] = {
        {"zero character", {'a', 0x40, 0, 0x08, 0, 0, 0, 0, 1, 0, 0, 0}, "zero character"},
        {"bytes after the last record", {'a', 0x08, 0, 0, 0, 0, 1, 0, 0, 0, 'b', 0},
         "2 bytes follow"},
        {"name too long", too_deep, "longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PakEntry> entries;
        std::string error;
        EXPECT_FALSE(ParseDir(c.dir, entries, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(DirTree, WriteDirInsertsInGivenOrder) {
    const std::vector<PakEntry> entries = {{"b.tga", 0, 3}, {"a.tga", 3, 4}, {"a.tga.bak", 7, 2}};
    EXPECT_EQ(WriteDir(entries), kThreeMembers);
}

TEST(DirTree, DeepAndWideTreesAreFreedAndListed) {
    DirTree tree;
    std::string name(kMaxMemberNameLength, 'd');
    tree.Insert(name, 1, 2);
    // Characters 1 to 255 each begin a two-character name beside a chain of maximal depth, so 256
    // members must come back after writing and parsing.
    for (int c = 1; c < 256; ++c) tree.Insert(std::string(1, static_cast<char>(c)) + "x", 0, 0);
    EXPECT_EQ(Parse(tree.Write()).size(), tree.MemberCount());
}

}  // namespace
