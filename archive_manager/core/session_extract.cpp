// ArchiveSession: Extract, and the temporary extractions of a drag out and of a view.
//
// A member is looked up in the archive as it is now (the rows only supply names), checked
// before anything on disk is touched (its name must keep it inside the folder: no absolute
// name, drive, ".." part, and no symbolic link among the folders on the way), and written
// from its own offset and length. A `*` in a member name is an ordinary character here.
#include "core/archive_session.h"

#include "archive/member_path.h"
#include "common/ascii_case.h"
#include "common/file_util.h"
#include "common/user_folders.h"
#include "core/local_files.h"
#include "core/yes_no_all.h"

#include <cstdlib>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvane2 {

namespace {

// The archive's members by name, letter case ignored, as lookups match them.
class EntryIndex {
public:
    explicit EntryIndex(const PakArchive& pak) {
        for (PakEntry& entry : pak.ListEntries()) {
            std::string key = AsciiLower(entry.name);
            entries_.emplace(std::move(key), std::move(entry));
        }
    }
    const PakEntry* Find(const std::string& name) const {
        const auto found = entries_.find(AsciiLower(name));
        return found == entries_.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<std::string, PakEntry> entries_;
};

// Where `name` goes under `folder`, or nothing when its name or a link on the way would lead
// it outside.
std::optional<std::string> SafeTarget(const std::string& folder, const std::string& name) {
    std::string why;
    const std::optional<MemberPath> parts = SplitMemberPath(name, why);
    if (!parts) return std::nullopt;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    for (const std::string& part : parts->folders) {
        path += part;
        if (IsSymbolicLink(path)) return std::nullopt;
        path.push_back('/');
    }
    return path + parts->file;
}

// Removes what stands at `target` (a link itself, never its target), making a read-only
// file writable first.
bool DeleteTarget(const std::string& target) {
    if (!IsSymbolicLink(target) && IsReadOnly(target)) MakeWritable(target);
    return ::unlink(target.c_str()) == 0;
}

}  // namespace

void ArchiveSession::Extract(const std::vector<std::string>& selected) {
    if (table_.size() == 0 || selected.empty() || !pak_) {
        Warn("Export Error", "No selected files!");
        return;
    }
    const std::optional<std::string> folder = prompter_.ChooseFolder("Select Directory", extract_folder_);
    if (!folder) return;
    CloseArchive("Export Error");
    // Overwriting is decided here, by the question below; the library must never ask. The
    // members are looked up in the archive as it is now; the rows (and the selection) stay.
    if (!ReopenReadOnly(PAK_OVERWRITE_ALL, false)) return;
    extract_folder_ = *folder;
    SaveExtractFolder();

    const EntryIndex index(*pak_);
    YesNoAllQuestion overwrite(prompter_, "Overwrite Query");
    prompter_.BeginProgress("Extracting files", selected.size());
    for (const std::string& name : selected) {
        if (!prompter_.StepProgress(name)) break;
        const PakEntry* entry = index.Find(name);
        const std::optional<std::string> target = SafeTarget(extract_folder_, name);
        if (!entry || !target) {
            Warn("Export Error", "Error extracting " + name);
            continue;
        }
        if (PathExistsNoFollow(*target)) {
            // Escape or the close box skips the file, as No does.
            if (overwrite.Ask("File " + *target + " exists\nOverwrite ?") != YesNoAllAnswer::kYes)
                continue;
            if (!DeleteTarget(*target)) Warn("Export Error", "Error deleting " + *target);
        }
        if (!pak_->ExtractFromPack(extract_folder_, entry->name, entry->offset, entry->length,
                                   ExtractContent::kRestoreCompressed))
            Warn("Export Error", "Error extracting " + name);
    }
    prompter_.EndProgress();
}

std::optional<std::filesystem::path> ArchiveSession::NewPrivateFolder(const char* prefix) {
    std::string error;
    const std::optional<std::filesystem::path> root = PrivateTempFolder(error);
    if (!root) {
        Warn("Export Error", error);
        return std::nullopt;
    }
    std::string pattern = (*root / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        Warn("Export Error", "Cannot create a temporary folder in " + root->string());
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

// Extracts `names` (restored when compressed) into `folder`, which is new and empty, and
// returns the files written.
std::vector<std::string> ArchiveSession::ExtractInto(const std::filesystem::path& folder,
                                                     const std::vector<std::string>& names,
                                                     const char* title) {
    std::vector<std::string> written;
    if (!pak_ || !pak_->is_open()) return written;
    const EntryIndex index(*pak_);
    prompter_.BeginProgress(title, names.size());
    for (const std::string& name : names) {
        if (!prompter_.StepProgress(name)) break;
        const PakEntry* entry = index.Find(name);
        const std::optional<std::string> target = SafeTarget(folder.string(), name);
        if (!entry || !target || PathExistsNoFollow(*target) ||
            !pak_->ExtractFromPack(folder.string(), entry->name, entry->offset, entry->length,
                                   ExtractContent::kRestoreCompressed)) {
            Warn("Export Error", "Error extracting " + name);
            continue;
        }
        written.push_back(*target);
    }
    prompter_.EndProgress();
    return written;
}

std::vector<std::string> ArchiveSession::PrepareDragOut(const std::vector<std::string>& selected) {
    std::error_code ignored;
    if (drag_folder_) std::filesystem::remove_all(*drag_folder_, ignored);
    drag_folder_.reset();
    if (selected.empty() || !pak_ || !pak_->is_open()) return {};
    drag_folder_ = NewPrivateFolder("drag");
    if (!drag_folder_) return {};
    return ExtractInto(*drag_folder_, selected, "Extracting files");
}

std::optional<std::string> ArchiveSession::ExtractForViewing(const std::string& name) {
    if (!pak_ || !pak_->is_open()) return std::nullopt;
    const std::optional<std::filesystem::path> folder = NewPrivateFolder("view");
    if (!folder) return std::nullopt;
    view_folders_.push_back(*folder);
    const std::vector<std::string> written = ExtractInto(*folder, {name}, "Extracting files");
    if (written.empty()) return std::nullopt;
    return written.front();
}

}  // namespace kelvane2
