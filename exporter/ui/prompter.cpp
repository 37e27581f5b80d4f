/*
 * Provides the real blocking message box, the rule that turns a control id into its object name,
 * and the centring of a dialog on its screen.
 */
#include "exporter/ui/prompter.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

namespace dravex_ui {

void QtPrompter::ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                             MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, parent);
    box.exec();
}

QString ControlName(int id) { return QString::number(id); }

void CentreOnScreen(QWidget& dialog) {
    // Falls back to the primary screen before the dialog is tied to one; with no screen at all the
    // dialog is left where it is.
    QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QRect frame = dialog.frameGeometry();
    dialog.move(area.x() + (area.width() - frame.width()) / 2,
                area.y() + (area.height() - frame.height()) / 2);
}

}  // namespace dravex_ui
