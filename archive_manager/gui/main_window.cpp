// MainWindow: [SECTION] construction, [SECTION] commands, [SECTION] drag and drop,
// [SECTION] state shown, [SECTION] window settings.
#include "gui/main_window.h"

#include "common/error.h"
#include "core/window_settings.h"
#include "gui/member_model.h"
#include "gui/x11_title.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <set>

namespace kelvane2 {

namespace {

// Uses the local 8-bit encoding, the same one `toLocal8Bit` uses for drops and the filter, so file
// names convert back and forth unchanged.
QString ToQt(const std::string& text) { return QString::fromLocal8Bit(text.data(), qsizetype(text.size())); }

// The local files of a drop, in the order given.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
    // Non-local URLs are skipped; an empty result is how the drag handlers below refuse a drop.
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toLocal8Bit().toStdString());
    return files;
}

}  // namespace

QString CommandName(int id) { return QString::number(id); }

// ---------------------------------------------------------------------------- [SECTION] view

void MemberView::mousePressEvent(QMouseEvent* event) {
    // A drag can start only from a plain left press on a row that is already selected; any
    // modifier or an unselected row gives the usual selection behaviour.
    const QModelIndex index = indexAt(event->position().toPoint());
    press_on_selection_ = event->button() == Qt::LeftButton && index.isValid() &&
                          selectionModel()->isRowSelected(index.row(), QModelIndex()) &&
                          event->modifiers() == Qt::NoModifier;
    press_point_ = event->position().toPoint();
    QTableView::mousePressEvent(event);
}

void MemberView::mouseMoveEvent(QMouseEvent* event) {
    // The press must move at least the platform's drag distance before the drag starts. The flag
    // is cleared first, so one press emits `dragOutRequested` only once.
    if (press_on_selection_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - press_point_).manhattanLength() >= QApplication::startDragDistance()) {
        press_on_selection_ = false;
        emit dragOutRequested();
        return;
    }
    // While a drag may still start, the base class never sees the move, so the selection under the
    // press is not replaced by a rubber band.
    if (press_on_selection_) return;  // no rubber band while a drag may start
    QTableView::mouseMoveEvent(event);
}

void MemberView::keyPressEvent(QKeyEvent* event) {
    // Return or Enter with no modifier opens the current row, as a double click does; everything
    // else, including Enter with a modifier, keeps the table's default handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        emit openRequested(currentIndex());
        return;
    }
    QTableView::keyPressEvent(event);
}

// -------------------------------------------------------------------- [SECTION] construction

MainWindow::MainWindow(ArchiveSession& session, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), session_(session), prompter_(prompter) {
    setWindowTitle("Kelvane2");
    setObjectName("Kelvane2");
    // The order matters: the menus add the actions made just before, and `readSettings` reads the
    // column widths that `createList` sets.
    createActions();
    createMenus();
    createList();
    createStatusBar();
    setAcceptDrops(true);
    readSettings();
    Refresh();
}

// `model_` is a child of this window and is destroyed with it, so the session must stop calling it
// first.
MainWindow::~MainWindow() { session_.SetObserver(nullptr); }

void MainWindow::createActions() {
    // Each command action is named by its number through `CommandName`, and triggering it calls
    // its slot.
    auto make = [this](const char* text, int id, QKeySequence shortcut, void (MainWindow::*slot)()) {
        auto* action = new QAction(tr(text), this);
        action->setObjectName(CommandName(id));
        if (!shortcut.isEmpty()) action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    new_action_ = make("&New", kNewCommand, QKeySequence::New, &MainWindow::newArchive);
    open_action_ = make("&Open", kOpenCommand, QKeySequence::Open, &MainWindow::open);
    add_action_ = make("&Add", kAddCommand, {}, &MainWindow::add);
    extract_action_ = make("&Extract", kExtractCommand, {}, &MainWindow::extract);
    delete_action_ = make("&Delete", kDeleteCommand, QKeySequence::Delete, &MainWindow::deleteMembers);
    verify_action_ = make("&Verify", kVerifyCommand, {}, &MainWindow::verify);
    exit_action_ = new QAction(tr("E&xit"), this);
    exit_action_->setObjectName(CommandName(kExitCommand));
    exit_action_->setShortcut(QKeySequence::Quit);
    // Exit closes the window instead of quitting at once, so `closeEvent` still saves the
    // settings.
    connect(exit_action_, &QAction::triggered, this, &QWidget::close);

    auto* select_all = new QAction(this);
    select_all->setObjectName("select-all");
    select_all->setShortcut(QKeySequence::SelectAll);
    connect(select_all, &QAction::triggered, this, [this] { view_->selectAll(); });
    // These two actions are in no menu; adding them to the window makes their shortcuts work
    // anywhere in it.
    addAction(select_all);

    auto* find = new QAction(this);
    find->setObjectName("find");
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });
    addAction(find);
}

void MainWindow::createMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName("file-menu");
    file->addAction(new_action_);
    file->addAction(open_action_);
    file->addSeparator();
    file->addAction(add_action_);
    file->addAction(extract_action_);
    file->addAction(delete_action_);
    file->addAction(verify_action_);
    file->addSeparator();
    recent_menu_ = file->addMenu(tr("Recent &Files"));
    recent_menu_->setObjectName("recent-menu");
    file->addSeparator();
    file->addAction(exit_action_);
}

void MainWindow::createList() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    filter_ = new QLineEdit(central);
    filter_->setObjectName("filter");
    filter_->setPlaceholderText(tr("Filter: a name pattern such as *.tga"));
    filter_->setClearButtonEnabled(true);
    layout->addWidget(filter_);

    view_ = new MemberView(central);
    view_->setObjectName("list");
    model_ = new MemberModel(session_, this);
    // The session is told about the model before the view uses it.
    session_.SetObserver(model_);
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setShowGrid(true);
    view_->setWordWrap(false);
    // The view never sorts by itself; a header click below asks the session to sort, and the
    // session supplies the row order.
    view_->setSortingEnabled(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // fast with many rows
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setStretchLastSection(false);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    const QFontMetrics metrics = view_->fontMetrics();
    for (int column = 0; column < kColumnCount; ++column)
        view_->setColumnWidth(column, metrics.horizontalAdvance(QString::fromLatin1(Columns()[column].label)) + 15);
    layout->addWidget(view_);
    setCentralWidget(central);

    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Run([&] { session_.SortByColumn(column); }); });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateSelectionState(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateSelectionState(); });
    connect(view_, &MemberView::dragOutRequested, this, &MainWindow::startDragOut);
    connect(view_, &QAbstractItemView::doubleClicked, this, &MainWindow::openMember);
    connect(view_, &MemberView::openRequested, this, &MainWindow::openMember);
    connect(filter_, &QLineEdit::textChanged, this,
            [this](const QString& text) { Run([&] { session_.SetFilter(text.toLocal8Bit().toStdString()); }); });
    view_->setFocus();
}

void MainWindow::createStatusBar() {
    status_ = new QLabel(this);
    status_->setObjectName("status");
    statusBar()->addWidget(status_, 1);
}

QMenu* MainWindow::CreateContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName("context-menu");
    const struct {
        const char* text;
        int id;
        void (MainWindow::*slot)();
    } items[] = {{"&Add", kAddCommand, &MainWindow::add},
                 {"&Extract", kExtractCommand, &MainWindow::extract},
                 {"&Delete", kDeleteCommand, &MainWindow::deleteMembers}};
    for (const auto& item : items) {
        QAction* action = menu->addAction(tr(item.text));
        action->setObjectName(CommandName(item.id));
        connect(action, &QAction::triggered, this, item.slot);
    }
    return menu;
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    // A new menu is built for each right click and deleted once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ------------------------------------------------------------------------ [SECTION] commands

void MainWindow::Run(const std::function<void()>& command) {
    // `busy_` stops a command from starting while another runs, for example through a shortcut
    // reached while a dialog is open. `failed_` stays set after the first exception, so no command
    // runs again while the application exits.
    if (busy_ || failed_) return;
    busy_ = true;
    try {
        command();
    } catch (const ErrorException& error) {
        failed_ = true;
        prompter_.ShowMessage("Error", error.message(), MessageIcon::kWarning);
    } catch (const std::exception& error) {
        failed_ = true;
        prompter_.ShowMessage("Error", std::string("Application Exception:\n") + error.what() + "\n",
                              MessageIcon::kWarning);
    }
    busy_ = false;
    if (failed_) {
        // Exit code 1 makes the event loop end, and `Refresh` is skipped because the session may
        // be in any state.
        QCoreApplication::exit(1);
        return;
    }
    Refresh();
}

void MainWindow::newArchive() { Run([this] { session_.New(); }); }
void MainWindow::open() { Run([this] { session_.Open(); }); }
void MainWindow::add() { Run([this] { session_.Add(); }); }
void MainWindow::extract() { Run([this] { session_.Extract(SelectedNames()); }); }
void MainWindow::deleteMembers() { Run([this] { session_.Delete(SelectedNames()); }); }
void MainWindow::verify() { Run([this] { session_.Verify(); }); }

std::vector<std::string> MainWindow::SelectedNames() const {
    // `std::set` drops duplicates and sorts the rows, so the names follow the shown order. Rows at
    // or past `visible_count` are skipped.
    std::set<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) rows.insert(index.row());
    std::vector<std::string> names;
    for (int row : rows)
        if (std::size_t(row) < session_.table().visible_count())
            names.push_back(session_.table().VisibleRow(std::size_t(row)).name);
    return names;
}

void MainWindow::openMember(const QModelIndex& index) {
    if (!index.isValid()) return;
    // The name is read before the command runs, because the command may change the table.
    const std::string name = session_.table().VisibleRow(std::size_t(index.row())).name;
    Run([&] {
        const std::optional<std::string> file = session_.ExtractForViewing(name);
        // A failed extraction has already warned inside the session; only a failed hand-off to the
        // desktop gets its own message.
        if (file && !QDesktopServices::openUrl(QUrl::fromLocalFile(ToQt(*file))))
            prompter_.ShowMessage("Open Error",
                                  "Failed to open " + name + " with the desktop's default application.",
                                  MessageIcon::kWarning);
    });
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window title is checked again here as well as in `Refresh`, once the window has been
    // shown.
    ClearNativeTitleWhenEmpty(*this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    writeSettings();
    event->accept();
}

// ----------------------------------------------------------------- [SECTION] drag and drop

QMimeData* MainWindow::DragData(const std::vector<std::string>& files) {
    QList<QUrl> urls;
    for (const std::string& file : files) urls.append(QUrl::fromLocalFile(ToQt(file)));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void MainWindow::startDragOut() {
    std::vector<std::string> files;
    Run([&] { files = session_.PrepareDragOut(SelectedNames()); });
    // With no files, or when the command failed and the application is exiting, no drag starts;
    // `exec` runs the drag to its end, as a copy only.
    if (files.empty() || failed_) return;
    auto* drag = new QDrag(view_);
    drag->setMimeData(DragData(files));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Our own drag out is never dropped back in; a drop only ever copies.
    if (event->source() || DroppedFiles(event->mimeData()).empty()) {
        // A drag that comes from this same application has a source, so it is always refused, as
        // are drops without local files.
        event->ignore();
        return;
    }
    raise();
    activateWindow();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() || DroppedFiles(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    // This repeats the test from `dragEnterEvent` for each move, so the copy cursor and the
    // refusals stay the same.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = DroppedFiles(event->mimeData());
    if (event->source() || files.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    raise();
    activateWindow();
    // The drag source gets its answer at once; the questions come after.
    QTimer::singleShot(0, this, [this, files] { Run([&] { session_.AddDropped(files); }); });
}

// ----------------------------------------------------------------------- [SECTION] state

void MainWindow::Refresh() {
    setWindowTitle(ToQt(session_.title()));
    ClearNativeTitleWhenEmpty(*this);
    add_action_->setEnabled(session_.add_enabled());
    // Verify needs an open archive with at least one member; Extract and Delete follow the
    // selection in `updateSelectionState`.
    verify_action_->setEnabled(session_.has_archive() && session_.table().size() != 0);
    rebuildRecentMenu();
    updateSelectionState();
}

void MainWindow::rebuildRecentMenu() {
    recent_menu_->clear();
    const std::vector<std::string> texts = session_.recent().MenuTexts();
    if (texts.empty()) {
        // With no recent files, one disabled entry carries the first recent id, so the menu is
        // never empty.
        QAction* placeholder = recent_menu_->addAction(tr(kRecentPlaceholder));
        placeholder->setObjectName(CommandName(kFirstRecentCommandId));
        placeholder->setEnabled(false);
        return;
    }
    for (std::size_t k = 0; k < texts.size(); ++k) {
        QAction* action = recent_menu_->addAction(ToQt(texts[k]));
        action->setObjectName(CommandName(kFirstRecentCommandId + int(k)));
        // Each entry captures its index k, and `OpenRecent` takes that index; the menu is rebuilt
        // on every `Refresh`, so k matches the current list.
        connect(action, &QAction::triggered, this, [this, k] { Run([&] { session_.OpenRecent(k); }); });
    }
}

void MainWindow::updateSelectionState() {
    std::set<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) rows.insert(index.row());
    extract_action_->setEnabled(!rows.empty());
    delete_action_->setEnabled(!rows.empty());

    // The sums are 64-bit: two selected rows of 100 and 300 stored bytes give "400 bytes stored",
    // however large the archive.
    std::uint64_t stored = 0, uncompressed = 0;
    for (int row : rows) {
        if (std::size_t(row) >= session_.table().visible_count()) continue;
        const MemberRow& member = session_.table().VisibleRow(std::size_t(row));
        stored += member.length;
        uncompressed += member.uncompressed;
    }
    QString text = tr("%1 members").arg(session_.table().size());
    // "N shown" appears only while the filter hides some rows, for example "120 members, 12 shown,
    // 0 selected".
    if (session_.table().visible_count() != session_.table().size())
        text += tr(", %1 shown").arg(session_.table().visible_count());
    text += tr(", %1 selected").arg(rows.size());
    if (!rows.empty()) text += tr(" (%1 bytes stored, %2 bytes uncompressed)").arg(stored).arg(uncompressed);
    status_->setText(text);
}

// --------------------------------------------------------------- [SECTION] window settings

void MainWindow::readSettings() {
    // Wide enough for every column at first.
    int columns = 0;
    for (int column = 0; column < kColumnCount; ++column) columns += view_->columnWidth(column);
    // The default fits all columns plus 40 pixels, with a height of 520. Stored values replace it
    // only when `LoadWindowSettings` accepted them.
    resize(columns + 40, 520);
    const WindowSettings settings = LoadWindowSettings(session_.settings_store());
    if (settings.size) resize(settings.size->width, settings.size->height);
    for (int column = 0; column < kColumnCount; ++column)
        if (const std::optional<int> width = settings.column_widths[std::size_t(column)])
            view_->setColumnWidth(column, *width);
}

void MainWindow::writeSettings() const {
    WindowSettings settings;
    // Every column width is filled in, so the whole row of widths is saved together.
    settings.size = WindowSize{width(), height()};
    for (int column = 0; column < kColumnCount; ++column)
        settings.column_widths[std::size_t(column)] = view_->columnWidth(column);
    std::string error;
    // A failed save is only reported on stderr, and the window still closes.
    if (!SaveWindowSettings(session_.settings_store(), settings, error))
        std::fprintf(stderr, "Kelvane2: window size not saved: %s\n", error.c_str());
}

}  // namespace kelvane2
