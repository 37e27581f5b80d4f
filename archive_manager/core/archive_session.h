// The archive manager's commands without a window: one current archive, its rows, the extract
// folder and the recent document list. Every dialog goes through the Prompter; the window only
// forwards menu commands, selections and drops, and shows what the session holds.
//
//   ArchiveSession session(prompter);
//   session.LoadSettings();                       // extract folder and recent list
//   session.LoadArchiveList("data/cars.dir");     // opens data/cars.pak + .dir read-only
//   session.Extract({"car.tga"});                 // asks for a folder, then extracts
//
// Between commands the archive is open read-only (or, after New, not open at all). Add opens
// it writable only while it adds, then closes it (writing the DIR) and opens it read-only
// again, so nothing stays unwritten if the program ends, and no writer holds the archive
// between commands. After every command that changes the archive the rows are read from it
// again, so the list never shows a member that is not there.
//
// Safety: chosen and dropped files are only read (compression happens in memory); a member is
// extracted only to a path its name keeps inside the chosen folder (no absolute name, drive,
// ".." part or symbolic link on the way) and nothing is deleted or made writable before that
// check; Delete rebuilds the archive through the crash-safe rebuild (archive/rebuild.h), so
// members the list does not show are kept. Temporary files (the member table "packdump.txt",
// dragged and viewed members) go to this user's private temporary folder.
#pragma once

#include "archive/pak_archive.h"
#include "common/registry.h"
#include "core/member_rows.h"
#include "core/prompter.h"
#include "core/recent_documents.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvane2 {

inline constexpr const char* kSettingsKey =
    "HKEY_CURRENT_USER\\Software\\Velmar Games\\Kelvane2\\1";
inline constexpr const char* kExtractPathValue = "ExtractPath";

// Told around every change of the rows, so a view never reads rows while they are replaced.
// A sort or a new filter only reorders or hides the same rows (RowsAboutToBeReordered,
// RowsReordered), so a view can keep its selection on them.
class RowsObserver {
public:
    virtual ~RowsObserver() = default;
    virtual void RowsAboutToChange() = 0;
    virtual void RowsChanged() = 0;
    virtual void RowsAboutToBeReordered() { RowsAboutToChange(); }
    virtual void RowsReordered() { RowsChanged(); }
};

class ArchiveSession {
public:
    explicit ArchiveSession(Prompter& prompter, RegistryStore store = RegistryStore());
    ~ArchiveSession();  // removes the temporary files of drags and views
    ArchiveSession(const ArchiveSession&) = delete;
    ArchiveSession& operator=(const ArchiveSession&) = delete;

    void SetObserver(RowsObserver* observer) { observer_ = observer; }

    // Reads the extract folder ("ExtractPath", empty when missing) and the recent list.
    void LoadSettings();

    // --- State -----------------------------------------------------------------------------
    // The PAK path of the current archive (absolute), or empty.
    const std::string& archive_path() const { return archive_path_; }
    std::string dir_path() const;
    // Whether there is a current archive (opened, or new from New).
    bool has_archive() const { return pak_ != nullptr; }
    bool add_enabled() const { return add_enabled_; }
    const std::string& title() const { return title_; }
    const std::string& extract_folder() const { return extract_folder_; }
    const MemberTable& table() const { return table_; }
    const RecentDocumentList& recent() const { return recent_; }
    // The settings store the session reads and writes (the window keeps its size there too).
    const RegistryStore& settings_store() const { return store_; }
    SortOrder sort_order() const { return sort_.Current(); }

    // A header click: sorts by `column` in that column's direction, which then flips.
    void SortByColumn(int column);
    void SetFilter(const std::string& pattern);

    // --- Commands --------------------------------------------------------------------------
    void New();
    void Open();  // the open dialog, then LoadArchiveList
    // Opens the archive of `path` (any file of it) read-only and fills the rows. False, after
    // "Failed to open PAK file %s.", when it cannot be opened.
    bool LoadArchiveList(const std::string& path);
    void OpenRecent(std::size_t k);  // k = 0: the newest entry
    void Add();                      // the file dialog
    void AddDropped(const std::vector<std::string>& paths);
    // `selected`: the member names of the selected rows, in list order.
    void Extract(const std::vector<std::string>& selected);
    void Delete(const std::vector<std::string>& selected);
    // Checks every member; reports the result in a message.
    void Verify();

    // Extracts `selected` (restored when compressed) into a new private folder, after removing
    // the previous drag's folder, and returns the files that were written, for a drag out.
    std::vector<std::string> PrepareDragOut(const std::vector<std::string>& selected);
    // Extracts one member into a new private folder for viewing; nothing when it failed.
    std::optional<std::string> ExtractForViewing(const std::string& name);

private:
    struct AddTally;

    void ReplaceRows(const std::vector<PakEntry>* entries);
    void RefreshTitle();
    bool ReadOnlyTest() const;
    // `refill`: read the rows again (after a change); else the rows stay as shown.
    bool ReopenReadOnly(std::uint32_t extra_mode = 0, bool refill = true);
    void CloseArchive(const char* caption);
    // While another program writes the archive, waits with the progress window (Cancel
    // stops waiting) instead of a window that does not answer; gives up after
    // ArchiveLockWaitSeconds(). False when the archive is still being written.
    bool WaitWhileAnotherProgramWrites();
    void AddFiles(const std::vector<std::string>& paths, bool exists_before_question);
    bool AddOneFile(const std::string& path, const std::string& name, bool compress, AddTally& tally);
    bool AddFolder(const std::string& folder, const std::string& member_prefix, bool compress,
                   AddTally& tally);
    bool AddFileAs(const std::string& path, const std::string& member, bool compress);
    void SaveExtractFolder();
    std::vector<std::string> ExtractInto(const std::filesystem::path& folder,
                                         const std::vector<std::string>& names, const char* title);
    std::optional<std::filesystem::path> NewPrivateFolder(const char* prefix);
    void Warn(const char* caption, const std::string& text);

    Prompter& prompter_;
    RegistryStore store_;
    RecentDocumentList recent_;
    RowsObserver* observer_ = nullptr;
    std::unique_ptr<PakArchive> pak_;
    std::string archive_path_;
    std::string extract_folder_;
    std::string title_ = "Kelvane2";
    bool add_enabled_ = false;
    MemberTable table_;
    SortState sort_;
    std::optional<std::filesystem::path> drag_folder_;
    std::vector<std::filesystem::path> view_folders_;
};

}  // namespace kelvane2
