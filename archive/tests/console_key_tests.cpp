// ReadConsoleKey on a real terminal: a pseudo-terminal stands in for standard input.
#include "archive/console_key.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Puts the slave side of a new pseudo-terminal on standard input for the object's life.
class TerminalOnStandardInput {
public:
    TerminalOnStandardInput() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        saved_stdin_ = ::dup(STDIN_FILENO);
        ::dup2(slave, STDIN_FILENO);
        ::close(slave);
    }
    ~TerminalOnStandardInput() {
        if (saved_stdin_ >= 0) {
            ::dup2(saved_stdin_, STDIN_FILENO);
            ::close(saved_stdin_);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool ready() const { return saved_stdin_ >= 0; }

    // Types `key` once the reader has switched the terminal out of line mode (keys typed
    // before would be taken in line mode), then, should the key have been swallowed (the
    // terminal stays raw), "!" so that the reader does not wait for ever.
    std::future<void> TypeWhenRaw(char key) const {
        return std::async(std::launch::async, [this, key] {
            WaitForLineMode(false, 5000);
            Write(key);
            if (!WaitForLineMode(true, 300)) Write('!');
        });
    }

private:
    bool WaitForLineMode(bool line_mode, int milliseconds) const {
        termios mode;
        for (int i = 0; i < milliseconds; ++i) {
            if (::tcgetattr(master_, &mode) == 0 && bool(mode.c_lflag & ICANON) == line_mode)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    void Write(char key) const {
        if (::write(master_, &key, 1) != 1) ADD_FAILURE() << "cannot type on the terminal";
    }

    int master_ = -1;
    int saved_stdin_ = -1;
};

TEST(ConsoleKey, CtrlCAndCtrlDReadAsQuitAndTheTerminalIsRestored) {
    const struct {
        char key;
        int read;
    } cases[] = {{'\x03', 'q'}, {'\x04', 'q'}, {'y', 'y'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        TerminalOnStandardInput terminal;
        if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal available";
        termios before;
        ASSERT_EQ(::tcgetattr(STDIN_FILENO, &before), 0);

        std::future<void> typing = terminal.TypeWhenRaw(c.key);
        EXPECT_EQ(ReadConsoleKey(), c.read);
        typing.get();

        termios after;
        ASSERT_EQ(::tcgetattr(STDIN_FILENO, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);  // echo, line mode and signals are back
    }
}

}  // namespace
