#pragma once

// What the RTF importer's tests share: the imported document read back as text, formats and
// tables, and the fixture files.

#include <QByteArray>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextTable>

namespace rtftest {

// The document's text with paragraph and table boundaries as '\n'; unlike toPlainText() it keeps
// no-break spaces and line separators as they are.
QString text(const QTextDocument &doc);

// The format of the first character of the first occurrence of needle.
QTextCharFormat formatOf(const QTextDocument &doc, const QString &needle);

QTextBlockFormat blockOf(const QTextDocument &doc, const QString &needle);

QTextTable *firstTable(const QTextDocument &doc);

QString cellText(QTextTable *t, int row, int col);

QByteArray fixture(const char *name);

} // namespace rtftest
