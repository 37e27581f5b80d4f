/*
 * Rebuilds the archive path from the command-line words: joins them with single blanks, then
 * strips one enclosing pair of double quotes.
 */
#include "core/command_line.h"

namespace kelvane2 {

std::string ArchiveFromCommandLine(std::span<const std::string> arguments) {
    std::string line;
    for (const std::string& word : arguments) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    return line;
}

}  // namespace kelvane2
