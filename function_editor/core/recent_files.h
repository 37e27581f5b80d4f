// The recent-file list of the File menu: the four most recently opened or saved function
// files, newest first, kept in the settings store (common/registry.h) under
//
//   HKEY_CURRENT_USER\Software\Local AppWizard-Generated Applications\Tessaly\Recent File List
//
// as REG_SZ values "File1" (the newest) to "File4", each a full path. Values past the
// current count are deleted when the list is stored. Paths compare exactly (the file system
// tells letter case apart).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tessaly {

inline constexpr const char* kRecentFileKey =
    "HKEY_CURRENT_USER\\Software\\Local AppWizard-Generated Applications\\Tessaly\\Recent File List";

class RecentFileList {
public:
    static constexpr std::size_t kEntries = 4;

    const std::vector<std::string>& entries() const { return entries_; }
    // Puts `path` first, removing an equal entry and the oldest beyond four.
    void add(const std::string& path);
    void remove(const std::string& path);

    // Reads the list from the store; a missing key or store gives an empty list.
    void load();
    // Writes the list; false with the reason in `error` when the store cannot be written.
    bool store(std::string& error) const;

private:
    std::vector<std::string> entries_;
};

}  // namespace tessaly
