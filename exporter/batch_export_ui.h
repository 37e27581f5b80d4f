// The export's user interface when prompts are suppressed: no windows. The options come from
// the host (HostInterface::GetExportOption):
//
//   "ExportType"    "car", "level" or "dingable" (default car)
//   "UseLODPrefix"  "1" to honour LOD prefixes in node names (default "0")
//   "AutoLOD"       "A,B,C": where the 2nd, 3rd and 4th levels switch in (default -1,-1,-1)
//
// and are checked as the dialogs check them; options that would not pass the dialogs make
// ChooseOptions throw std::invalid_argument with the reason, so the export fails before it
// starts. Nothing is read from or saved to the settings store. Messages go to the host's
// ReportMessage (standard error without a host). When standard error is a terminal, a progress
// line there shows the node being exported and the count, at most ten times a second.
#pragma once

#include <chrono>

#include "exporter/export_ui.h"
#include "host/sdk/scene.h"

class BatchExportUi : public ExportUi {
public:
    explicit BatchExportUi(host::HostInterface* host) : host_(host) {}

    void ShowMessage(std::string_view text, std::string_view caption) override;
    bool ChooseOptions(ExportOptions& options) override;
    void OpenProgress(bool&) override;
    void CloseProgress() override;
    void ReportProgress(const std::string& name, int number) override;
    int PumpMessages() override { return 1; }

private:
    host::HostInterface* host_;
    bool terminal_ = false;
    bool line_shown_ = false;
    std::chrono::steady_clock::time_point last_line_{};
};
