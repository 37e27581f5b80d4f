// Ambrel's one window: the information text of a ZORO file and its eight physical values,
// with Save (rewrite the physical block, keep every other byte, close) and Cancel (close).
//
// Controls carry their numeric identifiers as object names ("1000" is Save), so tests and
// tools can find them. The information text (1002) is read-only, selectable text that wraps
// anywhere, so a path of any length shows in full within a capped width; the window never
// grows past its screen's work area and is centred on it, frame and title bar included, when
// first shown. Enter and Escape do nothing; Cancel and the close box end the dialog
// without writing. A failed save shows "Error writting file.\nMake sure it's not read-only."
// (caption "Error") through the Prompter and leaves the dialog open with the edited values.
#pragma once

#include <QDialog>
#include <array>

#include "core/zoro_document.h"

class QLineEdit;
class QPushButton;
class QTextEdit;

namespace ambrel {

class Prompter;

enum ControlId : int {
    kSaveButton = 1000,
    kCancelButton = 1001,
    kInformationText = 1002,
    kMassEdit = 1003,
    kInertiaXEdit = 1004,
    kInertiaYEdit = 1005,
    kInertiaZEdit = 1006,
    kRestitutionEdit = 1007,
    kCenterXEdit = 1008,
    kCenterYEdit = 1009,
    kCenterZEdit = 1010,
};

// The object name of a control.
QString ControlName(ControlId id);

class AmbrelDialog : public QDialog {
    Q_OBJECT

public:
    // The dialog keeps the document (the file's bytes as read) for as long as it lives; when
    // the document has no intact physical block, the edits and Save are disabled.
    AmbrelDialog(ZoroDocument document, Prompter& prompter, QWidget* parent = nullptr);

    const ZoroDocument& document() const { return document_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void save();

private:
    void createControls();
    void fillFromDocument();
    void fitInformationToScreen();
    void centerOnDesktop();
    QLineEdit* edit(int control_id) const;

    ZoroDocument document_;
    Prompter& prompter_;
    QTextEdit* information_ = nullptr;
    std::array<QLineEdit*, 8> edits_{};  // in the order of PhysicalFields()
    QPushButton* save_button_ = nullptr;
    bool centred_ = false;
};

}  // namespace ambrel
