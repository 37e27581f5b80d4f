// How Ambrel turns its command line into the path of the file to edit.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ambrel {

// The command line after the program name: the arguments joined by single spaces, so that an
// unquoted path with spaces, split into words by the shell, becomes one path again.
std::string JoinArguments(std::span<const std::string> arguments);

// The whole command line is the path. When it begins with a double quote, that first
// character and the last character of the line (taken to be the closing quote, whatever it
// is) are dropped; nothing else is parsed. A lone quote gives the empty path.
std::string PathFromCommandLine(std::string_view command_line);

// The part after the last '\' or '/', or the whole path when it has neither.
std::string_view FileNameOfPath(std::string_view path);

}  // namespace ambrel
