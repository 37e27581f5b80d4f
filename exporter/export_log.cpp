/*
 * Writes the export log by reopening it in append mode for each message, so no handle stays open
 * between calls. The path is looked up again each time, and when there is no usable log folder
 * every function here does nothing.
 */
#include "exporter/export_log.h"

#include "common/c_format.h"
#include "common/log_folder.h"

#include <cstdio>
#include <system_error>

std::filesystem::path ExportLogPath() {
    const std::filesystem::path folder = LogFolder();
    if (folder.empty()) return {};
    return folder / kExportLogName;
}

void AppendToExportLog(std::string_view text) {
    const std::filesystem::path path = ExportLogPath();
    if (path.empty()) return;
    if (std::FILE* file = std::fopen(path.c_str(), "a")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void ExportLogPrintf(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatCV(format, arguments);
    va_end(arguments);
    AppendToExportLog(text);
}

void ClearExportLog() {
    const std::filesystem::path path = ExportLogPath();
    // The error_code overload does not throw, so a missing log or a failed removal is ignored.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
}
