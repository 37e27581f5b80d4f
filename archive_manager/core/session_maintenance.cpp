// ArchiveSession: Delete (a crash-safe rebuild without the selected members) and Verify.
#include "core/archive_session.h"

#include "archive/archive_check.h"
#include "archive/rebuild.h"
#include "core/messages.h"

#include <algorithm>

namespace kelvane2 {

void ArchiveSession::Delete(const std::vector<std::string>& selected) {
    if (ReadOnlyTest()) {
        Warn("Delete Error", archive_path_ + " is a read only PAK file.\nCannot delete files.");
        return;
    }
    if (selected.size() == table_.size()) {
        Warn("Delete All Files",
             "You have chosen to delete all files in the pack file.\nJust delete the " +
                 archive_path_ + " and the " + dir_path() + " files using windows.");
        return;
    }
    if (selected.empty() || !pak_ || !pak_->is_open()) return;
    if (!prompter_.AskYesNo("Delete Query", "Are you sure you want to delete files from " + archive_path_ + "?",
                            MessageIcon::kQuestion))
        return;
    // The rebuild replaces the pair; no object of ours may hold the old one.
    pak_.reset();
    RebuildResult result;
    if (WaitWhileAnotherProgramWrites()) {
        prompter_.BeginProgress("Deleting files", 1);
        prompter_.StepProgress(archive_path_);
        result = RebuildWithout(archive_path_, selected);
        prompter_.EndProgress();
    } else {
        result.failed_step = RebuildStep::kLock;
    }
    if (!result.ok()) {
        const MessageText message = DeleteFailureMessage(result, archive_path_, dir_path());
        Warn(message.caption.c_str(), message.text);
    }
    ReopenReadOnly();
}

void ArchiveSession::Verify() {
    if (!pak_ || !pak_->is_open()) {
        Warn("Verify", "No Pak file opened.");
        return;
    }
    const ArchiveCheck check = CheckArchive(archive_path_);
    std::string text = archive_path_ + "\n" + std::to_string(check.members) + " members, " +
                       std::to_string(check.compressed) + " compressed, " +
                       std::to_string(check.unused_bytes) + " of " + std::to_string(check.pak_size) +
                       " PAK bytes used by no member.\n";
    if (check.ok()) {
        prompter_.ShowMessage("Verify", text + "No damage found.", MessageIcon::kInformation);
        return;
    }
    text += std::to_string(check.problems.size()) + " problems:";
    const std::size_t shown = std::min<std::size_t>(check.problems.size(), 20);
    for (std::size_t i = 0; i < shown; ++i) text += "\n" + check.problems[i];
    if (shown < check.problems.size())
        text += "\n... and " + std::to_string(check.problems.size() - shown) + " more.";
    Warn("Verify", text);
}

}  // namespace kelvane2
