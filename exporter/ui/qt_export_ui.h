// The export's user interface with windows: the options dialog (which saves its choices in the
// settings store), message boxes, and the modeless progress window, serviced when the walk
// pumps messages. Every message is also reported to the host.
#pragma once

#include <memory>

#include "exporter/export_ui.h"
#include "exporter/ui/options_dialogs.h"
#include "host/sdk/scene.h"

namespace dravex_ui {

class QtExportUi : public ExportUi {
public:
    QtExportUi(host::HostInterface* host, Prompter& prompter);
    ~QtExportUi() override;

    void ShowMessage(std::string_view text, std::string_view caption) override;
    bool ChooseOptions(ExportOptions& options) override;
    void OpenProgress(bool& cancelled) override;
    void CloseProgress() override;
    void ReportProgress(const std::string& name, int number) override;
    int PumpMessages() override;

    ProgressDialog* progress() const { return progress_.get(); }

private:
    host::HostInterface* host_;
    Prompter& prompter_;
    std::unique_ptr<ProgressDialog> progress_;
};

}  // namespace dravex_ui
