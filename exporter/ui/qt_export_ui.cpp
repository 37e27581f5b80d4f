/*
 * Implements ExportUi with Qt: each message goes to the host, when there is one, and to the
 * prompter, options come from a modal OptionsDialog, and the progress window lives in progress_
 * between OpenProgress and CloseProgress.
 */
#include "exporter/ui/qt_export_ui.h"

#include <QCoreApplication>
#include <QString>

namespace dravex_ui {

QtExportUi::QtExportUi(host::HostInterface* host, Prompter& prompter) : host_(host), prompter_(prompter) {}

QtExportUi::~QtExportUi() = default;

void QtExportUi::ShowMessage(std::string_view text, std::string_view caption) {
    // The views are copied into strings because the host is handed null-terminated text.
    const std::string caption_text(caption), message(text);
    if (host_) host_->ReportMessage(caption_text.c_str(), message.c_str());
    prompter_.ShowMessage(nullptr, QString::fromStdString(caption_text), QString::fromStdString(message),
                          MessageIcon::None);
}

bool QtExportUi::ChooseOptions(ExportOptions& options) {
    OptionsDialog dialog(options, prompter_);
    return dialog.Run() == kResultOk;
}

void QtExportUi::OpenProgress(bool& cancelled) {
    // A second OpenProgress destroys the earlier window.
    progress_ = std::make_unique<ProgressDialog>(cancelled);
    progress_->show();
}

void QtExportUi::CloseProgress() { progress_.reset(); }

void QtExportUi::ReportProgress(const std::string& name, int number) {
    if (progress_) progress_->Report(QString::fromStdString(name), number);
}

int QtExportUi::PumpMessages() {
    QCoreApplication::processEvents();
    return QCoreApplication::closingDown() ? 0 : 1;
}

}  // namespace dravex_ui
