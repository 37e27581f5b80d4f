/*
 * Builds, searches, lists and serialises the case-insensitive prefix tree of member names, and
 * parses DIR bytes back into members. Each node owns its next sibling and first child through
 * unique_ptr, so DirTree itself holds only the top-level list. Insertion walks sibling lists with
 * FindSibling, while listing, writing and parsing all handle names in the same depth-first
 * pre-order. Teardown goes through FreeIteratively so that neither long sibling chains nor deep
 * child chains nest destructor calls. ParseDir works on the raw bytes alone and never builds a
 * tree, while WriteDir builds one from entries and serialises it.
 */
#include "archive/dir_tree.h"

#include <cstdio>
#include <ostream>

namespace {

// Folds only ASCII A-Z; every other byte, including those from 0x80 up, compares exactly.
unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool SameCharacter(unsigned char a, unsigned char b) { return FoldCase(a) == FoldCase(b); }

// Linear scan of one sibling list: returns the first node whose character equals c ignoring case,
// or null for an empty list.
template <typename Node>
Node* FindSibling(Node* list, unsigned char c) {
    for (Node* node = list; node; node = node->next.get())
        if (SameCharacter(node->character, c)) return node;
    return nullptr;
}

// Little-endian: 0x01020304 is emitted as the bytes 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Depth is bounded by kMaxMemberNameLength, so recursion over children is safe here;
// siblings are walked in a loop.
void WriteList(const DirNode* node, std::vector<std::uint8_t>& out) {
    for (; node; node = node->next.get()) {
        // Only the member bit is taken from the node; the two structure bits are recomputed from
        // the pointers, so no other bit of flags reaches the file.
        std::uint8_t flags = node->flags & DIR_IS_MEMBER;
        if (node->next) flags |= DIR_MORE_SIBLINGS;
        if (node->child) flags |= DIR_HAS_CHILDREN;
        out.push_back(node->character);
        out.push_back(flags);
        // Offset and length follow only for member nodes, making the record 10 bytes instead of 2,
        // which is what ParseDir expects.
        if (flags & DIR_IS_MEMBER) {
            PutU32(out, node->offset);
            PutU32(out, node->length);
        }
        // Children are written right after their parent's record and before its next sibling,
        // giving the pre-order ParseDir relies on.
        if (node->child) WriteList(node->child.get(), out);
    }
}

// name holds the stored characters from the top list down to the current node; each iteration
// pushes one and pops it again, so name is unchanged on return.
void VisitList(const DirNode* node, std::string& name, const MemberVisitor& visit) {
    for (; node; node = node->next.get()) {
        name.push_back(static_cast<char>(node->character));
        if (node->flags & DIR_IS_MEMBER) visit(name, node->offset, node->length);
        if (node->child) VisitList(node->child.get(), name, visit);
        name.pop_back();
    }
}

// Frees a whole list without recursion (long chains would nest one destructor call per node)
// and without memory of its own (it runs in destructors, also after memory ran out): a node
// with a child is rotated so that its child takes its place, until the front node has none
// and can go.
void FreeIteratively(std::unique_ptr<DirNode> node) {
    while (node) {
        // Rotation example: for a front node A with child B, B's former next sibling becomes A's
        // child and A becomes B's next sibling, so B moves to the front; a childless front node is
        // released, so every node is freed exactly once.
        if (node->child) {
            std::unique_ptr<DirNode> child = std::move(node->child);
            node->child = std::move(child->next);
            child->next = std::move(node);
            node = std::move(child);
        } else {
            std::unique_ptr<DirNode> next = std::move(node->next);
            node = std::move(next);  // frees the old front node, which owns nothing now
        }
    }
}

}  // namespace

bool IsValidMemberName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxMemberNameLength &&
           name.find('\0') == std::string_view::npos;
}

std::ostream& operator<<(std::ostream& out, const PakEntry& entry) {
    return out << '{' << entry.name << ' ' << entry.offset << ' ' << entry.length << '}';
}

DirTree& DirTree::operator=(DirTree&& other) noexcept {
    // Self-move is skipped so that first_ is not freed and then taken from itself.
    if (this != &other) {
        FreeIteratively(std::move(first_));
        first_ = std::move(other.first_);
    }
    return *this;
}

DirTree::~DirTree() { FreeIteratively(std::move(first_)); }

void DirTree::Clear() { FreeIteratively(std::move(first_)); }

bool DirTree::Insert(std::string_view name, std::uint32_t offset, std::uint32_t length) {
    // A refused name returns before anything is allocated, so the tree stays unchanged.
    if (!IsValidMemberName(name)) return false;
    std::unique_ptr<DirNode>* list = &first_;
    std::size_t i = 0;
    DirNode* node = nullptr;
    // Follows the longest existing prefix; list ends at the child list of the last matched node
    // (or the top list), where the first unmatched character belongs.
    for (; i < name.size(); ++i) {
        DirNode* found = FindSibling(list->get(), static_cast<unsigned char>(name[i]));
        if (!found) break;
        node = found;
        list = &found->child;
    }
    // Example: with "ab" stored, inserting "AC" matches 'a' ignoring case, stops at i = 1 and adds
    // a single node 'C' at the head of a's child list; the member then reads "aC".
    if (i < name.size()) {
        // Build the missing tail as a chain, then hang it at the head of the failed list.
        auto head = std::make_unique<DirNode>();
        head->character = static_cast<std::uint8_t>(name[i]);
        node = head.get();
        for (std::size_t j = i + 1; j < name.size(); ++j) {
            node->child = std::make_unique<DirNode>();
            node = node->child.get();
            node->character = static_cast<std::uint8_t>(name[j]);
        }
        head->next = std::move(*list);
        *list = std::move(head);
    }
    // When every character matched, node is the existing last node: an existing member of that
    // name in any case gets its offset and length replaced, and a node that was only a prefix
    // becomes a member.
    node->flags |= DIR_IS_MEMBER;
    node->offset = offset;
    node->length = length;
    return true;
}

std::optional<PakEntry> DirTree::Lookup(std::string_view name) const {
    // An empty name would otherwise leave node null at the member check.
    if (name.empty()) return std::nullopt;
    const DirNode* list = first_.get();
    const DirNode* node = nullptr;
    std::string spelled;
    for (char c : name) {
        node = FindSibling(list, static_cast<unsigned char>(c));
        if (!node) return std::nullopt;
        // Collects the stored spelling, which is the name returned, not the caller's spelling.
        spelled.push_back(static_cast<char>(node->character));
        list = node->child.get();
    }
    // A path that exists only as a prefix of longer names is not a member.
    if (!(node->flags & DIR_IS_MEMBER)) return std::nullopt;
    return PakEntry{spelled, node->offset, node->length};
}

void DirTree::ForEachMember(const MemberVisitor& visit) const {
    std::string name;
    VisitList(first_.get(), name, visit);
}

std::vector<PakEntry> DirTree::ListEntries() const {
    std::vector<PakEntry> out;
    // Reuses the ForEachMember walk, so the order and the number of entries match it.
    ForEachMember([&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
        out.push_back({std::string(name), offset, length});
    });
    return out;
}

std::size_t DirTree::MemberCount() const {
    std::size_t count = 0;
    ForEachMember([&](std::string_view, std::uint32_t, std::uint32_t) { ++count; });
    return count;
}

std::vector<std::uint8_t> DirTree::Write() const {
    std::vector<std::uint8_t> out;
    WriteList(first_.get(), out);
    return out;
}

bool ParseDir(std::span<const std::uint8_t> dir, std::vector<PakEntry>& entries,
              std::string& error) {
    // Appends through the visitor overload, so entries keeps the members handed over before any
    // damage.
    return ParseDir(
        dir,
        [&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
            entries.push_back({std::string(name), offset, length});
        },
        error);
}

bool ParseDir(std::span<const std::uint8_t> dir, const MemberVisitor& member,
              std::string& error) {
    std::size_t pos = 0;
    std::string name;
    // For every open child list: whether its parent has a next sibling to read afterwards.
    std::vector<bool> parent_has_more;
    char message[160];
    // An empty DIR is an archive without members; error is left untouched.
    if (dir.empty()) return true;
    for (;;) {
        // pos only advances after a length check, so it never exceeds dir.size() and this
        // subtraction cannot wrap.
        if (dir.size() - pos < 2) {
            std::snprintf(message, sizeof message, "the file ends inside the record at byte %zu",
                          pos);
            error = message;
            return false;
        }
        const std::uint8_t character = dir[pos];
        const std::uint8_t flags = dir[pos + 1];
        if (character == 0) {
            std::snprintf(message, sizeof message, "a zero character at byte %zu", pos);
            error = message;
            return false;
        }
        // parent_has_more has one entry per enclosing node, so its size is the current depth;
        // cutting name there drops the previous node's characters and any finished subtree.
        name.resize(parent_has_more.size());
        name.push_back(static_cast<char>(character));
        if (flags & DIR_IS_MEMBER) {
            if (dir.size() - pos < 10) {
                std::snprintf(message, sizeof message,
                              "the file ends inside the record at byte %zu", pos);
                error = message;
                return false;
            }
            member(name, GetU32(&dir[pos + 2]), GetU32(&dir[pos + 6]));
            pos += 10;
        } else {
            pos += 2;
        }
        if (flags & DIR_HAS_CHILDREN) {
            // A child would make the name one byte longer, so the limit is checked before
            // descending; this also keeps parent_has_more below kMaxMemberNameLength entries.
            if (name.size() + 1 > kMaxMemberNameLength) {
                std::snprintf(message, sizeof message,
                              "a name longer than %zu bytes at byte %zu",
                              kMaxMemberNameLength, pos);
                error = message;
                return false;
            }
            parent_has_more.push_back((flags & DIR_MORE_SIBLINGS) != 0);
            continue;
        }
        // Example: records 'a' (children, more siblings), 'b' (member), 'c' (member) give "ab"
        // then "c": after 'b' the loop pops a's true and parsing continues at 'c' with name cut
        // back to depth 0.
        bool more = (flags & DIR_MORE_SIBLINGS) != 0;
        while (!more && !parent_has_more.empty()) {
            more = parent_has_more.back();
            parent_has_more.pop_back();
        }
        if (!more) break;  // the last top-level subtree has ended
    }
    // Input that ended its last top-level list but has bytes left over is reported as damage.
    if (pos < dir.size()) {
        std::snprintf(message, sizeof message, "%zu bytes follow the last record",
                      dir.size() - pos);
        error = message;
        return false;
    }
    return true;
}

std::vector<std::uint8_t> WriteDir(std::span<const PakEntry> entries) {
    DirTree tree;
    // Insert's result is ignored, which drops refused names; since new nodes go to the head of
    // their sibling list, siblings come out in reverse order of creation.
    for (const PakEntry& entry : entries) tree.Insert(entry.name, entry.offset, entry.length);
    return tree.Write();
}
