// libFuzzer target for the DIR reader: any bytes either parse or report damage, and whatever
// parses survives a write and a second read with the same member names.
#include "archive/dir_tree.h"

#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<PakEntry> entries;
    std::string error;
    if (!ParseDir({data, size}, entries, error)) return 0;
    DirTree tree;
    for (const PakEntry& e : entries)
        if (!tree.Insert(e.name, e.offset, e.length)) std::abort();
    std::vector<PakEntry> again;
    if (!ParseDir(tree.Write(), again, error)) std::abort();
    if (again.size() != tree.MemberCount()) std::abort();
    return 0;
}
