// The status-quo and results menus of the scenario window: fixed maps and tables of the book.
#include "benutzero.h"

#include "erginfo.h"
#include "oekotab.h"
#include "pictview.h"

#include <QAction>
#include <QStringList>

// The QPointer turns null once the info window is destroyed, so this returns null after it has
// closed.
TErgInfo *TBenutzero::ergInfo() const
{
    return m_ergInfo;
}

// Each call builds a new map window, so choosing the same menu item twice opens two windows rather
// than reusing one.
void TBenutzero::openMap(const QString &ref)
{
    auto *map = new TPictView(frame(), this);
    map->ShowFigure(ref);
}

void TBenutzero::openTable(const QString &name)
{
    auto *table = new Toekotab(frame(), this);
    table->ShowTable(name);
}

// Only sq2 opens a table; the other status-quo items fill maps, and an action that is none of sq1
// to sq6 leaves the list empty and opens nothing.
void TBenutzero::loadsq(QAction *item)
{
    QStringList maps;
    if (item == sq1)
        maps = {QStringLiteral("442")};
    else if (item == sq2)
        openTable(QStringLiteral("gamsAusg"));
    else if (item == sq3)
        maps = {QStringLiteral("523"), QStringLiteral("521")};
    else if (item == sq4)
        maps = {QStringLiteral("525"), QStringLiteral("526")};
    else if (item == sq5)
        maps = {QStringLiteral("009")};
    else if (item == sq6)
        maps = {QStringLiteral("5211")};
    // Two maps open in the listed order, so the second lies on top.
    for (const QString &ref : maps)
        openMap(ref);
}

void TBenutzero::loaderg(QAction *item)
{
    // Turns the tour's type letter into an index into the per-type tables below: 'P' is 0, 'F' is
    // 1 and 'T' is 2. Any other letter returns before any window opens.
    const char t = m_tour.type();
    const int type = t == 'P' ? 0 : t == 'F' ? 1 : t == 'T' ? 2 : -1;
    if (type < 0)
        return;

    // erg2 opens the result table of the current type and enables erg3, erg4, erg5 and erg7. For a
    // T run an open info window stays open; for P and F it is closed first.
    if (item == erg2) {
        if (t != 'T' && m_ergInfo)
            m_ergInfo->closeForm();
        for (QAction *a : {erg3, erg4, erg5, erg7})
            a->setEnabled(true);
        static const char *const tables[] = {"gamsPerg", "gamsFerg", "gamsTerg"};
        // Example: a tour of type 'F' gives index 1, which opens "gamsFerg".
        openTable(QString::fromLatin1(tables[type]));
        return;
    }

    struct Row {
        QAction *item;
        QStringList maps[3]; // by type P, F, T
    };
    // Each row lists map references per type index; a T run on erg3 opens "002" and then "003", so
    // the second lies on top.
    const Row rows[] = {
        {erg1, {{"001"}, {"001"}, {"442"}}},
        {erg3, {{"531"}, {"000"}, {"002", "003"}}},
        {erg4, {{"000"}, {"000"}, {"539", "5310"}}},
        {erg5, {{"000"}, {"000"}, {"010"}}},
        {erg7, {{"000"}, {"000"}, {"5314"}}},
    };
    for (const Row &row : rows) {
        if (row.item == item) {
            for (const QString &ref : row.maps[type])
                openMap(ref);
            return;
        }
    }
}
