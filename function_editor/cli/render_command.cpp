/*
 * Loads the function file, then writes a PDF when the output name ends in .pdf in any letter case
 * and a PNG otherwise; every failure is reported on err with status 1.
 */
#include "cli/render_command.h"

#include <QSaveFile>
#include <QString>

#include "core/function_file.h"
#include "gui/view_painter.h"

namespace tessaly {

int render_view_file(const RenderRequest& request, std::ostream& err) {
    CFunctionData function;
    std::string error;
    if (!load_function_file(request.function_file, function, error)) {
        err << "tessaly-cli: " << error << "\n";
        return 1;
    }
    const QString output = QString::fromStdString(request.output_file);
    const QSize size(request.width, request.height);
    if (output.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        if (!write_view_pdf(function, size, output, error)) {
            err << "tessaly-cli: " << error << "\n";
            return 1;
        }
        return 0;
    }
    const QImage image = render_function_view(function, size);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, save or commit leaves any existing file as it was.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        err << "tessaly-cli: " << request.output_file << ": cannot be written: " << file.errorString().toStdString()
            << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tessaly
