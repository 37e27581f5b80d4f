/*
 * Shows the Prompter's messages, questions and file choices as Qt dialogs over the parent window,
 * converting strings to and from QString through the local 8-bit encoding. The message boxes and
 * the four-button question first close any progress window through PauseProgress, and every dialog
 * hands the keyboard back with ReturnFocus once it closes. Progress runs from BeginProgress
 * through StepProgress calls to EndProgress; the window is made lazily, so after a pause the next
 * step builds a fresh one and carries on from the remembered step.
 */
#include "gui/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvane2 {

namespace {

const char* const kArchiveFilters = "Pak Files (*.PAK);;Dir Files (*.DIR);;All Files (*.*)";

QString ToQt(const std::string& text) { return QString::fromLocal8Bit(text.data(), qsizetype(text.size())); }
std::string FromQt(const QString& text) { return text.toLocal8Bit().toStdString(); }

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kWarning: return QMessageBox::Warning;
        case MessageIcon::kQuestion: return QMessageBox::Question;
        case MessageIcon::kInformation: return QMessageBox::Information;
        // Any other icon value shows no icon.
        default: return QMessageBox::NoIcon;
    }
}

}  // namespace

YesNoAllDialog::YesNoAllDialog(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* buttons = new QHBoxLayout;
    // The order of this table is the order of the buttons from the left.
    const struct {
        const char* label;
        YesNoAllAnswer answer;
    } choices[] = {{"&Yes", YesNoAllAnswer::kYes},
                   {"&No", YesNoAllAnswer::kNo},
                   {"Yes To &All", YesNoAllAnswer::kYesToAll},
                   {"No To A&ll", YesNoAllAnswer::kNoToAll}};
    for (const auto& choice : choices) {
        auto* button = new QPushButton(tr(choice.label), this);
        // The object name is the answer's number, so tools can find each button, and done(code)
        // makes exec() return that same number.
        button->setObjectName(QString::number(int(choice.answer)));
        const int code = int(choice.answer);
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        // Yes is the default and has focus, so Enter answers Yes.
        if (choice.answer == YesNoAllAnswer::kYes) {
            button->setDefault(true);
            button->setFocus();
        }
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
}

void YesNoAllDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Places the dialog's frame centre on the owner's frame centre after the base show, using the
    // dialog's final size; without an owner it stays where it was put.
    if (QWidget* owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
}

void YesNoAllDialog::keyPressEvent(QKeyEvent* event) {
    // Only keys without Alt, Ctrl or Meta count, so shortcuts still reach the default handling.
    if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
        for (QPushButton* button : findChildren<QPushButton*>()) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
            // The mnemonic holds Alt plus the underlined letter; key() drops the Alt so it
            // compares with the plain key, e.g. pressing L clicks No To All.
            if (!mnemonic.isEmpty() && int(mnemonic[0].key()) == event->key()) {
                button->click();
                return;
            }
        }
    }
    // Unmatched keys fall through, so Escape still reaches reject and gives kClosed.
    QDialog::keyPressEvent(event);
}

void QtPrompter::ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) {
    PauseProgress();
    // Plain text keeps names with < or & shown as they are.
    QMessageBox box(ToQtIcon(icon), ToQt(caption), ToQt(text), QMessageBox::Ok, parent_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    ReturnFocus();
}

bool QtPrompter::AskYesNo(const std::string& caption, const std::string& text, MessageIcon icon) {
    PauseProgress();
    QMessageBox box(ToQtIcon(icon), ToQt(caption), ToQt(text), QMessageBox::Yes | QMessageBox::No, parent_);
    box.setTextFormat(Qt::PlainText);
    const bool yes = box.exec() == QMessageBox::Yes;
    ReturnFocus();
    return yes;
}

YesNoAllAnswer QtPrompter::AskYesNoAll(const std::string& caption, const std::string& text) {
    PauseProgress();
    YesNoAllDialog dialog(ToQt(caption), ToQt(text), parent_);
    const int result = dialog.exec();
    ReturnFocus();
    switch (result) {
        case int(YesNoAllAnswer::kYes): return YesNoAllAnswer::kYes;
        case int(YesNoAllAnswer::kNo): return YesNoAllAnswer::kNo;
        case int(YesNoAllAnswer::kYesToAll): return YesNoAllAnswer::kYesToAll;
        case int(YesNoAllAnswer::kNoToAll): return YesNoAllAnswer::kNoToAll;
        // Any other result, such as kClosed from reject, counts as closed.
        default: return YesNoAllAnswer::kClosed;
    }
}

std::optional<std::string> QtPrompter::ChooseNewArchive() {
    // The "File Exists" question that follows is the one that asks; the dialog's own would
    // ask the same twice.
    const QString chosen = QFileDialog::getSaveFileName(parent_, QString(), QString(), kArchiveFilters,
                                                        nullptr, QFileDialog::DontConfirmOverwrite);
    ReturnFocus();
    // An empty name means the dialog was cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    return FromQt(chosen);
}

std::optional<std::string> QtPrompter::ChooseArchive() {
    const QString chosen = QFileDialog::getOpenFileName(parent_, QString(), QString(), kArchiveFilters);
    ReturnFocus();
    if (chosen.isEmpty()) return std::nullopt;
    return FromQt(chosen);
}

std::vector<std::string> QtPrompter::ChooseFilesToAdd() {
    const QStringList chosen = QFileDialog::getOpenFileNames(parent_, QString(), QString(), "All Files (*.*)");
    ReturnFocus();
    std::vector<std::string> files;
    for (const QString& file : chosen) files.push_back(FromQt(file));
    return files;
}

std::optional<std::string> QtPrompter::ChooseFolder(const std::string& title, const std::string& start) {
    const QString chosen = QFileDialog::getExistingDirectory(parent_, ToQt(title), ToQt(start));
    ReturnFocus();
    if (chosen.isEmpty()) return std::nullopt;
    return FromQt(chosen);
}

void QtPrompter::Beep() { QApplication::beep(); }

void QtPrompter::BeginProgress(const std::string& title, std::size_t steps) {
    // Ends any earlier progress first, so a second BeginProgress drops the old window instead of
    // leaving it open.
    EndProgress();
    in_progress_ = true;
    progress_title_ = title;
    steps_ = steps;
    step_ = 0;
    OpenProgressWindow();
}

void QtPrompter::OpenProgressWindow() {
    // QProgressDialog takes int bounds, so the maximum is capped at 2^30; with more steps the bar
    // stops at the cap.
    progress_ = new QProgressDialog(ToQt(progress_title_), "Cancel", 0,
                                    int(std::min<std::size_t>(steps_, 1u << 30)), parent_);
    progress_->setObjectName("progress");
    progress_->setWindowTitle("Kelvane2");
    progress_->setWindowModality(Qt::WindowModal);
    // A command that finishes within 700 ms never shows the window.
    progress_->setMinimumDuration(700);
    // Reaching the maximum neither closes nor resets the window, so it stays until EndProgress or
    // a pause.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setValue(0);
}

void QtPrompter::PauseProgress() {
    // No window means nothing to close.
    if (!progress_) return;
    progress_->close();
    delete progress_;
    progress_ = nullptr;
    ReturnFocus();  // also after Cancel, which has hidden the window already
}

void QtPrompter::ReturnFocus() {
    if (parent_ && parent_->isVisible() && !parent_->isMinimized()) parent_->activateWindow();
}

bool QtPrompter::StepProgress(const std::string& item) {
    // Outside a BeginProgress and EndProgress pair each step is accepted and nothing is shown.
    if (!in_progress_) return true;
    // After a pause the window is rebuilt; its minimum duration starts again.
    if (!progress_) OpenProgressWindow();
    progress_->setLabelText(ToQt(item));
    // The value is the count before this step, e.g. the first of 4 steps shows 0 and the fourth 3;
    // steps beyond the count leave the bar where it is.
    if (step_ < steps_) progress_->setValue(int(std::min<std::size_t>(step_, 1u << 30)));
    ++step_;
    // Until the window shows, the main window is not blocked: keep its input out.
    QCoreApplication::processEvents(progress_->isVisible() ? QEventLoop::AllEvents
                                                           : QEventLoop::ExcludeUserInputEvents);
    // Cancel makes this false until the window is destroyed, so the caller should stop and end
    // progress.
    return !progress_->wasCanceled();
}

void QtPrompter::EndProgress() {
    PauseProgress();
    // Later StepProgress calls then return true without opening a window.
    in_progress_ = false;
}

}  // namespace kelvane2
