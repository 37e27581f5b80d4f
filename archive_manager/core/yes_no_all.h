// The four-button question asked once per item of one command ("Compress Query" for each
// added file, "Overwrite Query" for each existing target). Yes To All and No To All answer
// every later item of the same command without asking; a new command starts with a new
// YesNoAllQuestion.
#pragma once

#include "core/prompter.h"

#include <optional>
#include <string>

namespace kelvane2 {

class YesNoAllQuestion {
public:
    YesNoAllQuestion(Prompter& prompter, std::string caption)
        : prompter_(prompter), caption_(std::move(caption)) {}

    // kYes, kNo or kClosed for this item; after a Yes To All (No To All) answer, kYes (kNo)
    // without asking.
    YesNoAllAnswer Ask(const std::string& text);

private:
    Prompter& prompter_;
    std::string caption_;
    std::optional<bool> all_;  // the answer given for all, once there is one
};

}  // namespace kelvane2
