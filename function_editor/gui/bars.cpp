/*
 * Builds the two Qt bars and converts between their controls and the editor's settings and
 * commands. ControlPanel records each radio button in radios_ by id, so show_settings and
 * read_settings can translate between EditorSettings and check states; its buttons and check box
 * only emit a PanelCommand. TransformBar keeps its line edits in fields_ and, in refreshed_, the
 * text refresh last wrote, which edited() compares against. Every control's object name is its id
 * in decimal, and TransformBar::eventFilter parses that name back to report which field gained or
 * lost focus.
 */
#include "gui/bars.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/function_data.h"
#include "core/transform_bar.h"

namespace tessaly {

// Decimal text of the id, e.g. 1007 gives "1007"; eventFilter reads it back with toInt, so names
// must stay plain numbers.
QString control_name(int id) { return QString::number(id); }

namespace {

// A radio button's control id and its Latin-1 label, used only while the constructor builds the
// groups.
struct RadioSpec {
    int id;
    const char* text;
};

}  // namespace

ControlPanel::ControlPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // Each call makes one group box whose radio buttons share a parent, so Qt's default
    // auto-exclusivity lets one per box be checked. It returns the box so the caller can add more
    // widgets to it.
    auto group = [&](const char* title, std::initializer_list<RadioSpec> radios) {
        auto* box = new QGroupBox(QString::fromLatin1(title), this);
        auto* box_layout = new QVBoxLayout(box);
        for (const RadioSpec& spec : radios) {
            auto* button = new QRadioButton(QString::fromLatin1(spec.text), box);
            button->setObjectName(control_name(spec.id));
            box_layout->addWidget(button);
            radios_[spec.id] = button;
            // Any click emits the settings read back from all five groups, not just the clicked
            // button's group. clicked is not emitted by setChecked, so show_settings does not echo
            // a settings_chosen.
            connect(button, &QRadioButton::clicked, this, [this] { emit settings_chosen(read_settings()); });
        }
        layout->addWidget(box);
        return box;
    };
    group("Current Operation", {{kAddPointRadio, "Add Point"},
                                {kSelectPointsRadio, "Select Points"},
                                {kTranslateRadio, "Translate"},
                                {kScaleRadio, "Scale"}});
    group("Target Object", {{kFunctionRadio, "Function"}, {kCameraRadio, "Camera"}, {kSelectionRadio, "Selection"}});
    group("Scale Center", {{kOriginRadio, "Origin"}, {kCameraCenterRadio, "Camera Center"}, {kCursorRadio, "Cursor"}});
    group("Operation Axis", {{kXAxisRadio, "X Axis"}, {kYAxisRadio, "Y Axis"}, {kXYAxisRadio, "XY Axis"}});
    // This box is kept because the command buttons and the Spline check box are placed under its
    // radio buttons.
    QGroupBox* selection = group("Selection Mode", {{kSelectionAdd, "Add"}, {kSelectionSubtract, "Subtract"},
                                                    {kSelectionInvert, "Invert"}});
    // The cast holds because group gave every box a QVBoxLayout.
    auto* selection_layout = static_cast<QVBoxLayout*>(selection->layout());
    const struct {
        int id;
        const char* text;
        PanelCommand command;
    } buttons[] = {{kClearSelectionButton, "Clear Selection", PanelCommand::ClearSelection},
                   {kDeleteSelectionButton, "Delete Selection", PanelCommand::DeleteSelection},
                   {kSelectAllButton, "Select All", PanelCommand::SelectAll},
                   {kFreezeTransformsButton, "Freeze Transforms", PanelCommand::FreezeTransforms},
                   {kFitCameraButton, "Fit Camera", PanelCommand::FitCamera}};
    for (const auto& spec : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(spec.text), selection);
        button->setObjectName(control_name(spec.id));
        button->setAutoDefault(false);
        selection_layout->addWidget(button);
        // Copied out of spec because the buttons array ends with the constructor while the lambda
        // lives on.
        const PanelCommand command = spec.command;
        // Inside the lambda, command names the captured value, so the signal has to be reached
        // through this.
        connect(button, &QPushButton::clicked, this, [this, command] { emit this->command(command); });
    }
    spline_ = new QCheckBox(QStringLiteral("Spline"), selection);
    spline_->setObjectName(control_name(kSplineCheck));
    selection_layout->addWidget(spline_);
    // The check box's own state is not read here; it only asks for the command, and show_spline
    // sets what it shows.
    connect(spline_, &QCheckBox::clicked, this, [this] { emit command(PanelCommand::SplineInt); });
    layout->addStretch(1);
}

// at throws std::out_of_range for an id that no group registered.
QRadioButton* ControlPanel::radio(int id) const { return radios_.at(id); }

// Each enum value maps to one id, and the last choice of each chain is the fallback for any other
// value.
void ControlPanel::show_settings(const EditorSettings& s) {
    const int checked[] = {
        s.operation == Operation::AddPoint       ? kAddPointRadio
        : s.operation == Operation::SelectPoints ? kSelectPointsRadio
        : s.operation == Operation::Translate    ? kTranslateRadio
                                                 : kScaleRadio,
        s.target == Target::Function ? kFunctionRadio : s.target == Target::Camera ? kCameraRadio : kSelectionRadio,
        s.scale_center == ScaleCenter::Origin         ? kOriginRadio
        : s.scale_center == ScaleCenter::CameraCenter ? kCameraCenterRadio
                                                      : kCursorRadio,
        s.operation_axis == OperationAxis::X   ? kXAxisRadio
        : s.operation_axis == OperationAxis::Y ? kYAxisRadio
                                               : kXYAxisRadio,
        s.selection_mode == SelectionMode::Add        ? kSelectionAdd
        : s.selection_mode == SelectionMode::Subtract ? kSelectionSubtract
                                                      : kSelectionInvert,
    };
    // Checking one radio button unchecks its siblings in the same box, so the five ids together
    // set every group.
    for (int id : checked) radio(id)->setChecked(true);
}

void ControlPanel::show_spline(bool spline) { spline_->setChecked(spline); }

// Each group is tested in order and falls through to its last option, so a group with nothing
// checked yet reads as Scale, Selection, Cursor, XY or Invert.
EditorSettings ControlPanel::read_settings() const {
    EditorSettings s;
    s.operation = radio(kAddPointRadio)->isChecked()       ? Operation::AddPoint
                  : radio(kSelectPointsRadio)->isChecked() ? Operation::SelectPoints
                  : radio(kTranslateRadio)->isChecked()    ? Operation::Translate
                                                           : Operation::Scale;
    s.target = radio(kFunctionRadio)->isChecked() ? Target::Function
               : radio(kCameraRadio)->isChecked() ? Target::Camera
                                                  : Target::Selection;
    s.scale_center = radio(kOriginRadio)->isChecked()         ? ScaleCenter::Origin
                     : radio(kCameraCenterRadio)->isChecked() ? ScaleCenter::CameraCenter
                                                              : ScaleCenter::Cursor;
    s.operation_axis = radio(kXAxisRadio)->isChecked()   ? OperationAxis::X
                       : radio(kYAxisRadio)->isChecked() ? OperationAxis::Y
                                                         : OperationAxis::XY;
    s.selection_mode = radio(kSelectionAdd)->isChecked()        ? SelectionMode::Add
                       : radio(kSelectionSubtract)->isChecked() ? SelectionMode::Subtract
                                                                : SelectionMode::Invert;
    return s;
}

// Laid out left to right as Scale, Translate, axis titles, Sample location; every field gets this
// bar as its event filter, so its focus changes reach eventFilter.
TransformBar::TransformBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    auto make_field = [&](int id, int width) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(control_name(id));
        edit->setMinimumWidth(width);
        edit->installEventFilter(this);
        fields_[id] = edit;
        // Enter leaves the field, which takes its text.
        connect(edit, &QLineEdit::returnPressed, edit, [edit] { edit->clearFocus(); });
        return edit;
    };
    auto pair_group = [&](const char* title, int x_id, int y_id) {
        auto* box = new QGroupBox(QString::fromLatin1(title), this);
        auto* grid = new QGridLayout(box);
        grid->addWidget(new QLabel(QStringLiteral("X:"), box), 0, 0);
        grid->addWidget(make_field(x_id, 90), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Y:"), box), 1, 0);
        grid->addWidget(make_field(y_id, 90), 1, 1);
        layout->addWidget(box);
    };
    pair_group("Scale", kScaleXField, kScaleYField);
    pair_group("Translate", kTranslateXField, kTranslateYField);
    auto* titles = new QWidget(this);
    auto* titles_grid = new QGridLayout(titles);
    titles_grid->addWidget(new QLabel(QStringLiteral("X Axis Title"), titles), 0, 0);
    titles_grid->addWidget(make_field(kXAxisTitleField, 120), 0, 1);
    titles_grid->addWidget(new QLabel(QStringLiteral("Y Axis Title"), titles), 1, 0);
    titles_grid->addWidget(make_field(kYAxisTitleField, 120), 1, 1);
    layout->addWidget(titles);
    pair_group("Sample location", kSampleXField, kSampleYField);
    layout->addStretch(1);
    // The sample fields start disabled; refresh enables them only when sample_location returns a
    // value.
    field(kSampleXField)->setEnabled(false);
    field(kSampleYField)->setEnabled(false);
}

QLineEdit* TransformBar::field(int id) const { return fields_.at(id); }

void TransformBar::set_field(int id, const QString& text) {
    // Recorded even when the text is already there, so edited compares against this refresh.
    refreshed_[id] = text;
    // When the text already matches, setText is skipped and the field is left as it is.
    if (field(id)->text() != text) field(id)->setText(text);
}

bool TransformBar::edited(int id) const {
    auto it = refreshed_.find(id);
    // A field that was never refreshed counts as edited. If refresh wrote "1" and the user typed
    // "2", this is true; typing "1" again makes it false.
    return it == refreshed_.end() || it->second != field(id)->text();
}

void TransformBar::refresh(const CFunctionData& function, Target target) {
    auto number = [](double value) { return QString::fromStdString(format_bar_number(value)); };
    // Each byte of the title becomes one character, and the given size bounds the conversion.
    set_field(kXAxisTitleField, QString::fromLatin1(function.x_axis_title.data(),
                                                    static_cast<qsizetype>(function.x_axis_title.size())));
    set_field(kYAxisTitleField, QString::fromLatin1(function.y_axis_title.data(),
                                                    static_cast<qsizetype>(function.y_axis_title.size())));
    if (auto sample = sample_location(function)) {
        field(kSampleXField)->setEnabled(true);
        field(kSampleYField)->setEnabled(true);
        set_field(kSampleXField, number(sample->x));
        set_field(kSampleYField, number(sample->y));
    } else {
        field(kSampleXField)->setEnabled(false);
        field(kSampleYField)->setEnabled(false);
    }
    // Which transform's scale and translation fill the four fields is chosen by target.
    const TransformBarValues values = transform_bar_values(function, target);
    set_field(kScaleXField, number(values.scale_x));
    set_field(kScaleYField, number(values.scale_y));
    set_field(kTranslateXField, number(values.translate_x));
    set_field(kTranslateYField, number(values.translate_y));
}

bool TransformBar::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return QWidget::eventFilter(watched, event);
    // The id comes from the object name that make_field set with control_name.
    const int id = edit->objectName().toInt();
    switch (event->type()) {
        case QEvent::FocusIn: emit field_entered(id); break;
        case QEvent::FocusOut: emit field_left(id, edit->text()); break;
        // Ignoring a ShortcutOverride means the line edit does not claim the key, so the shortcut
        // handling still gets it. Returning true keeps the event away from the field, and Ctrl+Y
        // and Ctrl+Shift+Z are released the same way.
        case QEvent::ShortcutOverride: {
            // Undo belongs to the document: a field must not keep Ctrl+Z or Alt+Backspace to itself.
            auto* key = static_cast<QKeyEvent*>(event);
            const auto combination = key->keyCombination();
            if (combination == QKeyCombination(Qt::ControlModifier, Qt::Key_Z) ||
                combination == QKeyCombination(Qt::AltModifier, Qt::Key_Backspace) ||
                combination == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
                combination == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)) {
                event->ignore();
                return true;
            }
            break;
        }
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tessaly
