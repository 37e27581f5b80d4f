/*
 * Splits the words after a command word into the options and positional arguments of a CliArgs. A
 * word is an option only when it starts with "--", has a name after it, and that name is in
 * `allowed`.
 */
#include "archive_manager/cli_args.h"

#include <algorithm>
#include <string_view>

bool ParseCliArgs(std::span<const std::string> args, std::span<const char* const> allowed,
                  CliArgs& parsed, std::string& error) {
    bool options_ended = false;
    for (const std::string& arg : args) {
        // A lone "-", a short word such as "-x", or the bare "--" (size 2) is never an option;
        // "--v" (size 3) is the shortest option, named "v".
        if (options_ended || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (!options_ended && arg == "--") {
                options_ended = true;
                continue;
            }
            parsed.positionals.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        const bool known = std::any_of(allowed.begin(), allowed.end(),
                                       [&](const char* option) { return name == option; });
        if (!known) {
            error = "unknown option " + arg;
            return false;
        }
        // The options are kept in a set, so "--verbose --verbose" counts once and the order of
        // options is lost.
        parsed.options.insert(name);
    }
    return true;
}
