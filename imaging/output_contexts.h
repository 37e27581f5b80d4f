// The two places texture output can put its files (see imaging/texture_output.h).
//
//   FolderOutput   keeps the files in a folder (what a command-line tool wants);
//   ArchiveOutput  moves each file into an open writable PakArchive, unless the archive
//                  already holds a member of that name, and deletes the loose file in either
//                  case (what an export wants). Without an open archive it keeps the files.
//
// Both can turn each file into the compressed-file form first (archive/compressed_file.h).
// A file that does not get shorter, or that cannot be rewritten, stays as it is.
#pragma once

#include "imaging/texture_output.h"

#include <filesystem>
#include <iostream>

class PakArchive;

class FolderOutput : public TextureOutputContext {
public:
    explicit FolderOutput(std::filesystem::path folder, bool compress = false,
                          std::ostream& messages = std::cout);

    std::filesystem::path Folder() const override { return folder_; }
    bool CompressOutputs() const override { return compress_; }
    void CompressInPlace(const std::filesystem::path& file) override;
    void Store(const std::filesystem::path&) override {}
    std::ostream& Messages() override { return messages_; }

private:
    std::filesystem::path folder_;
    bool compress_;
    std::ostream& messages_;
};

class ArchiveOutput : public FolderOutput {
public:
    // `archive` may be null or closed: the files then stay in `folder`. The archive is the
    // caller's and must outlive this object.
    ArchiveOutput(std::filesystem::path folder, bool compress, PakArchive* archive,
                  std::ostream& messages = std::cout);

    // Adds the file under its name without folder unless the archive Contains that name,
    // then makes it writable and deletes it (fatal when it cannot be deleted, as
    // DeleteFileOrAbort is). A failed add is reported by the archive on standard error.
    // The file's bytes are stored with AddBytes under that exact name, not added as a pattern
    // with a search of the folder: no subfolder is searched, '*' and '?' in a stem are literal,
    // and a stem beginning with '.' is stored like any other rather than skipped as hidden.
    void Store(const std::filesystem::path& file) override;

private:
    PakArchive* archive_;
};
