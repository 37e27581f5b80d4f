#include "gui/start_up.h"

#include <QApplication>

#include "gui/main_frame.h"

namespace tessaly {

int run_tessaly(const QStringList& arguments, Prompter& prompter) {
    MainFrame frame(prompter);
    if (!frame.process_command_line(arguments)) return 1;
    frame.showMaximized();
    return QApplication::exec();
}

}  // namespace tessaly
