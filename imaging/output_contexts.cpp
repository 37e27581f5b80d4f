#include "imaging/output_contexts.h"

#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "common/file_util.h"

FolderOutput::FolderOutput(std::filesystem::path folder, bool compress, std::ostream& messages)
    : folder_(std::move(folder)), compress_(compress), messages_(messages)
{
}

void FolderOutput::CompressInPlace(const std::filesystem::path& file)
{
    // Any outcome leaves a whole file: compressed when that paid off, else unchanged.
    CompressFile(file.string());
}

ArchiveOutput::ArchiveOutput(std::filesystem::path folder, bool compress, PakArchive* archive,
                             std::ostream& messages)
    : FolderOutput(std::move(folder), compress, messages), archive_(archive)
{
}

void ArchiveOutput::Store(const std::filesystem::path& file)
{
    if (archive_ == nullptr || !archive_->is_open())
        return;
    const std::string path = file.string();
    const std::string name = file.filename().string();
    // The bytes go in under the bare file name; unlike a pattern, the name is taken literally
    // (a stem may hold '*' or '?') and the current folder is left alone.
    if (!archive_->Contains(name))
        archive_->AddBytes(name, ReadWholeFile(path).bytes());
    MakeWritable(path);
    DeleteFileOrAbort(path);
}
