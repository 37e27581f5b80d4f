// A Prompter that answers from a script and records everything it would have shown, for tests
// and for driving the commands without a window.
#pragma once

#include "core/prompter.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kelvane2 {

class ScriptedPrompter final : public Prompter {
public:
    struct Shown {
        std::string kind;  // "message", "yesno", "yesnoall", "folder"
        std::string caption;
        std::string text;
        MessageIcon icon = MessageIcon::kNone;
    };

    // Answers, taken in order; when a queue is empty: No, kClosed, Cancel.
    std::deque<bool> yes_no;
    std::deque<YesNoAllAnswer> yes_no_all;
    std::deque<std::optional<std::string>> new_archive;
    std::deque<std::optional<std::string>> archive;
    std::deque<std::vector<std::string>> files_to_add;
    std::deque<std::optional<std::string>> folders;
    // StepProgress returns false from this step on (counted from 0 over the whole life).
    std::size_t cancel_at_step = SIZE_MAX;

    // Runs before each four-button question is answered (tests change files meanwhile).
    std::function<void()> before_yes_no_all;

    std::vector<Shown> shown;
    std::vector<std::string> progress_items;
    int beeps = 0;

    void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override {
        shown.push_back({"message", caption, text, icon});
    }
    bool AskYesNo(const std::string& caption, const std::string& text, MessageIcon icon) override {
        shown.push_back({"yesno", caption, text, icon});
        return Take(yes_no, false);
    }
    YesNoAllAnswer AskYesNoAll(const std::string& caption, const std::string& text) override {
        shown.push_back({"yesnoall", caption, text, MessageIcon::kQuestion});
        if (before_yes_no_all) before_yes_no_all();
        return Take(yes_no_all, YesNoAllAnswer::kClosed);
    }
    std::optional<std::string> ChooseNewArchive() override { return Take(new_archive, {}); }
    std::optional<std::string> ChooseArchive() override { return Take(archive, {}); }
    std::vector<std::string> ChooseFilesToAdd() override { return Take(files_to_add, {}); }
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) override {
        shown.push_back({"folder", title, start, MessageIcon::kNone});
        return Take(folders, {});
    }
    void Beep() override { ++beeps; }
    void BeginProgress(const std::string&, std::size_t) override {}
    bool StepProgress(const std::string& item) override {
        progress_items.push_back(item);
        return progress_items.size() <= cancel_at_step;
    }
    void EndProgress() override {}

    // The messages shown, as "caption|text".
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const Shown& s : shown)
            if (s.kind == "message") texts.push_back(s.caption + "|" + s.text);
        return texts;
    }

private:
    template <typename T>
    static T Take(std::deque<T>& queue, T fallback) {
        if (queue.empty()) return fallback;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

}  // namespace kelvane2
