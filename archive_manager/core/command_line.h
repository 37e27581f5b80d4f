// How the archive manager reads its command line: the words after the program name joined by
// blanks (so an unquoted path with spaces, split by the shell, is one path again), with one
// surrounding pair of double quotes removed. Empty: no archive to open.
#pragma once

#include <span>
#include <string>

namespace kelvane2 {

std::string ArchiveFromCommandLine(std::span<const std::string> arguments);

}  // namespace kelvane2
