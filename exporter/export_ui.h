// What an export shows its user besides message boxes: the options dialogs and the progress
// window. The export code knows no windows: the plug-in gives it a Qt implementation for an
// interactive export and a batch one (options from the host, no windows) when prompts are
// suppressed. Message boxes go through the same object (MessageReporter), so it serves as the
// export model's `messages` too.
#pragma once

#include <string>

#include "exporter/export_model.h"
#include "imaging/message_reporter.h"

class ExportUi : public MessageReporter {
public:
    // Lets the user choose the export options into `options`: true to go on with the export,
    // false when the user cancelled (nothing is exported then). May throw (a settings store
    // that cannot be written).
    virtual bool ChooseOptions(ExportOptions& options) = 0;

    // The modeless progress window, shown before the walk and closed at the end of the export.
    // Its Cancel sets `cancelled` (which must outlive the window).
    virtual void OpenProgress(bool& cancelled) = 0;
    virtual void CloseProgress() = 0;
    // Shows the object being exported and the number of objects exported before it.
    virtual void ReportProgress(const std::string& name, int number) = 0;
    // Services pending user-interface events (so that Cancel can be clicked). Returns 0 when it
    // met a request to quit, else 1.
    virtual int PumpMessages() = 0;
};
