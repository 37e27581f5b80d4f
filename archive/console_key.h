// One key from the console, read without echo (termios).
#pragma once

// The next key typed on the terminal on standard input, without waiting for Enter and without
// echo; -1 when standard input is not a terminal, or at end of input. Ctrl-C and Ctrl-D read
// as 'q' (the terminal does not turn Ctrl-C into a signal meanwhile). The terminal's settings
// are restored before returning.
int ReadConsoleKey();
