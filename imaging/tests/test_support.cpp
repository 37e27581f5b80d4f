/*
 * Implements the shared test helpers: a scratch folder whose log subfolder exists from
 * construction, a builder that fills a TrueColour image from packed 0xRRGGBBAA values in row
 * order, and a shell runner built on popen that drains the command's output and returns its exit
 * status.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

ScratchFolder::ScratchFolder()
{
    std::filesystem::create_directory(log_folder());
}

Image TrueColourImage(std::int32_t width, std::int32_t height,
                      std::initializer_list<std::uint32_t> rgba)
{
    Image image = MakeImage(ImageKind::TrueColour, width, height);
    std::size_t i = 0;
    for (std::uint32_t pixel : rgba) {
        // Values beyond the image's pixels are dropped; too few leave the remaining pixels as
        // MakeImage made them.
        if (i + 4 > image.pixels.size())
            break;
        image.pixels[i++] = static_cast<std::uint8_t>(pixel >> 24);
        image.pixels[i++] = static_cast<std::uint8_t>(pixel >> 16);
        image.pixels[i++] = static_cast<std::uint8_t>(pixel >> 8);
        image.pixels[i++] = static_cast<std::uint8_t>(pixel);
    }
    return image;
}

int RunCommand(const std::string& command, std::string* output)
{
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        if (output != nullptr)
            output->append(chunk, got);
    const int status = ::pclose(pipe);
    // A command stopped by a signal gives -1, the same as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveImageMagick()
{
    return RunCommand("command -v convert >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") == 0;
}
