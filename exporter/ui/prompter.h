// Every message box of the exporter's dialogs goes through a Prompter, so that tests can read
// what would have been shown instead of blocking on a box.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace dravex_ui {

enum class MessageIcon { None, Exclamation };

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message box with one OK button; returns once it has been dismissed.
    virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                             MessageIcon icon) = 0;
};

class QtPrompter final : public Prompter {
public:
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                     MessageIcon icon) override;
};

class ScriptedPrompter final : public Prompter {
public:
    struct Message {
        QString caption;
        QString text;
        MessageIcon icon;
    };
    void ShowMessage(QWidget*, const QString& caption, const QString& text, MessageIcon icon) override {
        messages.push_back({caption, text, icon});
    }
    std::vector<Message> messages;
};

// Controls carry their numeric ids as object names ("1030" is the LOD prefix box).
QString ControlName(int id);

// Places a dialog on top, centred on its screen by its frame, its size unchanged.
void CentreOnScreen(QWidget& dialog);

}  // namespace dravex_ui
