// Tessaly's start-up, from the words of its command line to its exit code. main() only hands
// over; tests drive MainFrame themselves.
#pragma once

#include <QStringList>

namespace tessaly {

class Prompter;

// Makes the main frame, opens the file named by the first word (or a new document when
// there is none), shows the frame maximised and runs until it closes. When the file cannot
// be opened the program ends with exit code 1 after the message.
int run_tessaly(const QStringList& arguments, Prompter& prompter);

}  // namespace tessaly
