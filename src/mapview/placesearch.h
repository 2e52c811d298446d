#pragma once

#include "mapcontrol.h"

#include <QDialog>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mapcontrol {
class Layers;
}
class QCompleter;
class QLineEdit;
class QStringListModel;

// The place names of a map's name layers, found by what a user types: without regard to
// case, umlauts and ß ("grossbuhl", "Grossbuehl" and "GROSSBÜHL" all find "Großbühl").
class PlaceIndex {
public:
    struct Place {
        QString name;
        QPointF at; // map units
    };

    void add(const QString &name, const QPointF &at);
    // The names of the point layers "ort1" (field "GEMEINDE") and "ort2" ("STADT_Name").
    static PlaceIndex fromLayers(const mapcontrol::Layers &layers);

    // Lower case, umlauts and accents without their marks, ß as ss, "ae", "oe" and "ue" as
    // a, o and u, dashes and runs of blanks as one blank.
    static QString fold(const QString &text);

    // Names for a completion list, best first: the whole name, then names that begin with
    // the text, then names with a word that begins with it, then names that contain it.
    QStringList complete(const QString &typed, int max = 15) const;
    // The place a text names: its name matched whole, or else the only or first completion.
    std::optional<Place> find(const QString &typed) const;
    // For a text that matches no name: the names nearest to it by edit distance (letters
    // left out, added, changed or swapped, counted on the folded forms), nearest first, none
    // further than a third of the text's length.
    QStringList nearest(const QString &typed, int max = 5) const;
    // What the search offers for a text: its completions, or else the nearest names.
    QStringList suggest(const QString &typed, int max = 15) const;

    int size() const { return int(m_places.size()); }

private:
    struct Entry {
        Place place;
        QString folded;
    };
    std::vector<Entry> m_places; // by name
};

// "Ort suchen": a field whose completion list follows every key. A name that finds no place
// is said, and the dialog stays open with the text and the nearest names offered; an entry
// taken from the list (click or Enter) is searched at once.
class PlaceSearchDialog : public QDialog {
    Q_OBJECT
public:
    PlaceSearchDialog(const PlaceIndex &index, QWidget *parent = nullptr);
    QString text() const;
    QLineEdit *field() const { return m_field; }
    QCompleter *completer() const { return m_completer; }

    void accept() override;

private:
    void offer(const QStringList &names);
    void search(); // what accept() asks for, once per key press

    bool m_searchAsked = false;
    const PlaceIndex &m_index;
    QLineEdit *m_field = nullptr;
    QStringListModel *m_model = nullptr;
    QCompleter *m_completer = nullptr;
};

// A brief mark at a point of the map: a ring with the place's name, gone after `ms`.
class PlaceMark : public QObject, public mapcontrol::MapOverlay {
    Q_OBJECT
public:
    PlaceMark(mapcontrol::MapControl *map, QObject *parent);
    ~PlaceMark() override;
    void show(const PlaceIndex::Place &place, int ms = 4000);
    void hide();
    bool isShown() const { return m_shown; }
    // Where the name was last drawn, in the pixels of that drawing.
    QRectF nameBox() const { return m_box; }
    void paintOverlay(QPainter &painter, const mapcontrol::RenderContext &ctx) override;

private:
    QPointer<mapcontrol::MapControl> m_map;
    PlaceIndex::Place m_place;
    bool m_shown = false;
    QRectF m_box;
    class QTimer *m_timer = nullptr;
};
