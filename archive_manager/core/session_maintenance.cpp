// ArchiveSession: Delete (a crash-safe rebuild without the selected members) and Verify.
#include "core/archive_session.h"

#include "archive/archive_check.h"
#include "archive/rebuild.h"
#include "core/messages.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>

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

// The check runs on a thread of its own, so the window stays live (with the progress window)
// while a large archive is read; it only reads. Cancel drops the result once the check ends.
// Only the first problems are kept: a damaged DIR can claim more than fit in memory.
void ArchiveSession::Verify() {
    if (!pak_ || !pak_->is_open()) {
        Warn("Verify", "No Pak file opened.");
        return;
    }
    constexpr std::size_t kShownProblems = 20;
    std::vector<std::string> first_problems;
    const std::string path = archive_path_;
    auto run = [path, &first_problems] {
        return CheckArchive(path, [&first_problems](const std::string& problem) {
            if (first_problems.size() < kShownProblems) first_problems.push_back(problem);
        });
    };
    ArchiveCheck check;
    bool cancelled = false;
    std::future<ArchiveCheck> task;
    try {
        task = std::async(std::launch::async, run);
    } catch (const std::system_error&) {
        // No thread to be had: check here, with the window still for that time.
    }
    if (task.valid()) {
        prompter_.BeginProgress("Verifying " + path, 0);
        while (task.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            cancelled = !prompter_.StepProgress(path) || cancelled;
        prompter_.EndProgress();
        check = task.get();
    } else {
        check = run();
    }
    if (cancelled) return;

    std::string text = path + "\n" + std::to_string(check.members) + " members, " +
                       std::to_string(check.compressed) + " compressed, " +
                       std::to_string(check.unused_bytes) + " of " + std::to_string(check.pak_size) +
                       " PAK bytes used by no member.\n";
    if (check.ok()) {
        prompter_.ShowMessage("Verify", text + "No damage found.", MessageIcon::kInformation);
        return;
    }
    text += std::to_string(check.problem_count) + (check.problem_count == 1 ? " problem:" : " problems:");
    for (const std::string& problem : first_problems) text += "\n" + problem;
    if (first_problems.size() < check.problem_count)
        text += "\n... and " + std::to_string(check.problem_count - first_problems.size()) + " more.";
    Warn("Verify", text);
}

}  // namespace kelvane2
