#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Reads RTF as word processors write it into a QTextDocument. Qt itself reads no RTF.
namespace rtf {

struct ImportResult {
    bool ok = false;      // false: unreadable file or not RTF; the document still shows what was read
    QString error;        // why ok is false
    int warnings = 0;     // damage that was worked around (unbalanced braces, truncation, ...)
    QString firstWarning; // the first of them, for a log line
};

// Replaces the document's contents. Damaged data never crashes or hangs: whatever could be read
// is shown.
ImportResult importRtf(const QByteArray &data, QTextDocument *doc);
ImportResult importRtfFile(const QString &path, QTextDocument *doc);

} // namespace rtf
