#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "gui/prompter.h"

namespace tessaly {

void QtPrompter::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

SaveAnswer QtPrompter::AskSaveChanges(QWidget* parent, const QString& document_name) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tessaly"),
                    QStringLiteral("Save changes to %1?").arg(document_name),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    switch (box.exec()) {
        case QMessageBox::Yes: return SaveAnswer::Save;
        case QMessageBox::No: return SaveAnswer::Discard;
        default: return SaveAnswer::Cancel;
    }
}

QString QtPrompter::OpenFileName(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), QString(), filter);
}

QString QtPrompter::SaveFileName(QWidget* parent, const QString& suggested, const QString& filter) {
    QFileDialog dialog(parent, QStringLiteral("Save As"), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const qsizetype open = filter.lastIndexOf(QLatin1String("(*."));
    if (open >= 0) dialog.setDefaultSuffix(filter.mid(open + 3).chopped(1));
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

bool QtPrompter::ChoosePrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void QtPrompter::PreviewPrint(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { paint(p); });
    dialog.exec();
}

void QtPrompter::SetUpPage(QWidget* parent, QPrinter& printer) {
    QPageSetupDialog dialog(&printer, parent);
    dialog.exec();
}

void QtPrompter::RunDialog(QDialog& dialog) { dialog.exec(); }

bool ScriptedPrompter::ChoosePrinter(QWidget*, QPrinter& printer) {
    if (pdf_path.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf_path);
    return true;
}

void ScriptedPrompter::RunDialog(QDialog& dialog) {
    dialog_titles.push_back(dialog.windowTitle());
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.push_back(label->text());
    dialog_texts.push_back(texts);
}

}  // namespace tessaly
