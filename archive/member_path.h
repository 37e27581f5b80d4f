// Where an archive member may be extracted to.
//
// A member name's parts are separated by `\` (the archive's own separator) or `/` (which the
// host would take as one). Extraction turns every part but the last into a folder under the
// destination. A name that could lead outside the destination is refused: an absolute name
// (leading `\` or `/`), a drive ("C:..."), or a ".." part; so is a name whose last part is
// empty, which names no file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MemberPath {
    std::vector<std::string> folders;  // non-empty parts before the file name, in order
    std::string file;
};

// The parts of `name`, or nothing with the reason in `why`.
std::optional<MemberPath> SplitMemberPath(std::string_view name, std::string& why);
