// The two file paths of an archive, built from any file name of it the way PakArchive::Open
// builds them: the folder and base name, made absolute, followed by ".pak" and ".dir".
#pragma once

#include <string>
#include <string_view>

struct ArchivePaths {
    std::string pak;
    std::string dir;
    std::string folder;  // the folder both files live in
};

ArchivePaths ArchivePathsFor(std::string_view archive_path);
