/*
 * Rebuilds the path to edit from the words after the program name: JoinArguments rejoins them with
 * single spaces, PathFromCommandLine drops a leading quote together with the last character, and
 * FileNameOfPath keeps what follows the last slash of either kind.
 */
#include "core/command_line.h"

namespace ambrel {

std::string JoinArguments(std::span<const std::string> arguments) {
    std::string line;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (k > 0) line += ' ';
        line += arguments[k];
    }
    return line;
}

std::string PathFromCommandLine(std::string_view command_line) {
    if (!command_line.starts_with('"')) return std::string(command_line);
    if (command_line.size() < 2) return {};
    return std::string(command_line.substr(1, command_line.size() - 2));
}

std::string_view FileNameOfPath(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace ambrel
