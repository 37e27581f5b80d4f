// Every dialog the archive manager's commands show goes through a Prompter: message boxes,
// questions, the file dialogs, the folder browser and the progress window. The program gives a
// Qt one (gui/qt_prompter.h); tests give a ScriptedPrompter (core/scripted_prompter.h), which
// answers from a script and records what would have been shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvane2 {

enum class MessageIcon { kNone, kWarning, kQuestion, kInformation };

// The answers of the four-button question (Yes, No, Yes To All, No To All; Yes the default),
// with the numbers the dialog returns. kClosed: Escape or the close box.
enum class YesNoAllAnswer : int {
    kYes = 6,
    kNo = 7,
    kYesToAll = 4,
    kNoToAll = 1000,
    kClosed = 2,
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // A message with one OK button; returns once it has been dismissed.
    virtual void ShowMessage(const std::string& caption, const std::string& text,
                             MessageIcon icon) = 0;
    // Yes and No buttons: true only for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text,
                          MessageIcon icon) = 0;
    virtual YesNoAllAnswer AskYesNoAll(const std::string& caption, const std::string& text) = 0;

    // The save dialog of New (filters "Pak Files (*.PAK)", "Dir Files (*.DIR)",
    // "All Files (*.*)"); nothing on Cancel.
    virtual std::optional<std::string> ChooseNewArchive() = 0;
    // The open dialog of Open, with the same filters; nothing on Cancel.
    virtual std::optional<std::string> ChooseArchive() = 0;
    // The multi-select open dialog of Add ("All Files (*.*)", existing files only); empty on
    // Cancel.
    virtual std::vector<std::string> ChooseFilesToAdd() = 0;
    // The folder browser titled `title`, starting at `start`; nothing on Cancel.
    virtual std::optional<std::string> ChooseFolder(const std::string& title,
                                                    const std::string& start) = 0;
    // The error beep.
    virtual void Beep() = 0;

    // A progress window for a command of `steps` steps, shown only when the command takes
    // longer than a moment. StepProgress names the step about to run and returns false once
    // the user has pressed Cancel.
    virtual void BeginProgress(const std::string& title, std::size_t steps) = 0;
    virtual bool StepProgress(const std::string& item) = 0;
    virtual void EndProgress() = 0;
};

}  // namespace kelvane2
