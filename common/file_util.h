// File helpers of the common library (module "Common/File"): whole-file reading and writing,
// existence and size, deletion, the read-only attribute, and the directory stack.
//
// Helpers that cannot do their job are fatal: they send a detail line to Trace, log
// "Abort at Common/File:<line>, called from (null):0" and throw ErrorException through Abort
// (common/error.h). They return no error codes. The rest return results.
//
// Paths are host paths. The read-only attribute: a file is read-only when none of its write
// permission bits is set; making it writable sets the owner's write bit. Helpers test these
// bits themselves, so they behave the same for every user, root included.
#pragma once

#include "common/buffer.h"

#include <cstdint>
#include <string>

// True when the path exists (file or folder).
bool FileExists(const std::string& path);

// Size in bytes. Missing: fatal ("Cannot find file %s\n").
std::uint64_t FileSize(const std::string& path);

// The whole file. Missing: fatal ("Cannot find file %s\n"); cannot be opened or read: fatal
// ("Cannot open file %s\n"). The Buffer holds exactly the bytes read, never more.
Buffer ReadWholeFile(const std::string& path);

// Replaces the file's content with `buffer`, creating it when missing, through
// ReplaceFileAtomically (common/replace_file.h), so a failure leaves the old file whole.
// When the first attempt fails (a read-only file counts as failing), "Changing File
// attributes %s\n" goes to the log, the file is made writable and the write is tried once
// more; when that fails too, "Cannot open file for writing %s\n" goes to the log, then fatal.
void WriteWholeFile(const std::string& path, const Buffer& buffer);

// Deletes the file. Failure: fatal ("Could not delete file %s\n").
void DeleteFileOrAbort(const std::string& path);

// Whether the file exists and has no write permission bit; MakeWritable sets the owner's
// write bit and returns false when that fails.
bool IsReadOnly(const std::string& path);
bool MakeWritable(const std::string& path);

// Changes the current directory; on failure the process ends at once with exit code -1.
void ChangeDirOrExit(const std::string& path);

// The directory stack: 1024 slots. PushCurrentDir stores the absolute current directory
// (cannot read it: fatal, "Couldn't get current directory!\n"); PopCurrentDir takes the top one
// off and changes to it (cannot: fatal). Pushing onto a full stack and popping an empty one
// are refused, fatally, with "Directory stack is full\n" / "Directory stack is empty\n".
inline constexpr int kDirectoryStackSlots = 1024;
void PushCurrentDir();
void PopCurrentDir();
int DirectoryStackDepth();
