#include "archive/console_key.h"

#include <cerrno>

#include <termios.h>
#include <unistd.h>

namespace {

constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kCtrlD = 0x04;

}  // namespace

int ReadConsoleKey() {
    if (!::isatty(STDIN_FILENO)) return -1;
    termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return -1;
    termios raw = saved;
    // Without ISIG, Ctrl-C arrives as a key instead of killing the process while the terminal
    // is raw, which would leave it without echo.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char key = 0;
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (got != 1) return -1;
    if (key == kCtrlC || key == kCtrlD) return 'q';
    return key;
}
