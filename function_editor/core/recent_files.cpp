/*
 * Keeps up to four paths in memory, newest first and without duplicates, and mirrors them to the
 * values File1 to File4 of one settings key. load skips missing, empty and repeated values in
 * order.
 */
#include "core/recent_files.h"

#include <algorithm>

#include "common/registry.h"

namespace tessaly {
namespace {

// Number 1 gives "File1"; numbers start at 1.
std::string value_name(std::size_t number) { return "File" + std::to_string(number); }

}  // namespace

void RecentFileList::add(const std::string& path) {
    remove(path);
    entries_.insert(entries_.begin(), path);
    // Drops the oldest entry once a fifth is added.
    if (entries_.size() > kEntries) entries_.resize(kEntries);
}

void RecentFileList::remove(const std::string& path) {
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
}

void RecentFileList::load() {
    entries_.clear();
    auto key = RegistryKey::Open(kRecentFileKey);
    if (!key) return;
    for (std::size_t n = 1; n <= kEntries; ++n) {
        auto path = key->ReadString(value_name(n));
        if (path && !path->empty() && std::find(entries_.begin(), entries_.end(), *path) == entries_.end())
            entries_.push_back(*path);
    }
}

bool RecentFileList::store(std::string& error) const {
    auto key = RegistryKey::Create(kRecentFileKey, error);
    if (!key) return false;
    for (std::size_t n = 1; n <= kEntries; ++n) {
        // Values beyond the current count are deleted so a shorter list does not reload old paths;
        // the loop stops at the first failure, leaving earlier values already written.
        const bool ok = n <= entries_.size() ? key->WriteString(value_name(n), entries_[n - 1], error)
                                             : key->DeleteValue(value_name(n), error);
        if (!ok) return false;
    }
    return true;
}

}  // namespace tessaly
