#include "rtfimporter.h"

#include "rtfreader.h"

#include <QFile>
#include <QTextDocument>

namespace rtf {

ImportResult importRtf(const QByteArray &data, QTextDocument *doc)
{
    const bool wasUndoEnabled = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false); // an undo stack would double the memory of a large import
    doc->clear();
    Reader reader(data, doc);
    QTextCursor editBlock(doc);
    editBlock.beginEditBlock(); // one change notification instead of one per insertion
    ImportResult result = reader.run();
    editBlock.endEditBlock();
    doc->setUndoRedoEnabled(wasUndoEnabled);

    qsizetype start = 0;
    while (start < data.size() && (data[start] == ' ' || data[start] == '\r' || data[start] == '\n' ||
                                   data[start] == '\t'))
        ++start;
    if (data.isEmpty()) {
        result.ok = false;
        result.error = QStringLiteral("empty file");
    } else if (!data.mid(start, 5).startsWith("{\\rtf")) {
        result.ok = false;
        result.error = QStringLiteral("not an RTF file");
    }
    return result;
}

ImportResult importRtfFile(const QString &path, QTextDocument *doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        doc->clear();
        ImportResult result;
        result.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return result;
    }
    return importRtf(file.readAll(), doc);
}

} // namespace rtf
