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
    bool damaged = false;     // control characters in it (a file zero-filled by a crash, garbage)

    static QStringList splitLines(const QByteArray &data);
    static InfoText parse(const QByteArray &data);
    // Lines from 18 on, joined without separators (the book contents' text view).
    static QString summary(const QByteArray &data, bool *damaged = nullptr);

    // Text that lays out at once whatever the file held: each run of control characters becomes
    // one U+FFFD and counts as damage; a run of more than kWord characters without a space gets
    // an invisible break opportunity (U+200B) after every kWord; with breakParagraphs, a
    // paragraph longer than kParagraph characters is broken at its next space or opportunity.
    static constexpr int kWord = 120;
    static constexpr int kParagraph = 4000;
    static QString tidy(const QString &text, bool breakParagraphs, bool *damaged);
};
