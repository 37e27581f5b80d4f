// [SECTION] Messages and fatal problems
// [SECTION] Files written together
// [SECTION] TextureOutput
#include "imaging/texture_output.h"

#include "common/error.h"
#include "common/log_folder.h"
#include "common/posix_io.h"
#include "common/replace_file.h"
#include "imaging/colour_quantiser.h"
#include "imaging/image_processing.h"
#include "imaging/tga.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <span>
#include <unistd.h>

std::ostream& TextureOutputContext::Messages()
{
    return std::cout;
}

std::int32_t PowerOfTwoAtLeast(std::int32_t size)
{
    std::int32_t power = 1;
    while (power < size && power <= (1 << 29))
        power *= 2;
    return power;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Messages and fatal problems
// ---------------------------------------------------------------------------------------------

namespace {

constexpr const char* kModule = "VelmarOutput";
constexpr std::size_t kPaletteEntries = 256;

std::string Format(const char* format, ...) VELMAR_PRINTF_FORMAT(1, 2);
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Appends one message to the texture log; a log that cannot be opened loses the message.
// The line has already gone to the context's messages, so a log folder that cannot be had
// only costs the log copy; it never sends the log into the current folder.
void AppendToTextureLog(const std::string& message)
{
    std::string error;
    const std::optional<std::filesystem::path> folder = LogFolder(error);
    if (!folder)
        return;
    const std::filesystem::path path = *folder / kTextureLogName;
    if (std::FILE* file = std::fopen(path.c_str(), "a")) {
        std::fwrite(message.data(), 1, message.size(), file);
        std::fclose(file);
    }
}

[[noreturn]] void TextureFailed(TextureOutputContext& context, int line, const std::string& message)
{
    context.Messages() << message << std::flush;
    AppendToTextureLog(message);
    FatalCheckFailed(kModule, line);
}

bool IsUsableStem(const std::string& stem, std::size_t longest_suffix)
{
    return !stem.empty() && stem.find_first_of("/\\") == std::string::npos &&
           stem.size() + longest_suffix <= kMaxDescriptorText;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Files written together
// ---------------------------------------------------------------------------------------------

namespace {

// Writes files under temporary names in the context's folder and renames them all at the end.
// A file already under a final name (an earlier cook) is first kept under a hidden backup
// name. Until Commit has finished, destroying it (normally while an exception leaves
// TextureOutput) removes every file it wrote and puts the kept files back, so a failed cook
// leaves the folder as it found it; a finished Commit removes the backups.
class PendingFiles {
public:
    explicit PendingFiles(TextureOutputContext& context) : context_(context), folder_(context.Folder()) {}
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;

    ~PendingFiles()
    {
        if (committed_)
            return;
        // Newest first, so the last rename is undone first.
        for (auto file = files_.rbegin(); file != files_.rend(); ++file)
            RollBack(*file);
    }

    void Write(const std::string& name, std::span<const std::uint8_t> bytes)
    {
        File file{folder_ / name, {}, {}, false, false};
        const int fd = CreateTemporary(name, file.temporary_path);
        files_.push_back(file);
        const bool written = WriteAll(fd, bytes);
        const int saved_errno = errno;
        if (::close(fd) != 0 || !written)
            CannotWrite(file.final_path, written ? errno : saved_errno, __LINE__);
        if (context_.CompressOutputs())
            context_.CompressInPlace(file.temporary_path);
    }

    void Commit()
    {
        for (File& file : files_) {
            KeepExisting(file);
            std::error_code error;
            std::filesystem::rename(file.temporary_path, file.final_path, error);
            if (error)
                CannotWrite(file.final_path, error.value(), __LINE__);
            file.renamed = true;
        }
        committed_ = true;
        std::error_code ignored;
        for (const File& file : files_)
            if (!file.backup_path.empty())
                std::filesystem::remove(file.backup_path, ignored);
    }

    std::vector<std::filesystem::path> FinalPaths() const
    {
        std::vector<std::filesystem::path> paths;
        for (const File& file : files_)
            paths.push_back(file.final_path);
        return paths;
    }

private:
    struct File {
        std::filesystem::path final_path;
        std::filesystem::path temporary_path;
        std::filesystem::path backup_path;  // empty: nothing was under the final name
        bool moved_aside;  // the backup is the old file itself, no longer under the final name
        bool renamed;
    };

    // Keeps the file under `file.final_path`, if any, under a backup name: a hard link, so the
    // old file stays in place until the rename replaces it; where links are not possible it is
    // renamed aside. A folder is left alone (the rename over it fails).
    void KeepExisting(File& file)
    {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(file.final_path, error);
        if (!std::filesystem::exists(status) || std::filesystem::is_directory(status))
            return;
        std::string backup;
        for (;;) {
            // The new empty file only reserves a name no other writer picks; the link takes it.
            const int fd = CreateTemporaryBeside(file.final_path.string(), backup);
            if (fd < 0)
                CannotWrite(file.final_path, errno, __LINE__);
            ::close(fd);
            ::unlink(backup.c_str());
            if (::link(file.final_path.c_str(), backup.c_str()) == 0)
                break;
            if (errno == EEXIST)
                continue;
            if (::rename(file.final_path.c_str(), backup.c_str()) != 0)
                CannotWrite(file.final_path, errno, __LINE__);
            file.moved_aside = true;
            break;
        }
        file.backup_path = backup;
    }

    // Undoes what Commit did to one file: the new file goes, the kept one returns.
    static void RollBack(const File& file)
    {
        std::error_code ignored;
        if (!file.renamed)
            std::filesystem::remove(file.temporary_path, ignored);
        if (file.backup_path.empty()) {
            if (file.renamed)
                std::filesystem::remove(file.final_path, ignored);
        } else if (file.renamed || file.moved_aside) {
            std::filesystem::rename(file.backup_path, file.final_path, ignored);
        } else {
            std::filesystem::remove(file.backup_path, ignored);
        }
    }

    // A new file beside the final one, under a name no other writer picks.
    int CreateTemporary(const std::string& name, std::filesystem::path& path)
    {
        std::string temporary;
        const int fd = CreateTemporaryBeside((folder_ / name).string(), temporary);
        if (fd < 0)
            CannotWrite(folder_ / name, errno, __LINE__);
        path = temporary;
        return fd;
    }

    [[noreturn]] void CannotWrite(const std::filesystem::path& path, int error, int line)
    {
        TextureFailed(context_, line,
                      Format("\nAutoCreateTexture: cannot write %s: %s\n", path.c_str(), std::strerror(error)));
    }

    TextureOutputContext& context_;
    std::filesystem::path folder_;
    std::vector<File> files_;
    bool committed_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] TextureOutput
// ---------------------------------------------------------------------------------------------

namespace {

std::uint32_t PixelValue(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The quantiser's colours as a palette of 256 true-colour entries; entries beyond its
// colours are black with alpha 0. They are never chosen by MapToPalette: fewer colours than
// entries means every distinct colour has an exact entry of its own, at a lower index.
Palette QuantisedPalette(const Image& image, std::size_t& colours)
{
    ColourQuantiser quantiser;
    const std::uint8_t* p = image.pixels.data();
    for (std::size_t i = 0, n = image.PixelCount(); i < n; ++i, p += 4)
        quantiser.AddPixel(PixelValue(p));
    colours = quantiser.BuildPalette(kPaletteEntries);

    Palette palette;
    palette.kind = ImageKind::TrueColour;
    palette.entries.assign(4 * kPaletteEntries, 0);
    for (std::size_t e = 0; e < colours; ++e) {
        const std::uint32_t value = quantiser.palette()[e];
        for (int c = 0; c < 4; ++c)
            palette.entries[4 * e + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(value >> (8 * c));
    }
    return palette;
}

}  // namespace

CookedTexture TextureOutput(const std::string& stem, const Image& image,
                            TextureOutputContext& context)
{
    if (image.kind != ImageKind::TrueColour)
        TextureFailed(context, __LINE__, Format("\nAutoCreateTexture: %s is not 32bit!\n", stem.c_str()));
    if (image.width < 1 || image.height < 1 || image.width > kMaxTextureSide ||
        image.height > kMaxTextureSide || image.pixels.size() != 4 * image.PixelCount())
        TextureFailed(context, __LINE__,
                      Format("\nAutoCreateTexture: %s has an unusable size (%dx%d)!\n", stem.c_str(),
                             image.width, image.height));

    CookedTexture cooked;
    cooked.width = PowerOfTwoAtLeast(image.width);
    cooked.height = PowerOfTwoAtLeast(image.height);
    const std::string size = Format("_%dx%d", cooked.width, cooked.height);
    const std::string name32 = stem + size + "_32.tga";
    const std::string name8 = stem + size + "_8.tga";
    if (!IsUsableStem(stem, name32.size() - stem.size()))
        TextureFailed(context, __LINE__,
                      Format("\nAutoCreateTexture: %s is not a usable texture name!\n", stem.c_str()));

    cooked.alpha_class = ClassifyAlpha(image);
    Image resampled;
    const bool keeps_size = cooked.width == image.width && cooked.height == image.height;
    if (!keeps_size)
        resampled = Resample(image, cooked.width, cooked.height);
    const Image& scaled = keeps_size ? image : resampled;

    TextureDescriptor descriptor;
    descriptor.SetAlphaClass(cooked.alpha_class);
    const auto width16 = static_cast<std::uint16_t>(cooked.width);
    const auto height16 = static_cast<std::uint16_t>(cooked.height);
    descriptor.AddVariant(width16, height16, TextureFormat::TrueColour32, name32);
    const Palette palette = QuantisedPalette(scaled, cooked.palette_colours);
    descriptor.SetStem(stem);
    descriptor.AddVariant(width16, height16, TextureFormat::Palettised8, name8);

    PendingFiles files(context);
    files.Write(name32, tga_construct(scaled));
    files.Write(name8, tga_construct(MapToPalette(scaled, palette), &palette));
    files.Write(stem + ".tx", descriptor.Serialise());
    files.Commit();

    for (const std::filesystem::path& path : files.FinalPaths()) {
        cooked.file_names.push_back(path.filename().string());
        context.Store(path);
    }
    return cooked;
}
