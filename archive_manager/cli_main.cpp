// kelvane2-cli: list, add to and extract from PAK/DIR archives. See docs/kelvane2-cli.md.
#include "archive_manager/cli_commands.h"
#include "common/error.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // What failed, for the one line an unexpected failure gets: the command word.
    const char* command = argc > 1 ? argv[1] : "";
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return RunCli(args);
    } catch (const ErrorException& error) {
        // A fatal check of the common library (its log has the details).
        std::fprintf(stderr, "%s", error.message().c_str());
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        // Printed without allocating; what was written so far is whole (files are replaced
        // by renaming, archives keep their last closed state).
        std::fprintf(stderr, "kelvane2-cli: %s: out of memory; the command did not finish\n",
                     command);
        return kExitFailure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvane2-cli: %s: %s; the command did not finish\n", command,
                     error.what());
        return kExitFailure;
    }
}
