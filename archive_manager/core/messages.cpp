/*
 * Builds the window titles and picks the caption and text for a failed delete rebuild. A committed
 * result names the new files given by RebuildFilesFor; otherwise failed_step selects the text.
 */
#include "core/messages.h"

namespace kelvane2 {

std::string ArchiveTitle(const std::string& archive_path, std::size_t rows, std::uint64_t pak_size) {
    // The PAK size is shown in whole kilobytes, truncated: 1535 bytes show as "1kb".
    return std::string(kProgramTitle) + " - " + archive_path + " " + std::to_string(rows) +
           " files " + std::to_string(pak_size / 1024) + "kb ";
}

std::string NewArchiveTitle(const std::string& archive_path) {
    return std::string(kProgramTitle) + " - " + archive_path;
}

MessageText DeleteFailureMessage(const RebuildResult& result, const std::string& pak_path,
                                 const std::string& dir_path) {
    const RebuildFiles files = RebuildFilesFor(pak_path);
    // Checked before failed_step, so a committed result gets this text whatever step is recorded.
    if (result.committed)
        return {"Delete Error", "Failed to open DIR file (" + dir_path +
                                    ") for write!\nThe new PAK and DIR files will have to be "
                                    "copied manually\nThe files are " +
                                    files.new_pak + " and " + files.new_dir + "."};
    const std::string nothing_deleted = "\nNo files will be deleted.";
    switch (result.failed_step) {
        // A failure to lock, recover or read the archive is reported as a failure to open the PAK.
        case RebuildStep::kLock:
        case RebuildStep::kRecover:
        case RebuildStep::kReadArchive:
            return {"Open Error", "Failed to open PAK file " + pak_path + "."};
        case RebuildStep::kCheckWritable:
            return {"Delete Error", pak_path + " is a read only PAK file.\nCannot delete files."};
        case RebuildStep::kFindMembers:
            // Names only the first missing member; an empty list leaves a blank where the name
            // would go.
            return {"Delete Error",
                    "Error extracting " + (result.missing.empty() ? std::string() : result.missing[0]) +
                        " to temporary PAK file!" + nothing_deleted};
        case RebuildStep::kWriteNewPak:
            // A named member means adding that member failed; without one, the text blames the
            // temporary PAK itself.
            if (!result.member.empty())
                return {"Delete Error", "Failed to add file " + result.member +
                                            " to temporary PAK file!" + nothing_deleted};
            return {"Delete Error", "Failed to open temporary PAK file (" + files.new_pak +
                                        ") for read!" + nothing_deleted};
        case RebuildStep::kWriteNewDir:
            return {"Delete Error", "Failed to open temporary DIR file (" + files.new_dir +
                                        ") for read!" + nothing_deleted};
        // Every step not listed above gets the text for a PAK that could not be opened for
        // writing.
        default:
            return {"Delete Error",
                    "Failed to open PAK file (" + pak_path + ") for write!" + nothing_deleted};
    }
}

}  // namespace kelvane2
