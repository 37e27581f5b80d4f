// Command-line parsing of kelvane2-cli: one command word, then options ("--name") and
// positional arguments in any order. "--" ends the options.
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

struct CliArgs {
    std::vector<std::string> positionals;
    std::set<std::string> options;  // given options, without their "--"

    bool Has(const std::string& option) const { return options.count(option) != 0; }
};

// Splits `args` (the words after the command) into options and positionals. Returns false,
// with the reason in `error`, for an option not in `allowed`.
bool ParseCliArgs(std::span<const std::string> args, std::span<const char* const> allowed,
                  CliArgs& parsed, std::string& error);
