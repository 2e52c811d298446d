/*
 * Loads RTF into a QTextDocument either from bytes or from a path. From bytes, a Reader runs
 * inside one edit block with undo turned off. From a path, anything that is not a regular file is
 * refused, and at most a byte limit is read. Both report through ImportResult, and the RTF header
 * check comes after reading, so the document is filled even when ok ends up false.
 */
#include "rtfimporter.h"

#include "rtfreader.h"

#include <QFile>
#include <QTextDocument>

#include <filesystem>
#include <system_error>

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

    // The header test runs after the reader so that whatever was read still shows. Leading spaces,
    // tabs and line breaks are skipped, so data that is only whitespace gives an empty slice and
    // counts as notRtf.
    qsizetype start = 0;
    while (start < data.size() &&
           (data[start] == ' ' || data[start] == '\r' || data[start] == '\n' || data[start] == '\t'))
        ++start;
    if (data.isEmpty()) {
        result.ok = false;
        result.error = QStringLiteral("empty file");
    } else if (!data.mid(start, 5).startsWith("{\\rtf")) {
        result.ok = false;
        result.notRtf = true;
        result.error = QStringLiteral("not an RTF file");
    }
    return result;
}

ImportResult importRtfFile(const QString &path, QTextDocument *doc, qint64 maxBytes)
{
    ImportResult refused;
    // Every refusal empties the document, so it never keeps earlier contents, and returns ok false
    // with the path in front of the reason.
    const auto refuse = [&](const QString &why) {
        doc->clear();
        refused.error = path + QStringLiteral(": ") + why;
        return refused;
    };
    std::error_code ec;
    const std::filesystem::file_status status =
        std::filesystem::status(QFile::encodeName(path).toStdString(), ec);
    switch (status.type()) {
    case std::filesystem::file_type::regular:
        break;
    case std::filesystem::file_type::not_found:
        return refuse(QStringLiteral("no such file"));
    case std::filesystem::file_type::directory:
        return refuse(QStringLiteral("is a folder, not a file"));
    case std::filesystem::file_type::fifo:
        return refuse(QStringLiteral("is a FIFO (named pipe), not a regular file"));
    case std::filesystem::file_type::socket:
        return refuse(QStringLiteral("is a socket, not a regular file"));
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
        return refuse(QStringLiteral("is a device, not a regular file"));
    default:
        return refuse(ec ? QStringLiteral("cannot open: %1").arg(QString::fromLocal8Bit(ec.message().c_str()))
                         : QStringLiteral("not a regular file"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot open: %1").arg(file.errorString()));
    const QByteArray data = file.read(maxBytes);
    // Reading exactly maxBytes means cut only when one more byte can still be read, so a file of
    // exactly maxBytes is not flagged.
    const bool cut = data.size() == maxBytes && !file.atEnd() && !file.read(1).isEmpty();
    ImportResult result = importRtf(data, doc);
    if (!result.ok)
        result.error = path + QStringLiteral(": ") + result.error;
    result.cut = cut;
    if (cut) { // the cause of whatever else the reader found at the end
        ++result.warnings;
        // maxBytes >> 20 gives whole mebibytes: the default 10 << 20 prints 10. This message
        // replaces the reader's first warning, while warnings still counts every one.
        result.firstWarning = QStringLiteral("file cut after %1 MB").arg(maxBytes >> 20);
    }
    return result;
}

} // namespace rtf
