// The exporter's three windows: the options dialog (export type and LOD prefix), the LOD dialog
// (where the lower levels of detail switch in) and the modeless progress window.
//
// The dialogs edit an ExportOptions in place. No exception leaves a slot: a settings store that
// cannot be written while OK is handled ends the options dialog with kFailed, and Run() then
// rethrows it to the export, which abandons.
#pragma once

#include <QDialog>
#include <exception>

#include "exporter/export_model.h"
#include "exporter/ui/prompter.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace dravex_ui {

enum ControlId : int {
    kOk = 1,
    kCancel = 2,
    kCarButton = 1000,
    kLevelButton = 1001,
    kDingableButton = 1002,
    kLodPrefixBox = 1030,
    kLodSettingsButton = 1034,
    kLod2Edit = 1032,
    kLod3Edit = 1033,
    kLod4Edit = 1034,
    kProgressBar = 1004,
    kObjectNameEdit = 1005,
    kObjectCountEdit = 1006,
    kProgressCancel = 1003,
};

// Dialog results.
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;
inline constexpr int kResultFailed = 3;

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // Loads the LOD choices from the settings store into `options` (which may throw).
    OptionsDialog(ExportOptions& options, Prompter& prompter, QWidget* parent = nullptr);
    // exec(), then rethrows what OK could not do.
    int Run();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void lodPrefixClicked(bool checked);
    void lodSettings();
    void ok();

private:
    ExportOptions& options_;
    Prompter& prompter_;
    QRadioButton* car_;
    QRadioButton* level_;
    QRadioButton* dingable_;
    QCheckBox* lod_prefix_;
    QPushButton* lod_settings_;
    std::exception_ptr failure_;
};

class LodDialog : public QDialog {
    Q_OBJECT
public:
    LodDialog(ExportOptions& options, Prompter& prompter, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void ok();

private:
    void Complain(QLineEdit* edit, const QString& text);

    ExportOptions& options_;
    Prompter& prompter_;
    QLineEdit* edits_[3];
};

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    // Cancel sets `cancelled`, which must outlive the window.
    explicit ProgressDialog(bool& cancelled, QWidget* parent = nullptr);
    // Shows the name and the number, and steps the bar once.
    void Report(const QString& name, int number);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool& cancelled_;
    QLineEdit* name_;
    QLineEdit* count_;
    QProgressBar* bar_;
};

}  // namespace dravex_ui
