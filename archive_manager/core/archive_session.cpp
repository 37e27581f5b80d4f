// ArchiveSession: state, opening and New. Add lives in session_add.cpp, Extract and the
// temporary extractions in session_extract.cpp, Delete and Verify in session_maintenance.cpp.
#include "core/archive_session.h"

#include "archive/archive_paths.h"
#include "common/file_util.h"
#include "common/path_split.h"
#include "common/user_folders.h"
#include "core/local_files.h"
#include "core/messages.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane2 {

namespace {

// The member table as Dump writes it, followed by "-1", in "packdump.txt" of this user's
// private temporary folder. Written without following a link; a failure is only noted, it
// never fails an open.
void WritePackDump(const PakArchive& pak) {
    // When no private temporary folder is available, the dump is skipped with a note on standard
    // error.
    std::string error;
    const std::optional<std::filesystem::path> folder = PrivateTempFolder(error);
    if (!folder) {
        std::fprintf(stderr, "Kelvane2: packdump.txt not written: %s\n", error.c_str());
        return;
    }
    const std::string path = (*folder / "packdump.txt").string();
    // O_NOFOLLOW makes the open fail when "packdump.txt" is a symbolic link. O_TRUNC drops an
    // older dump. A newly created file is readable and writable only by its owner (0600).
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (!file) {
        // When fdopen fails, no FILE owns the descriptor, so it is closed here.
        if (fd >= 0) ::close(fd);
        std::fprintf(stderr, "Kelvane2: packdump.txt not written: cannot create %s\n", path.c_str());
        return;
    }
    pak.Dump(file);
    std::fputs("-1\n", file);
    // Output buffered by stdio reaches the file only at fclose, so a write error can first show up
    // here.
    if (std::fclose(file) != 0)
        std::fprintf(stderr, "Kelvane2: packdump.txt not written completely: %s\n", path.c_str());
}

}  // namespace

// The parameter is copied into store_ and then moved into recent_, which relies on store_ being
// initialized first.
ArchiveSession::ArchiveSession(Prompter& prompter, RegistryStore store)
    : prompter_(prompter), store_(store), recent_(std::move(store)) {}

ArchiveSession::~ArchiveSession() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    // The drag folder and the view folders are removed with everything they still hold.
    if (drag_folder_) std::filesystem::remove_all(*drag_folder_, ignored);
    for (const std::filesystem::path& folder : view_folders_)
        std::filesystem::remove_all(folder, ignored);
}

void ArchiveSession::LoadSettings() {
    // Without the settings key, extract_folder_ keeps its value; with the key but no stored value,
    // it becomes empty.
    if (const std::optional<RegistryKey> key = RegistryKey::Open(kSettingsKey, store_))
        extract_folder_ = key->ReadString(kExtractPathValue).value_or("");
    // The recent list is loaded even when no settings key exists.
    recent_.Load();
}

void ArchiveSession::SaveExtractFolder() {
    std::string error;
    const std::optional<RegistryKey> key = RegistryKey::Create(kSettingsKey, error, store_);
    // The message uses the text that Create or WriteString put in error.
    if (!key || !key->WriteString(kExtractPathValue, extract_folder_, error))
        std::fprintf(stderr, "Kelvane2: extract folder not saved: %s\n", error.c_str());
}

std::string ArchiveSession::dir_path() const {
    if (archive_path_.empty()) return {};
    // For example, "/games/data.pak" gives "/games/data.dir".
    return GetFolder(archive_path_) + GetBaseName(archive_path_) + ".dir";
}

void ArchiveSession::Warn(const char* caption, const std::string& text) {
    prompter_.ShowMessage(caption, text, MessageIcon::kWarning);
}

void ArchiveSession::ReplaceRows(const std::vector<PakEntry>* entries) {
    // The observer is told before and after each change, so a view never reads rows while they are
    // being replaced.
    if (observer_) observer_->RowsAboutToChange();
    // Rows are filled only when there are entries and an open archive; in every other case the
    // table is emptied.
    if (entries && pak_) {
        table_.Fill(*entries, pak_->pak_bytes());
    } else {
        table_.Clear();
    }
    if (observer_) observer_->RowsChanged();
}

void ArchiveSession::SortByColumn(int column) {
    if (observer_) observer_->RowsAboutToBeReordered();
    // sort_.Click turns the clicked column into the order to apply.
    table_.Sort(sort_.Click(column));
    if (observer_) observer_->RowsReordered();
}

void ArchiveSession::SetFilter(const std::string& pattern) {
    if (observer_) observer_->RowsAboutToBeReordered();
    table_.SetFilter(pattern);
    if (observer_) observer_->RowsReordered();
}

void ArchiveSession::RefreshTitle() {
    struct stat status;
    // Without an archive, or when it cannot be stat'ed, the title is cleared.
    if (archive_path_.empty() || ::stat(archive_path_.c_str(), &status) != 0) {
        title_.clear();
        return;
    }
    title_ = ArchiveTitle(archive_path_, table_.size(), static_cast<std::uint64_t>(status.st_size));
}

bool ArchiveSession::ReadOnlyTest() const {
    // The archive counts as read-only when either the PAK or its DIR is read-only.
    return !archive_path_.empty() && (IsReadOnly(archive_path_) || IsReadOnly(dir_path()));
}

bool ArchiveSession::LoadArchiveList(const std::string& path) {
    // Everything is cleared before the open, so a failed open leaves an empty table with adding
    // disabled.
    add_enabled_ = false;
    pak_.reset();
    ReplaceRows(nullptr);
    // The path is stored as its PAK form, whichever of the pair was chosen.
    archive_path_ = ArchivePathsFor(path).pak;
    auto pak = std::make_unique<PakArchive>();
    // The key reader always returns -1, so a question from the library is never asked on the
    // console.
    pak->SetKeyReader([] { return -1; });  // never the console question
    if (!pak->Open(archive_path_, PAK_MODE_READ)) {
        Warn("Open Error", "Failed to open PAK file " + archive_path_ + ".");
        RefreshTitle();
        return false;
    }
    pak_ = std::move(pak);
    // The dump is written only after pak_ holds the opened archive.
    WritePackDump(*pak_);
    const std::vector<PakEntry> entries = pak_->ListEntries();
    ReplaceRows(&entries);
    add_enabled_ = true;
    // Only an archive that opened is added to the recent list.
    recent_.Add(archive_path_);
    RefreshTitle();
    return true;
}

// Opens the current archive read-only again (a fresh object, so no name of an earlier state
// lingers) and reads its rows, sorted as the user last sorted them.
bool ArchiveSession::ReopenReadOnly(std::uint32_t extra_mode, bool refill) {
    pak_.reset();
    auto pak = std::make_unique<PakArchive>();
    pak->SetKeyReader([] { return -1; });
    // The extra_mode flags are added to the read mode.
    if (!pak->Open(archive_path_, PAK_MODE_READ | extra_mode)) {
        add_enabled_ = false;
        ReplaceRows(nullptr);
        Warn("Open Error", "Failed to open PAK file " + archive_path_ + ".");
        RefreshTitle();
        return false;
    }
    pak_ = std::move(pak);
    add_enabled_ = true;
    // Without refill, the rows, their order and the title are left as they are.
    if (!refill) return true;
    const std::vector<PakEntry> entries = pak_->ListEntries();
    if (observer_) observer_->RowsAboutToChange();
    table_.Fill(entries, pak_->pak_bytes());
    // The rows are resorted with the last order the user chose, not reset.
    table_.Sort(sort_.Current());
    if (observer_) observer_->RowsChanged();
    add_enabled_ = true;
    RefreshTitle();
    return true;
}

// Closes the archive; a DIR that could not be written is shown, never passed over.
void ArchiveSession::CloseArchive(const char* caption) {
    // Without an open archive, closing does nothing and warns of nothing.
    if (pak_ && !pak_->Close())
        Warn(caption, "Failed to write DIR file " + dir_path() +
                          ".\nThe files added last are not listed in the archive.");
}

bool ArchiveSession::WaitWhileAnotherProgramWrites() {
    ArchiveWriteLock probe;  // let go again at once: the command's own open takes it
    // Without a lock file nobody writes; a lock that cannot be taken for another reason is
    // reported by the open that follows.
    if (probe.TryAcquire(archive_path_) || !PathExistsNoFollow(ArchiveLockPath(archive_path_)))
        return true;
    const auto start = std::chrono::steady_clock::now();
    // The wait limit is in seconds, measured on the steady clock so that clock changes do not
    // affect it.
    const std::chrono::duration<double> limit(ArchiveLockWaitSeconds());
    prompter_.BeginProgress("Waiting for another program to finish writing the archive", 0);
    bool free = false;
    // The loop stops when the lock is taken, when StepProgress returns false, or when the limit
    // has passed.
    while (!free && prompter_.StepProgress(archive_path_ + " is being written by another program") &&
           std::chrono::steady_clock::now() - start < limit) {
        // Polled every 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        free = probe.TryAcquire(archive_path_);
    }
    prompter_.EndProgress();
    // False when the limit passed or progress was stopped before the lock could be taken.
    return free;
}

void ArchiveSession::Open() {
    const std::optional<std::string> chosen = prompter_.ChooseArchive();
    // A cancelled choice changes nothing.
    if (chosen) LoadArchiveList(*chosen);
}

void ArchiveSession::OpenRecent(std::size_t k) {
    const std::optional<std::string> entry = recent_.Entry(k);
    // Beeps when there is no recent entry at index k.
    if (!entry) {
        prompter_.Beep();
        return;
    }
    // An entry that no longer opens is removed from the recent list.
    if (!LoadArchiveList(*entry)) recent_.Remove(*entry);
}

void ArchiveSession::New() {
    const std::optional<std::string> chosen = prompter_.ChooseNewArchive();
    if (!chosen || chosen->empty()) return;
    std::string path = *chosen;
    // A name without a dot gets ".pak" appended, so "save" becomes "save.pak", while "save.bak" is
    // refused below.
    if (GetFileName(path).find('.') == std::string::npos) path += ".pak";
    std::string upper = GetExtension(path);
    // The extension is compared in upper case, so "GAME.Pak" is accepted.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper != ".PAK") {
        Warn("Error", "Not a PAK file!");
        return;
    }
    const ArchivePaths paths = ArchivePathsFor(path);
    // An existing PAK or DIR, either one, triggers the question.
    if (PathExistsNoFollow(paths.pak) || PathExistsNoFollow(paths.dir)) {
        if (!prompter_.AskYesNo("File Exists", path + " already exists.\nDo you want to overwrite?",
                                MessageIcon::kQuestion))
            return;
        // The current archive may be the one being replaced: let go of it first.
        pak_.reset();
        add_enabled_ = false;
        ReplaceRows(nullptr);
        bool failed = false;
        // Both files of the pair are deleted; a missing one is skipped.
        for (const std::string& file : {paths.pak, paths.dir}) {
            if (!PathExistsNoFollow(file)) continue;
            // A read-only file is made writable first.
            if (IsReadOnly(file)) MakeWritable(file);
            if (::unlink(file.c_str()) != 0) {
                prompter_.ShowMessage("Delete Error", "Cannot delete " + file + ".", MessageIcon::kNone);
                failed = true;
            }
        }
        // After a failed delete, the current archive is reopened when its PAK still exists;
        // otherwise only the title is refreshed.
        if (failed) {
            if (!archive_path_.empty() && PathExistsNoFollow(archive_path_)) ReopenReadOnly();
            else RefreshTitle();
            return;
        }
    }
    // A new, unopened PakArchive stands for the archive; no file is created here.
    pak_ = std::make_unique<PakArchive>();
    pak_->SetKeyReader([] { return -1; });
    ReplaceRows(nullptr);
    archive_path_ = paths.pak;
    title_ = NewArchiveTitle(archive_path_);
    // Adding is enabled, so the next Add can fill the new archive.
    add_enabled_ = true;
}

}  // namespace kelvane2
