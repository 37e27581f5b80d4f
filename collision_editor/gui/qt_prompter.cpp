/*
 * Shows each message as a modal, icon-less box with one OK button.
 */
#include <QMessageBox>

#include "gui/prompter.h"

namespace ambrel {

void QtPrompter::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace ambrel
