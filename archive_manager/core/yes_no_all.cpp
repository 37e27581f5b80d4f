/*
 * Answers one item: once there is an answer for all, it is returned without asking; otherwise the
 * prompter's answer is passed on, and Yes To All or No To All is stored for later items.
 */
#include "core/yes_no_all.h"

namespace kelvane2 {

YesNoAllAnswer YesNoAllQuestion::Ask(const std::string& text) {
    if (all_) return *all_ ? YesNoAllAnswer::kYes : YesNoAllAnswer::kNo;
    const YesNoAllAnswer answer = prompter_.AskYesNoAll(caption_, text);
    switch (answer) {
        case YesNoAllAnswer::kYesToAll:
            all_ = true;
            return YesNoAllAnswer::kYes;
        case YesNoAllAnswer::kNoToAll:
            all_ = false;
            return YesNoAllAnswer::kNo;
        case YesNoAllAnswer::kYes:
        case YesNoAllAnswer::kNo:
            return answer;
        default:
            return YesNoAllAnswer::kClosed;
    }
}

}  // namespace kelvane2
