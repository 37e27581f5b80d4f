// The recent document list: the archives opened last, newest first in the File menu's
// "Recent &Files" submenu, kept in the settings store under
//   HKEY_CURRENT_USER\Software\Velmar Games\Kelvane2\Kelvane2\Recent Document List
// as "DocumentCount" (REG_DWORD, the most entries kept, not the current count) and
// "Document1" (newest) to "Document<n>" (REG_SZ).
//
// Bounds: the menu has sixteen command ids, so a stored "DocumentCount" is clamped to 1..16
// (4 when missing). A path of 260 bytes or more does not fit the list's slots and is not
// remembered. Paths are made absolute before they are stored. Letter case is ignored when a
// path is compared with the entries, so reopening an archive under another spelling moves it
// to the top.
#pragma once

#include "common/registry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvane2 {

inline constexpr int kFirstRecentCommandId = 57616;
inline constexpr std::size_t kRecentCommandIds = 16;
inline constexpr std::size_t kDefaultRecentMaximum = 4;
inline constexpr std::size_t kRecentSlotSize = 260;  // bytes, with the terminating zero
inline constexpr const char* kRecentListKey =
    "HKEY_CURRENT_USER\\Software\\Velmar Games\\Kelvane2\\Kelvane2\\Recent Document List";
inline constexpr const char* kRecentPlaceholder = "(empty)";

class RecentDocumentList {
public:
    explicit RecentDocumentList(RegistryStore store = RegistryStore()) : store_(std::move(store)) {}

    // Reads the list from the store; a missing key leaves it empty with the default maximum.
    void Load();

    // Makes `path` (made absolute) the newest entry, dropping an entry equal to it (letter
    // case ignored) and, when the list is full, the oldest; then saves. False, changing
    // nothing, when the path does not fit a slot.
    bool Add(const std::string& path);
    // Removes the entry equal to `path` (letter case ignored), then saves.
    void Remove(const std::string& path);

    // The k-th newest entry (0 the newest), or nothing.
    std::optional<std::string> Entry(std::size_t k) const;
    std::size_t size() const { return newest_first_.size(); }
    std::size_t maximum() const { return maximum_; }

    // The submenu's items, newest first: "&1 <path>", "&2 <path>", ... with every `&` of the
    // path doubled so it shows as itself. Empty when the list is empty (the menu then shows
    // the greyed placeholder).
    std::vector<std::string> MenuTexts() const;

    // Writes the list (failures go to standard error; the list in memory stays).
    bool Save() const;

private:
    std::optional<std::size_t> Find(const std::string& path) const;

    RegistryStore store_;
    std::vector<std::string> newest_first_;
    std::size_t maximum_ = kDefaultRecentMaximum;
};

}  // namespace kelvane2
