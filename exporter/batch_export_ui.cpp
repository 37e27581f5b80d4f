/*
 * Implements the prompt-free export interface: options are read from host strings and checked,
 * messages go to the host or standard error, and progress is one overwritten line. OpenProgress
 * must run first, since until then terminal_ is false and ReportProgress draws nothing.
 * CloseProgress erases the line, and ShowMessage calls it first so a message never lands mid-line.
 */
#include "exporter/batch_export_ui.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "exporter/export_options.h"

// Only the terminal test is made; the flag argument is left untouched.
void BatchExportUi::OpenProgress(bool&) { terminal_ = isatty(STDERR_FILENO) == 1; }

void BatchExportUi::CloseProgress() {
    // Carriage return plus the erase-to-end-of-line escape clears the drawn line; skipped when
    // nothing was drawn, so piped output gets no escape codes.
    if (line_shown_) std::fprintf(stderr, "\r\033[K");
    line_shown_ = false;
}

void BatchExportUi::ReportProgress(const std::string& name, int number) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first line is always drawn. Later ones are drawn only once 100 ms have passed since the
    // last drawn one, and skipped calls leave last_line_ unchanged.
    if (line_shown_ && now - last_line_ < std::chrono::milliseconds(100)) return;
    last_line_ = now;
    line_shown_ = true;
    // %.60s caps the name at 60 bytes to keep the line short.
    std::fprintf(stderr, "\r\033[KExporting %.60s (%d exported)", name.c_str(), number);
    std::fflush(stderr);
}

void BatchExportUi::ShowMessage(std::string_view text, std::string_view caption) {
    CloseProgress();
    const std::string caption_text(caption), message(text);
    if (host_)
        host_->ReportMessage(caption_text.c_str(), message.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", caption_text.c_str(), message.c_str());
}

bool BatchExportUi::ChooseOptions(ExportOptions& options) {
    // A missing host or a null answer yields the fallback, so without a host every option takes
    // its default.
    const auto option = [this](const char* name, const char* fallback) -> std::string {
        const char* value = host_ ? host_->GetExportOption(name) : nullptr;
        return value ? value : fallback;
    };
    const std::string type = option("ExportType", "car");
    const auto export_type = ExportTypeFromName(type);
    if (!export_type) throw std::invalid_argument("Invalid export type \"" + type + "\".");
    const std::string prefix = option("UseLODPrefix", "0");
    if (prefix != "0" && prefix != "1")
        throw std::invalid_argument("UseLODPrefix must be 0 or 1, not \"" + prefix + "\".");
    const std::string lod = option("AutoLOD", "-1,-1,-1");
    const auto values = ParseLodList(lod);
    if (!values) throw std::invalid_argument("The LOD values \"" + lod + "\" are not three numbers.");
    const LodCheck check = CheckLodValues((*values)[0], (*values)[1], (*values)[2]);
    if (check.lod3_before_lod2) throw std::invalid_argument("LOD 3 switches in before LOD 2");
    if (check.lod4_before_lod3) throw std::invalid_argument("LOD 4 switches in before LOD 3");

    // All checks run before options is written, so a throw leaves the caller's options unchanged.
    options.export_type = *export_type;
    options.use_lod_prefix = prefix == "1";
    options.auto_lod1 = (*values)[0];
    options.auto_lod2 = (*values)[1];
    options.auto_lod3 = (*values)[2];
    return true;
}
