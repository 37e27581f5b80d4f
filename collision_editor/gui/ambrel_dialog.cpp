#include "gui/ambrel_dialog.h"

#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "core/command_line.h"
#include "gui/prompter.h"

namespace ambrel {
namespace {

const char* const kSaveErrorText = "Error writting file.\nMake sure it's not read-only.";
const char* const kSaveErrorCaption = "Error";
const char* const kNotFiniteText = "%1 is \"%2\", which is not a finite number.\nNothing was saved.";
// Bounds of the information text's width: short texts keep the usual width, a long path wraps
// into lines that can still be read.
constexpr int kInformationMinWidth = 560;
constexpr int kInformationMaxWidth = 900;
// Room kept beside the dialog for the frame the window system draws around it.
constexpr int kFrameAllowance = 32;

const char* const kHelpNote =
    "Inertial length is the width, height and depth of the object.\n"
    "Coefficient of restitution is the bounciness factor of the object, the more the bouncier!";

// Paths are bytes on this system; show them as the file system names them.
QString PathText(std::string_view path) { return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size()))); }

// Read-only text that looks like a label, can be selected and copied, and wraps anywhere (a
// path has no spaces to wrap at). Tab passes it by.
QTextEdit* MakeInformationText(QWidget* parent) {
    auto* text = new QTextEdit(parent);
    text->setObjectName(ControlName(kInformationText));
    text->setReadOnly(true);
    text->setAcceptRichText(false);  // a path may hold '<' or '&'
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFocusPolicy(Qt::ClickFocus);
    text->setFrameShape(QFrame::NoFrame);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->document()->setDocumentMargin(0);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    text->setPalette(palette);
    return text;
}

QLineEdit* MakeEdit(ControlId id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(ControlName(id));
    edit->setMinimumWidth(110);
    return edit;
}

// A group box of three edits labelled "X Axis", "Y Axis", "Z Axis".
QGroupBox* MakeAxisGroup(const QString& title, std::array<QLineEdit*, 3> edits, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    auto* form = new QFormLayout(group);
    form->addRow(QObject::tr("X Axis"), edits[0]);
    form->addRow(QObject::tr("Y Axis"), edits[1]);
    form->addRow(QObject::tr("Z Axis"), edits[2]);
    return group;
}

QPushButton* MakeButton(const QString& text, ControlId id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(ControlName(id));
    // Enter must not press a button: the dialog ignores its default command.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

QString ControlName(ControlId id) { return QString::number(int(id)); }

AmbrelDialog::AmbrelDialog(ZoroDocument document, Prompter& prompter, QWidget* parent)
    : QDialog(parent), document_(std::move(document)), prompter_(prompter) {
    createControls();
    fillFromDocument();
    fitInformationToScreen();
    adjustSize();
}

void AmbrelDialog::createControls() {
    setWindowTitle("Ambrel - " + PathText(FileNameOfPath(document_.path)));

    information_ = MakeInformationText(this);

    for (std::size_t k = 0; k < edits_.size(); ++k)
        edits_[k] = MakeEdit(ControlId(PhysicalFields()[k].control_id), this);

    auto* scalars = new QFormLayout;
    scalars->addRow(tr("Mass:"), edit(kMassEdit));
    scalars->addRow(tr("Coefficient of restitution:"), edit(kRestitutionEdit));

    save_button_ = MakeButton(tr("&Save"), kSaveButton, this);
    QPushButton* cancel_button = MakeButton(tr("&Cancel"), kCancelButton, this);
    connect(save_button_, &QPushButton::clicked, this, &AmbrelDialog::save);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(save_button_);
    buttons->addWidget(cancel_button);
    buttons->addStretch();

    auto* values = new QGridLayout;
    values->addLayout(scalars, 0, 0, Qt::AlignTop);
    values->addWidget(
        MakeAxisGroup(tr("Inertial length"), {edit(kInertiaXEdit), edit(kInertiaYEdit), edit(kInertiaZEdit)}, this), 0, 1);
    values->addWidget(
        MakeAxisGroup(tr("Center of mass"), {edit(kCenterXEdit), edit(kCenterYEdit), edit(kCenterZEdit)}, this), 0, 2);
    values->addLayout(buttons, 0, 3);

    auto* help = new QLabel(tr(kHelpNote), this);
    help->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(information_);
    layout->addLayout(values);
    layout->addWidget(help);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Tab through the fields as they appear: the two single values, then each group.
    const int tab_order[] = {kMassEdit,    kRestitutionEdit, kInertiaXEdit, kInertiaYEdit,
                             kInertiaZEdit, kCenterXEdit,    kCenterYEdit,  kCenterZEdit};
    for (std::size_t k = 1; k < std::size(tab_order); ++k) setTabOrder(edit(tab_order[k - 1]), edit(tab_order[k]));
    setTabOrder(edit(kCenterZEdit), save_button_);
    setTabOrder(save_button_, cancel_button);
}

void AmbrelDialog::fillFromDocument() {
    information_->setPlainText(PathText(InformationText(document_)));
    const bool editable = document_.CanSave();
    for (std::size_t k = 0; k < edits_.size(); ++k) {
        edits_[k]->setEnabled(editable);
        if (editable) {
            zoro::PhysicalBlock block = *document_.summary.physical;
            edits_[k]->setText(QString::fromStdString(FormatValue(PhysicalFields()[k].value(block))));
        }
    }
    save_button_->setEnabled(editable);
}

// Gives the information text a width between its minimum and the smaller of its maximum and
// the screen's work area, and the height its wrapped lines need, up to half the work area
// (beyond that it scrolls).
void AmbrelDialog::fitInformationToScreen() {
    if (!screen()) return;
    const QRect desktop = screen()->availableGeometry();
    const QMargins margins = layout()->contentsMargins();
    const int room = desktop.width() - margins.left() - margins.right() - kFrameAllowance;
    const int max_width = std::max(1, std::min(kInformationMaxWidth, room));

    // Measured on a copy: the widget's own document follows the widget's current width.
    QTextDocument text;
    text.setDefaultFont(information_->font());
    text.setDocumentMargin(information_->document()->documentMargin());
    text.setDefaultTextOption(information_->document()->defaultTextOption());
    text.setPlainText(information_->toPlainText());
    const int natural_width = int(std::ceil(text.idealWidth()));  // unwrapped: the longest line
    const int width = std::clamp(natural_width, std::min(kInformationMinWidth, max_width), max_width);
    text.setTextWidth(width);
    const int height = std::min(int(std::ceil(text.size().height())), desktop.height() / 2);
    information_->setFixedSize(width, height);
}

void AmbrelDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The frame is known only once the window exists, so centring waits for the first show.
    if (!centred_) {
        centerOnDesktop();
        centred_ = true;
    }
}

// Puts the whole window, frame and title bar included, in the middle of the screen's work area:
// left = (work area width - window width) / 2, top likewise. A window larger than the work area
// keeps its top-left corner, and so its title bar, on the screen.
void AmbrelDialog::centerOnDesktop() {
    if (!screen()) return;
    const QRect desktop = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    move(desktop.x() + std::max(0, (desktop.width() - frame.width()) / 2),
         desktop.y() + std::max(0, (desktop.height() - frame.height()) / 2));  // move() places the frame
}

QLineEdit* AmbrelDialog::edit(int control_id) const {
    // The edits' identifiers run from 1003 to 1010 in the order of the physical block.
    return edits_.at(std::size_t(control_id - kMassEdit));
}

void AmbrelDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();  // the dialog has no OK or Cancel command for these keys to send
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void AmbrelDialog::save() {
    if (!document_.CanSave()) return;
    zoro::PhysicalBlock block = *document_.summary.physical;
    for (std::size_t k = 0; k < edits_.size(); ++k) {
        const QString typed = edits_[k]->text();
        const std::optional<float> value = FiniteFloat(ParseLeadingNumber(typed.toStdString()));
        if (!value) {
            // Nothing is written; the field gets the focus so the value can be mended.
            prompter_.ShowMessage(this, tr(kSaveErrorCaption),
                                  tr(kNotFiniteText).arg(tr(PhysicalFields()[k].label), typed));
            edits_[k]->setFocus();
            edits_[k]->selectAll();
            return;
        }
        PhysicalFields()[k].value(block) = *value;
    }
    if (!SavePhysicalBlock(document_, block).empty()) {
        prompter_.ShowMessage(this, tr(kSaveErrorCaption), tr(kSaveErrorText));
        return;
    }
    accept();
}

}  // namespace ambrel
