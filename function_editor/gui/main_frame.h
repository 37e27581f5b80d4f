// CMainFrame: Tessaly's main window. It holds the documents (one child window per view in
// a multiple-document area), the menus, the tool bar, the status bar, the control panel at the
// right and the transform bar at the top, and the EditorSettings that all views share.
//
// Titles: the main window reads "Tessaly" with no document open, else "Tessaly - " and the
// active child's title. A child's title is the document's name ("Func1", or the file name),
// with ":2" and so on when the document has several views, and "*" when it holds unsaved
// changes.
//
// Unsaved work: closing the last view of a modified document, or quitting, asks "Save changes
// to NAME?" (Yes saves, No discards, Cancel stops the close). Opening a file that is already
// open activates its window.
//
// The settings file (Tessal.cfg) is read when the frame is made and written when it closes.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/commands.h"
#include "core/editor_settings.h"
#include "core/recent_files.h"

class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace tessaly {

class ControlPanel;
class PointsModel;
class FunctionDocument;
class FunctionView;
class Prompter;
class TransformBar;

class MainFrame : public QMainWindow {
    Q_OBJECT

public:
    MainFrame(Prompter& prompter, std::filesystem::path settings_file = kSettingsFileName, QWidget* parent = nullptr);
    ~MainFrame() override;

    // The command line: a file name opens that file, none makes a new document. False when
    // the file could not be opened (the program then ends).
    bool process_command_line(const QStringList& arguments);

    FunctionDocument* new_document();
    // Opens the file (or activates its window when it is open already); nothing and a message
    // when it cannot be read.
    FunctionDocument* open_file(const QString& path);
    bool save_document(FunctionDocument& document);
    bool save_document_as(FunctionDocument& document);
    // Asks about unsaved changes; false when the user cancelled.
    bool close_document(FunctionDocument& document);

    FunctionDocument* active_document() const;
    FunctionView* active_view() const;
    std::vector<FunctionDocument*> documents() const { return documents_; }
    std::vector<FunctionView*> views_of(const FunctionDocument& document) const;

    const EditorSettings& settings() const { return settings_; }
    void set_settings(const EditorSettings& settings);
    const RecentFileList& recent_files() const { return recent_; }

    ControlPanel& control_panel() const { return *panel_; }
    PointsModel& points_model() const { return *points_model_; }
    QDockWidget& points_dock() const { return *points_dock_; }
    TransformBar& transform_bar() const { return *bar_; }
    QMdiArea& mdi_area() const { return *mdi_; }
    // A menu command by its text without "&" and without the accelerator ("Undo", "Save As...").
    QAction* action(const QString& plain_text) const;

    void refresh_bars();
    void run_panel_command(PanelCommand command);
    void undo();
    void redo();
    // Prints the active view on a printer the Prompter chose.
    void print();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void create_actions();
    void create_menus();
    void create_tool_bar();
    void create_status_bar();
    void create_bars();

    QMdiSubWindow* add_view(FunctionDocument& document);
    bool view_may_close(FunctionView& view);
    void view_closed(FunctionView& view);
    void update_titles();
    void update_actions();
    void update_recent_menu();
    void update_window_menu();
    void remember_recent(const QString& path);
    void end_drags();

    void field_entered(int id);
    void commit_field(int id);
    // Takes the text typed into the field that has the focus, as leaving it would, before
    // the document is saved, closed, printed or exported: what the user sees is what is kept.
    void commit_typed_field();
    void copy_points(bool cut);
    void paste_points();
    void frame_points(bool selected_only);
    void export_curve_csv();
    void export_view_png();
    void print_preview();
    void about();
    void help();
    void arrange_icons();
    void paint_pages(QPrinter& printer, FunctionView& view);
    void create_points_table();
    void refresh_points_table();

    Prompter& prompter_;
    std::filesystem::path settings_file_;
    EditorSettings settings_;
    QMdiArea* mdi_ = nullptr;
    ControlPanel* panel_ = nullptr;
    TransformBar* bar_ = nullptr;
    QDockWidget* panel_dock_ = nullptr;
    QDockWidget* bar_dock_ = nullptr;
    QDockWidget* points_dock_ = nullptr;
    PointsModel* points_model_ = nullptr;
    QToolBar* tool_bar_ = nullptr;
    QLabel* position_label_ = nullptr;
    QMenu* file_menu_ = nullptr;
    QMenu* edit_menu_ = nullptr;
    QMenu* view_menu_ = nullptr;
    QMenu* window_menu_ = nullptr;
    QAction* recent_separator_ = nullptr;
    QAction* exit_action_ = nullptr;
    QAction* spline_action_ = nullptr;
    std::vector<QAction*> recent_actions_;
    std::vector<QAction*> window_list_actions_;
    std::vector<QAction*> document_actions_;  // enabled only while a document is open
    std::vector<FunctionDocument*> documents_;
    RecentFileList recent_;
    int next_document_number_ = 1;
    int pending_field_ = 0;  // the field being typed in; its text is taken when it is left
    FunctionDocument* field_document_ = nullptr;  // the document active when the field took the focus
    std::unique_ptr<QPrinter> printer_;
    bool closing_ = false;
};

}  // namespace tessaly
