#include "gui/start_up.h"

#include <QApplication>
#include <QScreen>

#include "gui/main_frame.h"

namespace tessaly {

int run_tessaly(const QStringList& arguments, Prompter& prompter) {
    MainFrame frame(prompter);
    if (!frame.process_command_line(arguments)) return 1;
    // Without a window manager (a bare X server) maximising does nothing: take the screen's
    // work area first.
    if (QScreen* screen = QGuiApplication::primaryScreen()) frame.setGeometry(screen->availableGeometry());
    frame.showMaximized();
    frame.activateWindow();  // keys reach it also without a window manager
    return QApplication::exec();
}

}  // namespace tessaly
