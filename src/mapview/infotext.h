#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The info text of a figure: caption, five title lines, the info block and the
// description, at fixed line positions.
struct InfoText {
    QString caption;          // line 1
    QStringList title;        // lines 2 to 6
    QStringList info;         // lines 8 to 22
    QString description;      // lines 24 to the end, each followed by a line feed

    static QStringList splitLines(const QByteArray &data);
    static InfoText parse(const QByteArray &data);
    // Lines from 18 on, joined without separators (the book contents' text view).
    static QString summary(const QByteArray &data);
};
