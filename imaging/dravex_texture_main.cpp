// dravex-texture IN.tga [OUTDIR] [--compress]
//
// Cooks one TGA texture as an export does, leaving the files in OUTDIR (default: the current
// folder) instead of an archive: stem_WxH_32.tga, stem_WxH_8.tga and stem.tx, each in the
// compressed-file form with --compress. Prints the written files' paths. Exit status: 0 when
// cooked (or for --help, which prints the usage on standard output); 1 when the input is not a
// regular file or cannot be read, is not a TGA this toolchain takes, is not true colour, has a
// stem that is no usable texture name, or an output cannot be written (then nothing is left
// behind, not even the folders made for OUTDIR); 2 for a bad command line.
#include "common/error.h"
#include "common/log_folder.h"
#include "common/posix_io.h"
#include "imaging/output_contexts.h"
#include "imaging/tga.h"
#include "imaging/texture_output.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: dravex-texture IN.tga [OUTDIR] [--compress]\n";

struct Arguments {
    std::string input;
    std::filesystem::path output_folder = ".";
    bool compress = false;
    bool help = false;
};

// The arguments, or nothing with `problem` naming the mistake.
std::optional<Arguments> ParseArguments(int argc, char** argv, std::string& problem)
{
    Arguments arguments;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--compress") {
            arguments.compress = true;
        } else if (argument == "--help" || argument == "-h") {
            arguments.help = true;
            return arguments;
        } else if (argument.size() > 1 && argument[0] == '-') {
            problem = "unknown option '" + argument + "'";
            return std::nullopt;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 1 && positional.size() != 2) {
        problem = positional.empty() ? "no input file" : "too many arguments";
        return std::nullopt;
    }
    arguments.input = positional[0];
    if (positional.size() == 2)
        arguments.output_folder = positional[1];
    return arguments;
}

// The texture's stem: the input's file name on this system (after the last '/') without its
// extension. A '\' stays in it, so that TextureOutput refuses the name instead of taking the
// part after it, which would write another texture's files.
std::string TextureStem(const std::string& input)
{
    const std::string name = input.substr(input.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Shows the image library's messages on standard error, naming the file.
class StandardErrorReporter : public MessageReporter {
public:
    explicit StandardErrorReporter(std::string file) : file_(std::move(file)) {}
    void ShowMessage(std::string_view text, std::string_view caption) override
    {
        std::cerr << file_ << ": " << caption << ": " << text << "\n";
    }

private:
    std::string file_;
};

// The folders create_directories would make for `folder`, deepest first.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    std::filesystem::path p = folder;
    while (!p.empty() && p.filename().empty() && p != p.parent_path())
        p = p.parent_path();  // "out/" names the folder "out"
    for (; !p.empty() && !std::filesystem::exists(p, error); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    return missing;
}

// Removes folders this run made for a cook that failed; one that has gained an entry meanwhile
// stays.
void RemoveEmptyFolders(const std::vector<std::filesystem::path>& folders)
{
    std::error_code ignored;
    for (const std::filesystem::path& folder : folders)
        std::filesystem::remove(folder, ignored);
}

int Cook(const Arguments& arguments)
{
    // Only a regular file, up to its size at open: a device such as /dev/zero would never end
    // and a FIFO would wait for a writer.
    std::vector<std::uint8_t> bytes;
    std::string problem;
    if (!ReadRegularFile(arguments.input, bytes, problem)) {
        std::cerr << "dravex-texture: " << arguments.input << ": " << problem << "\n";
        return 1;
    }
    StandardErrorReporter reporter(arguments.input);
    const Image image = tga_Parse(bytes, reporter);
    if (image.IsEmpty())
        return 1;
    bytes = {};

    const std::vector<std::filesystem::path> created = MissingFolders(arguments.output_folder);
    std::error_code error;
    std::filesystem::create_directories(arguments.output_folder, error);
    if (!std::filesystem::is_directory(arguments.output_folder)) {
        std::cerr << "dravex-texture: cannot make the folder " << arguments.output_folder.string()
                  << (error ? ": " + error.message() : std::string()) << "\n";
        RemoveEmptyFolders(created);
        return 1;
    }
    FolderOutput output(arguments.output_folder, arguments.compress, std::cerr);
    try {
        const CookedTexture cooked = TextureOutput(TextureStem(arguments.input), image, output);
        for (const std::string& name : cooked.file_names)
            std::cout << (arguments.output_folder / name).string() << "\n";
    } catch (const ErrorException&) {
        std::string log_error;
        const std::optional<std::filesystem::path> log_folder = LogFolder(log_error);
        std::cerr << "dravex-texture: no texture written for " << arguments.input;
        if (log_folder)
            std::cerr << " (log: " << (*log_folder / "dbg.txt").string() << ")";
        std::cerr << "\n";
        RemoveEmptyFolders(created);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string problem;
    const std::optional<Arguments> arguments = ParseArguments(argc, argv, problem);
    if (!arguments) {
        std::cerr << "dravex-texture: " << problem << "\n" << kUsage;
        return 2;
    }
    if (arguments->help) {
        std::cout << kUsage;
        return 0;
    }
    try {
        return Cook(*arguments);
    } catch (const std::bad_alloc&) {
        std::cerr << "dravex-texture: " << arguments->input << ": out of memory\n";
        return 1;
    }
}
