// One open document of the editor: the function with its undo ring (CTessalyDoc), where it
// is stored, its name, whether it holds unsaved changes, and the redo stack.
//
// Every change goes through edit() or one of the commands here, which set the modified flag
// and tell the views (changed()). Saving and loading clear the flag.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/document.h"

namespace tessaly {

class FunctionDocument : public QObject {
    Q_OBJECT

public:
    // A new document named `name` ("Func1", ...).
    explicit FunctionDocument(QString name, QObject* parent = nullptr);

    CTessalyDoc& doc() { return doc_; }
    const CFunctionData& function() const { return doc_.live(); }
    CFunctionData& live() { return doc_.live(); }

    // The file's full path; empty until the document was saved or loaded.
    const QString& path() const { return path_; }
    // "Func1" for a new document, else the file name.
    const QString& name() const { return name_; }
    bool modified() const { return modified_; }
    // Counts every change of the function, so a picture of it can be kept while it stays.
    quint64 revision() const { return revision_; }

    // After a change of the live function (a command, a drag step, a typed value): marks the
    // document modified unless `modifies` is false, forgets the redo stack when a snapshot was
    // pushed, and tells the views.
    void changed_by_edit(bool pushed_snapshot, bool modifies = true);
    // The live function changed in a way that is not an edit of its own (the camera moved by
    // the wheel): modified, redo kept.
    void changed_view();

    // Undo and redo; false when there is nothing to undo or redo.
    bool undo();
    bool redo();
    bool can_redo() const { return !redo_.empty(); }
    // Takes back the latest push without keeping a redo state, and sets the modified flag back
    // to `modified_before`: a cancelled drag.
    void cancel_step(bool modified_before);

    bool load(const QString& path, std::string& error);
    bool save(const QString& path, std::string& error);

signals:
    void changed();         // the function changed: redraw, refresh the bars
    void title_changed();   // the name or the modified flag changed

private:
    void set_modified(bool modified);

    CTessalyDoc doc_;
    QString path_;
    QString name_;
    bool modified_ = false;
    quint64 revision_ = 1;
    std::vector<CFunctionData> redo_;
};

}  // namespace tessaly
