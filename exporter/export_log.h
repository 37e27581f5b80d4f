// The export log: "Dravex.log" in the log folder (see common/log_folder.h), where the exporter
// records the problems of the latest export. PrepareExport deletes it, so an export without
// problems leaves no log.
//
//   ExportLogPrintf("Warning: Unequal material / mesh lists : %s!\n", name.c_str());
//
// Each message opens the file for appending, writes and closes it again; a log that cannot be
// opened loses the message silently. Numbers are formatted in the C locale. Lines end with
// "\n" as given. To report an error that makes the export fail, use ExportError
// (exporter/export_model.h), which also marks the export failed.
#pragma once

#include "common/error.h"

#include <filesystem>
#include <string_view>

inline constexpr const char* kExportLogName = "Dravex.log";

// Where the log is now (the log folder is looked up at each call); empty when there is no
// usable log folder.
std::filesystem::path ExportLogPath();

void AppendToExportLog(std::string_view text);
void ExportLogPrintf(const char* format, ...) VELMAR_PRINTF_FORMAT(1, 2);

// Deletes the log if it exists.
void ClearExportLog();
