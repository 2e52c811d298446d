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
    bool cut = false;     // the file was longer than the limit: only its start was read
    bool notRtf = false;  // there were bytes, but they do not begin as RTF does
};

// Files are read up to this size: economics tables are kilobytes, and a huge file would tie
// up the program for minutes.
constexpr qint64 kMaxFileBytes = qint64(10) << 20;

// Replaces the document's contents. Damaged data never crashes or hangs: whatever could be read
// is shown.
ImportResult importRtf(const QByteArray &data, QTextDocument *doc);
// Only regular files are read (a FIFO would block, a device never end), at most maxBytes.
ImportResult importRtfFile(const QString &path, QTextDocument *doc, qint64 maxBytes = kMaxFileBytes);

} // namespace rtf
