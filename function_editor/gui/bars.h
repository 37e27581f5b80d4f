// The two bars of the main frame. Every control carries its numeric identifier as its object
// name ("1007" is Add Point), so tests and tools can find it.
//
// ControlPanel (bar 200, docked at the right): the radio buttons of the five modes, the six
// buttons and the "Spline" check box. Radio buttons only set the mode; the buttons and the
// check box ask the frame to run their command on the active document.
//
// TransformBar (bar 201, docked at the top): the four numbers of the current Target, the
// two axis titles and the sample location. A field's text is taken when the field loses the
// keyboard focus (Enter leaves the field); the frame then applies it to the document that
// was active when the field took the focus. refresh() remembers what it wrote, so the frame
// can tell a field left unchanged from one that was edited.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <array>
#include <map>

#include "core/commands.h"
#include "core/editor_settings.h"

class QAbstractButton;
class QCheckBox;
class QRadioButton;

namespace tessaly {

struct CFunctionData;

enum ControlId : int {
    kSelectionAdd = 1002,
    kSelectionInvert = 1003,
    kSelectionSubtract = 1004,
    kClearSelectionButton = 1005,
    kDeleteSelectionButton = 1006,
    kAddPointRadio = 1007,
    kSelectPointsRadio = 1008,
    kTranslateRadio = 1009,
    kScaleRadio = 1010,
    kFunctionRadio = 1011,
    kCameraRadio = 1012,
    kSelectionRadio = 1013,
    kFreezeTransformsButton = 1014,
    kOriginRadio = 1015,
    kCameraCenterRadio = 1016,
    kCursorRadio = 1017,
    kSelectAllButton = 1018,
    kFitCameraButton = 1019,
    kXAxisTitleField = 1020,
    kYAxisTitleField = 1021,
    kXAxisRadio = 1022,
    kYAxisRadio = 1024,
    kXYAxisRadio = 1025,
    kSplineCheck = 1026,
    kScaleXField = 1028,
    kScaleYField = 1029,
    kTranslateXField = 1030,
    kTranslateYField = 1031,
    kSampleXField = 1032,
    kSampleYField = 1033,
    kControlPanelBar = 200,
    kTransformBarBar = 201,
};

QString control_name(int id);

class ControlPanel : public QWidget {
    Q_OBJECT

public:
    explicit ControlPanel(QWidget* parent = nullptr);
    // Checks exactly one radio button per group from the settings.
    void show_settings(const EditorSettings& settings);
    void show_spline(bool spline);

signals:
    void settings_chosen(tessaly::EditorSettings settings);
    void command(tessaly::PanelCommand command);

private:
    EditorSettings read_settings() const;
    QRadioButton* radio(int id) const;

    std::map<int, QRadioButton*> radios_;
    QCheckBox* spline_ = nullptr;
};

class TransformBar : public QWidget {
    Q_OBJECT

public:
    explicit TransformBar(QWidget* parent = nullptr);

    static constexpr std::array<int, 8> kFields = {kScaleXField,      kScaleYField,      kTranslateXField,
                                                   kTranslateYField,  kXAxisTitleField,  kYAxisTitleField,
                                                   kSampleXField,     kSampleYField};

    QLineEdit* field(int id) const;
    // Fills the fields from the function (nothing changes without one), remembering each text.
    void refresh(const CFunctionData& function, Target target);
    // Whether the field's text differs from what the last refresh wrote.
    bool edited(int id) const;

signals:
    void field_entered(int id);
    void field_left(int id, QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set_field(int id, const QString& text);

    std::map<int, QLineEdit*> fields_;
    std::map<int, QString> refreshed_;
};

}  // namespace tessaly
