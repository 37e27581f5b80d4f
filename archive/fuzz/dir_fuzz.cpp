// libFuzzer target for the DIR reader and the archive check: any bytes either parse or report
// damage, and both readings (with and without a list) agree. Whatever parses goes into a tree
// in which every member is found by its name in any letter case, with its offset and length;
// the tree's listing, its walk and its member count agree; and the DIR written from it reads
// back to the same members. The check of the same bytes as a DIR, with a PAK taken from the
// input, never reads outside either, reports a DIR that does not parse, and counts the members
// the tree holds.
#include "archive/archive_check.h"
#include "archive/dir_tree.h"
#include "folded_name.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Members by folded name; the last one read wins, as in the tree.
std::map<std::string, PakEntry> ByName(const std::vector<PakEntry>& entries) {
    std::map<std::string, PakEntry> members;
    for (const PakEntry& e : entries) members[FoldedName(e.name)] = e;
    return members;
}

bool SameMembers(const std::map<std::string, PakEntry>& a, const std::map<std::string, PakEntry>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || i->second.offset != j->second.offset || i->second.length != j->second.length)
            return false;
    return true;
}

void CheckTree(const std::vector<PakEntry>& entries) {
    DirTree tree;
    for (const PakEntry& e : entries)
        if (!tree.Insert(e.name, e.offset, e.length)) std::abort();
    const std::map<std::string, PakEntry> expected = ByName(entries);
    if (tree.MemberCount() != expected.size()) std::abort();
    for (const auto& [folded, entry] : expected) {
        std::string other_case = entry.name;
        for (char& c : other_case) c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
        for (const std::string& name : {entry.name, other_case}) {
            const std::optional<PakEntry> found = tree.Lookup(name);
            if (!found || found->offset != entry.offset || found->length != entry.length) std::abort();
        }
    }
    const std::vector<PakEntry> listed = tree.ListEntries();
    std::vector<PakEntry> walked;
    tree.ForEachMember([&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
        walked.push_back({std::string(name), offset, length});
    });
    if (listed != walked || !SameMembers(ByName(listed), expected)) std::abort();

    std::vector<PakEntry> again;
    std::string error;
    if (!ParseDir(tree.Write(), again, error) || !SameMembers(ByName(again), expected)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> dir(data, size);
    std::vector<PakEntry> entries;
    std::string error;
    const bool parsed = ParseDir(dir, entries, error);
    if (parsed != error.empty()) std::abort();

    std::size_t visited = 0;
    std::string visit_error;
    const bool walked = ParseDir(dir, [&](std::string_view, std::uint32_t, std::uint32_t) { ++visited; }, visit_error);
    if (walked != parsed || visited != entries.size() || visit_error != error) std::abort();

    if (parsed) CheckTree(entries);

    // The input's last 64 bytes serve as a PAK: the check must stay inside both.
    const std::span<const std::uint8_t> pak = dir.last(std::min<std::size_t>(size, 64));
    const ArchiveCheck check = CheckArchiveBytes(dir, pak, "fuzz.dir", "fuzz.pak");
    if (!parsed && check.ok()) std::abort();
    if (parsed && check.members != ByName(entries).size()) std::abort();
    return 0;
}
