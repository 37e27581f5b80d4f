// Helpers shared by the image library's tests (folders and files: testing/test_support.h).
#pragma once

#include "imaging/image.h"
#include "imaging/message_reporter.h"
#include "testing/test_support.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

// Records every message instead of showing it.
class RecordingReporter : public MessageReporter {
public:
    struct Message {
        std::string text;
        std::string caption;
    };
    void ShowMessage(std::string_view text, std::string_view caption) override
    {
        messages.push_back({std::string(text), std::string(caption)});
    }
    std::vector<Message> messages;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the
// end of the test. Also points VELMAR_LOG_DIR at a folder inside it, so logs stay private.
class ScratchFolder {
public:
    ScratchFolder();
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path log_folder() const { return path() / "logs"; }

private:
    TempFolder folder_;
    ScopedEnv log_dir_{"VELMAR_LOG_DIR", log_folder().string()};
};

// A TrueColour image from rows of RGBA pixels given as 0xRRGGBBAA.
Image TrueColourImage(std::int32_t width, std::int32_t height,
                      std::initializer_list<std::uint32_t> rgba);

// Runs a shell command; returns its exit status and puts its standard output into `output`.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Whether ImageMagick's convert and identify can be run.
bool HaveImageMagick();
