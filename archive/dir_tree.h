// The name tree of an archive and its DIR file.
//
// A DIR file is a prefix tree of member names written node by node in depth-first pre-order.
// Every record is the node's character byte and a flags byte; a node at which a member name
// ends adds the member's offset and length in the PAK (unsigned 32-bit little-endian), so a
// record is 2 or 10 bytes long. After a record come the records of its child list (when
// DIR_HAS_CHILDREN is set), then the record of its next sibling (when DIR_MORE_SIBLINGS is
// set). No header, count or terminator: an archive without members has a 0-byte DIR.
//
// Letters compare without regard to case, so names that differ only in case are one member;
// a node keeps the spelling of the name that created it. Insert puts new nodes at the head of
// their sibling list, so reading a DIR and writing it back reverses every sibling list.
//
// Member names are byte strings of 1 to kMaxMemberNameLength bytes without a zero byte.
// ParseDir checks every length before it reads and reports damage instead of reading past
// the input; it never recurses, so hostile input cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint8_t DIR_MORE_SIBLINGS = 0x80;
inline constexpr std::uint8_t DIR_HAS_CHILDREN = 0x40;
inline constexpr std::uint8_t DIR_IS_MEMBER = 0x08;

// Longest member name the tree accepts and a DIR may hold. Member names are relative file
// paths; this is four times the longest path the original platform allows.
inline constexpr std::size_t kMaxMemberNameLength = 1024;

// Whether the tree can hold `name`: 1 to kMaxMemberNameLength bytes, no zero byte.
bool IsValidMemberName(std::string_view name);

// One member as listed: its name (spelled as stored in the tree), offset and length.
struct PakEntry {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;

    friend bool operator==(const PakEntry&, const PakEntry&) = default;
};

// Readable failure output for tests.
std::ostream& operator<<(std::ostream& out, const PakEntry& entry);

// Called with one member's name, offset and length.
using MemberVisitor =
    std::function<void(std::string_view name, std::uint32_t offset, std::uint32_t length)>;

// One node of the tree: one character of one or more names. Only DIR_IS_MEMBER is kept in
// `flags`; the other two flags are computed when writing.
struct DirNode {
    std::unique_ptr<DirNode> next;   // next sibling
    std::unique_ptr<DirNode> child;  // first child
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint8_t flags = 0;
    std::uint8_t character = 0;
};

// The member names of one archive. Owns its nodes; movable, not copyable.
class DirTree {
public:
    DirTree() = default;
    DirTree(DirTree&&) noexcept = default;
    DirTree& operator=(DirTree&& other) noexcept;
    ~DirTree();

    // Records `name` with its offset and length, replacing the member it names if any.
    // Returns false, changing nothing, for an empty name, a name with a zero byte or one
    // longer than kMaxMemberNameLength.
    bool Insert(std::string_view name, std::uint32_t offset, std::uint32_t length);

    // The member `name` denotes (letter case ignored), or nothing.
    std::optional<PakEntry> Lookup(std::string_view name) const;

    // Every member in DIR order (pre-order, each sibling list in memory order).
    std::vector<PakEntry> ListEntries() const;
    // The same walk without building a list: `visit` gets each member's name (valid for the
    // call only), offset and length.
    void ForEachMember(const MemberVisitor& visit) const;
    std::size_t MemberCount() const;
    bool empty() const { return !first_; }

    // The DIR file of this tree.
    std::vector<std::uint8_t> Write() const;

    // Top-level sibling list, for callers that walk the nodes themselves.
    const DirNode* first() const { return first_.get(); }

    void Clear();

private:
    std::unique_ptr<DirNode> first_;
};

// Reads the members of a DIR file, in file order, handing each to `member`. On damage (a
// record cut short, a zero character, a name longer than kMaxMemberNameLength, bytes after the
// last record) returns false with a one-line description in `error`, after handing over the
// members read before the damage. Memory use does not grow with the input.
bool ParseDir(std::span<const std::uint8_t> dir, const MemberVisitor& member,
              std::string& error);

// Reads the members of a DIR file, in file order, into `entries` (appending). On damage (a
// record cut short, a zero character, a name longer than kMaxMemberNameLength, bytes after the
// last record) returns false with a one-line description in `error`; `entries` then holds
// the members read before the damage.
bool ParseDir(std::span<const std::uint8_t> dir, std::vector<PakEntry>& entries,
              std::string& error);

// The DIR file that results from inserting `entries` in order into an empty tree and writing
// it. Entries whose names the tree refuses are left out.
std::vector<std::uint8_t> WriteDir(std::span<const PakEntry> entries);
