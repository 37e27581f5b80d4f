/*
 * Runs the main window: an MDI area of child windows, each holding one FunctionView, with several
 * views able to share one FunctionDocument. The frame parents every document, keeps it in
 * documents_, and drops it in view_closed() once its last view has gone. Menu, bar and table
 * actions work on the active view's document. Before any edit they commit a pending typed field
 * and end drags in every view, so each change lands after the snapshots already pushed. The
 * transform bar, control panel and points table are refreshed from settings_ and the active
 * document on activation, on document changes and after commands; closing_ lets a batch of window
 * closes skip the save question.
 */
#include "gui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/function_file.h"
#include "core/point_clipboard.h"
#include "core/view_geometry.h"
#include "gui/bars.h"
#include "gui/function_document.h"
#include "gui/function_view.h"
#include "gui/menu_letters.h"
#include "gui/points_table.h"
#include "gui/prompter.h"
#include "gui/view_painter.h"

// The manual is compiled into the static GUI library, whose resource registration the linker
// would drop unless something calls it.
static void register_help_resource() { Q_INIT_RESOURCE(help); }

namespace tessaly {
namespace {

// The filter shared by the Open and Save As dialogs.
const QString kFunctionFilter = QStringLiteral("Function Files (*.func)");
const QString kTitleWord = QStringLiteral("Tessaly");

// Strips a menu text down to the name that action() looks for: the tab and shortcut hint are cut
// off and every '&' mnemonic marker removed, so "&Open...\tCtrl+O" gives "Open...".
QString plain_text(const QString& text) {
    QString plain = text.section(QLatin1Char('\t'), 0, 0);
    plain.remove(QLatin1Char('&'));
    return plain;
}

// A child window: one view of a document, never smaller than 300 by 300 pixels.
class ChildFrame : public QMdiSubWindow {
public:
    // may_close_ decides whether the window may go; closed_ is told afterwards, while the view is
    // still the window's widget.
    ChildFrame(FunctionView* view, std::function<bool(FunctionView&)> may_close,
               std::function<void(FunctionView&)> closed)
        : view_(view), may_close_(std::move(may_close)), closed_(std::move(closed)) {
        setWidget(view);
        // Qt deletes the child window once its close is accepted; view_closed() takes the view out
        // first when it is its document's last.
        setAttribute(Qt::WA_DeleteOnClose);
        setMinimumSize(300, 300);
    }

protected:
    // Ignoring the event keeps the window open, as when the user cancels the save question.
    void closeEvent(QCloseEvent* event) override {
        if (!may_close_(*view_)) {
            event->ignore();
            return;
        }
        // The drag is ended before closed_ runs, because that callback may drop the document the
        // drag works on.
        view_->end_drag();
        closed_(*view_);
        QMdiSubWindow::closeEvent(event);
    }

private:
    FunctionView* view_;
    std::function<bool(FunctionView&)> may_close_;
    std::function<void(FunctionView&)> closed_;
};

// A bar's controls in a scroll area that scrolls only along the bar: a frame lower or
// narrower than the bar keeps every control within reach.
QScrollArea* scrolling(QWidget* bar, Qt::Orientation along) {
    // setWidgetResizable lets the bar stretch across the dock, and the minimum size across the bar
    // leaves room for the scroll bar. A vertical panel therefore gets its width plus a scroll
    // bar's, and never has to clip a control sideways.
    auto* area = new QScrollArea;
    area->setWidget(bar);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    const QSize wanted = bar->sizeHint();
    if (along == Qt::Vertical) {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setMinimumWidth(wanted.width() + area->verticalScrollBar()->sizeHint().width());
    } else {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setMinimumHeight(wanted.height() + area->horizontalScrollBar()->sizeHint().height());
    }
    return area;
}

// A null window, or one whose widget is not a FunctionView, gives null.
FunctionView* view_in(QMdiSubWindow* window) { return window ? qobject_cast<FunctionView*>(window->widget()) : nullptr; }

}  // namespace

// The order of these calls matters. The tool bar looks its buttons up among the menu actions, the
// status bar and docks add their toggles to view_menu_, and create_points_table() inserts its
// toggle among those already in the View menu.
MainFrame::MainFrame(Prompter& prompter, std::filesystem::path settings_file, QWidget* parent)
    : QMainWindow(parent), prompter_(prompter), settings_file_(std::move(settings_file)),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(mdi_);
    create_actions();
    create_menus();
    create_tool_bar();
    create_status_bar();
    settings_ = load_settings_file(settings_file_);
    create_bars();
    create_points_table();
    recent_.load();
    update_recent_menu();
    setAcceptDrops(true);
    setMinimumSize(600, 360);
    // A field typed into but not yet left is committed to the document it was entered for before
    // the bars show the newly active document, whose refresh would otherwise overwrite the typed
    // text.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
        if (pending_field_ != 0) commit_field(pending_field_);
        update_titles();
        update_actions();
        refresh_bars();
    });
    update_titles();
    update_actions();
    refresh_bars();
}

MainFrame::~MainFrame() {
    // Nothing may reach this frame's handlers while it is taken apart: closing the window
    // moves the focus out of a bar field, and the child windows go after the menus.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

// ---------------------------------------------------------------------------------------
// Menus, bars

void MainFrame::create_actions() {}

void MainFrame::create_menus() {
    // The menu bar sits in a container of its own, so a maximised child keeps its own title
    // bar and the frame's title stays the one update_titles() writes.
    auto* bar_host = new QWidget(this);
    // The container has no margins, so the menu bar fills it exactly.
    auto* bar_layout = new QVBoxLayout(bar_host);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    auto* menu_bar = new QMenuBar(bar_host);
    bar_layout->addWidget(menu_bar);
    setMenuWidget(bar_host);

    // Each prompt holds two lines: the first becomes the status-bar tip and the second the tool
    // tip. Actions that need a document go into document_actions_, which update_actions() enables
    // only while a view is active.
    auto add = [&](QMenu* menu, const QString& text, const QString& prompt, QList<QKeySequence> keys,
                   auto slot, bool needs_document) {
        auto* action = menu->addAction(text);
        action->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
        action->setToolTip(prompt.section(QLatin1Char('\n'), 1, 1));
        if (!keys.isEmpty()) action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        if (needs_document) document_actions_.push_back(action);
        return action;
    };
    using K = QKeySequence;

    file_menu_ = menu_bar->addMenu(QStringLiteral("&File"));
    // New needs no document, so it stays enabled when every window is closed.
    add(file_menu_, "&New\tCtrl+N", "Create a new document\nNew", {K(Qt::CTRL | Qt::Key_N)}, [this] { new_document(); }, false);
    add(file_menu_, "&Open...\tCtrl+O", "Open an existing document\nOpen", {K(Qt::CTRL | Qt::Key_O)}, [this] {
        const QString path = prompter_.OpenFileName(this, kFunctionFilter);
        if (!path.isEmpty()) open_file(path);
    }, false);
    add(file_menu_, "&Close", "Close the active document\nClose", {}, [this] {
        if (auto* d = active_document()) close_document(*d);
    }, true);
    add(file_menu_, "&Save\tCtrl+S", "Save the active document\nSave", {K(Qt::CTRL | Qt::Key_S)}, [this] {
        if (auto* d = active_document()) save_document(*d);
    }, true);
    add(file_menu_, "Save &As...", "Save the active document with a new name\nSave As", {}, [this] {
        if (auto* d = active_document()) save_document_as(*d);
    }, true);
    file_menu_->addSeparator();
    add(file_menu_, "Export C&urve as CSV...", "Write the curve as the view draws it, one x,y line per pixel column\nExport Curve",
        {}, [this] { export_curve_csv(); }, true);
    add(file_menu_, "Export View as PN&G...", "Write the picture of the active view as a PNG file\nExport View", {},
        [this] { export_view_png(); }, true);
    file_menu_->addSeparator();
    add(file_menu_, "&Print...\tCtrl+P", "Print the active document\nPrint", {K(Qt::CTRL | Qt::Key_P)}, [this] { print(); }, true);
    add(file_menu_, "Print Pre&view", "Display full pages\nPrint Preview", {}, [this] { print_preview(); }, true);
    add(file_menu_, "P&rint Setup...", "Change the printer and printing options\nPrint Setup", {},
        [this] { prompter_.SetUpPage(this, *printer_); }, false);
    // Recent-file entries are inserted just before exit_action_, so they sit between this
    // separator and the one below, above Exit.
    recent_separator_ = file_menu_->addSeparator();
    // exit_action_ is this separator, not the Exit item; update_recent_menu() uses it as the
    // insertion point.
    exit_action_ = file_menu_->addSeparator();
    add(file_menu_, "E&xit", "Quit the application; prompts to save documents\nExit", {}, [this] { close(); }, false);

    edit_menu_ = menu_bar->addMenu(QStringLiteral("&Edit"));
    // Undo has a second key, Alt+Backspace, and Redo answers Ctrl+Shift+Z as well as Ctrl+Y.
    add(edit_menu_, "&Undo\tCtrl+Z", "Undo the last action\nUndo",
        {K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)}, [this] { undo(); }, true);
    add(edit_menu_, "&Redo\tCtrl+Y", "Redo the previously undone action\nRedo",
        {K(Qt::CTRL | Qt::Key_Y), K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, [this] { redo(); }, true);
    edit_menu_->addSeparator();
    // Cut puts the text on the Clipboard first and only then deletes the selection, through the
    // same panel command as Delete Selection.
    add(edit_menu_, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard\nCut",
        {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)}, [this] { copy_points(true); }, true);
    add(edit_menu_, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard\nCopy",
        {K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert)}, [this] { copy_points(false); }, true);
    add(edit_menu_, "&Paste\tCtrl+V", "Insert Clipboard contents\nPaste",
        {K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)}, [this] { paste_points(); }, true);
    edit_menu_->addSeparator();
    add(edit_menu_, "&Delete Selection\tDel", "Delete the selected points\nDelete Selection", {K(Qt::Key_Delete)},
        [this] { run_panel_command(PanelCommand::DeleteSelection); }, true);
    add(edit_menu_, "Select &All\tCtrl+A", "Select every point\nSelect All", {K(Qt::CTRL | Qt::Key_A)},
        [this] { run_panel_command(PanelCommand::SelectAll); }, true);
    // The control panel's other buttons, so that the keyboard reaches them too.
    add(edit_menu_, "C&lear Selection", "Deselect every point\nClear Selection", {},
        [this] { run_panel_command(PanelCommand::ClearSelection); }, true);
    add(edit_menu_, "&Freeze Transforms", "Bake the function and selection transforms into the points\nFreeze Transforms",
        {}, [this] { run_panel_command(PanelCommand::FreezeTransforms); }, true);
    add(edit_menu_, "Fit Ca&mera", "Show every point, or the selected ones with the Selection target\nFit Camera", {},
        [this] { run_panel_command(PanelCommand::FitCamera); }, true);
    // The check mark is set from the active function by refresh_bars(), not toggled here.
    spline_action_ = add(edit_menu_, "&Spline Interpolation", "Draw the curve as a natural spline or as straight segments\nSpline",
                         {}, [this] { run_panel_command(PanelCommand::SplineInt); }, true);
    spline_action_->setCheckable(true);

    view_menu_ = menu_bar->addMenu(QStringLiteral("&View"));

    window_menu_ = menu_bar->addMenu(QStringLiteral("&Window"));
    add(window_menu_, "&New Window", "Open another window for the active document\nNew Window", {}, [this] {
        if (auto* d = active_document()) add_view(*d);
    }, true);
    add(window_menu_, "&Cascade", "Arrange windows so they overlap\nCascade Windows", {},
        [this] { mdi_->cascadeSubWindows(); }, true);
    add(window_menu_, "&Tile", "Arrange windows as non-overlapping tiles\nTile Windows", {},
        [this] { mdi_->tileSubWindows(); }, true);
    add(window_menu_, "&Arrange Icons", "Arrange icons at the bottom of the window\nArrange Icons", {},
        [this] { arrange_icons(); }, true);
    window_menu_->addSeparator();
    // F6 and Shift+F6 have no menu item; the actions are added to the frame itself, so their
    // shortcuts work anywhere in the window.
    for (QKeySequence key : {K(Qt::Key_F6), K(Qt::SHIFT | Qt::Key_F6)}) {
        auto* pane = new QAction(this);
        pane->setShortcut(key);
        const bool next = key == K(Qt::Key_F6);
        connect(pane, &QAction::triggered, this, [this, next] {
            next ? mdi_->activateNextSubWindow() : mdi_->activatePreviousSubWindow();
        });
        addAction(pane);
    }

    QMenu* help_menu = menu_bar->addMenu(QStringLiteral("&Help"));
    add(help_menu, "&About Tessaly...", "Display program information, version number and copyright\nAbout", {},
        [this] { about(); }, false);
    add(help_menu, "Help", "List Help topics\nHelp Topics", {K(Qt::Key_F1)}, [this] { help(); }, false);
    for (QMenu* menu : {file_menu_, edit_menu_, view_menu_, window_menu_, help_menu}) answer_first_letters(*menu);
}

// Each row of groups is one run of buttons, with a separator between runs. Entries with null text
// pad a row to three and are skipped, and SP_CustomBase marks a button that gets no standard icon
// and shows its icon text alone.
void MainFrame::create_tool_bar() {
    tool_bar_ = new QToolBar(QStringLiteral("Toolbar"), this);
    tool_bar_->setObjectName(QStringLiteral("128"));
    tool_bar_->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, tool_bar_);
    const struct {
        const char* text;
        QStyle::StandardPixmap icon;
    } groups[][3] = {{{"New", QStyle::SP_FileIcon}, {"Open...", QStyle::SP_DialogOpenButton}, {"Save", QStyle::SP_DialogSaveButton}},
                     {{"Cut", QStyle::SP_CustomBase}, {"Copy", QStyle::SP_CustomBase}, {"Paste", QStyle::SP_CustomBase}},
                     {{"Print...", QStyle::SP_CustomBase}, {nullptr, {}}, {nullptr, {}}},
                     {{"About Tessaly...", QStyle::SP_MessageBoxInformation}, {nullptr, {}}, {nullptr, {}}}};
    // first keeps a separator from being put before the first group.
    bool first = true;
    for (const auto& group : groups) {
        if (!first) tool_bar_->addSeparator();
        first = false;
        for (const auto& button : group) {
            if (!button.text) continue;
            // The button reuses the menu action found by its plain text, so clicking it and
            // choosing the menu item run the same slot and share one enabled state.
            QAction* a = action(QString::fromLatin1(button.text));
            // Icon text drops the mnemonic, the shortcut hint and the dots: "&Print...\tCtrl+P"
            // shows as "Print".
            a->setIconText(plain_text(a->text()).remove(QStringLiteral("...")));
            if (button.icon != QStyle::SP_CustomBase) a->setIcon(style()->standardIcon(button.icon));
            tool_bar_->addAction(a);
        }
    }
    view_menu_->addAction(tool_bar_->toggleViewAction());
    tool_bar_->toggleViewAction()->setText(QStringLiteral("&Toolbar"));
    tool_bar_->toggleViewAction()->setStatusTip(QStringLiteral("Show or hide the toolbar"));
}

// The stretch of 1 gives the "Ready" label the spare width and pushes the permanent labels to the
// right edge.
void MainFrame::create_status_bar() {
    QStatusBar* bar = statusBar();
    bar->addWidget(new QLabel(QStringLiteral("Ready"), bar), 1);
    // position_label_ is written by each view's position_changed signal and cleared when the mouse
    // leaves the plot.
    position_label_ = new QLabel(bar);
    position_label_->setObjectName(QStringLiteral("Position"));
    bar->addPermanentWidget(position_label_);
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) bar->addPermanentWidget(new QLabel(QString::fromLatin1(indicator), bar));
    auto* toggle = new QAction(QStringLiteral("&Status Bar"), this);
    toggle->setCheckable(true);
    // The toggle starts checked to match the status bar, which is visible when the frame is built.
    toggle->setChecked(true);
    toggle->setStatusTip(QStringLiteral("Show or hide the status bar"));
    connect(toggle, &QAction::toggled, bar, &QStatusBar::setVisible);
    view_menu_->addAction(toggle);
}

// The transform bar scrolls horizontally at the top and the control panel vertically on the right.
// Neither dock has the closable feature, so only the View menu toggles hide them.
void MainFrame::create_bars() {
    bar_ = new TransformBar;
    bar_dock_ = new QDockWidget(QStringLiteral("Transform"), this);
    bar_dock_->setObjectName(control_name(kTransformBarBar));
    bar_dock_->setWidget(scrolling(bar_, Qt::Horizontal));
    bar_dock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::TopDockWidgetArea, bar_dock_);

    panel_ = new ControlPanel;
    panel_dock_ = new QDockWidget(QStringLiteral("Control Panel"), this);
    panel_dock_->setObjectName(control_name(kControlPanelBar));
    panel_dock_->setWidget(scrolling(panel_, Qt::Vertical));
    panel_dock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, panel_dock_);

    view_menu_->addAction(panel_dock_->toggleViewAction());
    panel_dock_->toggleViewAction()->setText(QStringLiteral("&Control Panel"));
    view_menu_->addAction(bar_dock_->toggleViewAction());
    bar_dock_->toggleViewAction()->setText(QStringLiteral("Transform &Bar"));
    view_menu_->addSeparator();
    // Home frames every point and F the selected ones; both need a document.
    auto frame_action = [&](const char* text, const char* prompt, QKeySequence key, bool selected) {
        auto* a = view_menu_->addAction(QString::fromLatin1(text));
        a->setShortcut(key);
        a->setStatusTip(QString::fromLatin1(prompt));
        connect(a, &QAction::triggered, this, [this, selected] { frame_points(selected); });
        document_actions_.push_back(a);
    };
    frame_action("Frame &All\tHome", "Show every point", QKeySequence(Qt::Key_Home), false);
    frame_action("Frame S&elected\tF", "Show the selected points", QKeySequence(Qt::Key_F), true);

    // Choosing settings on the panel changes settings_ only; no snapshot is pushed.
    connect(panel_, &ControlPanel::settings_chosen, this, [this](EditorSettings chosen) { set_settings(chosen); });
    connect(panel_, &ControlPanel::command, this, [this](PanelCommand command) { run_panel_command(command); });
    connect(bar_, &TransformBar::field_entered, this, [this](int id) { field_entered(id); });
    // Only the field still pending is committed on leaving. commit_field() clears pending_field_,
    // so a second leave of the same field does nothing.
    connect(bar_, &TransformBar::field_left, this, [this](int id, const QString&) {
        if (pending_field_ == id) commit_field(id);
    });
}

// Searches every action child of the frame and returns the first whose plain text matches, or null
// when none does; update_actions() calls it for Undo, Redo, Cut and Copy each time it runs.
QAction* MainFrame::action(const QString& text) const {
    for (QAction* a : findChildren<QAction*>())
        if (plain_text(a->text()) == text) return a;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Documents and views

std::vector<FunctionView*> MainFrame::views_of(const FunctionDocument& document) const {
    // Creation order keeps the ":1", ":2" numbering in update_titles() stable while windows are
    // activated.
    std::vector<FunctionView*> views;
    for (QMdiSubWindow* window : mdi_->subWindowList(QMdiArea::CreationOrder))
        if (FunctionView* view = view_in(window); view && &view->document() == &document) views.push_back(view);
    return views;
}

FunctionDocument* MainFrame::active_document() const {
    FunctionView* view = active_view();
    return view ? &view->document() : nullptr;
}

// activeSubWindow() is null while the frame itself is not the active window, so the area's current
// window stands in and commands from the frame still reach the last used view.
FunctionView* MainFrame::active_view() const {
    QMdiSubWindow* window = mdi_->activeSubWindow();
    if (!window) window = mdi_->currentSubWindow();
    return view_in(window);
}

QMdiSubWindow* MainFrame::add_view(FunctionDocument& document) {
    // Every view reads the same settings_ object by reference, so a change made by set_settings()
    // reaches them all without copying.
    auto* view = new FunctionView(document, settings_);
    auto* child = new ChildFrame(
        view, [this](FunctionView& v) { return view_may_close(v); }, [this](FunctionView& v) { view_closed(v); });
    mdi_->addSubWindow(child);
    connect(view, &FunctionView::position_changed, this, [this](std::optional<WorldPoint> world) {
        if (!world) {
            position_label_->clear();
            return;
        }
        position_label_->setText(QStringLiteral("X: %1  Y: %2")
                                     .arg(QString::fromStdString(format_bar_number(world->x)),
                                          QString::fromStdString(format_bar_number(world->y))));
    });
    // Two thirds of the area the children live in, or of the screen while the frame is not
    // laid out yet (the first document opens before the frame is shown).
    QSize area = mdi_->viewport()->size();
    // Before the frame is first shown, the screen's free area less 300 by 250 stands in: 1920 by
    // 1080 gives 1620 by 830, and a child of 1080 by 553.
    if (!isVisible())
        if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry().size() - QSize(300, 250);
    // std::max keeps the child at its 300-pixel minimum in a small area.
    child->resize(std::max(300, area.width() * 2 / 3), std::max(300, area.height() * 2 / 3));
    child->show();
    // The area places a new window where it overlaps least, which may run past its right or
    // bottom edge: keep the whole window in sight.
    if (isVisible()) {
        const QRect at = child->geometry();
        child->move(std::max(0, std::min(at.x(), area.width() - at.width())),
                    std::max(0, std::min(at.y(), area.height() - at.height())));
    }
    mdi_->setActiveSubWindow(child);
    view->setFocus();
    update_titles();
    update_actions();
    return child;
}

FunctionDocument* MainFrame::new_document() {
    // Untitled documents count up from next_document_number_, giving Func1, Func2 and so on; a
    // number is never reused, even after its document closes.
    auto* document = new FunctionDocument(QStringLiteral("Func%1").arg(next_document_number_++), this);
    documents_.push_back(document);
    // Bars show only the active document, so another document's change refreshes only the enabled
    // actions.
    connect(document, &FunctionDocument::changed, this, [this, document] {
        if (document == active_document()) refresh_bars();
        update_actions();
    });
    connect(document, &FunctionDocument::title_changed, this, [this] { update_titles(); });
    add_view(*document);
    return document;
}

FunctionDocument* MainFrame::open_file(const QString& path) {
    // An open document matches either by canonical path, which follows links, or by its stored
    // path string being equal to the absolute one; the match is activated instead of being loaded
    // twice.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (FunctionDocument* document : documents_) {
        if (document->path().isEmpty()) continue;
        if (QFileInfo(document->path()).canonicalFilePath() == QFileInfo(absolute).canonicalFilePath() ||
            document->path() == absolute) {
            auto views = views_of(*document);
            if (!views.empty()) mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(views.front()->parentWidget()));
            return document;
        }
    }
    // The file is first loaded into a throwaway document, so a file that cannot be read leaves no
    // document, window or recent entry behind. The file is then read a second time into the
    // document the frame keeps.
    auto probe = std::make_unique<FunctionDocument>(QString());
    std::string error;
    if (!probe->load(absolute, error)) {
        prompter_.ShowMessage(this, kTitleWord, QString::fromStdString(error));
        return nullptr;
    }
    auto* document = new FunctionDocument(QString(), this);
    document->load(absolute, error);
    documents_.push_back(document);
    connect(document, &FunctionDocument::changed, this, [this, document] {
        if (document == active_document()) refresh_bars();
        update_actions();
    });
    connect(document, &FunctionDocument::title_changed, this, [this] { update_titles(); });
    // A file enters the recent list only once it has loaded.
    remember_recent(absolute);
    add_view(*document);
    return document;
}

bool MainFrame::save_document(FunctionDocument& document) {
    // The typed field is committed first, so text still being typed is part of what is saved; a
    // document that has no path goes through Save As.
    commit_typed_field();
    if (document.path().isEmpty()) return save_document_as(document);
    // Ending drags puts a drag in progress into the state that is written.
    end_drags();
    std::string error;
    if (!document.save(document.path(), error)) {
        prompter_.ShowMessage(this, kTitleWord, QString::fromStdString(error));
        return false;
    }
    remember_recent(document.path());
    return true;
}

bool MainFrame::save_document_as(FunctionDocument& document) {
    commit_typed_field();
    end_drags();
    QString suggested = document.path().isEmpty() ? document.name() + QStringLiteral(".func") : document.path();
    QString path = prompter_.SaveFileName(this, suggested, kFunctionFilter);
    if (path.isEmpty()) return false;
    // A name with no suffix gets ".func": "curve" is saved as "curve.func", while "curve.txt" is
    // kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".func");
    std::string error;
    if (!document.save(path, error)) {
        prompter_.ShowMessage(this, kTitleWord, QString::fromStdString(error));
        return false;
    }
    remember_recent(document.path());
    return true;
}

// Returns true only when the document is gone from documents_, which happens in view_closed()
// after its last window closes. Cancelling, or a save that fails, leaves every view open.
bool MainFrame::close_document(FunctionDocument& document) {
    commit_typed_field();
    if (document.modified()) {
        switch (prompter_.AskSaveChanges(this, document.name())) {
            case SaveAnswer::Cancel: return false;
            case SaveAnswer::Save:
                if (!save_document(document)) return false;
                break;
            case SaveAnswer::Discard: break;
        }
    }
    // closing_ tells view_may_close() that the question was already answered, so the document's
    // last view does not ask again.
    closing_ = true;  // the question has been answered for every view
    for (FunctionView* view : views_of(document)) view->parentWidget()->close();
    closing_ = false;
    return std::find(documents_.begin(), documents_.end(), &document) == documents_.end();
}

// Only the last view of a modified document asks; closing one of several views, or any view of an
// unmodified document, needs no answer. Answering Save closes the view only when the save
// succeeds.
bool MainFrame::view_may_close(FunctionView& view) {
    if (closing_) return true;
    commit_typed_field();
    FunctionDocument& document = view.document();
    if (views_of(document).size() > 1 || !document.modified()) return true;
    switch (prompter_.AskSaveChanges(this, document.name())) {
        case SaveAnswer::Cancel: return false;
        case SaveAnswer::Save: return save_document(document);
        case SaveAnswer::Discard: return true;
    }
    // Reached only for a SaveAnswer the switch does not list; the view then stays open.
    return false;
}

// Runs from ChildFrame::closeEvent while that window is still being closed. The window is removed
// from the area at once, so views_of() no longer counts it.
void MainFrame::view_closed(FunctionView& view) {
    FunctionDocument* document = &view.document();
    QMdiSubWindow* window = qobject_cast<QMdiSubWindow*>(view.parentWidget());
    mdi_->removeSubWindow(window);
    if (views_of(*document).empty()) {
        // A pending typed field that belongs to this document is dropped, so a later commit cannot
        // reach a deleted document.
        if (field_document_ == document) {
            pending_field_ = 0;
            field_document_ = nullptr;
        }
        documents_.erase(std::remove(documents_.begin(), documents_.end(), document), documents_.end());
        // The points table lets go of the document before it is deleted.
        points_model_->show_document(nullptr);
        // deleteLater() defers deletion until control returns to the event loop, after the close
        // event that called this has finished with the view and its document.
        document->deleteLater();
        view.setParent(nullptr);
        view.deleteLater();
    }
    update_titles();
    update_actions();
    refresh_bars();
}

// Each modified document is asked about in turn, with its window activated so the user sees which
// one. Cancel, or a save that fails, stops the whole quit and leaves every later document unasked.
void MainFrame::closeEvent(QCloseEvent* event) {
    commit_typed_field();
    for (FunctionDocument* document : documents_) {
        if (!document->modified()) continue;
        if (auto views = views_of(*document); !views.empty())
            mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(views.front()->parentWidget()));
        switch (prompter_.AskSaveChanges(this, document->name())) {
            case SaveAnswer::Cancel: event->ignore(); return;
            case SaveAnswer::Save:
                if (!save_document(*document)) {
                    event->ignore();
                    return;
                }
                break;
            case SaveAnswer::Discard: break;
        }
    }
    std::string error;
    // A settings file that cannot be written is reported, but the quit goes on.
    if (!store_settings_file(settings_, error, settings_file_)) prompter_.ShowMessage(this, kTitleWord, QString::fromStdString(error));
    // With closing_ set, the children close below without asking again.
    closing_ = true;
    mdi_->closeAllSubWindows();
    event->accept();
}

// Only the first argument is opened. The result is false only when that file cannot be loaded,
// since new_document() always returns a document.
bool MainFrame::process_command_line(const QStringList& arguments) {
    if (arguments.isEmpty()) return new_document() != nullptr;
    return open_file(arguments.front()) != nullptr;
}

// Any drag that carries URLs is accepted; dropEvent() then opens each local file and skips the
// rest.
void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) open_file(url.toLocalFile());
    event->acceptProposedAction();
}

// ---------------------------------------------------------------------------------------
// Titles, actions, menus

void MainFrame::update_titles() {
    // Titles are the document name, a ":k" view number when it has several views, and '*' while
    // modified: two views of a modified Func1 read "Func1:1*" and "Func1:2*", and the frame reads
    // "Tessaly - Func1:1*" while the first is active.
    for (FunctionDocument* document : documents_) {
        const auto views = views_of(*document);
        for (std::size_t k = 0; k < views.size(); ++k) {
            QString title = document->name();
            if (views.size() > 1) title += QStringLiteral(":%1").arg(k + 1);
            if (document->modified()) title += QLatin1Char('*');
            views[k]->parentWidget()->setWindowTitle(title);
        }
    }
    FunctionView* view = active_view();
    setWindowTitle(view ? kTitleWord + QStringLiteral(" - ") + view->parentWidget()->windowTitle() : kTitleWord);
    update_window_menu();
}

// Without an active document every document action is disabled and the Edit and Window menus are
// hidden. With one, Undo follows the undo ring's count, Redo the document's can_redo(), and Cut
// and Copy are enabled only when sample_location() gives a value for the function.
void MainFrame::update_actions() {
    FunctionDocument* document = active_document();
    for (QAction* a : document_actions_) a->setEnabled(document != nullptr);
    edit_menu_->menuAction()->setVisible(document != nullptr);
    window_menu_->menuAction()->setVisible(document != nullptr);
    if (!document) return;
    const bool any_selected = sample_location(document->function()).has_value();
    action(QStringLiteral("Undo"))->setEnabled(document->doc().undo_ring().undo_count() > 0);
    action(QStringLiteral("Redo"))->setEnabled(document->can_redo());
    action(QStringLiteral("Cut"))->setEnabled(any_selected);
    action(QStringLiteral("Copy"))->setEnabled(any_selected);
}

// Old entries are removed from the menu and deleted later, because a failed open below rebuilds
// the menu from inside the triggered handler of the very action it deletes.
void MainFrame::update_recent_menu() {
    for (QAction* a : recent_actions_) {
        file_menu_->removeAction(a);
        a->deleteLater();
    }
    recent_actions_.clear();
    const auto& entries = recent_.entries();
    // An empty list shows one disabled "Recent File" item, so the space between the separators is
    // never empty.
    if (entries.empty()) {
        auto* placeholder = new QAction(QStringLiteral("Recent File"), file_menu_);
        placeholder->setEnabled(false);
        file_menu_->insertAction(exit_action_, placeholder);
        recent_actions_.push_back(placeholder);
        return;
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const QString path = QString::fromStdString(entries[k]);
        // Entries are numbered from 1 with a mnemonic on the number: "&1 /path/a.func".
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(k + 1).arg(path), file_menu_);
        a->setStatusTip(QStringLiteral("Open this document"));
        connect(a, &QAction::triggered, this, [this, path] {
            // A recent file that no longer opens is dropped from the list, and the list is stored
            // again.
            if (!open_file(path)) {
                recent_.remove(path.toStdString());
                std::string error;
                recent_.store(error);
                update_recent_menu();
            }
        });
        file_menu_->insertAction(exit_action_, a);
        recent_actions_.push_back(a);
    }
}

void MainFrame::remember_recent(const QString& path) {
    recent_.add(path.toStdString());
    std::string error;
    recent_.store(error);  // a store that cannot be written keeps the list for this run only
    update_recent_menu();
}

// Rebuilt from scratch on every title update. Only the first nine windows in creation order are
// listed, keys 1 to 9, and the active one is checked.
void MainFrame::update_window_menu() {
    for (QAction* a : window_list_actions_) {
        window_menu_->removeAction(a);
        a->deleteLater();
    }
    window_list_actions_.clear();
    const auto windows = mdi_->subWindowList(QMdiArea::CreationOrder);
    for (int k = 0; k < windows.size() && k < 9; ++k) {
        QMdiSubWindow* window = windows[k];
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(k + 1).arg(window->windowTitle()), window_menu_);
        a->setCheckable(true);
        a->setChecked(window == mdi_->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, window] { mdi_->setActiveSubWindow(window); });
        window_menu_->addAction(a);
        window_list_actions_.push_back(a);
    }
}

// Minimised windows are lined up along the bottom edge from left to right: three 160 pixels wide
// go to x 0, 160 and 320. The row does not wrap.
void MainFrame::arrange_icons() {
    int x = 0;
    for (QMdiSubWindow* window : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized()) continue;
        window->move(x, mdi_->viewport()->height() - window->height());
        x += window->width();
    }
}

// ---------------------------------------------------------------------------------------
// Bars and commands

void MainFrame::set_settings(const EditorSettings& chosen) {
    // Each view's cursor follows the new Operation or mode at once.
    const bool target_changed = chosen.target != settings_.target;
    settings_ = chosen;
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (FunctionView* view = view_in(window)) view->update_cursor();
    // A new Target shows its numbers at once; nothing is pushed.
    if (target_changed) refresh_bars();
}

void MainFrame::create_points_table() {
    points_model_ = new PointsModel(this);
    auto* table = new QTableView;
    table->setObjectName(QStringLiteral("PointsTable"));
    table->setModel(points_model_);
    // Fixed row heights let the view skip measuring each row.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // cheap with a million rows
    table->horizontalHeader()->setStretchLastSection(true);
    points_dock_ = new QDockWidget(QStringLiteral("Points"), this);
    points_dock_->setObjectName(QStringLiteral("Points"));
    points_dock_->setWidget(table);
    addDockWidget(Qt::LeftDockWidgetArea, points_dock_);
    points_dock_->hide();  // View > Points Table shows it
    QAction* toggle = points_dock_->toggleViewAction();
    toggle->setText(QStringLiteral("&Points Table"));
    toggle->setStatusTip(QStringLiteral("Show or hide the table of the selected points"));
    // Index 4 of the View menu is the separator after Toolbar, Status Bar, Control Panel and
    // Transform Bar, so the toggle lands directly below Transform Bar.
    view_menu_->insertAction(view_menu_->actions().at(4), toggle);
    // Refreshing on every visibility change lets a table that was skipped while hidden catch up as
    // soon as it is shown.
    connect(points_dock_, &QDockWidget::visibilityChanged, this, [this](bool) { refresh_points_table(); });
    // A cell edit ends any drag and pushes a snapshot before changing the point, so one undo
    // restores the value the cell had.
    connect(points_model_, &PointsModel::edit_requested, this, [this](std::size_t index, Axis axis, double value) {
        FunctionDocument* document = active_document();
        if (!document) return;
        end_drags();
        document->doc().push_snapshot();
        apply_point_location(document->live(), index, axis, value);
        document->changed_by_edit(true);
    });
}

void MainFrame::refresh_points_table() {
    // A hidden table is not kept up: dragging a big selection stays cheap.
    if (!points_dock_ || points_dock_->visibleRegion().isEmpty()) return;
    points_model_->show_document(active_document());
}

// The panel always shows the settings; the spline state and the transform bar's numbers are only
// updated while there is an active document.
void MainFrame::refresh_bars() {
    panel_->show_settings(settings_);
    FunctionDocument* document = active_document();
    refresh_points_table();
    if (!document) return;
    panel_->show_spline(document->function().uses_spline());
    spline_action_->setChecked(document->function().uses_spline());
    bar_->refresh(document->function(), settings_.target);
}

// Ends drags in every view, not only the active one, so a drag on any document cannot outlast a
// snapshot pushed by the command that follows.
void MainFrame::end_drags() {
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (FunctionView* view = view_in(window)) view->end_drag();
}

void MainFrame::run_panel_command(PanelCommand command) {
    FunctionDocument* document = active_document();
    // With no document nothing runs; the bars are refreshed from the current settings.
    if (!document) {
        refresh_bars();
        return;
    }
    end_drags();
    panel_command(document->doc(), command, settings_.target);
    document->changed_by_edit(true);
}

void MainFrame::undo() {
    FunctionDocument* document = active_document();
    if (!document) return;
    end_drags();
    document->undo();
    update_actions();
}

void MainFrame::redo() {
    FunctionDocument* document = active_document();
    if (!document) return;
    end_drags();
    document->redo();
    update_actions();
}

// The document is recorded on entry, so the value is applied to it even if another window is
// activated before the field is left.
void MainFrame::field_entered(int id) {
    pending_field_ = id;
    field_document_ = active_document();
}

// Commits only a field whose text was edited; a field merely entered stays pending until it is
// left.
void MainFrame::commit_typed_field() {
    const int id = pending_field_;
    if (id == 0 || !bar_->edited(id)) return;
    commit_field(id);
    // The field keeps the focus: what is typed into it next is taken when it is left.
    if (bar_->field(id)->hasFocus()) field_entered(id);
}

// pending_field_ and field_document_ are cleared before any work, so a commit cannot run twice for
// one entry, even when the steps below reach other handlers.
void MainFrame::commit_field(int id) {
    pending_field_ = 0;
    FunctionDocument* document = field_document_;
    field_document_ = nullptr;
    if (!document) return;
    end_drags();
    const QString text = bar_->field(id)->text();
    // A field left as the refresh wrote it still pushes a snapshot, but its value stays as it
    // was: applying the shown "%f" text would round it.
    const bool edited = bar_->edited(id);
    // Axis titles are taken as Latin-1 bytes; the numeric fields pass Qt's UTF-8 conversion.
    const std::string bytes = id == kXAxisTitleField || id == kYAxisTitleField ? text.toLatin1().toStdString()
                                                                               : text.toStdString();
    // An unedited field still counts as an edit for undo: one snapshot is pushed and the document
    // is flagged changed, with false as the second argument.
    if (!edited) {
        document->doc().push_snapshot();
        document->changed_by_edit(true, false);
        return;
    }
    switch (id) {
        case kScaleXField: transform_field_command(document->doc(), settings_.target, TransformField::ScaleX, bytes); break;
        case kScaleYField: transform_field_command(document->doc(), settings_.target, TransformField::ScaleY, bytes); break;
        case kTranslateXField:
            transform_field_command(document->doc(), settings_.target, TransformField::TranslateX, bytes);
            break;
        case kTranslateYField:
            transform_field_command(document->doc(), settings_.target, TransformField::TranslateY, bytes);
            break;
        case kXAxisTitleField: axis_title_command(document->doc(), Axis::X, bytes); break;
        case kYAxisTitleField: axis_title_command(document->doc(), Axis::Y, bytes); break;
        case kSampleXField: sample_location_command(document->doc(), Axis::X, bytes); break;
        case kSampleYField: sample_location_command(document->doc(), Axis::Y, bytes); break;
        // An unknown field id changes nothing and flags nothing.
        default: return;
    }
    document->changed_by_edit(true);
    // The document's own changed signal refreshes the bars only while it is active, so here they
    // are refreshed explicitly; the field still shows the text typed for the other document.
    if (document != active_document()) refresh_bars();
}

void MainFrame::copy_points(bool cut) {
    FunctionDocument* document = active_document();
    if (!document) return;
    end_drags();
    // Empty text means nothing to copy: the Clipboard is left untouched, and a cut deletes
    // nothing.
    const std::string text = selected_points_text(document->function());
    if (text.empty()) return;
    QApplication::clipboard()->setText(QString::fromStdString(text));
    if (cut) run_panel_command(PanelCommand::DeleteSelection);
}

void MainFrame::paste_points() {
    FunctionDocument* document = active_document();
    if (!document) return;
    end_drags();
    std::vector<WorldPoint> points;
    // The Clipboard text must parse and give at least one point; otherwise nothing changes and no
    // snapshot is pushed.
    if (!parse_points_text(QApplication::clipboard()->text().toStdString(), points) || points.empty()) {
        prompter_.ShowMessage(this, kTitleWord,
                              QStringLiteral("The Clipboard holds no points: each line must hold an x and a y."));
        return;
    }
    // The snapshot comes before the change, so one undo removes the whole paste.
    document->doc().push_snapshot();
    paste_points_into(document->live(), points);
    document->changed_by_edit(true);
}

void MainFrame::frame_points(bool selected_only) {
    FunctionDocument* document = active_document();
    if (!document) return;
    end_drags();
    // Framing moves the camera alone and pushes no snapshot; the document hears of it only when
    // the camera really moved.
    const PlaneTransform before = document->function().camera;
    fit_camera(document->live(), selected_only ? Target::Selection : Target::Function);
    if (document->function().camera != before) document->changed_view();
}

void MainFrame::export_curve_csv() {
    FunctionView* view = active_view();
    if (!view) return;
    commit_typed_field();
    end_drags();
    const QString path = prompter_.SaveFileName(this, view->document().name() + QStringLiteral(".csv"),
                                                QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty()) return;
    // The curve is sampled over the view's own pixel rectangle, so the export matches what that
    // window shows at its current size.
    const std::string text = curve_csv_text(view->document().function(), {0, 0, view->width(), view->height()});
    std::string error;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // The text is written as raw bytes to the chosen path; an error string from the write is shown
    // to the user.
    if (!write_file_atomically(path.toStdString(), {bytes, text.size()}, error))
        prompter_.ShowMessage(this, kTitleWord, QString::fromStdString(error));
}

void MainFrame::export_view_png() {
    FunctionView* view = active_view();
    if (!view) return;
    commit_typed_field();
    end_drags();
    const QString path = prompter_.SaveFileName(this, view->document().name() + QStringLiteral(".png"),
                                                QStringLiteral("PNG Files (*.png)"));
    if (path.isEmpty()) return;
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    // The picture is rendered again at the view's size rather than copied from the screen.
    const QImage image = render_function_view(view->document().function(), view->size());
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        prompter_.ShowMessage(this, kTitleWord, path + QStringLiteral(": cannot be written: ") + file.errorString());
}

// ---------------------------------------------------------------------------------------
// Printing, About, Help

void MainFrame::paint_pages(QPrinter& printer, FunctionView& view) {
    // Prints one page: the function is painted at the view's size, then scaled to fit.
    QPainter painter;
    if (!painter.begin(&printer)) {
        prompter_.ShowMessage(this, kTitleWord, QStringLiteral("The printer could not be started."));
        return;
    }
    // The view's picture, scaled to fit the page with its proportions kept.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = view.size();
    // The smaller ratio keeps the picture's proportions: a 4800 by 6600 pixel page and an 800 by
    // 600 view give min(6, 11) = 6, a picture 4800 by 3600.
    const double scale = std::min(double(page.width()) / size.width(), double(page.height()) / size.height());
    painter.scale(scale, scale);
    paint_function_view(painter, view.document().function(), size);
    painter.end();
}

void MainFrame::print() {
    FunctionView* view = active_view();
    if (!view) return;
    commit_typed_field();
    end_drags();
    // The job, and the PDF file the print dialog suggests, take the document's name.
    printer_->setDocName(QFileInfo(view->document().name()).completeBaseName());
    if (!prompter_.ChoosePrinter(this, *printer_)) return;
    paint_pages(*printer_, *view);
}

void MainFrame::print_preview() {
    FunctionView* view = active_view();
    if (!view) return;
    commit_typed_field();
    end_drags();
    printer_->setDocName(QFileInfo(view->document().name()).completeBaseName());
    // The preview may ask for pages again after its view has closed; the guard is then null and
    // nothing is painted.
    QPointer<FunctionView> guard(view);
    prompter_.PreviewPrint(this, *printer_, [this, guard](QPrinter* printer) {
        if (guard) paint_pages(*printer, *guard);
    });
}

// A modal dialog with an icon, three lines of text and an OK button, run through the prompter.
void MainFrame::about() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("100"));
    dialog.setWindowTitle(QStringLiteral("About Tessaly"));
    auto* layout = new QHBoxLayout(&dialog);
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    for (const char* line : {"Tessaly Version 1.0", "The function editor of the Velmar game content toolchain",
                             "Copyright (C) Velmar Games"})
        texts->addWidget(new QLabel(QString::fromLatin1(line), &dialog));
    layout->addLayout(texts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons, 0, Qt::AlignTop);
    prompter_.RunDialog(dialog);
}

void MainFrame::help() {
    // The manual ships inside the program; a help/TessalHelp.md in the current folder wins.
    register_help_resource();
    QFile file(QStringLiteral("help/TessalHelp.md"));
    // The resource path is used only when no file exists in the current folder.
    if (!file.exists()) file.setFileName(QStringLiteral(":/help/TessalHelp.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        prompter_.ShowMessage(this, kTitleWord, QStringLiteral("The help file help/TessalHelp.md cannot be read."));
        return;
    }
    // One help window is kept, found again by its object name; each request reloads its text and
    // brings it to the front.
    auto* browser = findChild<QTextBrowser*>(QStringLiteral("Help"));
    if (!browser) {
        browser = new QTextBrowser(this);
        browser->setObjectName(QStringLiteral("Help"));
        // The Qt::Window flag makes the browser a top-level window of its own, though the frame is
        // still its parent and deletes it.
        browser->setWindowFlags(Qt::Window);
        browser->setWindowTitle(QStringLiteral("Tessaly Help"));
        browser->resize(720, 640);
    }
    browser->setMarkdown(QString::fromUtf8(file.readAll()));
    browser->show();
    browser->raise();
    browser->activateWindow();
}

}  // namespace tessaly
