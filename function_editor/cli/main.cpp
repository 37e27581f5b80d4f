// tessaly-cli: the command-line twin of the function editor (see cli/tessaly_cli.h).
#include <iostream>
#include <string>
#include <vector>

#include "cli/tessaly_cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = tessaly::run_tessaly_cli(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tessaly-cli: cannot write the output\n";
        return 1;
    }
    return status;
}
