/*
 * Matches entry names against a Windows-style pattern and lists the matching entries of a folder
 * with their kind, size and identity. WildcardMatch runs the glob matcher and, for a pattern
 * ending in ".*", retries without that suffix. FindMatches reads the folder once and filters names
 * through WildcardMatch. It then examines each match relative to the open folder handle and sorts
 * the list with a case-folding comparison.
 */
#include "common/wildcard_search.h"

#include <algorithm>

#include <dirent.h>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Only ASCII capitals are folded, so bytes of other encodings compare exactly, whatever the
// locale.
unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Glob matching with one backtrack point: linear in practice, never recursive.
bool MatchGlob(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    // star holds the last '*' seen and resume the name position it was matched against; on a
    // mismatch the star takes one more character and matching restarts after it. Example: "a*c"
    // against "abxc": the star first takes nothing, 'b' fails against 'c', resume becomes 2, then
    // 3, and the final 'c' matches.
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Folded bytes decide first, then the shorter name, then exact bytes, so "Car" and "car" always
// land in the same order ("Car" first, as 'C' is below 'c').
bool LessIgnoringCase(const FoundEntry& a, const FoundEntry& b) {
    const std::size_t common = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = Fold(a.name[i]), y = Fold(b.name[i]);
        if (x != y) return x < y;
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (MatchGlob(pattern, name)) return true;
    // Only a name with no dot at all gets the second try, so "car.*" matches "car" through the
    // pattern "car".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return MatchGlob(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

std::vector<FoundEntry> FindMatches(const std::string& folder, std::string_view pattern) {
    std::vector<FoundEntry> found;
    // prefix below is only used to bound the full path length; where is never empty, so back() is
    // valid.
    const std::string where = folder.empty() ? "." : folder;
    DIR* dir = ::opendir(where.c_str());
    if (!dir) return found;
    std::string prefix = where;
    if (prefix.back() != '/') prefix.push_back('/');
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(pattern, name)) continue;
        FoundEntry match;
        match.name = name;
        // Callers open the entry by its full path: one too long for the system is of no use.
        if (prefix.size() + name.size() >= PATH_MAX) continue;
        // Looked up in the open folder: one step instead of a walk of the whole path.
        struct stat status{};
        // AT_SYMLINK_NOFOLLOW reports the link itself so is_link can be set. The second lookup
        // follows it to the target's kind, size and identity. A dangling link keeps an all-zero
        // status and so counts as neither folder nor file.
        if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // vanished meanwhile
        if (S_ISLNK(status.st_mode)) {
            match.is_link = true;
            if (::fstatat(::dirfd(dir), entry->d_name, &status, 0) != 0) status = {};
        }
        match.is_folder = S_ISDIR(status.st_mode);
        if (S_ISREG(status.st_mode)) match.size = static_cast<std::uint64_t>(status.st_size);
        match.device = status.st_dev;
        match.inode = status.st_ino;
        found.push_back(std::move(match));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), LessIgnoringCase);
    return found;
}
