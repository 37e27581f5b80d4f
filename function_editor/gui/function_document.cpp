/*
 * Wraps CTessalyDoc with a redo stack of whole CFunctionData copies, a revision counter and a
 * modified flag, and tells views through signals. Every change bumps revision_ and emits
 * changed(). set_modified emits title_changed only when the flag really changes. Undo stores the
 * live state before going back; redo pushes a snapshot and then restores the stored state.
 */
#include "gui/function_document.h"

#include <QFileInfo>

#include "core/curve.h"

namespace tessaly {

namespace {
// Redo keeps as many states as undo can reach.
constexpr std::size_t kRedoLimit = UndoRing::kSlots;
}  // namespace

FunctionDocument::FunctionDocument(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

void FunctionDocument::set_modified(bool modified) {
    if (modified_ == modified) return;
    modified_ = modified;
    emit title_changed();
}

void FunctionDocument::changed_by_edit(bool pushed_snapshot, bool modifies) {
    if (pushed_snapshot) redo_.clear();
    ++revision_;
    if (modifies) set_modified(true);
    emit changed();
}

void FunctionDocument::changed_view() {
    ++revision_;
    set_modified(true);
    emit changed();
}

bool FunctionDocument::undo() {
    CFunctionData before = doc_.live();
    if (!doc_.undo()) return false;
    redo_.push_back(std::move(before));
    // The oldest redo state is dropped once more than kRedoLimit are held.
    if (redo_.size() > kRedoLimit) redo_.erase(redo_.begin());
    ++revision_;
    set_modified(true);
    emit changed();
    return true;
}

void FunctionDocument::cancel_step(bool modified_before) {
    // Nothing to undo leaves everything as it was; the redo stack is never touched here.
    if (!doc_.undo()) return;
    ++revision_;
    set_modified(modified_before);
    emit changed();
}

bool FunctionDocument::redo() {
    if (redo_.empty()) return false;
    // The snapshot is pushed first, so an undo right after the redo returns to the state before
    // it.
    doc_.push_snapshot();
    doc_.live() = std::move(redo_.back());
    redo_.pop_back();
    ++revision_;
    set_modified(true);
    emit changed();
    return true;
}

bool FunctionDocument::load(const QString& path, std::string& error) {
    if (!doc_.load(path.toStdString(), error)) return false;
    path_ = QFileInfo(path).absoluteFilePath();
    name_ = QFileInfo(path).fileName();
    redo_.clear();
    ++revision_;
    // Set directly, and title_changed is emitted unconditionally, because the name changed too.
    modified_ = false;
    emit title_changed();
    emit changed();
    return true;
}

bool FunctionDocument::save(const QString& path, std::string& error) {
    // The stored second derivatives are those the drawing works out: keep them current.
    if (doc_.live().uses_spline()) prepare_spline(doc_.live());
    if (!doc_.save(path.toStdString(), error)) return false;
    path_ = QFileInfo(path).absoluteFilePath();
    name_ = QFileInfo(path).fileName();
    modified_ = false;
    emit title_changed();
    return true;
}

}  // namespace tessaly
