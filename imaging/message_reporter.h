// Where the image library sends a message for the user. The library never opens a window
// itself: a GUI program supplies a reporter that shows a message box, a command-line tool one
// that prints to standard error, a test one that records.
#pragma once

#include <string_view>

class MessageReporter {
public:
    virtual ~MessageReporter() = default;

    // Shows `text` to the user under `caption` (the message box's title). Texts may hold "\n".
    virtual void ShowMessage(std::string_view text, std::string_view caption) = 0;
};
