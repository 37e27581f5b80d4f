// The archive manager's dialogs on the screen: message boxes, the four-button question, the
// file dialogs, the folder browser and the progress window.
#pragma once

#include "core/prompter.h"

#include <QDialog>
#include <QPointer>

class QProgressDialog;
class QWidget;

namespace kelvane2 {

// The question with Yes, No, Yes To All and No To All, in that order from the left, Yes the
// default. exec() returns the answer's number (YesNoAllAnswer); Escape and the close box give
// kClosed. Buttons carry their numbers as object names ("6", "7", "4", "1000"). Centred on its
// parent.
class YesNoAllDialog : public QDialog {
    Q_OBJECT

public:
    YesNoAllDialog(const QString& caption, const QString& text, QWidget* parent = nullptr);

    // Escape and the close box.
    void reject() override { done(int(YesNoAllAnswer::kClosed)); }

protected:
    void showEvent(QShowEvent* event) override;
    // A button's underlined letter alone answers, as in a message box (Y, N, A, L).
    void keyPressEvent(QKeyEvent* event) override;
};

class QtPrompter final : public Prompter {
public:
    // Dialogs are shown over `parent` (set once the main window exists).
    void SetParent(QWidget* parent) { parent_ = parent; }

    void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;
    bool AskYesNo(const std::string& caption, const std::string& text, MessageIcon icon) override;
    YesNoAllAnswer AskYesNoAll(const std::string& caption, const std::string& text) override;
    std::optional<std::string> ChooseNewArchive() override;
    std::optional<std::string> ChooseArchive() override;
    std::vector<std::string> ChooseFilesToAdd() override;
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) override;
    void Beep() override;
    void BeginProgress(const std::string& title, std::size_t steps) override;
    bool StepProgress(const std::string& item) override;
    void EndProgress() override;

private:
    // A question or message during a command closes the progress window; the next step opens
    // a new one, which again waits a moment before it shows, so the two never overlap.
    void PauseProgress();
    void OpenProgressWindow();
    // Gives the keyboard back to the main window once a dialog has closed. A window manager
    // does that itself; on an X server without one the focus would stay nowhere, and the
    // keys typed next (Alt+F, ...) would be lost.
    void ReturnFocus();

    QPointer<QWidget> parent_;
    QProgressDialog* progress_ = nullptr;
    bool in_progress_ = false;
    std::string progress_title_;
    std::size_t step_ = 0;
    std::size_t steps_ = 0;
};

}  // namespace kelvane2
