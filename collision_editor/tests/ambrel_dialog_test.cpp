#include "gui/ambrel_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "gui/prompter.h"
#include "gui/start_up.h"
#include "test_support.h"

namespace {

using ambrel::AmbrelDialog;
using ambrel::ControlId;
using ambrel::ControlName;
using ambrel_test::EverySection;
using ambrel_test::SingleTriangle;

// A ZORO file in a fresh folder, opened in a shown dialog with a scripted prompter.
class DialogFixture : public ::testing::Test {
protected:
    void Open(const std::vector<std::uint8_t>& bytes, const std::string& name = "my box.zoro") {
        path_ = folder_.File(name);
        original_ = bytes;
        WriteBytes(path_, bytes);
        auto loaded = ambrel::LoadZoroDocument(path_);
        ASSERT_TRUE(loaded.document) << loaded.error;
        Show(std::move(*loaded.document));
    }
    void Show(ambrel::ZoroDocument document) {
        dialog_ = std::make_unique<AmbrelDialog>(std::move(document), prompter_);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    template <typename Widget>
    Widget* Control(ControlId id) {
        auto* widget = dialog_->findChild<Widget*>(ControlName(id));
        EXPECT_TRUE(widget) << int(id);
        return widget;
    }
    QLineEdit* Edit(ControlId id) { return Control<QLineEdit>(id); }
    QTextEdit* Information() { return Control<QTextEdit>(ambrel::kInformationText); }
    void Click(ControlId id) { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }
    void Type(ControlId id, const QString& text) {
        Edit(id)->clear();
        QTest::keyClicks(Edit(id), text);
    }
    zoro::PhysicalBlock SavedBlock() { return *zoro::DecodePhysicalBlock(ReadBytes(path_)); }

    TempFolder folder_;
    std::string path_;
    std::vector<std::uint8_t> original_;
    ambrel::ScriptedPrompter prompter_;
    std::unique_ptr<AmbrelDialog> dialog_;
};

TEST_F(DialogFixture, ShowsCaptionInformationAndTheEightValues) {
    Open(zoro::WriteZoro(EverySection()));
    EXPECT_EQ(dialog_->windowTitle(), "Ambrel - my box.zoro");
    EXPECT_EQ(Information()->toPlainText().toStdString(),
              ambrel::InformationText(dialog_->document()));

    const struct {
        ControlId id;
        const char* text;
    } edits[] = {
        {ambrel::kMassEdit, "12.500000"},      {ambrel::kInertiaXEdit, "3.000000"},
        {ambrel::kInertiaYEdit, "1.500000"},   {ambrel::kInertiaZEdit, "0.750000"},
        {ambrel::kRestitutionEdit, "0.800000"}, {ambrel::kCenterXEdit, "-0.250000"},
        {ambrel::kCenterYEdit, "0.125000"},    {ambrel::kCenterZEdit, "4.000000"},
    };
    for (const auto& e : edits) EXPECT_EQ(Edit(e.id)->text(), e.text) << int(e.id);
    EXPECT_EQ(Control<QPushButton>(ambrel::kSaveButton)->text(), "&Save");
    EXPECT_EQ(Control<QPushButton>(ambrel::kCancelButton)->text(), "&Cancel");

    // The whole window, frame and title bar included, sits in the middle of the work area.
    const QPoint offset = dialog_->frameGeometry().center() - dialog_->screen()->availableGeometry().center();
    EXPECT_LE(std::abs(offset.x()), 1) << offset.x();
    EXPECT_LE(std::abs(offset.y()), 1) << offset.y();
}

// A path far wider than the screen, with no space to wrap at, wraps within a capped width: the
// window stays inside the screen's work area with Save and Cancel in it, and the text still
// holds the whole path, every line of it in view.
TEST_F(DialogFixture, LongPathWrapsAndTheWindowFitsTheScreen) {
    const std::string path = "/data/" + std::string(640, 'w') + ".zoro";
    const std::vector<std::uint8_t> bytes = zoro::WriteZoro(SingleTriangle());
    Show({path, bytes, zoro::ScanZoro(bytes)});

    const QRect work_area = dialog_->screen()->availableGeometry();
    const QRect frame = dialog_->frameGeometry();
    EXPECT_TRUE(work_area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height();
    for (ControlId id : {ambrel::kSaveButton, ambrel::kCancelButton}) {
        const QPushButton* button = Control<QPushButton>(id);
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(frame.contains(place) && work_area.contains(place)) << int(id);
    }
    EXPECT_TRUE(Information()->toPlainText().contains(QString::fromStdString(path)));
    EXPECT_EQ(Information()->verticalScrollBar()->maximum(), 0);
}

// Save without changes keeps the length and every byte after offset 32; values go through
// "%f", so a mass of 0.0000001 comes back as 0.
TEST_F(DialogFixture, SaveRewritesOnlyThePhysicalBlock) {
    zoro::ZoroFile file = EverySection();
    file.physical.mass = 0.0000001f;
    Open(zoro::WriteZoro(file));
    Click(ambrel::kSaveButton);

    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(prompter_.messages.empty());
    const std::vector<std::uint8_t> saved = ReadBytes(path_);
    ASSERT_EQ(saved.size(), original_.size());
    EXPECT_TRUE(std::equal(saved.begin() + 32, saved.end(), original_.begin() + 32));
    zoro::PhysicalBlock expected = file.physical;
    expected.mass = 0;
    EXPECT_EQ(SavedBlock(), expected);
}

TEST_F(DialogFixture, TypedTextIsConvertedLikeTheCLibrary) {
    Open(zoro::WriteZoro(SingleTriangle()));
    Type(ambrel::kMassEdit, "abc");
    Type(ambrel::kInertiaZEdit, " 2.5kg");
    Type(ambrel::kCenterYEdit, "-7");
    Click(ambrel::kSaveButton);

    zoro::PhysicalBlock expected = SingleTriangle().physical;
    expected.mass = 0;
    expected.inertial_length.z = 2.5f;
    expected.center_of_mass.y = -7;
    EXPECT_EQ(SavedBlock(), expected);
}

// A value that is not finite as a 32-bit float is refused with a message naming the field;
// nothing is written and the dialog stays open with the typed text.
TEST_F(DialogFixture, NonFiniteValuesAreRefused) {
    const struct {
        ControlId field;
        const char* typed;
        const char* label;
    } cases[] = {
        {ambrel::kMassEdit, "inf", "Mass"},
        {ambrel::kRestitutionEdit, "nan", "Coefficient of restitution"},
        {ambrel::kCenterZEdit, "-1e39", "Center of mass Z"},
    };
    Open(zoro::WriteZoro(SingleTriangle()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompter_.messages.clear();
        Type(c.field, c.typed);
        Click(ambrel::kSaveButton);
        ASSERT_EQ(prompter_.messages.size(), 1u);
        EXPECT_EQ(prompter_.messages[0].caption, "Error");
        EXPECT_EQ(prompter_.messages[0].text.toStdString(),
                  std::string(c.label) + " is \"" + c.typed + "\", which is not a finite number.\nNothing was saved.");
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_EQ(Edit(c.field)->text(), c.typed);
        EXPECT_EQ(ReadBytes(path_), original_);
        Type(c.field, "1");
    }
    Click(ambrel::kSaveButton);
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
}

TEST_F(DialogFixture, CancelAndTheCloseBoxLeaveTheFileUntouched) {
    for (bool use_close_box : {false, true}) {
        SCOPED_TRACE(use_close_box ? "close box" : "Cancel");
        Open(zoro::WriteZoro(SingleTriangle()), use_close_box ? "closed.zoro" : "cancelled.zoro");
        Type(ambrel::kMassEdit, "55.0");
        if (use_close_box)
            dialog_->close();
        else
            Click(ambrel::kCancelButton);
        EXPECT_EQ(dialog_->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog_->isVisible());
        EXPECT_EQ(ReadBytes(path_), original_);
    }
}

TEST_F(DialogFixture, EnterAndEscapeDoNothing) {
    Open(zoro::WriteZoro(SingleTriangle()));
    Type(ambrel::kMassEdit, "9.0");
    auto* save = Control<QPushButton>(ambrel::kSaveButton);
    for (QWidget* target : {static_cast<QWidget*>(Edit(ambrel::kMassEdit)), static_cast<QWidget*>(save)}) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(target, key);
    }
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(Edit(ambrel::kMassEdit)->text(), "9.0");
    EXPECT_EQ(ReadBytes(path_), original_);
}

// The failed save keeps the dialog open with the typed values, so the user can make the
// file writable and save again.
TEST_F(DialogFixture, ReadOnlyFileGivesTheErrorMessageAndStaysOpen) {
    Open(zoro::WriteZoro(SingleTriangle()));
    ::chmod(path_.c_str(), 0444);
    Type(ambrel::kMassEdit, "5.5");
    Click(ambrel::kSaveButton);

    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].caption, "Error");
    EXPECT_EQ(prompter_.messages[0].text, "Error writting file.\nMake sure it's not read-only.");
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(Edit(ambrel::kMassEdit)->text(), "5.5");
    EXPECT_EQ(ReadBytes(path_), original_);

    ::chmod(path_.c_str(), 0644);
    Click(ambrel::kSaveButton);
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(SavedBlock().mass, 5.5f);
}

TEST_F(DialogFixture, FileTooShortForThePhysicalBlockCannotBeEdited) {
    Open({1, 2, 3, 4, 5});
    const QString text = Information()->toPlainText();
    EXPECT_TRUE(text.contains("Damaged file: the file ends inside the physical block")) << text.toStdString();
    EXPECT_FALSE(Control<QPushButton>(ambrel::kSaveButton)->isEnabled());
    EXPECT_FALSE(Edit(ambrel::kMassEdit)->isEnabled());
    EXPECT_EQ(Edit(ambrel::kMassEdit)->text(), "");
    Click(ambrel::kCancelButton);
    EXPECT_EQ(ReadBytes(path_), original_);
}


// The command line chooses: --help, a batch command, the dialog on the path it spells (quoted
// or not, split into words by a shell or not), or a silent end with exit code 0 for a path
// that cannot be read, the empty command line included.
TEST(StartUpTest, CommandLineChoosesUsageBatchDialogOrSilentEnd) {
    TempFolder folder;
    const std::string spaced = folder.File("my box.zoro");
    const std::string missing = folder.File("missing.zoro");
    WriteBytes(spaced, zoro::WriteZoro(SingleTriangle()));

    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string dialog_path;  // empty: no dialog
        std::string out_first_line;
        std::string err_first_line;
    } cases[] = {
        {{"\"" + spaced + "\""}, 0, spaced, "", ""},
        {{"\"" + folder.File("my"), "box.zoro\""}, 0, spaced, "", ""},
        {{folder.File("my"), "box.zoro"}, 0, spaced, "", ""},
        {{}, 0, "", "", ""},
        {{missing}, 0, "", "", ""},
        {{folder.path().string()}, 0, "", "", ""},
        {{"--help"}, 0, "", "usage: ambrel FILE.zoro", ""},
        {{"--info", spaced}, 0, "", " File: " + spaced, ""},
        {{"--info"}, 2, "", "", "ambrel: --info takes exactly one file"},
        {{"--set", "mass=1", missing}, 1, "", "", "ambrel: " + missing + ": cannot open for reading: No such file or directory"},
    };
    const auto first_line = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(empty)" : c.arguments.front());
        ambrel::ScriptedPrompter prompter;
        std::ostringstream out, err;
        std::vector<std::string> shown;
        const int code = ambrel::RunAmbrel(c.arguments, "ambrel", prompter, out, err, [&](AmbrelDialog& dialog) {
            shown.push_back(dialog.document().path);
            EXPECT_EQ(dialog.windowTitle(), "Ambrel - my box.zoro");
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(shown, c.dialog_path.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.dialog_path});
        EXPECT_EQ(first_line(out.str()), c.out_first_line);
        EXPECT_EQ(first_line(err.str()), c.err_first_line);
        if (c.out_first_line.empty()) {
            EXPECT_EQ(out.str(), "");
        }
        if (c.err_first_line.empty()) {
            EXPECT_EQ(err.str(), "");
        }
    }
}

// Without any display the program says so and ends with exit code 1 instead of aborting in Qt;
// the batch commands still work.
TEST(StartUpTest, NoDisplayIsOneLineAndExitCodeOne) {
    TempFolder folder;
    const std::string file = folder.File("box.zoro");
    WriteBytes(file, zoro::WriteZoro(SingleTriangle()));
    ScopedEnv no_x("DISPLAY", std::nullopt), no_wayland("WAYLAND_DISPLAY", std::nullopt),
        no_platform("QT_QPA_PLATFORM", std::nullopt);

    const ProgramRun dialog = RunProgram({AMBREL_PROGRAM, file}, folder.path());
    EXPECT_EQ(dialog.exit_code, 1);
    EXPECT_EQ(dialog.err,
              "ambrel: no display is available (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
              "--info and --set work without one\n");
    EXPECT_EQ(ReadBytes(file), zoro::WriteZoro(SingleTriangle()));

    const ProgramRun info = RunProgram({AMBREL_PROGRAM, "--info", file}, folder.path());
    EXPECT_EQ(info.exit_code, 0) << info.err;
}

// The program, allowed to allocate far less than the file it has to read (a sparse one): one
// line and exit code 1, never an abort.
TEST(StartUpTest, RunningOutOfMemoryIsOneLineAndExitCodeOne) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's own allocations exceed any limit";
    TempFolder folder;
    const std::string big = folder.File("big.zoro");
    WriteFileText(big, "");
    std::filesystem::resize_file(big, 64u << 20);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--info", big}, {"--set", "mass=1", big}}) {
        SCOPED_TRACE(arguments[0]);
        std::vector<std::string> command{AMBREL_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const ProgramRun run = StartProgram(command, folder.path(), 16u << 20, RLIMIT_DATA).Wait();
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "ambrel: " + big + ": out of memory; the command did not finish\n");
    }
    EXPECT_EQ(std::filesystem::file_size(big), 64u << 20);
}
}  // namespace

int main(int argc, char** argv) {
    // A bare run of this binary needs no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
