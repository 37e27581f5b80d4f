// Every message box Ambrel shows goes through a Prompter, so that tests can script the answers
// and read what would have been shown.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace ambrel {

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message with one OK button and no icon; returns once it has been dismissed.
    virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// Shows real message boxes.
class QtPrompter final : public Prompter {
public:
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text) override;
};

// Records every message instead of showing it; for tests.
class ScriptedPrompter final : public Prompter {
public:
    struct Message {
        QString caption;
        QString text;
    };
    void ShowMessage(QWidget*, const QString& caption, const QString& text) override {
        messages.push_back({caption, text});
    }
    std::vector<Message> messages;
};

}  // namespace ambrel
