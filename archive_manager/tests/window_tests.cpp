// Kelvane2's window under QTest (offscreen): start-up, menus and their ids, the list's columns
// and cells, sorting and selection, commands through the scripted prompter, drops, and the
// four-button question.
#include "archive/pak_archive.h"
#include "common/error.h"
#include "core/scripted_prompter.h"
#include "gui/main_window.h"
#include "gui/qt_prompter.h"
#include "gui/start_up.h"
#include "testing/test_support.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace kelvane2;

namespace {

// Fixture for the window tests. Members are built in declaration order, so `temp` exists before
// `tmpdir` reads its path, and both variables are set before any test body calls Run.
class Window : public FolderTest {
protected:
    TempFolder temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
    // The registry file sits under the test's root folder. RemembersItsSize relies on this: its
    // second Run reads the settings that its first Run left there.
    ScopedEnv registry{"VELMAR_REGISTRY", (root / "registry.reg").string()};
    // Tests load this prompter's queues (folders, yes_no, yes_no_all, files_to_add) before they
    // trigger a command. Messages() returns each shown message as "caption|text".
    ScriptedPrompter prompter;

    // Creates a pak from in-memory members. The name is given without extension, and the tests
    // later find the file as ".pak". An ASSERT_* failure here returns from this helper only, so
    // the calling test carries on.
    void MakeArchive(const std::string& relative, const std::vector<std::pair<std::string, std::string>>& members) {
        PakArchive pak;
        ASSERT_TRUE(pak.Open(At(relative), PAK_MODE_WRITE));
        for (const auto& [name, bytes] : members) ASSERT_TRUE(pak.AddBytes(name, AsBytes(bytes)));
        // The archive is closed before any Run, so the program opens a finished file.
        ASSERT_TRUE(pak.Close());
    }
    // Runs the program on `arguments`; `check` looks at the shown window.
    int Run(std::vector<std::string> arguments, const std::function<void(MainWindow&)>& check) {
        // Returns the program's exit code, not the callback's result.
        // AFatalErrorIsShownAndEndsTheProgramWithCodeOne gets 1 while its callback returns 0.
        return RunKelvane2(arguments, "kelvane2", &prompter, [&](MainWindow& window) {
            window.show();
            // Waits until the offscreen window is exposed. Only then are header section positions
            // and row rectangles valid targets for synthetic clicks.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            check(window);
            return 0;
        });
    }
    // Menu actions carry their numeric command id as object name, as in "&Add=103". CommandName
    // turns the id into that name, and a miss reports the id.
    static QAction* Command(QWidget& window, int id) {
        QAction* action = window.findChild<QAction*>(CommandName(id));
        EXPECT_TRUE(action) << id;
        return action;
    }
    // Reads displayed text through the view's model, so the result follows the current sort order
    // and filter.
    static std::vector<std::string> Column(MainWindow& window, int column) {
        std::vector<std::string> cells;
        QAbstractItemModel* model = window.view()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            cells.push_back(model->index(row, column).data().toString().toStdString());
        return cells;
    }
    // Row numbers are positions in the view as it is currently sorted. Every column of each row is
    // selected.
    static void SelectRows(MainWindow& window, std::initializer_list<int> rows) {
        window.view()->clearSelection();
        for (int row : rows)
            window.view()->selectionModel()->select(window.view()->model()->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// With no archive given, the window shows only the program name in its title. Add, Extract and
// Delete are disabled.
TEST_F(Window, StartsEmptyWithTheFileMenu) {
    Run({}, [&](MainWindow& window) {
        EXPECT_EQ(window.windowTitle(), "Kelvane2");
        QMenu* file = window.findChild<QMenu*>("file-menu");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->title(), "&File");
        std::vector<std::string> items;
        for (QAction* action : file->actions())
            items.push_back(action->isSeparator() ? "-" : (action->text() + "=" + action->objectName()).toStdString());
        // Separators are written as "-". The Recent Files submenu action has an empty object name,
        // because it carries no command id.
        EXPECT_EQ(items, (std::vector<std::string>{"&New=57600", "&Open=57601", "-", "&Add=103", "&Extract=40005",
                                                   "&Delete=104", "&Verify=105", "-", "Recent &Files=", "-",
                                                   "E&xit=40004"}));
        for (int id : {kAddCommand, kExtractCommand, kDeleteCommand}) EXPECT_FALSE(Command(window, id)->isEnabled()) << id;
        // An empty recent list still holds one disabled "(empty)" entry, so the submenu is never
        // empty.
        ASSERT_EQ(window.recentMenu()->actions().size(), 1);
        QAction* placeholder = window.recentMenu()->actions()[0];
        EXPECT_EQ(placeholder->text(), "(empty)");
        EXPECT_EQ(placeholder->objectName(), "57616");
        EXPECT_FALSE(placeholder->isEnabled());
        EXPECT_EQ(Command(window, kNewCommand)->shortcut(), QKeySequence(QKeySequence::New));
        EXPECT_EQ(Command(window, kExitCommand)->shortcut(), QKeySequence(QKeySequence::Quit));

        // The right-click menu's items are always enabled.
        std::unique_ptr<QMenu> context(window.CreateContextMenu());
        std::vector<std::string> context_items;
        for (QAction* action : context->actions()) {
            EXPECT_TRUE(action->isEnabled());
            context_items.push_back((action->text() + "=" + action->objectName()).toStdString());
        }
        EXPECT_EQ(context_items, (std::vector<std::string>{"&Add=103", "&Extract=40005", "&Delete=104"}));
        // Extract with nothing selected says so.
        context->actions()[1]->trigger();
        // Extract asks for no folder here. It reports the empty selection through the prompter
        // under the caption "Export Error".
        EXPECT_EQ(prompter.Messages(), (std::vector<std::string>{"Export Error|No selected files!"}));
    });
}

TEST_F(Window, CommandLineArchiveFillsTheListBeforeTheWindowShows) {
    // The member's bytes start with the given prefix and are padded with 'x' to 50 bytes.
    std::string packed = {0, 'z', 'I', 'G', char(200), 0, 0, 0};
    packed.resize(50, 'x');
    // Members are added out of order, but the list opens sorted by name: a.hie, b.tga, c. The
    // member "c" has no extension.
    MakeArchive("my cars", {{"b.tga", std::string(100, 'b')}, {"a.hie", packed}, {"c", std::string(20, 'c')}});
    // The archive is named on the command line by its ".dir" path, yet the title and recent list
    // show the ".pak" file.
    const std::string path = At("my cars.dir");
    const std::string quoted = "\"" + path + "\"";
    // The shell split the quoted path at its blank.
    const std::vector<std::string> words = {quoted.substr(0, quoted.find(' ')), quoted.substr(quoted.find(' ') + 1)};
    Run(words, [&](MainWindow& window) {
        // Size in kb is the pak's byte count divided by 1024 with the remainder dropped, so 3000
        // bytes shows as "2". The title ends with a blank after "kb".
        const auto kb = std::to_string(fs::file_size(At("my cars.pak")) / 1024);
        EXPECT_EQ(window.windowTitle().toStdString(), "Kelvane2 - " + At("my cars.pak") + " 3 files " + kb + "kb ");
        EXPECT_EQ(Column(window, kNameColumn), (std::vector<std::string>{"a.hie", "b.tga", "c"}));
        QAbstractItemModel* model = window.view()->model();
        std::vector<std::string> first_row;
        for (int column = 0; column < kColumnCount; ++column)
            first_row.push_back(model->index(0, column).data().toString().toStdString());
        // a.hie is 50 bytes stored. The " 25" in the last column is 50 as a percentage of 200,
        // with a leading blank.
        EXPECT_EQ(first_row, (std::vector<std::string>{"a.hie", "hie", "50", "Yes", "200", " 25"}));
        EXPECT_EQ(model->index(0, kSizeColumn).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
                  Qt::AlignRight);
        EXPECT_EQ(model->index(0, kExtColumn).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
                  Qt::Alignment());
        // Each column starts as wide as its label's text advance in the view's font plus 15
        // pixels.
        const QFontMetrics metrics = window.view()->fontMetrics();
        for (int column = 0; column < kColumnCount; ++column) {
            const QString label = model->headerData(column, Qt::Horizontal).toString();
            EXPECT_EQ(label.toStdString(), Columns()[column].label);
            EXPECT_EQ(window.view()->columnWidth(column), metrics.horizontalAdvance(label) + 15) << column;
        }
        EXPECT_TRUE(Command(window, kAddCommand)->isEnabled());
        // The newly opened archive becomes recent entry "&1", which replaces the placeholder.
        EXPECT_EQ(window.recentMenu()->actions()[0]->text().toStdString(), "&1 " + At("my cars.pak"));

        // Header clicks: Size ascending, then descending, by value.
        QHeaderView* header = window.view()->horizontalHeader();
        // Clicks 5 pixels inside the Size section's left edge, at half the header's height.
        const int size_x = header->sectionViewportPosition(kSizeColumn) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(size_x, header->height() / 2));
        // Sizes sort by number: "100" comes after "50", whereas text order would put it first.
        EXPECT_EQ(Column(window, kSizeColumn), (std::vector<std::string>{"20", "50", "100"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(size_x, header->height() / 2));
        EXPECT_EQ(Column(window, kSizeColumn), (std::vector<std::string>{"100", "50", "20"}));

        // Selecting enables Extract and Delete and shows the totals.
        SelectRows(window, {0, 2});
        EXPECT_TRUE(Command(window, kExtractCommand)->isEnabled());
        EXPECT_TRUE(Command(window, kDeleteCommand)->isEnabled());
        EXPECT_EQ(window.SelectedNames(), (std::vector<std::string>{"b.tga", "c"}));
        // After the descending sort, rows 0 and 2 are b.tga (100) and c (20), so 100 + 20 = 120.
        // Both are shown with equal stored and uncompressed sizes.
        EXPECT_EQ(window.findChild<QLabel*>("status")->text(),
                  "3 members, 2 selected (120 bytes stored, 120 bytes uncompressed)");
        // The selection stays on its rows through a sort.
        const int name_x = header->sectionViewportPosition(kNameColumn) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(name_x, header->height() / 2));
        EXPECT_EQ(Column(window, kNameColumn), (std::vector<std::string>{"a.hie", "b.tga", "c"}));
        EXPECT_EQ(window.SelectedNames(), (std::vector<std::string>{"b.tga", "c"}));

        // The filter narrows the rows; commands act on what is shown.
        window.filterBox()->setText("*.tga");
        // The filter is a wildcard pattern matched against member names.
        EXPECT_EQ(Column(window, kNameColumn), (std::vector<std::string>{"b.tga"}));
        window.filterBox()->clear();
    });
}

TEST_F(Window, MenuCommandsExtractDeleteAndAdd) {
    MakeArchive("cars", {{"a.txt", "aaa"}, {"b.txt", "bbb"}, {"c.txt", "ccc"}});
    Put("in/d.txt", "ddd");
    Run({At("cars.pak")}, [&](MainWindow& window) {
        SelectRows(window, {0, 1});
        // Extract takes its target folder from this queue.
        prompter.folders = {At("out")};
        Command(window, kExtractCommand)->trigger();
        EXPECT_EQ(Get("out/a.txt"), "aaa");
        EXPECT_EQ(Get("out/b.txt"), "bbb");
        // Only the selected members are written out.
        EXPECT_FALSE(fs::exists(At("out/c.txt")));
        EXPECT_EQ(window.SelectedNames(), (std::vector<std::string>{"a.txt", "b.txt"}));  // still selected

        SelectRows(window, {1});
        // Answers the delete confirmation. The Delete key on the list does what the Delete command
        // does.
        prompter.yes_no = {true};
        QTest::keyClick(window.view(), Qt::Key_Delete);
        EXPECT_EQ(Column(window, kNameColumn), (std::vector<std::string>{"a.txt", "c.txt"}));
        // The title's member count follows the change from 3 to 2.
        EXPECT_TRUE(window.windowTitle().contains(" 2 files "));

        prompter.files_to_add = {{At("in/d.txt")}};
        // Answers the four-button question that Add asks. The next check confirms the source file
        // is still in place with its content.
        prompter.yes_no_all = {YesNoAllAnswer::kNo};
        Command(window, kAddCommand)->trigger();
        EXPECT_EQ(Column(window, kNameColumn), (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
        EXPECT_EQ(Get("in/d.txt"), "ddd");
    });
    // Once the program has ended, the archive on disk holds a.txt, c.txt and d.txt, so all three
    // edits were written to the file.
    PakArchive check;
    ASSERT_TRUE(check.Open(At("cars"), PAK_MODE_READ));
    EXPECT_EQ(check.MemberCount(), 3u);
}

TEST_F(Window, DroppedFilesAreAddedAndOneArchiveIsOpened) {
    MakeArchive("cars", {{"a.txt", "aaa"}});
    Put("in/e.txt", "eee");
    Run({}, [&](MainWindow& window) {
        // Sends DragEnter and then Drop straight to the window, offering both copy and move. The
        // window must choose copy at both steps.
        auto drop = [&](const std::vector<std::string>& files) {
            QMimeData data;
            QList<QUrl> urls;
            for (const std::string& file : files) urls.append(QUrl::fromLocalFile(QString::fromStdString(file)));
            data.setUrls(urls);
            const QPoint centre = window.rect().center();
            QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &enter);
            EXPECT_TRUE(enter.isAccepted());
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction);  // never a move: the source keeps its files
            QDropEvent event(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &event);
            EXPECT_EQ(event.dropAction(), Qt::CopyAction);
            // Gives the event loop 20 ms before the checks that follow.
            QTest::qWait(20);
        };
        // Dropping a single archive path opens it; the uppercase ".DIR" still leads to cars.pak.
        // Only the title's first 11 characters ("Kelvane2 - ") plus the path are compared, since
        // the file count and size follow.
        drop({At("cars.DIR")});
        EXPECT_EQ(window.windowTitle().toStdString().substr(0, 11 + At("cars.pak").size()),
                  "Kelvane2 - " + At("cars.pak"));
        // A dropped file that is not an archive is added to the open one.
        prompter.yes_no_all = {YesNoAllAnswer::kNo};
        drop({At("in/e.txt")});
        EXPECT_EQ(Column(window, kNameColumn), (std::vector<std::string>{"a.txt", "e.txt"}));
        EXPECT_EQ(Get("in/e.txt"), "eee");

        // A drag out offers exactly the extracted files, as URLs.
        SelectRows(window, {1});
        const std::vector<std::string> files = {At("x/e.txt")};
        // DragData builds one local-file URL per path given.
        std::unique_ptr<QMimeData> data(MainWindow::DragData(files));
        ASSERT_EQ(data->urls().size(), 1);
        EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), At("x/e.txt"));
    });
}

TEST_F(Window, RemembersItsSize) {
    Run({}, [&](MainWindow& window) {
        window.resize(640, 400);
        window.view()->setColumnWidth(kExtColumn, 77);
        // Closing the window is what stores its size and column widths. The second Run starts from
        // the same registry file.
        window.close();
    });
    Run({}, [&](MainWindow& window) {
        EXPECT_EQ(window.size(), QSize(640, 400));
        EXPECT_EQ(window.view()->columnWidth(kExtColumn), 77);
    });
}

// A press on a selected row followed by a move asks for a drag out; on an unselected row the
// list selects as usual. Enter asks to open a row.
TEST_F(Window, DragOutFromSelectedRowsEnterOpensCtrlFFilters) {
    MakeArchive("cars", {{"a.txt", "aaa"}, {"b.txt", "bbb"}});
    Run({At("cars.pak")}, [&](MainWindow& window) {
        MemberView* view = window.view();
        int requests = 0;
        // Removes every existing receiver of the signal, so the test only counts requests and no
        // real drag starts.
        QObject::disconnect(view, &MemberView::dragOutRequested, nullptr, nullptr);
        QObject::connect(view, &MemberView::dragOutRequested, [&] { ++requests; });
        SelectRows(window, {0});
        const QRect first = view->visualRect(view->model()->index(0, 0));
        const QRect second = view->visualRect(view->model()->index(1, 0));
        // Moves just past the platform's drag start distance.
        const QPoint away(QApplication::startDragDistance() + 5, 0);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseMove(view->viewport(), second.center() + away);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, second.center() + away);
        // Row 1 was unselected when pressed, so the press and move act as plain selection. No drag
        // is asked for.
        EXPECT_EQ(requests, 0);
        EXPECT_EQ(window.SelectedNames(), (std::vector<std::string>{"b.txt"}));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, second.center());
        // A hand-built move event reports the left button as held. Row 1 is now selected, so this
        // motion raises one drag request.
        QMouseEvent move(QEvent::MouseMove, second.center() + away, view->viewport()->mapToGlobal(second.center() + away),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        EXPECT_EQ(requests, 1);
        // Releases the button to end the press before the next checks.
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, first.center());

        // Enter opens the current row as a double-click does; Ctrl+F goes to the filter box.
        std::vector<int> opened;
        QObject::disconnect(view, &MemberView::openRequested, nullptr, nullptr);
        QObject::connect(view, &MemberView::openRequested, [&](const QModelIndex& index) { opened.push_back(index.row()); });
        // Return acts on the current index, here row 1, and emits openRequested with that index.
        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(opened, (std::vector<int>{1}));
        // The shortcut is pressed on the list, yet focus moves to the filter box.
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(window.filterBox()->hasFocus());
    });
}

// A prompter whose open dialog fails the way the libraries' fatal checks do.
class FailingOpenPrompter final : public Prompter {
public:
    // Passes shown messages on to the scripted prompter, so the test can read them there. This
    // object must not outlive it.
    explicit FailingOpenPrompter(ScriptedPrompter& shown) : shown_(shown) {}
    void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override {
        shown_.ShowMessage(caption, text, icon);
    }
    // Every question is declined or left closed, and every chooser returns nothing, except
    // ChooseArchive.
    bool AskYesNo(const std::string&, const std::string&, MessageIcon) override { return false; }
    YesNoAllAnswer AskYesNoAll(const std::string&, const std::string&) override { return YesNoAllAnswer::kClosed; }
    std::optional<std::string> ChooseNewArchive() override { return std::nullopt; }
    // Opening an archive throws the same text that the test later expects to see in an "Error"
    // message.
    std::optional<std::string> ChooseArchive() override { throw ErrorException("Application Exception:\nAbort!\n"); }
    std::vector<std::string> ChooseFilesToAdd() override { return {}; }
    std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override { return std::nullopt; }
    void Beep() override {}
    void BeginProgress(const std::string&, std::size_t) override {}
    // Returns true, so progress never stops a command.
    bool StepProgress(const std::string&) override { return true; }
    void EndProgress() override {}

private:
    ScriptedPrompter& shown_;
};

// Calls RunKelvane2 directly with the failing prompter and never shows the window.
TEST_F(Window, AFatalErrorIsShownAndEndsTheProgramWithCodeOne) {
    FailingOpenPrompter failing(prompter);
    const int code = RunKelvane2({}, "kelvane2", &failing, [&](MainWindow& window) {
        // Triggering Open makes ChooseArchive throw. The window catches it, marks itself failed,
        // and the program exits with 1 even though the callback returns 0.
        window.findChild<QAction*>(CommandName(kOpenCommand))->trigger();
        EXPECT_TRUE(window.failed());
        return 0;
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(prompter.Messages(), (std::vector<std::string>{"Error|Application Exception:\nAbort!\n"}));
}

TEST_F(Window, YesNoAllDialogButtonsAndEscape) {
    // QApplication keeps a reference to argc and uses argv, so both must outlive it. Here they
    // live for the whole test body.
    int qt_argc = 1;
    char name[] = "test";
    char* qt_argv[] = {name, nullptr};
    std::optional<QApplication> application;
    // A QApplication is created only when none exists yet, and is destroyed when the test ends.
    if (!QCoreApplication::instance()) application.emplace(qt_argc, qt_argv);
    // Each case either clicks a button found by its object name or presses a key, then expects
    // that result from exec(). For example, N reaches "&No" and returns 7, L reaches "No To A&ll"
    // and returns 1000, Escape gives 2, and Return triggers the default "6" button.
    const struct {
        const char* button;  // nullptr: the key
        int key;
        int result;
    } cases[] = {{"6", 0, 6},           {"7", 0, 7},           {"4", 0, 4},           {"1000", 0, 1000},
                 {nullptr, Qt::Key_Escape, 2}, {nullptr, Qt::Key_N, 7}, {nullptr, Qt::Key_L, 1000},
                 {nullptr, Qt::Key_Return, 6}};
    for (const auto& c : cases) {
        // A fresh dialog for each case, because exec() closes it.
        YesNoAllDialog dialog("Overwrite Query", "File x exists\nOverwrite ?");
        std::vector<std::string> order;
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) order.push_back(button->text().toStdString());
        EXPECT_EQ(order, (std::vector<std::string>{"&Yes", "&No", "Yes To &All", "No To A&ll"}));
        // Button "6" is the default, which is why Return returns 6.
        EXPECT_TRUE(dialog.findChild<QPushButton*>("6")->isDefault());
        // Queued with a zero timeout, so the click or key runs inside exec()'s own event loop once
        // the dialog is up. Sent before exec(), there would be no running dialog to end.
        QTimer::singleShot(0, &dialog, [&] {
            if (c.button) QTest::mouseClick(dialog.findChild<QPushButton*>(c.button), Qt::LeftButton);
            else QTest::keyClick(&dialog, Qt::Key(c.key));
        });
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_EQ(dialog.windowTitle(), "Overwrite Query");
    }
}

}  // namespace

// main creates no QApplication. The dialog test creates one when none exists.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
