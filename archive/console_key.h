// One key from the console, read without echo (termios).
#pragma once

// The next key typed on the terminal on standard input, without waiting for Enter and without
// echo; -1 when standard input is not a terminal, or at end of input. The terminal's settings
// are restored before returning.
int ReadConsoleKey();
