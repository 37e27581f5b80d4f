// kelvane2-cli: list, add to and extract from PAK/DIR archives. See docs/kelvane2-cli.md.
#include "archive_manager/cli_commands.h"
#include "common/error.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return RunCli(args);
    } catch (const ErrorException& error) {
        // A fatal check of the common library (its log has the details).
        std::fprintf(stderr, "%s", error.message().c_str());
        return kExitFailure;
    }
}
