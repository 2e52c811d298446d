#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <array>

// The legend file of a figure: up to twelve entries "index red green blue text".
struct LegendFile {
    enum class Error { None, Range, NotANumber };

    struct Slot {
        QColor color;
        QString text;
        bool set = false;
    };

    std::array<Slot, 12> entries;
    int lastIndex = 0; // the number of legend items shown
    Error error = Error::None;
    bool truncated = false; // the data ended within an entry's numbers: that entry is left out

    // Reads entries until the end of the data or the entry with index 12. Numbers are
    // taken modulo 256; an index outside 1..12 is a range error, a number that is not a
    // decimal integer an I/O error 106. White space after the last entry ends the file.
    static LegendFile parse(const QByteArray &data);
    static LegendFile read(const QString &path, bool *opened = nullptr);
};
