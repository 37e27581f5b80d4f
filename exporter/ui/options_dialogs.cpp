/*
 * Builds the exporter's three Qt dialogs and their reactions to the user. OptionsDialog and
 * LodDialog edit one ExportOptions through a reference: the prefix checkbox writes into it at
 * once, LodDialog's OK writes the three switch-in values, and OptionsDialog's OK writes the export
 * type and then saves. A save failure is caught in the slot, ends the dialog with kResultFailed
 * and is rethrown by Run after exec returns. ProgressDialog is modeless, ignores close requests
 * and Escape, and reports cancellation only through the caller's bool.
 */
#include "exporter/ui/options_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "exporter/export_options.h"

namespace dravex_ui {
namespace {

// Returns the pointer it is given, so it can wrap a new-expression; the name is the id in decimal,
// e.g. kCarButton becomes "1000".
template <typename Widget>
Widget* Named(Widget* widget, int id) {
    widget->setObjectName(ControlName(id));
    return widget;
}

// Dialog units of the templates in pixels, for the 8-point dialog font.
QSize DialogSize(int width_units, int height_units) {
    // Integer division truncates: the options dialog's 157 x 86 units become 235 x 139 pixels
    // (235.5 and 139.75 rounded down).
    return QSize(width_units * 3 / 2, height_units * 13 / 8);
}

QPushButton* Button(const QString& text, int id, QWidget* parent) {
    return Named(new QPushButton(text, parent), id);
}

}  // namespace

// --- Options dialog ------------------------------------------------------------------------

OptionsDialog::OptionsDialog(ExportOptions& options, Prompter& prompter, QWidget* parent)
    : QDialog(parent), options_(options), prompter_(prompter) {
    setWindowTitle("Dravex V 1.0");
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setMinimumSize(DialogSize(157, 86));

    auto* group = new QGroupBox("Export As...", this);
    car_ = Named(new QRadioButton("&Car", group), kCarButton);
    level_ = Named(new QRadioButton("&Level", group), kLevelButton);
    dingable_ = Named(new QRadioButton("&Dingable", group), kDingableButton);
    // Only Car can be picked by the user; it is checked at the end of the constructor.
    level_->setEnabled(false);
    dingable_->setEnabled(false);
    auto* radios = new QVBoxLayout(group);
    radios->addWidget(car_);
    radios->addWidget(level_);
    radios->addWidget(dingable_);

    lod_prefix_ = Named(new QCheckBox("Use LOD Prefix", this), kLodPrefixBox);
    lod_settings_ = Button("LOD Settings", kLodSettingsButton, this);
    auto* ok = Button("OK", kOk, this);
    auto* cancel = Button("Cancel", kCancel, this);
    ok->setDefault(true);

    auto* right = new QVBoxLayout;
    right->addWidget(ok);
    right->addWidget(cancel);
    right->addStretch();
    right->addWidget(lod_settings_);
    auto* top = new QHBoxLayout;
    top->addWidget(group);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lod_prefix_);

    connect(lod_prefix_, &QCheckBox::clicked, this, &OptionsDialog::lodPrefixClicked);
    connect(lod_settings_, &QPushButton::clicked, this, &OptionsDialog::lodSettings);
    connect(ok, &QPushButton::clicked, this, &OptionsDialog::ok);
    connect(cancel, &QPushButton::clicked, this, [this] { done(kResultCancel); });

    // The options are loaded before the checkbox and the LOD button read use_lod_prefix, so both
    // show the stored choice; an exception from LoadOptions leaves the constructor.
    LoadOptions(options_);
    lod_prefix_->setChecked(options_.use_lod_prefix);
    lod_settings_->setEnabled(options_.use_lod_prefix);
    car_->setChecked(true);
}

// exec returns the code passed to done(); when ok() caught an exception, that exception is thrown
// here instead of kResultFailed being returned.
int OptionsDialog::Run() {
    const int result = exec();
    if (failure_) std::rethrow_exception(failure_);
    return result;
}

void OptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

// The choice reaches options_ immediately, not on OK, so Cancel does not take it back.
void OptionsDialog::lodPrefixClicked(bool checked) {
    options_.use_lod_prefix = checked;
    lod_settings_->setEnabled(checked);
}

// Modal over this dialog; its OK writes the switch-in values straight into the shared options_.
void OptionsDialog::lodSettings() {
    LodDialog dialog(options_, prompter_, this);
    dialog.exec();
}

// export_type is written before the check, so even an invalid choice is stored; in that case a
// message is shown and the dialog stays open.
void OptionsDialog::ok() {
    std::int32_t type = kExportNone;
    if (car_->isChecked())
        type = kExportCar;
    else if (level_->isChecked())
        type = kExportLevel;
    else if (dingable_->isChecked())
        type = kExportDingable;
    options_.export_type = type;
    if (type == kExportNone) {
        prompter_.ShowMessage(this, "Export type error", "Invalid export type. Please try again.",
                              MessageIcon::None);
        return;
    }
    // Catching everything keeps any exception from unwinding through Qt's event loop; Run rethrows
    // the stored one.
    try {
        SaveOptions(options_);
        done(kResultOk);
    } catch (...) {
        failure_ = std::current_exception();
        done(kResultFailed);
    }
}

// --- LOD dialog ----------------------------------------------------------------------------

LodDialog::LodDialog(ExportOptions& options, Prompter& prompter, QWidget* parent)
    : QDialog(parent), options_(options), prompter_(prompter) {
    setWindowTitle("Auto-LOD Settings");
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setMinimumSize(DialogSize(186, 55));

    static const char* const labels[3] = {"2nd Level LOD switches in at :",
                                          "3rd Level LOD switches in at :",
                                          "4th Level LOD switches in at :"};
    const int ids[3] = {kLod2Edit, kLod3Edit, kLod4Edit};
    // auto_lod1 fills the "2nd Level" edit, auto_lod2 the 3rd and auto_lod3 the 4th; ok() writes
    // them back in the same order.
    const float values[3] = {options_.auto_lod1, options_.auto_lod2, options_.auto_lod3};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        edits_[i] = Named(new QLineEdit(QString::fromStdString(FormatLodValue(values[i])), this), ids[i]);
        grid->addWidget(new QLabel(labels[i], this), i, 0);
        grid->addWidget(edits_[i], i, 1);
    }
    auto* ok = Button("OK", kOk, this);
    auto* cancel = Button("Cancel", kCancel, this);
    ok->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &LodDialog::ok);
    connect(cancel, &QPushButton::clicked, this, [this] { done(kResultCancel); });
}

void LodDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

// The timer's context object is the edit, so the pending selection is dropped if the edit is
// destroyed first.
void LodDialog::Complain(QLineEdit* edit, const QString& text) {
    prompter_.ShowMessage(this, "Error", text, MessageIcon::Exclamation);
    edit->setFocus();
    // Selecting at once would be undone by the focus change the message box causes.
    QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
}

// Parsing stops at the first edit that is not a number, with one message. Otherwise both order
// checks may complain, one box each, and focus ends on the last edit named; nothing is stored
// unless check.accepted() holds, so the dialog stays open and the options are left untouched.
void LodDialog::ok() {
    static const char* const ordinal[3] = {"2nd", "3rd", "4th"};
    float values[3];
    for (int i = 0; i < 3; ++i) {
        const auto value = ParseLodValue(edits_[i]->text().toStdString());
        if (!value) {
            Complain(edits_[i], QString("The %1 level LOD value is not a number.").arg(ordinal[i]));
            return;
        }
        values[i] = *value;
    }
    const LodCheck check = CheckLodValues(values[0], values[1], values[2]);
    if (check.lod3_before_lod2) Complain(edits_[1], "LOD 3 switches in before LOD 2");
    if (check.lod4_before_lod3) Complain(edits_[2], "LOD 4 switches in before LOD 3");
    if (!check.accepted()) return;
    options_.auto_lod1 = values[0];
    options_.auto_lod2 = values[1];
    options_.auto_lod3 = values[2];
    done(kResultOk);
}

// --- Progress window -----------------------------------------------------------------------

ProgressDialog::ProgressDialog(bool& cancelled, QWidget* parent)
    : QDialog(parent), cancelled_(cancelled) {
    setWindowTitle("Export Progress");
    // A caption bar without a system menu: no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setMinimumSize(DialogSize(232, 106));
    // Modeless, so the window does not block input to other windows while the export runs.
    setModal(false);

    name_ = Named(new QLineEdit(this), kObjectNameEdit);
    count_ = Named(new QLineEdit(this), kObjectCountEdit);
    name_->setReadOnly(true);
    count_->setReadOnly(true);
    bar_ = Named(new QProgressBar(this), kProgressBar);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    auto* cancel = Button("Cancel", kProgressCancel, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Exporting Object:", this));
    layout->addWidget(name_);
    layout->addWidget(new QLabel("Objects Exported:", this));
    layout->addWidget(count_);
    layout->addWidget(bar_);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    // Cancel only sets the caller's flag; the window stays open until the export closes it.
    connect(cancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
}

// Worked: from 90 the next value is 100 and is kept, since it is not past the maximum; from 100 it
// becomes 110 - 100 = 10.
void ProgressDialog::Report(const QString& name, int number) {
    name_->setText(name);
    count_->setText(QString::number(number));
    // The bar steps by 10 and starts over once it passes its end.
    const int next = bar_->value() + 10;
    bar_->setValue(next > bar_->maximum() ? next - bar_->maximum() : next);
}

void ProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

// Every close request is ignored, so the user cannot dismiss the window while the export runs.
void ProgressDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Escape would hide the window; the export closes it when it ends.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

}  // namespace dravex_ui
