// dravex-texture IN.tga [OUTDIR] [--compress]
//
// Cooks one TGA texture as an export does, leaving the files in OUTDIR (default: the current
// folder) instead of an archive: stem_WxH_32.tga, stem_WxH_8.tga and stem.tx, each in the
// compressed-file form with --compress. Prints the written files' paths. Exit status: 0 when
// cooked; 1 when the file cannot be read, is not a TGA this toolchain takes, is not true
// colour, or an output cannot be written (then nothing is left behind, not even the folders
// made for OUTDIR); 2 for a bad command line.
#include "common/error.h"
#include "common/log_folder.h"
#include "common/path_split.h"
#include "imaging/output_contexts.h"
#include "imaging/tga.h"
#include "imaging/texture_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
};

std::optional<Arguments> ParseArguments(int argc, char** argv)
{
    Arguments arguments;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--compress")
            arguments.compress = true;
        else if (argument.size() > 1 && argument[0] == '-')
            return std::nullopt;
        else
            positional.push_back(argument);
    }
    if (positional.empty() || positional.size() > 2)
        return std::nullopt;
    arguments.input = positional[0];
    if (positional.size() == 2)
        arguments.output_folder = positional[1];
    return arguments;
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

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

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
    std::vector<std::uint8_t> bytes;
    errno = 0;
    if (!ReadFile(arguments.input, bytes) || std::filesystem::is_directory(arguments.input)) {
        std::cerr << "dravex-texture: cannot read " << arguments.input << ": "
                  << std::strerror(errno != 0 ? errno : EISDIR) << "\n";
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
        const CookedTexture cooked = TextureOutput(GetBaseName(arguments.input), image, output);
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
    const std::optional<Arguments> arguments = ParseArguments(argc, argv);
    if (!arguments) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        return Cook(*arguments);
    } catch (const std::bad_alloc&) {
        std::cerr << "dravex-texture: " << arguments->input << ": out of memory\n";
        return 1;
    }
}
