// Every message box, question and file or printer dialog Tessaly shows goes through a
// Prompter, so tests can script the answers and read what would have been shown.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QDialog;
class QPrinter;
class QWidget;

namespace tessaly {

enum class SaveAnswer { Save, Discard, Cancel };

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message with one OK button.
    virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text) = 0;
    // "Save changes to NAME?" with Yes, No and Cancel.
    virtual SaveAnswer AskSaveChanges(QWidget* parent, const QString& document_name) = 0;
    // File dialogs; an empty name means cancelled. `filter` is "Function Files (*.func)" or an
    // export format's.
    virtual QString OpenFileName(QWidget* parent, const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter) = 0;
    // The print dialog: false when cancelled.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // Print preview: shows pages painted by `paint` until the user closes it.
    virtual void PreviewPrint(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint) = 0;
    // Print setup.
    virtual void SetUpPage(QWidget* parent, QPrinter& printer) = 0;
    // A modal dialog of the program's own (the About box).
    virtual void RunDialog(QDialog& dialog) = 0;
};

class QtPrompter final : public Prompter {
public:
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text) override;
    SaveAnswer AskSaveChanges(QWidget* parent, const QString& document_name) override;
    QString OpenFileName(QWidget* parent, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer) override;
    void PreviewPrint(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint) override;
    void SetUpPage(QWidget* parent, QPrinter& printer) override;
    void RunDialog(QDialog& dialog) override;
};

// Answers from queues and records what was asked; for tests. An empty queue answers
// "cancel" (Cancel, no file name, no printer).
class ScriptedPrompter final : public Prompter {
public:
    struct Message {
        QString caption, text;
    };
    void ShowMessage(QWidget*, const QString& caption, const QString& text) override {
        messages.push_back({caption, text});
    }
    SaveAnswer AskSaveChanges(QWidget*, const QString& document_name) override {
        save_questions.push_back(document_name);
        return pop(save_answers, SaveAnswer::Cancel);
    }
    QString OpenFileName(QWidget*, const QString&) override { return pop(open_names, QString()); }
    QString SaveFileName(QWidget*, const QString& suggested, const QString&) override {
        suggested_names.push_back(suggested);
        return pop(save_names, QString());
    }
    // The scripted printer writes a PDF to `pdf_path`.
    bool ChoosePrinter(QWidget*, QPrinter& printer) override;
    void PreviewPrint(QWidget*, QPrinter& printer, const std::function<void(QPrinter*)>& paint) override {
        ++previews;
        if (!pdf_path.isEmpty() && ChoosePrinter(nullptr, printer)) paint(&printer);
    }
    void SetUpPage(QWidget*, QPrinter&) override { ++page_setups; }
    void RunDialog(QDialog& dialog) override;

    std::vector<Message> messages;
    std::vector<QString> save_questions, suggested_names, dialog_titles;
    std::vector<QStringList> dialog_texts;  // the labels' texts of each dialog run
    std::deque<SaveAnswer> save_answers;
    std::deque<QString> open_names, save_names;
    QString pdf_path;
    int previews = 0, page_setups = 0;

private:
    template <typename T>
    static T pop(std::deque<T>& queue, T fallback) {
        if (queue.empty()) return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

}  // namespace tessaly
