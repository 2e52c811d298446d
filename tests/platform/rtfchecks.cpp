/*
 * Helpers the RTF tests use to read an imported QTextDocument back: its text, the character or
 * block format at a found string, the cells of its first table, and the bytes of a fixture file.
 */
#include "rtfchecks.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>

namespace rtftest {

QString text(const QTextDocument &doc)
{
    QString s = doc.toRawText();
    for (QChar &c : s) {
        // 0xFDD0 and 0xFDD1 are the markers Qt places where a frame such as a table begins and
        // ends. They, like paragraph separators, become newlines.
        if (c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = QLatin1Char('\n');
    }
    return s;
}

QTextCharFormat formatOf(const QTextDocument &doc, const QString &needle)
{
    const QTextCursor found = doc.find(needle, 0, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return {};
    QTextCursor at(const_cast<QTextDocument *>(&doc));
    // A cursor's charFormat belongs to the character before its position, so one past the match's
    // start gives the first matched character. A needle that is not found gives a default format.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

QTextBlockFormat blockOf(const QTextDocument &doc, const QString &needle)
{
    return doc.find(needle, 0, QTextDocument::FindCaseSensitively).block().blockFormat();
}

QTextTable *firstTable(const QTextDocument &doc)
{
    for (QTextFrame *f : doc.rootFrame()->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    }
    return nullptr;
}

QString cellText(QTextTable *t, int row, int col)
{
    const QTextTableCell cell = t->cellAt(row, col);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(PELARIX_FIXTURES "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace rtftest
