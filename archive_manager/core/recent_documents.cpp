/*
 * Keeps the recent archives in memory, newest first, and mirrors them into the settings store.
 * Load reads the maximum and the DocumentN values. Add and Remove change the vector and then call
 * Save, which rewrites every value in one store update. Find compares with A-Z case folded, and
 * both Load and Add check it, so a path appears at most once.
 */
#include "core/recent_documents.h"

#include "core/member_rows.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kelvane2 {

namespace {

std::string ValueName(std::size_t n) { return "Document" + std::to_string(n); }

// Falls back to the path as given when it cannot be made absolute. lexically_normal removes "."
// and ".." parts without touching the disk, e.g. "a/../b.pak" under /x gives /x/b.pak.
std::string Absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

void RecentDocumentList::Load() {
    newest_first_.clear();
    // Reset first, so a missing key or a missing DocumentCount leaves the default of 4.
    maximum_ = kDefaultRecentMaximum;
    const std::optional<RegistryKey> key = RegistryKey::Open(kRecentListKey, store_);
    if (!key) return;
    if (const std::optional<std::uint32_t> count = key->ReadDword("DocumentCount"))
        maximum_ = std::clamp<std::size_t>(*count, 1, kRecentCommandIds);
    // Reads only up to the maximum: with DocumentCount 2, a stored Document3 is ignored. Empty,
    // oversized or duplicate entries are skipped, so later entries move up.
    for (std::size_t n = 1; n <= maximum_; ++n) {
        const std::optional<std::string> entry = key->ReadString(ValueName(n));
        if (entry && !entry->empty() && entry->size() < kRecentSlotSize && !Find(*entry))
            newest_first_.push_back(*entry);
    }
}

std::optional<std::size_t> RecentDocumentList::Find(const std::string& path) const {
    for (std::size_t k = 0; k < newest_first_.size(); ++k)
        if (CompareIgnoringCase(newest_first_[k], path) == 0) return k;
    return std::nullopt;
}

bool RecentDocumentList::Add(const std::string& path) {
    const std::string absolute = Absolute(path);
    if (absolute.empty() || absolute.size() >= kRecentSlotSize) return false;
    // The old copy is erased before the size check, so reopening an entry only moves it to the
    // front and does not push out the oldest.
    if (const std::optional<std::size_t> found = Find(absolute))
        newest_first_.erase(newest_first_.begin() + static_cast<std::ptrdiff_t>(*found));
    // When full, the list is cut to one below the maximum so the new entry fits: with maximum 4
    // and four entries, the fourth is dropped.
    if (newest_first_.size() >= maximum_) newest_first_.resize(maximum_ - 1);
    newest_first_.insert(newest_first_.begin(), absolute);
    Save();
    return true;
}

void RecentDocumentList::Remove(const std::string& path) {
    // Saves even when nothing matched.
    if (const std::optional<std::size_t> found = Find(Absolute(path)))
        newest_first_.erase(newest_first_.begin() + static_cast<std::ptrdiff_t>(*found));
    Save();
}

std::optional<std::string> RecentDocumentList::Entry(std::size_t k) const {
    if (k >= newest_first_.size()) return std::nullopt;
    return newest_first_[k];
}

std::vector<std::string> RecentDocumentList::MenuTexts() const {
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < newest_first_.size(); ++k) {
        // The number becomes the menu mnemonic "&1 ", and a path "a&b" is written "a&&b".
        std::string text = "&" + std::to_string(k + 1) + " ";
        for (char c : newest_first_[k]) {
            if (c == '&') text += '&';
            text += c;
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

// One locked change of the store, so the list is never seen half written.
bool RecentDocumentList::Save() const {
    std::string error;
    const bool ok = store_.Update(
        [&](RegistryDocument& document) {
            RegistryKeyData& key = document.CreateKey(kRecentListKey);
            const auto count = static_cast<std::uint32_t>(maximum_);
            // The count is stored little-endian, one byte at a time: 16 gives the bytes 0x10, 0,
            // 0, 0.
            key.SetValue({"DocumentCount", kRegDword,
                          {std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16),
                           std::uint8_t(count >> 24)}});
            // Entry k goes to Document(k+1); counting down stops at 1, so an empty list writes no
            // documents and n never wraps.
            for (std::size_t n = newest_first_.size(); n >= 1; --n)
                key.SetValue({ValueName(n), kRegSz, RegistryStringData(newest_first_[n - 1])});
            // Values above the current size, up to 16, are deleted, so a shrunk list leaves no old
            // entries for the next Load.
            for (std::size_t n = newest_first_.size() + 1; n <= kRecentCommandIds; ++n)
                key.DeleteValue(ValueName(n));
            return true;
        },
        error);
    // A failed save is only reported; the list in memory has already changed, so the menu and the
    // store can differ until a later Save succeeds.
    if (!ok) std::fprintf(stderr, "Kelvane2: recent document list not saved: %s\n", error.c_str());
    return ok;
}

}  // namespace kelvane2
