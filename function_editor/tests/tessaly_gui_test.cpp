// Tessaly's windows under the offscreen platform: titles, bars, commands, gestures, the
// modified flag and the save question, printing, and the settings file.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTextBrowser>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/function_file.h"
#include "core/view_geometry.h"
#include "gui/bars.h"
#include "gui/function_document.h"
#include "gui/function_view.h"
#include "gui/main_frame.h"
#include "gui/points_table.h"
#include "gui/prompter.h"
#include "gui/view_painter.h"
#include "test_support.h"

namespace tessaly {
namespace {

using testing::make_function;

// Gives each test a fresh MainFrame, shown and active, whose settings file lives in a temporary
// folder and whose dialogs are answered by a ScriptedPrompter; the helpers reach the active view,
// document and transform bar and type into fields the way a user would.
class FrameTest : public ::testing::Test {
protected:
    // registry_ sets VELMAR_REGISTRY to a file inside the temporary folder; folder_ is declared
    // first, so it exists before that path is taken.
    FrameTest() : registry_("VELMAR_REGISTRY", folder_.File("registry.reg")) {}
    void SetUp() override { MakeFrame(); }

    void MakeFrame() {
        // The frame reads and writes its settings at Tessal.cfg in the same folder, which
        // ModesAreWrittenAtCloseAndRestored relies on when it builds a second frame.
        frame_ = std::make_unique<MainFrame>(prompter_, folder_ / "Tessal.cfg");
        frame_->resize(1400, 1000);
        frame_->show();
        // Key presses and focus changes only reach the frame once it is exposed and active, so the
        // fixture waits for both.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }
    FunctionView* View() { return frame_->active_view(); }
    FunctionDocument& Doc() { return *frame_->active_document(); }
    std::size_t Undos() { return Doc().doc().undo_ring().undo_count(); }
    QLineEdit* Field(int id) { return frame_->transform_bar().field(id); }
    template <typename Widget = QAbstractButton>
    Widget* Control(int id) {
        // Controls are found by the object name control_name gives their id; a missing one fails
        // the test with the id and returns null.
        auto* w = frame_->findChild<Widget*>(control_name(id));
        EXPECT_TRUE(w) << id;
        return w;
    }
    void Click(int id) { QTest::mouseClick(Control(id), Qt::LeftButton); }
    // Types into a field and leaves it with Tab.
    void Type(int id, const QString& text) {
        // processEvents lets the focus-in be handled before selectAll, so the typed text replaces
        // the field's content instead of joining it; Tab then leaves the field, which is when the
        // bar applies the value.
        Field(id)->setFocus();
        QApplication::processEvents();
        Field(id)->selectAll();
        QTest::keyClicks(Field(id), text);
        QTest::keyClick(Field(id), Qt::Key_Tab);
    }
    void LeaveUnchanged(int id) {
        Field(id)->setFocus();
        QApplication::processEvents();
        // Leaving without typing still counts: TabbingThroughTheBarPushesButLeavesTheFileAsItWas
        // shows that each such leave pushes one undo step.
        QTest::keyClick(Field(id), Qt::Key_Tab);
    }
    PlotArea Plot() { return plot_area({0, 0, View()->width(), View()->height()}); }
    QPoint WorldToClient(double x, double y) {
        const PlotArea plot = Plot();
        // Maps through the view's plot area and the document's camera; int truncates the pixel
        // position, which is why the added point's x is compared only to within 0.01.
        auto m = *world_mapping(plot, Doc().function().camera);
        return {plot.left + int(m.x.to_pixel(x)), plot.top + int(m.y.to_pixel(y))};
    }
    void SetFunction(const CFunctionData& f) {
        // Writes straight into the live function and tells the document it changed;
        // TargetRadioShowsItsNumbersWithoutASnapshot shows that this leaves no undo step.
        Doc().live() = f;
        Doc().changed_by_edit(false, false);
    }
    std::string SaveAs(const std::string& name) {
        const std::string path = folder_.File(name);
        // The prompter hands this name to the next save dialog, so save_document_as writes into
        // the temporary folder without a real dialog.
        prompter_.save_names.push_back(QString::fromStdString(path));
        EXPECT_TRUE(frame_->save_document_as(Doc()));
        return path;
    }

    // Members are built in this order and destroyed in reverse: the folder exists before registry_
    // and the frame use paths in it, and frame_ goes first, before the prompter it was given.
    TempFolder folder_;
    ScopedEnv registry_;
    ScriptedPrompter prompter_;
    std::unique_ptr<MainFrame> frame_;
};

TEST_F(FrameTest, TitlesNamesAndNewWindows) {
    EXPECT_EQ(frame_->windowTitle(), "Tessaly");
    frame_->new_document();
    // Untitled documents are numbered in the order they are made, and the frame title shows the
    // active document's name.
    EXPECT_EQ(frame_->windowTitle(), "Tessaly - Func1");
    frame_->new_document();
    EXPECT_EQ(frame_->windowTitle(), "Tessaly - Func2");
    frame_->action("New Window")->trigger();
    // A second window on one document adds a :n suffix, and the first window is then titled
    // Func2:1.
    EXPECT_EQ(frame_->windowTitle(), "Tessaly - Func2:2");
    EXPECT_EQ(frame_->views_of(Doc()).size(), 2u);
    EXPECT_EQ(frame_->views_of(Doc()).front()->parentWidget()->windowTitle(), "Func2:1");
    EXPECT_EQ(frame_->action("Undo")->text(), "&Undo\tCtrl+Z");
    EXPECT_EQ(frame_->action("Undo")->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}));
    EXPECT_EQ(frame_->action("Print...")->statusTip(), "Print the active document");
    // Every new window lies wholly in sight.
    frame_->new_document();
    frame_->new_document();
    for (QMdiSubWindow* window : frame_->mdi_area().subWindowList())
        EXPECT_TRUE(frame_->mdi_area().viewport()->rect().contains(window->geometry())) << window->windowTitle().toStdString();
}

TEST_F(FrameTest, AddPointMarksTheDocumentModifiedAndUndoRestores) {
    frame_->new_document();
    // A click in AddPoint mode adds one point at the clicked world position, marks the title with
    // an asterisk and records one undo step.
    QTest::mouseClick(View(), Qt::LeftButton, {}, WorldToClient(0.25, 0.5));
    ASSERT_EQ(Doc().function().count(), 1u);
    EXPECT_NEAR(Doc().function().points[0].x, 0.25, 0.01);
    EXPECT_EQ(frame_->windowTitle(), "Tessaly - Func1*");
    EXPECT_EQ(Undos(), 1u);
    // The plot's left edge column adds nothing.
    QTest::mouseClick(View(), Qt::LeftButton, {}, QPoint(Plot().left, 50));
    EXPECT_EQ(Doc().function().count(), 1u);
    frame_->action("Undo")->trigger();
    EXPECT_EQ(Doc().function().count(), 0u);
    frame_->action("Redo")->trigger();
    EXPECT_EQ(Doc().function().count(), 1u);
}

TEST_F(FrameTest, TargetRadioShowsItsNumbersWithoutASnapshot) {
    frame_->new_document();
    CFunctionData f = Doc().function();
    // The brace order is translate x, translate y, scale x, scale y, as the fields below show:
    // camera {1.25, 0, 2, 1} puts 2 in the scale x field and 1.25 in translate x, and the function
    // transform puts 3 and 4 in the scale fields and 0.5 and -2 in the translate fields.
    f.function_transform = {0.5, -2, 3, 4};
    f.camera = {1.25, 0, 2, 1};
    SetFunction(f);
    frame_->refresh_bars();
    EXPECT_EQ(Field(kScaleXField)->text(), "2.000000");  // Camera is the default target
    EXPECT_EQ(Field(kTranslateXField)->text(), "1.250000");
    // Switching the target only changes which numbers the fields show, so no undo step is
    // recorded.
    Click(kFunctionRadio);
    EXPECT_EQ(frame_->settings().target, Target::Function);
    EXPECT_EQ(Field(kScaleXField)->text(), "3.000000");
    EXPECT_EQ(Field(kScaleYField)->text(), "4.000000");
    EXPECT_EQ(Field(kTranslateXField)->text(), "0.500000");
    EXPECT_EQ(Field(kTranslateYField)->text(), "-2.000000");
    EXPECT_EQ(Undos(), 0u);
}

TEST_F(FrameTest, TabbingThroughTheBarPushesButLeavesTheFileAsItWas) {
    CFunctionData f = make_function({{0.123456789, 0.3, true}, {1, 1}});
    // These values have more digits than the six decimals the fields show; leaving a field
    // unchanged must not round them to what is shown.
    f.camera = {0.1234567891, 2.0000001, 1.1111111111, 0.7};
    f.x_axis_title = "Gear";
    const std::string path = folder_.File("tab.func");
    std::string error;
    ASSERT_TRUE(save_function_file(path, f, error));
    const std::vector<std::uint8_t> before = ReadBytes(path);
    ASSERT_TRUE(frame_->open_file(QString::fromStdString(path)));
    EXPECT_TRUE(Field(kSampleXField)->isEnabled());
    EXPECT_EQ(Field(kSampleXField)->text(), "0.123457");
    // Each Tab out of a field pushes an undo step, yet the document stays unmodified and saving
    // reproduces the file byte for byte.
    for (int id : TransformBar::kFields) LeaveUnchanged(id);
    EXPECT_EQ(Undos(), TransformBar::kFields.size());
    EXPECT_FALSE(Doc().modified());
    ASSERT_TRUE(frame_->save_document(Doc()));
    EXPECT_EQ(ReadBytes(path), before);
    frame_->undo();  // one undo per field left, each the same state
    EXPECT_EQ(Doc().function(), f);
}

TEST_F(FrameTest, TypedValuesApplyWhenTheFieldIsLeft) {
    frame_->new_document();
    Type(kScaleXField, "2.5");
    EXPECT_EQ(Doc().function().camera.scale_x, 2.5);
    EXPECT_EQ(Undos(), 1u);
    Type(kScaleXField, "0");  // refused: the camera keeps its half-extent
    EXPECT_EQ(Doc().function().camera.scale_x, 2.5);
    // A refused value puts the document's own value back into the field.
    EXPECT_EQ(Field(kScaleXField)->text(), "2.500000");
    Type(kYAxisTitleField, "Torque");
    EXPECT_EQ(Doc().function().y_axis_title, "Torque");
    // Enter leaves the field too.
    Field(kTranslateYField)->setFocus();
    QApplication::processEvents();
    Field(kTranslateYField)->selectAll();
    QTest::keyClicks(Field(kTranslateYField), "-4");
    QTest::keyClick(Field(kTranslateYField), Qt::Key_Return);
    EXPECT_EQ(Doc().function().camera.translate_y, -4);
    // Ctrl+Z in a field undoes the document's last edit.
    Field(kScaleYField)->setFocus();
    QApplication::processEvents();
    // The key goes to the document and not to the line edit's own undo, so the translate_y of -4
    // set by Enter goes back to 0.
    QTest::keyClick(Field(kScaleYField), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Doc().function().camera.translate_y, 0);
}

TEST_F(FrameTest, AnEditGoesToTheDocumentItWasTypedFor) {
    FunctionDocument* first = frame_->new_document();
    QMdiSubWindow* first_window = frame_->mdi_area().activeSubWindow();
    FunctionDocument* second = frame_->new_document();
    frame_->mdi_area().setActiveSubWindow(first_window);
    ASSERT_EQ(frame_->active_document(), first);
    Field(kScaleXField)->setFocus();
    QApplication::processEvents();
    Field(kScaleXField)->selectAll();
    // The text is typed but the field is not left, so it is still pending when the other window
    // becomes active.
    QTest::keyClicks(Field(kScaleXField), "3");
    // Activating the other document takes the text for the first.
    frame_->mdi_area().activateNextSubWindow();
    QApplication::processEvents();
    EXPECT_EQ(first->function().camera.scale_x, 3);
    // The second document keeps the scale of 1 that a new document starts with.
    EXPECT_EQ(second->function().camera.scale_x, 1);
}

TEST_F(FrameTest, ClosingAModifiedDocumentAsksToSave) {
    frame_->new_document();
    // SplineInt is a panel command that changes the document, which makes it modified without any
    // gesture in the view.
    frame_->run_panel_command(PanelCommand::SplineInt);
    ASSERT_TRUE(Doc().modified());
    prompter_.save_answers = {SaveAnswer::Cancel};
    // Cancel keeps the document open, and the prompter records that the question named Func1.
    EXPECT_FALSE(frame_->close_document(Doc()));
    EXPECT_EQ(frame_->documents().size(), 1u);
    EXPECT_EQ(prompter_.save_questions, std::vector<QString>{"Func1"});

    // Quitting asks too; Save with a name writes the file and quits.
    const std::string path = folder_.File("kept.func");
    prompter_.save_answers = {SaveAnswer::Save};
    prompter_.save_names = {QString::fromStdString(path)};
    EXPECT_TRUE(frame_->close());
    CFunctionData saved;
    std::string error;
    // The saved file loads back with spline interpolation on, so the command's change reached the
    // disk.
    ASSERT_TRUE(load_function_file(path, saved, error)) << error;
    EXPECT_TRUE(saved.uses_spline());
}

TEST_F(FrameTest, DiscardClosesAndAnOpenFileIsOnlyActivated) {
    frame_->new_document();
    const std::string path = SaveAs("one.func");
    EXPECT_FALSE(Doc().modified());
    EXPECT_EQ(frame_->windowTitle(), "Tessaly - one.func");
    frame_->new_document();
    // Opening a file that is already open returns its existing document and activates it instead
    // of adding a third.
    EXPECT_EQ(frame_->open_file(QString::fromStdString(path)), frame_->documents().front());
    EXPECT_EQ(frame_->documents().size(), 2u);
    EXPECT_EQ(frame_->windowTitle(), "Tessaly - one.func");
    EXPECT_EQ(frame_->recent_files().entries().front(), path);

    frame_->run_panel_command(PanelCommand::SelectAll);
    // With Discard queued for the save question, close_document closes the document.
    prompter_.save_answers = {SaveAnswer::Discard};
    EXPECT_TRUE(frame_->close_document(Doc()));
    EXPECT_EQ(frame_->documents().size(), 1u);

    // A missing file gives null and one message that names it.
    EXPECT_EQ(frame_->open_file(QString::fromStdString(folder_.File("nothing.func"))), nullptr);
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_NE(prompter_.messages[0].text.indexOf("nothing.func"), -1);
}

TEST_F(FrameTest, PrintsToPdf) {
    frame_->new_document();
    SetFunction(make_function({{-0.5, -0.5}, {0.5, 0.5}}));
    // print takes its output path from the prompter, so it writes a PDF into the temporary folder
    // whose first five bytes are the PDF header.
    prompter_.pdf_path = QString::fromStdString(folder_.File("print.pdf"));
    frame_->print();
    EXPECT_EQ(ReadFileText(folder_ / "print.pdf").substr(0, 5), "%PDF-");
    frame_->action("About Tessaly...")->trigger();
    ASSERT_EQ(prompter_.dialog_titles, std::vector<QString>{"About Tessaly"});
    EXPECT_TRUE(prompter_.dialog_texts[0].contains("Tessaly Version 1.0"));
}

// Every menu item is reached from the keyboard: by its underlined letter, or, for an item
// without one ("Help"), by its first letter, which no other item of its menu may claim.
TEST_F(FrameTest, EveryMenuItemAnswersToOneLetterAndHelpShowsTheManual) {
    frame_->new_document();
    // Uses the letter after & when the text has one; QKeySequence::mnemonic gives it as
    // Alt+letter, so only the part after the last + is kept. Text without & falls back to its
    // first letter, uppercased.
    auto letter_of = [](const QString& text) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        return mnemonic.isEmpty() ? text.left(1).toUpper() : mnemonic.toString().section(QLatin1Char('+'), -1);
    };
    QMenu* help_menu = nullptr;
    QMenu* file_menu = nullptr;
    QStringList titles;
    for (QMenu* menu : frame_->findChildren<QMenu*>()) {
        // Menus that are hidden or have no title are left out.
        if (!menu->menuAction()->isVisible() || menu->title().isEmpty()) continue;
        titles << letter_of(menu->title());
        if (menu->title() == "&Help") help_menu = menu;
        if (menu->title() == "&File") file_menu = menu;
        QStringList letters;
        for (QAction* item : menu->actions()) {
            // Recent File is left out of the letter check.
            if (item->isSeparator() || !item->isVisible() || item->text() == "Recent File") continue;
            const QString letter = letter_of(item->text());
            EXPECT_FALSE(letters.contains(letter)) << menu->title().toStdString() << ": " << item->text().toStdString();
            letters << letter;
        }
    }
    // The bar has five visible titled menus, and further down their letters must also be five
    // different ones.
    EXPECT_EQ(titles.size(), 5);
    // The control panel's buttons are menu commands too.
    frame_->action("Spline Interpolation")->trigger();
    EXPECT_TRUE(Doc().function().uses_spline());
    EXPECT_TRUE(Control<QCheckBox>(kSplineCheck)->isChecked());
    // Running Spline Interpolation from the menu turns spline on in the document, ticks the
    // panel's check box and checks the action itself.
    EXPECT_TRUE(frame_->action("Spline Interpolation")->isChecked());
    EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), 5);

    // "E" is no item's letter in the File menu: the items that start with it have their own.
    ASSERT_TRUE(file_menu);
    file_menu->popup(frame_->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file_menu));
    QTest::keyClick(file_menu, Qt::Key_E);
    // suggested_names stays empty only if no item asked the prompter for a file name.
    EXPECT_TRUE(prompter_.suggested_names.empty()) << "no export was started";
    file_menu->hide();

    ASSERT_TRUE(help_menu);
    help_menu->popup(frame_->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help_menu));
    // H opens the manual in a QTextBrowser named Help, and no message is shown.
    QTest::keyClick(help_menu, Qt::Key_H);
    EXPECT_TRUE(prompter_.messages.empty());
    auto* manual = frame_->findChild<QTextBrowser*>("Help");
    ASSERT_TRUE(manual) << "Help opens the manual shipped inside the program";
    EXPECT_TRUE(manual->isVisible());
    EXPECT_TRUE(manual->toPlainText().contains("Points table"));
}

// Saving while a field still holds typed text saves that text: the field is taken first.
TEST_F(FrameTest, SaveTakesTheTextStillInAField) {
    frame_->new_document();
    const std::string path = SaveAs("typed.func");
    Field(kXAxisTitleField)->setFocus();
    QApplication::processEvents();
    Field(kXAxisTitleField)->selectAll();
    QTest::keyClicks(Field(kXAxisTitleField), "Gear");
    // Ctrl+S arrives while the title is still only in the field; the title edit is then the only
    // undo step, and the document ends unmodified.
    QTest::keyClick(Field(kXAxisTitleField), Qt::Key_S, Qt::ControlModifier);
    CFunctionData saved;
    std::string error;
    ASSERT_TRUE(load_function_file(path, saved, error)) << error;
    EXPECT_EQ(saved.x_axis_title, "Gear");
    EXPECT_FALSE(Doc().modified());
    EXPECT_EQ(Undos(), 1u);
}

TEST_F(FrameTest, ModesAreWrittenAtCloseAndRestored) {
    EXPECT_TRUE(Control<QRadioButton>(kAddPointRadio)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(kCameraRadio)->isChecked());
    for (int id : {kTranslateRadio, kSelectionRadio, kCursorRadio, kYAxisRadio, kSelectionInvert}) Click(id);
    // Closing the frame writes the modes chosen here, in the same 24-byte layout the settings
    // tests check.
    EXPECT_TRUE(frame_->close());
    const std::vector<std::uint8_t> bytes = ReadBytes(folder_ / "Tessal.cfg");
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    // The old frame is destroyed before the new one is built, and the new frame reads the file the
    // old one wrote at close.
    frame_.reset();
    MakeFrame();
    for (int id : {kTranslateRadio, kSelectionRadio, kCursorRadio, kYAxisRadio, kSelectionInvert})
        EXPECT_TRUE(Control<QRadioButton>(id)->isChecked()) << id;
}

TEST_F(FrameTest, RubberBandSelectsAndEnablesTheSampleFields) {
    frame_->new_document();
    SetFunction(make_function({{-0.5, -0.5}, {0.2, 0.4}, {0.6, 0.1}}));
    frame_->refresh_bars();
    EXPECT_FALSE(Field(kSampleXField)->isEnabled());
    Click(kSelectPointsRadio);
    // Dragged from bottom right to top left, the band covers x 0 to 0.8 and y -0.2 to 0.7: it
    // holds (0.2, 0.4) and (0.6, 0.1) but not (-0.5, -0.5).
    const QPoint from = WorldToClient(0.8, -0.2), to = WorldToClient(0.0, 0.7);  // bottom right to top left
    QTest::mousePress(View(), Qt::LeftButton, {}, from);
    QTest::mouseMove(View(), to);
    EXPECT_TRUE(View()->rubber_band());
    QTest::mouseRelease(View(), Qt::LeftButton, {}, to);
    // The band exists only while the button is held; the release applies it as one undo step and
    // enables the sample fields, which show the first selected point's x.
    EXPECT_FALSE(View()->rubber_band());
    EXPECT_FALSE(Doc().function().points[0].is_selected());
    EXPECT_TRUE(Doc().function().points[1].is_selected());
    EXPECT_TRUE(Doc().function().points[2].is_selected());
    EXPECT_TRUE(Field(kSampleXField)->isEnabled());
    EXPECT_EQ(Field(kSampleXField)->text(), "0.200000");
    EXPECT_EQ(Undos(), 1u);
}

TEST_F(FrameTest, DragsRestoreExactlyAndEndBeforeUndo) {
    frame_->new_document();
    SetFunction(make_function({{-0.5, -0.5}, {0.5, 0.5}}));
    Click(kTranslateRadio);
    Click(kFunctionRadio);
    const CFunctionData start = Doc().function();
    const QPoint down = WorldToClient(0, 0);
    QTest::mousePress(View(), Qt::LeftButton, {}, down);
    QTest::mouseMove(View(), down + QPoint(37, -11));
    EXPECT_NE(Doc().function().function_transform, start.function_transform);
    QTest::mouseMove(View(), down);
    // The comparison is exact, so no rounding from the moves in between may remain once the
    // pointer is back where it was pressed.
    EXPECT_EQ(Doc().function(), start);  // back at the start: exactly the start
    QTest::mouseMove(View(), down + QPoint(20, 0));
    frame_->undo();  // ends the drag, then undoes it
    EXPECT_FALSE(View()->dragging());
    EXPECT_EQ(Doc().function(), start);
    // After the undo, further moves and the release of the same press change nothing.
    QTest::mouseMove(View(), down + QPoint(50, 0));
    EXPECT_EQ(Doc().function(), start);
    QTest::mouseRelease(View(), Qt::LeftButton, {}, down + QPoint(50, 0));
    EXPECT_EQ(Doc().function(), start);

    // Escape cancels a drag and leaves nothing to undo for it, and nothing to save.
    SaveAs("drag.func");
    Control(kScaleRadio)->click();
    ASSERT_EQ(frame_->settings().operation, Operation::Scale);
    // The last argument is QTest's delay in milliseconds before the press.
    QTest::mousePress(View(), Qt::LeftButton, {}, down, 1000);
    ASSERT_TRUE(View()->dragging());
    // One column right of the plot's left edge pulls the scale far down, but the factor is held at
    // 0.1.
    QTest::mouseMove(View(), QPoint(Plot().left + 1, down.y()));
    EXPECT_DOUBLE_EQ(Doc().function().function_transform.scale_x, 0.1);  // the factor stops at 0.1
    QTest::keyClick(View(), Qt::Key_Escape);
    EXPECT_FALSE(View()->dragging());
    EXPECT_EQ(Doc().function(), start);
    // Escape leaves neither an undo step nor a change against the file just saved.
    EXPECT_EQ(Undos(), 0u);
    EXPECT_FALSE(Doc().modified());
}

TEST_F(FrameTest, WheelZoomsTheCameraWithoutASnapshot) {
    frame_->new_document();
    const QPoint centre = WorldToClient(0, 0);
    // One wheel step of 120 up at the world origin takes the camera scale from 1 to 0.8 and keeps
    // the origin where it was, without an undo step.
    QWheelEvent wheel(centre, View()->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &wheel);
    EXPECT_NEAR(Doc().function().camera.scale_x, 0.8, 1e-12);
    EXPECT_NEAR(Doc().function().camera.translate_x, 0, 0.01);
    EXPECT_EQ(Undos(), 0u);
}

TEST_F(FrameTest, CopyAndPastePointsBetweenDocuments) {
    frame_->new_document();
    SetFunction(make_function({{0, 0}, {0.25, 0.5, true}, {1, 0}}));
    frame_->action("Copy")->trigger();
    // Only the selected point is copied, as x and y separated by a tab and ended by a newline.
    EXPECT_EQ(QApplication::clipboard()->text(), "0.25\t0.5\n");
    frame_->new_document();
    // Pasting into the empty document adds that point and records one undo step.
    frame_->action("Paste")->trigger();
    ASSERT_EQ(Doc().function().count(), 1u);
    EXPECT_EQ(Doc().function().points[0].x, 0.25);
    EXPECT_EQ(Undos(), 1u);
}

TEST_F(FrameTest, PointsTableMovesASelectedPointAsOneUndoStep) {
    frame_->new_document();
    SetFunction(make_function({{0, 0}, {0.5, 0.25, true}, {1, 0}}));
    frame_->points_dock().show();
    frame_->points_dock().raise();
    QApplication::processEvents();
    PointsModel& model = frame_->points_model();
    // The table lists only selected points, so its one row is the point at index 1.
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "0.500000");
    EXPECT_TRUE(model.setData(model.index(0, 1), "0.75", Qt::EditRole));
    EXPECT_EQ(Doc().function().points[1].y, 0.75);
    EXPECT_TRUE(model.setData(model.index(0, 0), "7", Qt::EditRole));  // held at its right neighbour
    EXPECT_EQ(Doc().function().points[1].x, 1);
    EXPECT_EQ(Undos(), 2u);
    // None of these is a finite number with a decimal point, so each is refused, and no undo step
    // is recorded; 1,5 is refused like abc.
    for (const char* bad : {"abc", "", "1,5", "inf"}) EXPECT_FALSE(model.setData(model.index(0, 0), bad, Qt::EditRole)) << bad;
    EXPECT_EQ(Undos(), 2u);
    // One undo takes back only the x edit: x goes from 1 back to 0.5 while y keeps 0.75.
    frame_->undo();
    EXPECT_EQ(Doc().function().points[1].x, 0.5);
}

TEST_F(FrameTest, TheViewShowsTheRenderedPicture) {
    frame_->new_document();
    SetFunction(make_function({{-0.5, -0.5}, {0.2, 0.4, true}, {0.6, 0.1}}));
    // The grab is converted to RGB32 so that it compares pixel by pixel with the image
    // render_function_view makes for the same size.
    const QImage shown = View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, render_function_view(Doc().function(), View()->size()));
}

// A view too narrow for a usable plot turns no gesture into an edit, for each of three operations.
TEST(TessalyView, GesturesInATinyViewDoNothing) {
    FunctionDocument document(QStringLiteral("Func1"));
    EditorSettings settings;
    for (Operation operation : {Operation::AddPoint, Operation::Translate, Operation::SelectPoints}) {
        settings.operation = operation;
        // Each operation gets a fresh view over the same document; as no gesture edits, the
        // document stays empty throughout.
        FunctionView view(document, settings);
        view.resize(158, 400);  // W = 8
        view.show();
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(155, 100));
        QTest::mouseMove(&view, QPoint(157, 120));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(157, 120));
        EXPECT_EQ(document.doc().undo_ring().undo_count(), 0u);
        EXPECT_EQ(document.function().count(), 0u);
    }
}

// Qt sets the C library's locale from the desktop's language; the bar must still show and
// read '.', and grid labels must not turn into "0,5".
TEST_F(FrameTest, NumbersKeepTheirPointInADecimalCommaLocale) {
    const TempFolder locales;
    // localedef builds a de_DE locale into a temporary folder, and LOCPATH makes the C library
    // look there; where that fails, the test is skipped.
    const std::string make = "localedef -i de_DE -f UTF-8 '" + locales.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a decimal comma locale here";
    const ScopedEnv locale_path("LOCPATH", locales.path().string());
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale really has a decimal comma

    frame_->new_document();
    // The field reads 0.5 with a point and shows it back with a point, and grid labels keep the
    // point as well.
    Type(kScaleXField, "0.5");
    EXPECT_EQ(Doc().function().camera.scale_x, 0.5);
    EXPECT_EQ(Field(kScaleXField)->text(), "0.500000");
    EXPECT_EQ(grid_label_text(-0.8), "-0.8");
    // Puts the C locale back so that later tests in the same process format numbers with a point.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
    // Tests run under the offscreen platform unless QT_QPA_PLATFORM already names one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest takes its own flags out of argc and argv before QApplication sees them, and
    // the application object must exist before any frame or view is built.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
