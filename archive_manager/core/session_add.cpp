// ArchiveSession: Add from the file dialog and Add by drop.
//
// The chosen or dropped files are only read: each is mapped read-only and its bytes (or, when
// asked and worth it, its compressed bytes, made in memory) are appended under the file's own
// name. Wildcards in a name are literal and a name beginning with "." is added like any other;
// a folder adds the files under it as folder\name, skipping names that begin with "." and
// links to folders, as kelvane2-cli add does when it recurses.
#include "core/archive_session.h"

#include "archive/compressed_file.h"
#include "common/file_util.h"
#include "common/mapped_file.h"
#include "common/path_split.h"
#include "common/wildcard_search.h"
#include "core/messages.h"
#include "core/yes_no_all.h"

#include <algorithm>
#include <cctype>
#include <new>

#include <sys/stat.h>

namespace kelvane2 {

namespace {

std::string LowerExtension(const std::string& name) {
    std::string extension = GetExtension(name);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The last part of a host path, ignoring a trailing separator ("a/b/" gives "b").
std::string OwnName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

struct ArchiveSession::AddTally {
    bool cancelled = false;
};

void ArchiveSession::Add() {
    if (!pak_) return;
    CloseArchive("Add Error");
    if (ReadOnlyTest()) {
        Warn("Add Error", archive_path_ + " or .dir is read only.");
        return;
    }
    const std::vector<std::string> files = prompter_.ChooseFilesToAdd();
    if (files.empty()) return;
    AddFiles(files, false);
}

void ArchiveSession::AddDropped(const std::vector<std::string>& paths) {
    if (paths.size() == 1) {
        const std::string extension = LowerExtension(OwnName(paths[0]));
        if (extension == ".pak" || extension == ".dir") {
            LoadArchiveList(paths[0]);
            return;
        }
    }
    if (paths.empty()) return;
    if (!pak_) {
        Warn("Add Error", "No Pak file opened.");
        return;
    }
    CloseArchive("Add Error");
    if (ReadOnlyTest()) {
        Warn("Add Error", archive_path_ + " or .dir is read only.");
        return;
    }
    AddFiles(paths, true);
}

// Opens the archive writable, adds `paths` with the "Compress Query" for each, then closes it
// (writing the DIR) and opens it read-only again. A drop tests for an existing member before
// it asks; the dialog asks first. Closing the question, or Cancel in the progress window,
// stops: the files added before are kept.
void ArchiveSession::AddFiles(const std::vector<std::string>& paths, bool exists_before_question) {
    const bool new_archive = !FileExists(archive_path_) && !FileExists(dir_path());
    pak_ = std::make_unique<PakArchive>();
    pak_->SetKeyReader([] { return -1; });
    // A new archive that gets nothing is removed by Close itself, while it still holds the
    // write lock, so no other writer's first members can be taken for ours.
    if (!WaitWhileAnotherProgramWrites() ||
        !pak_->Open(archive_path_, PAK_MODE_WRITE | (new_archive ? PAK_DISCARD_IF_EMPTY : 0))) {
        pak_.reset();
        Warn("Add Error", "Failed to open PAK file " + archive_path_ + ".");
        if (!new_archive) ReopenReadOnly();
        return;
    }
    YesNoAllQuestion compress(prompter_, "Compress Query");
    AddTally tally;
    prompter_.BeginProgress("Adding files", paths.size());
    for (const std::string& path : paths) {
        const std::string name = OwnName(path);
        if (!prompter_.StepProgress(name)) break;
        if (exists_before_question && pak_->Contains(name)) {
            Warn("Add Error", name + " already exists in PAK file.");
            continue;
        }
        const YesNoAllAnswer answer = compress.Ask("Compress " + name);
        if (answer == YesNoAllAnswer::kClosed) break;
        if (!exists_before_question && pak_->Contains(name)) {
            Warn("Add Error", name + " already exists in PAK file.");
            continue;
        }
        AddOneFile(path, name, answer == YesNoAllAnswer::kYes, tally);
        if (tally.cancelled) break;
    }
    prompter_.EndProgress();

    CloseArchive("Add Error");
    if (new_archive && pak_->MemberCount() == 0) {
        // Nothing went in and Close left no pair behind: the archive stays new.
        pak_ = std::make_unique<PakArchive>();
        pak_->SetKeyReader([] { return -1; });
        title_ = NewArchiveTitle(archive_path_);
        return;
    }
    ReopenReadOnly();
}

bool ArchiveSession::AddOneFile(const std::string& path, const std::string& name, bool compress,
                                AddTally& tally) {
    const std::string extension = LowerExtension(name);
    if (extension == ".pak" || extension == ".dir") {
        Warn("Add Error", extension == ".pak" ? "You cannot add PAK files to a pack file!"
                                              : "You cannot add DIR files to a pack file!");
        return false;
    }
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return AddFolder(path, name, compress, tally);
    if (!AddFileAs(path, name, compress)) {
        Warn("Add Error", "Failed to add file " + name + " to PAK file.");
        return false;
    }
    return true;
}

bool ArchiveSession::AddFolder(const std::string& folder, const std::string& member_prefix,
                               bool compress, AddTally& tally) {
    bool all_added = true;
    for (const FoundEntry& found : FindMatches(folder, "*")) {
        if (tally.cancelled) return false;
        if (found.name[0] == '.') continue;
        const std::string path = folder + "/" + found.name;
        const std::string member = member_prefix + "\\" + found.name;
        if (found.is_folder) {
            if (!found.is_link) all_added = AddFolder(path, member, compress, tally) && all_added;
            continue;
        }
        if (!prompter_.StepProgress(member)) {
            tally.cancelled = true;
            return false;
        }
        if (pak_->Contains(member)) {
            Warn("Add Error", member + " already exists in PAK file.");
            continue;
        }
        if (!AddFileAs(path, member, compress)) {
            Warn("Add Error", "Failed to add file " + member + " to PAK file.");
            all_added = false;
        }
    }
    return all_added;
}

// Appends the regular file `path` as `member`: compressed when asked and worth it, as it is
// when it already is a compressed file or compression does not pay off.
bool ArchiveSession::AddFileAs(const std::string& path, const std::string& member, bool compress) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    MappedFile map;
    if (status.st_size > 0 && !map.Map(path, true)) return false;
    std::span<const std::uint8_t> bytes = map.bytes();
    std::optional<std::vector<std::uint8_t>> compressed;
    std::uint32_t ignored;
    if (compress && !ParseCompressedHeader(bytes, ignored)) {
        try {
            compressed = CompressBytes(bytes);
        } catch (const std::bad_alloc&) {
            // Too big to compress in memory: stored as it is.
        }
        if (compressed) bytes = *compressed;
    }
    return pak_->AddBytes(member, bytes);
}

}  // namespace kelvane2
