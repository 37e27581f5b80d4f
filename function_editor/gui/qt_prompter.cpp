/*
 * QtPrompter shows each prompt as a modal Qt dialog, and ScriptedPrompter answers the printer and
 * dialog prompts without any window while keeping what it was given. Each QtPrompter method builds
 * its dialog on the stack, runs it through exec_focused so the keyboard starts on the dialog, and
 * holds a FocusBack whose destructor activates the parent's window again after the dialog is gone.
 * A cancelled file choice comes back as an empty string, and a cancelled printer choice as false.
 */
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QPrinter>
#include <QTimer>

#include "gui/prompter.h"

namespace tessaly {
namespace {

// Gives the keyboard back to the frame when a dialog closes. Without a window manager (a bare
// X server) the focus would fall to the root window and no key would reach the program.
class FocusBack {
public:
    explicit FocusBack(QWidget* parent) : parent_(parent) {}
    ~FocusBack() {
        if (parent_) parent_->window()->activateWindow();
    }
    FocusBack(const FocusBack&) = delete;
    FocusBack& operator=(const FocusBack&) = delete;

private:
    // A QPointer becomes null if the parent is destroyed while the dialog runs, so the destructor
    // then skips the activation.
    QPointer<QWidget> parent_;
};

// Runs a dialog with the keyboard on it: without a window manager a new window gets no focus
// of its own, and keys would go wherever the pointer happens to be.
int exec_focused(QDialog& dialog) {
    // A zero-delay single shot fires only once the event loop started by exec() is running, so the
    // dialog is already shown when it is activated. The dialog as context object drops the call if
    // the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.activateWindow(); });
    return dialog.exec();
}

}  // namespace

void QtPrompter::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
    // Declared before the box, so it is destroyed after it: locals go in reverse order, and the
    // frame is activated only once the box has closed.
    FocusBack focus_back(parent);
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    exec_focused(box);
}

SaveAnswer QtPrompter::AskSaveChanges(QWidget* parent, const QString& document_name) {
    FocusBack focus_back(parent);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tessaly"),
                    QStringLiteral("Save changes to %1?").arg(document_name),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    // Any result other than Yes or No, such as closing the box, counts as Cancel.
    switch (exec_focused(box)) {
        case QMessageBox::Yes: return SaveAnswer::Save;
        case QMessageBox::No: return SaveAnswer::Discard;
        default: return SaveAnswer::Cancel;
    }
}

QString QtPrompter::OpenFileName(QWidget* parent, const QString& filter) {
    FocusBack focus_back(parent);
    QFileDialog dialog(parent, QStringLiteral("Open"), QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A rejected dialog or an empty selection gives an empty string, which callers read as "no
    // file".
    if (exec_focused(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

QString QtPrompter::SaveFileName(QWidget* parent, const QString& suggested, const QString& filter) {
    FocusBack focus_back(parent);
    QFileDialog dialog(parent, QStringLiteral("Save As"), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The default suffix is cut from the filter: for "Functions (*.func)" the text after "(*." is
    // "func)", and chopped(1) drops the closing bracket to give "func". A filter without "(*."
    // sets no suffix.
    const qsizetype open = filter.lastIndexOf(QLatin1String("(*."));
    if (open >= 0) dialog.setDefaultSuffix(filter.mid(open + 3).chopped(1));
    dialog.selectFile(suggested);
    if (exec_focused(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

bool QtPrompter::ChoosePrinter(QWidget* parent, QPrinter& printer) {
    FocusBack focus_back(parent);
    QPrintDialog dialog(&printer, parent);
    return exec_focused(dialog) == QDialog::Accepted;
}

void QtPrompter::PreviewPrint(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
    FocusBack focus_back(parent);
    QPrintPreviewDialog dialog(&printer, parent);
    // The preview calls this whenever it needs its pages drawn. Capturing `paint` by reference is
    // enough because the dialog and its connection end with this function.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { paint(p); });
    exec_focused(dialog);
}

void QtPrompter::SetUpPage(QWidget* parent, QPrinter& printer) {
    FocusBack focus_back(parent);
    QPageSetupDialog dialog(&printer, parent);
    exec_focused(dialog);
}

void QtPrompter::RunDialog(QDialog& dialog) {
    // The dialog's own parent gets the keyboard back, as it has no separate parent argument.
    FocusBack focus_back(dialog.parentWidget());
    exec_focused(dialog);
}

bool ScriptedPrompter::ChoosePrinter(QWidget*, QPrinter& printer) {
    // With no PDF path set, the scripted answer is a cancelled printer choice. Otherwise the
    // printer is pointed at a PDF file instead of a device.
    if (pdf_path.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf_path);
    return true;
}

// Nothing is shown and the dialog is never executed; its title and the text of every label under
// it are recorded in parallel lists, one entry per call.
void ScriptedPrompter::RunDialog(QDialog& dialog) {
    dialog_titles.push_back(dialog.windowTitle());
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.push_back(label->text());
    dialog_texts.push_back(texts);
}

}  // namespace tessaly
