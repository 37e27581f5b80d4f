/*
 * Splits a member name on `\` or `/` into folder parts and a last file part, refusing names that
 * are empty, absolute, start with a drive, contain "..", or end with a separator.
 */
#include "archive/member_path.h"

std::optional<MemberPath> SplitMemberPath(std::string_view name, std::string& why) {
    auto refuse = [&](const char* reason) -> std::optional<MemberPath> {
        why = reason;
        return std::nullopt;
    };
    if (name.empty()) return refuse("the name is empty");
    if (name[0] == '\\' || name[0] == '/') return refuse("the name is absolute");
    if (name.size() >= 2 && name[1] == ':') return refuse("the name starts with a drive");

    MemberPath path;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("\\/", start);
        const std::string_view part =
            name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // This is checked before the end test, so a last part of ".." is refused too.
        if (part == "..") return refuse("the name has a \"..\" part");
        if (end == std::string_view::npos) {
            if (part.empty()) return refuse("the name ends with a separator");
            path.file = part;
            return path;
        }
        // Doubled separators leave empty parts that are skipped: "a//b" gives folders {"a"} and
        // file "b".
        if (!part.empty()) path.folders.emplace_back(part);
        start = end + 1;
    }
}
