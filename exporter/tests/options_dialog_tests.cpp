/*
 * Tests the exporter's Qt dialogs: the auto-LOD dialog, the options dialog, the progress window,
 * and a whole export driven through QtExportUi. The fixture points VELMAR_REGISTRY at a file in a
 * temporary folder, so options that the dialogs load and save stay inside the test. A scripted
 * prompter records each message box as caption, text and icon instead of showing it. Controls are
 * found by the object name that ControlName gives each id. A modal dialog is driven by a
 * zero-delay timer that is queued before the click that opens it, so the timer fires inside the
 * modal's own event loop.
 */
#include "exporter/ui/options_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

#include "exporter/export_options.h"
#include "exporter/export_sequence.h"
#include "exporter/ui/qt_export_ui.h"
#include "host/scene_file.h"
#include "testing/test_support.h"

namespace {

using namespace dravex_ui;

class DialogTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Declared after folder because members are initialised in declaration order, so the temporary
    // folder exists before the variable names a file in it.
    ScopedEnv registry{"VELMAR_REGISTRY", folder.File("registry.reg")};
    ScriptedPrompter prompter;
    ExportOptions options;

    // Looks up a child widget by the object name for id. A missing control fails the test with the
    // id in the message, and null is returned.
    template <typename Widget>
    static Widget* Control(QWidget& dialog, int id) {
        auto* widget = dialog.findChild<Widget*>(ControlName(id));
        EXPECT_TRUE(widget) << id;
        return widget;
    }
    // QTest sends a real press and release, so the button's clicked and toggled signals fire as
    // they would for a user.
    static void Click(QWidget& dialog, int id) {
        QTest::mouseClick(Control<QAbstractButton>(dialog, id), Qt::LeftButton);
    }
    // Keeps only the message texts, so a whole case can be compared with a plain list of expected
    // strings.
    std::vector<QString> Messages() const {
        std::vector<QString> texts;
        for (const auto& message : prompter.messages) texts.push_back(message.text);
        return texts;
    }
};

// Each case types three texts into the LOD edits and presses OK. A case with no expected messages
// must close the dialog and write the values back. Any other case must leave the dialog open and
// the options untouched. For example, "10", "-1.002", "20" is refused because -1.002 lies more
// than 0.001 from -1, so the second value is checked against 10.
TEST_F(DialogTest, LodDialogCases) {
    const struct {
        const char* a;
        const char* b;
        const char* c;
        std::vector<QString> messages;  // empty: accepted
    } cases[] = {
        {"-1.000000", "-1.000000", "-1.000000", {}},
        {"10", "10", "-1", {"LOD 3 switches in before LOD 2"}},
        {"10", "-1", "5", {}},
        {"10", "-1.0005", "5", {}},
        {"10", "-1.002", "20", {"LOD 3 switches in before LOD 2"}},
        {"30", "20", "10", {"LOD 3 switches in before LOD 2", "LOD 4 switches in before LOD 3"}},
        {"10", "2,5", "30", {"The 3rd level LOD value is not a number."}},
        {"", "20", "30", {"The 2nd level LOD value is not a number."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " | " << c.b << " | " << c.c);
        prompter.messages.clear();
        // All three values are set to a marker before each run, so a refused case can show that
        // nothing was written.
        options.auto_lod1 = options.auto_lod2 = options.auto_lod3 = 7.0f;
        LodDialog dialog(options, prompter);
        dialog.show();
        Control<QLineEdit>(dialog, kLod2Edit)->setText(c.a);
        Control<QLineEdit>(dialog, kLod3Edit)->setText(c.b);
        Control<QLineEdit>(dialog, kLod4Edit)->setText(c.c);
        Click(dialog, kOk);
        EXPECT_EQ(Messages(), c.messages);
        if (c.messages.empty()) {
            EXPECT_EQ(dialog.result(), kResultOk);
            EXPECT_FALSE(dialog.isVisible());
            // The second-level edit feeds auto_lod1 and the fourth-level edit feeds auto_lod3,
            // parsed the same way the dialog parses them.
            EXPECT_EQ(options.auto_lod1, *ParseLodValue(c.a));
            EXPECT_EQ(options.auto_lod3, *ParseLodValue(c.c));
        } else {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(options.auto_lod1, 7.0f);  // nothing taken
            EXPECT_EQ(prompter.messages.front().caption, "Error");
            EXPECT_EQ(prompter.messages.front().icon, MessageIcon::Exclamation);
        }
    }
}

// Values are shown with six decimals, -1 included. Cancel discards an edit that was already typed,
// so auto_lod2 keeps 12.5.
TEST_F(DialogTest, LodDialogShowsValuesWithSixDecimalsAndCancelKeepsThem) {
    options.auto_lod1 = -1.0f;
    options.auto_lod2 = 12.5f;
    options.auto_lod3 = 100.0f;
    LodDialog dialog(options, prompter);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Auto-LOD Settings");
    EXPECT_EQ(Control<QLineEdit>(dialog, kLod2Edit)->text(), "-1.000000");
    EXPECT_EQ(Control<QLineEdit>(dialog, kLod3Edit)->text(), "12.500000");
    Control<QLineEdit>(dialog, kLod3Edit)->setText("50");
    Click(dialog, kCancel);
    EXPECT_EQ(dialog.result(), kResultCancel);
    EXPECT_EQ(options.auto_lod2, 12.5f);
}

// The stored options are saved before the dialog is built. The dialog loads them into the options
// it is given, which is why auto_lod1 reads 15 before anything is clicked. Car is the only export
// type that can be chosen.
TEST_F(DialogTest, OptionsDialogLoadsTheStoreAndSavesOnOk) {
    ExportOptions stored;
    stored.use_lod_prefix = true;
    stored.auto_lod1 = 15.0f;
    SaveOptions(stored);

    OptionsDialog dialog(options, prompter);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Dravex V 1.0");
    EXPECT_TRUE(Control<QCheckBox>(dialog, kLodPrefixBox)->isChecked());
    EXPECT_TRUE(Control<QPushButton>(dialog, kLodSettingsButton)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(dialog, kCarButton)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(dialog, kLevelButton)->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>(dialog, kDingableButton)->isEnabled());
    EXPECT_EQ(options.auto_lod1, 15.0f);

    // Unticking disables "LOD Settings" at once and stores 0 on OK.
    Click(dialog, kLodPrefixBox);
    EXPECT_FALSE(Control<QPushButton>(dialog, kLodSettingsButton)->isEnabled());
    Click(dialog, kOk);
    EXPECT_EQ(dialog.result(), kResultOk);
    EXPECT_EQ(options.export_type, kExportCar);
    // reloaded starts with the prefix set, so a false value after LoadOptions can only come from
    // what OK stored.
    ExportOptions reloaded;
    reloaded.use_lod_prefix = true;
    LoadOptions(reloaded);
    EXPECT_FALSE(reloaded.use_lod_prefix);
    EXPECT_TRUE(prompter.messages.empty());
}

// Cancel must not write the prefix. The check passes if the registry file does not exist, or if it
// exists but has no UseLODPrefix value.
TEST_F(DialogTest, OptionsDialogCancelSavesNothing) {
    OptionsDialog dialog(options, prompter);
    dialog.show();
    Click(dialog, kLodPrefixBox);
    EXPECT_TRUE(options.use_lod_prefix);  // kept in memory
    Click(dialog, kCancel);
    EXPECT_EQ(dialog.result(), kResultCancel);
    EXPECT_FALSE(std::filesystem::exists(folder / "registry.reg") &&
                 ReadFileText(folder / "registry.reg").find("UseLODPrefix") != std::string::npos);
}

// With no export type chosen, OK shows an error box, keeps the dialog open and leaves export_type
// unset.
TEST_F(DialogTest, OptionsDialogWithoutATypeAsksAgain) {
    OptionsDialog dialog(options, prompter);
    dialog.show();
    auto* car = Control<QRadioButton>(dialog, kCarButton);
    // Qt will not uncheck the checked button of an auto-exclusive group, so exclusivity is
    // switched off first.
    car->setAutoExclusive(false);
    car->setChecked(false);
    Click(dialog, kOk);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].caption, "Export type error");
    EXPECT_EQ(prompter.messages[0].text, "Invalid export type. Please try again.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(options.export_type, kExportNone);
}

// Report puts the object name and count into two read-only fields and advances the bar. The bar
// reads 10 both after the first report and after the eleventh, so it starts over instead of
// staying full. Cancel only sets the shared flag.
TEST_F(DialogTest, ProgressWindowReportsStepsAndCancels) {
    bool cancelled = false;
    ProgressDialog progress(cancelled);
    progress.show();
    EXPECT_EQ(progress.windowTitle(), "Export Progress");
    progress.Report("viper_body", 0);
    EXPECT_EQ(Control<QLineEdit>(progress, kObjectNameEdit)->text(), "viper_body");
    EXPECT_EQ(Control<QLineEdit>(progress, kObjectCountEdit)->text(), "0");
    EXPECT_EQ(Control<QProgressBar>(progress, kProgressBar)->value(), 10);
    for (int i = 1; i <= 10; ++i) progress.Report("n", i);
    EXPECT_EQ(Control<QProgressBar>(progress, kProgressBar)->value(), 10);  // started over
    Click(progress, kProgressCancel);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(progress.isVisible());  // the export closes it
}

// Clicks a button of the modal dialog that opens next.
void ClickInNextModal(int id) {
    // The lambda runs inside the modal dialog's event loop. An ASSERT failure inside it returns
    // from the lambda only, not from the test.
    QTimer::singleShot(0, [id] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_TRUE(modal);
        QTest::mouseClick(modal->findChild<QAbstractButton*>(ControlName(id)), Qt::LeftButton);
    });
}

TEST_F(DialogTest, LodSettingsOpensTheLodDialogOverTheOptions) {
    options.auto_lod2 = 5.0f;
    OptionsDialog dialog(options, prompter);
    dialog.show();
    Click(dialog, kLodPrefixBox);
    QString title;
    // title is captured by reference. This is safe to read afterwards because the lambda finishes
    // before the click on LOD Settings returns.
    QTimer::singleShot(0, [&title] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_TRUE(modal);
        title = modal->windowTitle();
        // Typing into the second-level edit and pressing OK must land in auto_lod1 of the options
        // shared with the options dialog.
        modal->findChild<QLineEdit*>(ControlName(kLod2Edit))->setText("12.5");
        QTest::mouseClick(modal->findChild<QAbstractButton*>(ControlName(kOk)), Qt::LeftButton);
    });
    Click(dialog, kLodSettingsButton);
    EXPECT_EQ(title, "Auto-LOD Settings");
    EXPECT_EQ(options.auto_lod1, 12.5f);
    EXPECT_TRUE(dialog.isVisible());
}

// Runs the export twice on a sample cube scene. When the options dialog is cancelled, the outcome
// is kNothingToDo and no archive is written. When OK is pressed, the archive is written, the
// progress window is gone, and the options are saved to the registry file.
TEST_F(DialogTest, AnExportWithWindows) {
    TempFolder out, logs;
    ScopedEnv log_dir{"VELMAR_LOG_DIR", logs.path().string()};
    auto loaded = host_scene::LoadSceneFile(std::filesystem::path(VELMAR_SAMPLE_SCENES) / "cube.gltf");
    ASSERT_TRUE(loaded.scene) << loaded.error;
    ExportModel model;
    QtExportUi ui(nullptr, prompter);

    ClickInNextModal(kCancel);
    EXPECT_EQ(RunExport(model, out.File("cube.pak").c_str(), *loaded.scene, 0, ui), ExportOutcome::kNothingToDo);
    EXPECT_FALSE(std::filesystem::exists(out / "cube.pak"));

    ClickInNextModal(kOk);
    EXPECT_EQ(RunExport(model, out.File("cube.pak").c_str(), *loaded.scene, 0, ui), ExportOutcome::kExported);
    EXPECT_TRUE(std::filesystem::exists(out / "cube.pak"));
    EXPECT_EQ(ui.progress(), nullptr);  // the progress window went with the export
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_NE(ReadFileText(folder / "registry.reg").find("AutoLOD1"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
    // No test needs a display; test discovery runs this without the test environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A QApplication must exist before any widget is created, so it is built before the tests run.
    // setenv is called with overwrite 0, so a platform already set in the environment is kept.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
