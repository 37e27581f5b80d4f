// Kelvane2's main window: the File menu, the right-click menu, a filter box over the member
// list, and a status bar. It forwards every command to the ArchiveSession and shows what the
// session holds afterwards (title, rows, which commands are enabled, the recent list).
//
// Commands carry their numeric ids as object names ("57600" is New, "103" Add, "40005"
// Extract, "104" Delete, "40004" Exit, "57616" upward the recent entries), so tests and tools
// can find them; the menus are reachable by their mnemonics (Alt+F, then N, O, A, E, D, V, F, X)
// and by the usual shortcuts (Ctrl+N, Ctrl+O, Delete, Ctrl+A, Ctrl+Q); Ctrl+F goes to the
// filter box, Tab from there back to the list.
//
// Files dropped on the window are added (one .pak or .dir file opens that archive); a drag
// that starts on a selected row carries the selected members out as files, extracted into a
// private temporary folder that stays until the next drag or the end of the program.
// Double-clicking a member opens it with the desktop's default application.
//
// A fatal error of the libraries never reaches the event loop: its message is shown and the
// program ends with exit code 1.
#pragma once

#include "core/archive_session.h"

#include <QMainWindow>
#include <QTableView>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;

namespace kelvane2 {

class MemberModel;

enum CommandId : int {
    kNewCommand = 57600,
    kOpenCommand = 57601,
    kAddCommand = 103,
    kExtractCommand = 40005,
    kDeleteCommand = 104,
    kVerifyCommand = 105,
    kExitCommand = 40004,
};

// The object name of a command's action.
QString CommandName(int id);

// The list view: a press on a selected row followed by a move starts a drag out; Enter (or
// Return) on a row opens it, as a double-click does.
class MemberView : public QTableView {
    Q_OBJECT

public:
    using QTableView::QTableView;

signals:
    void dragOutRequested();
    void openRequested(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint press_point_;
    bool press_on_selection_ = false;
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(ArchiveSession& session, Prompter& prompter, QWidget* parent = nullptr);
    ~MainWindow() override;

    MemberView* view() const { return view_; }
    QLineEdit* filterBox() const { return filter_; }
    QMenu* recentMenu() const { return recent_menu_; }

    // The names of the selected visible rows, in list order.
    std::vector<std::string> SelectedNames() const;
    // The right-click menu: Add, Extract and Delete, always enabled. The caller owns it.
    QMenu* CreateContextMenu();
    // The data a drag out offers for `files`: a file list (URLs) and nothing else.
    static QMimeData* DragData(const std::vector<std::string>& files);
    // Shows the session's state: title, commands enabled, recent list, status bar.
    void Refresh();
    // True once a fatal error has ended the program.
    bool failed() const { return failed_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void newArchive();
    void open();
    void add();
    void extract();
    void deleteMembers();
    void verify();
    void startDragOut();
    void openMember(const QModelIndex& index);

private:
    void createActions();
    void createMenus();
    void createList();
    void createStatusBar();
    void readSettings();
    void writeSettings() const;
    void rebuildRecentMenu();
    void updateSelectionState();
    // Runs one command: not while another runs, fatal errors shown, the window refreshed.
    void Run(const std::function<void()>& command);

    ArchiveSession& session_;
    Prompter& prompter_;
    MemberModel* model_ = nullptr;
    MemberView* view_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    QAction* new_action_ = nullptr;
    QAction* open_action_ = nullptr;
    QAction* add_action_ = nullptr;
    QAction* extract_action_ = nullptr;
    QAction* delete_action_ = nullptr;
    QAction* verify_action_ = nullptr;
    QAction* exit_action_ = nullptr;
    bool busy_ = false;
    bool failed_ = false;
};

}  // namespace kelvane2
