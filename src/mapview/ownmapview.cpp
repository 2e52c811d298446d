// The parts of a map window that show a file of the user's own: its raster, legend and Info,
// vectors dropped on it, and what the cursor tip says of its cells.
#include "ownmap.h"

#include "imagelayer.h"
#include "rasterreader.h"
#include "mapcontrol.h"
#include "maptip.h"
#include "messages.h"
#include "ownvector.h"
#include "ownlayermenu.h"
#include "panelwidgets.h"
#include "pictview.h"
#include "rasterinfo.h"
#include "recentfiles.h"
#include "vectorlayer.h"
#include "wendmark.h"
#include "workers.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QActionGroup>
#include <QFileInfo>
#include <QFrame>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolTip>

#include <algorithm>
#include <initializer_list>
#include <cmath>

// Until the loaded map arrives, shows the file's label as the caption and a loading note in the
// figure, with the path on the Info text.
void TPictView::showOwnMapLoading(const QString &path)
{
    const QString label = ownmap::labelOf(path);
    setCaption(label);
    const QString loading = QStringLiteral("Wird geladen …");
    m_figure->show({}, label, loading, QStringLiteral("Datei: ") + path + QLatin1Char('\n') + loading,
                   QString());
    m_map->refresh();
}

void TPictView::ShowOwnMap(const ownmap::OwnMap &own)
{
    // The window keeps its own copy of the loaded map. The description, the tips and
    // setOwnLayerCrs read this copy and update it.
    m_own = std::make_unique<ownmap::OwnMap>(own);
    setCaption(own.label);
    if (own.raster) {
        m_map->layers().add(own.raster);
        m_map->layers().moveToBottom(0);
    }
    if (!own.vectors.empty())
        addOwnVectors(own);

    // The data in view: all of it where it lies within the study region, else the region.
    const mapcontrol::Layer *gre = m_map->layers().item(QStringLiteral("gre"));
    // Without a layer named gre the region stays invalid, and the view is the margined data extent
    // alone.
    const mapcontrol::MapRect region = gre ? gre->extent() : mapcontrol::MapRect{};
    // With a margin, so that symbols at the data's edges show whole.
    mapcontrol::MapRect view = own.extent;
    if (view.isValid()) {
        // The margin is 5 % of the longer side, added on every side. Data 1000 wide and 400 tall
        // gets 50 on each side, giving a view of 1100 by 500.
        const double margin = std::max(view.width, view.height) * 0.05;
        view = mapcontrol::MapRect::fromCorners(view.left - margin, view.bottom() - margin,
                                                view.right() + margin, view.top + margin);
    }
    const bool inside = region.isValid() && view.left >= region.left && view.right() <= region.right() &&
                        view.bottom() >= region.bottom() && view.top <= region.top;
    // Data reaching outside the region is cut to the overlap. With no overlap at all, the whole
    // region is shown, so a valid region always keeps the view within it.
    if (region.isValid() && !inside) {
        const double x0 = std::max(view.left, region.left), x1 = std::min(view.right(), region.right());
        const double y0 = std::max(view.bottom(), region.bottom()), y1 = std::min(view.top, region.top);
        view = x0 < x1 && y0 < y1 ? mapcontrol::MapRect::fromCorners(x0, y0, x1, y1) : region;
    }
    // An invalid view leaves the map's current extent unchanged.
    if (view.isValid())
        m_map->setExtent(view);
    // Navigation gets the unmargined data extent, while the frame is synced to the extent the map
    // actually took.
    m_navigation->setDataExtent(own.extent);
    frame()->syncExt(m_map->extent());
    m_map->refresh();
    showOwnDescription();
    showServiceLegends();
}

void TPictView::showOwnDescription()
{
    // There is nothing to describe before ShowOwnMap has stored a map.
    if (!m_own)
        return;
    const ownmap::OwnMap &own = *m_own;
    // Legend, title and the page "Info" from the data.
    std::vector<LegendItem> classes;
    LegendRamp ramp;
    QStringList lines, details{QStringLiteral("Datei: ") + own.path};
    QString cells;
    // A raster comes first: a map with both a raster and vectors is described by its raster only.
    if (const mapcontrol::RasterInfo *info = own.raster ? own.raster->info() : nullptr) {
        for (const mapcontrol::RasterInfo::LegendClass &c : info->classes)
            classes.push_back({c.color, QLatin1Char(' ') + c.text, true, true});
        // A stretch is drawn in a continuous ramp: its legend shows that, not a box per class.
        if (info->legend == mapcontrol::RasterInfo::Legend::Stretch && info->ramp.size() >= 2 &&
            !info->classes.empty()) {
            const double low = info->classes.front().low, high = info->classes.back().high;
            ramp.colours = info->ramp;
            for (const mapcontrol::RasterInfo::LegendClass &c : info->classes)
                ramp.stops.push_back(high > low ? (c.low - low) / (high - low) : 0.0);
            ramp.stops.push_back(1.0);
            ramp.low = mapcontrol::formatNumber(low, 4);
            ramp.high = mapcontrol::formatNumber(high, 4);
        }
        if (info->rgb) // its own colours: no classes, but what it is
            classes.push_back({QColor(), QStringLiteral(" Farbbild (RGB)"), false, true});
        // The figure's cell text is compacted: spaces are dropped and × is written as *. A single
        // size such as 10 is doubled to 10*10, so it always reads as width*height.
        cells = ownmap::cellSizeText(*info)
                    .remove(QLatin1Char(' '))
                    .replace(QStringLiteral("×"), QStringLiteral("*"));
        if (!cells.contains(QLatin1Char('*')))
            cells = cells + QLatin1Char('*') + cells;
        // The short lines show only the driver's first word; the full driver name goes to the Info
        // details.
        lines << QStringLiteral("Format: ") + info->driver.section(QLatin1Char(' '), 0, 0)
              << QStringLiteral("%1 × %2 Zellen").arg(info->width).arg(info->height)
              << QStringLiteral("Zelle: ") + ownmap::cellSizeText(*info);
        details << QStringLiteral("Format: ") + info->driver
                << QStringLiteral("Größe: %1 × %2 Zellen, %3 %4 (%5)")
                       .arg(info->width)
                       .arg(info->height)
                       .arg(info->bands)
                       .arg(info->bands == 1 ? QStringLiteral("Band") : QStringLiteral("Bänder"),
                            info->dataType)
                << QStringLiteral("Zellgröße: ") + ownmap::cellSizeText(*info)
                << QStringLiteral("Projektion: ") +
                       (info->crs.isEmpty() ? QStringLiteral("keine Angabe (Gauß-Krüger angenommen)")
                                            : info->crs);
        if (info->warped)
            details << QStringLiteral("Gezeigt umgerechnet in DHDN / Gauß-Krüger Zone 3 (EPSG:%1)")
                           .arg(ownmap::kMapEpsg);
        // Ranges taken from a sample get ≈ in front and a note behind; exact ranges get neither.
        const QString estimate = info->rangeApproximate ? QStringLiteral("≈ ") : QString();
        const QString sampled =
            info->rangeApproximate ? QStringLiteral(" (aus einer Stichprobe der Zellen)") : QString();
        if (info->rgb && !info->bandRanges.empty()) {
            static const char *const kBands[] = {"Rot", "Grün", "Blau"};
            // At most the first three bands are named, as red, green and blue. A band whose low
            // bound is NaN is reported as having no values.
            for (size_t b = 0; b < info->bandRanges.size() && b < 3; ++b) {
                const auto &[lo, hi] = info->bandRanges[b];
                details << QStringLiteral("Wertebereich %1: ").arg(QString::fromUtf8(kBands[b])) +
                               (std::isnan(lo) ? QStringLiteral("keine Werte")
                                               : estimate + mapcontrol::formatNumber(lo) + QStringLiteral(" bis ") +
                                                     mapcontrol::formatNumber(hi) + sampled);
            }
        } else {
            details << QStringLiteral("Wertebereich: ") +
                           (info->hasRange ? estimate + mapcontrol::formatNumber(info->minValue) +
                                                 QStringLiteral(" bis ") + mapcontrol::formatNumber(info->maxValue) +
                                                 sampled
                                           : QStringLiteral("keine Werte"));
        }
        details << QStringLiteral("NoData: ") +
                       (info->hasNoData ? mapcontrol::formatNumber(info->noData) : QStringLiteral("keiner"));
        if (info->legend == mapcontrol::RasterInfo::Legend::Stretch)
            details << QStringLiteral("Farben: gestreckt zwischen %1 und %2 (2 % und 98 % der Werte)")
                           .arg(mapcontrol::formatNumber(info->classes.front().low),
                                mapcontrol::formatNumber(info->classes.back().high));
    } else if (!own.vectors.empty()) { // a vector file: its layers make the legend
        // Legend entries follow the layer order, each with its symbol colour and title. value()
        // yields an empty title for an index missing from vectorTitles.
        int features = 0;
        for (size_t i = 0; i < own.vectors.size(); ++i) {
            const mapcontrol::VectorLayer &l = *own.vectors[i];
            classes.push_back(
                {l.symbol().color, QLatin1Char(' ') + own.vectorTitles.value(int(i)), true, true});
            features += l.featureCount();
            details << QStringLiteral("%1: %2 Objekte%3")
                           .arg(own.vectorTitles.value(int(i)))
                           .arg(l.featureCount())
                           .arg(l.labelField().isEmpty()
                                    ? QString()
                                    : QStringLiteral(", beschriftet mit „%1“").arg(l.labelField()));
        }
        lines << QStringLiteral("Vektordaten") << QStringLiteral("%1 Ebenen").arg(own.vectors.size())
              << QStringLiteral("%1 Objekte").arg(features);
        details << QStringLiteral("Koordinatensystem: ") + ownmap::vectorCrsText(own.path);
        details << QStringLiteral("Gezeigt in DHDN / Gauß-Krüger Zone 3 (EPSG:%1)").arg(ownmap::kMapEpsg);
    }
    m_figure->show(classes, own.label, lines.join(QLatin1Char('\n')), details.join(QLatin1Char('\n')), cells,
                   ramp);
}

bool TPictView::showOwnTipWhenRead(const QHelpEvent &help, double x, double y)
{
    // False tells the caller this path does not apply: there is no raster, it is not drawn as
    // background, or it has no reader for reading cells off the UI thread.
    if (!m_own || !m_own->raster || m_own->raster->drawing() != mapcontrol::Layer::Drawing::Background ||
        !m_own->raster->reader())
        return false;
    const QString where = maptip::coordinates(x, y);
    const QString reading = where + QStringLiteral("<p>Wert wird gelesen …</p>");
    // The rectangle is 5 by 5 pixels and centred on the mouse (pos ± 2). The tip hides once the
    // cursor leaves it, and a late answer is dropped by the same test.
    const QRect rect(help.pos() - QPoint(2, 2), QSize(5, 5));
    const QPoint at = help.globalPos();
    QToolTip::showText(at, reading, m_map, rect);
    // Each request gets a new number. A reply whose number is no longer the latest belongs to an
    // older tip and is discarded.
    const quint64 read = ++m_tipRead;
    // The task holds its own shared pointer to the reader, so the reader stays alive while the
    // read runs even if the layer is replaced.
    std::shared_ptr<const mapcontrol::RasterReader> raster = m_own->raster->reader();
    // The QPointer becomes null if the view is destroyed before the answer arrives.
    QPointer<TPictView> guard(this);
    mapcontrol::workers::waitingThreads().start([raster, x, y, guard, read, where, reading, rect, at] {
        const std::vector<double> value = raster->cellValues(x, y);
        // Back on the user-interface thread (the application lives as long as it does).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [value, guard, read, where, reading, rect, at] {
                // Only while the tip it belongs to still shows: the mouse has not moved on.
                if (!guard || guard->m_tipRead != read || !QToolTip::isVisible() ||
                    QToolTip::text() != reading ||
                    !rect.contains(guard->m_map->mapFromGlobal(QCursor::pos())))
                    return;
                // Replaces the placeholder in place, keeping the coordinates line above the value.
                QToolTip::showText(at, where + guard->ownValueTip(value), guard->m_map, rect);
            },
            Qt::QueuedConnection);
    });
    return true;
}

QString TPictView::ownTipText(double x, double y) const
{
    // The synchronous form: it reads the cell on the calling thread and formats it by the same
    // rules as the asynchronous tip.
    return ownValueTip(m_own && m_own->raster ? m_own->raster->cellValues(x, y) : std::vector<double>());
}

QString TPictView::ownValueTip(const std::vector<double> &values) const
{
    // No values, or no raster, give an empty tip.
    if (!m_own || !m_own->raster || values.empty())
        return {};
    const mapcontrol::RasterInfo *info = m_own->raster->info();
    if (info && info->rgb && values.size() >= 3) // a colour picture: its three bands
        return QStringLiteral("<p style=\"white-space:pre\">R %1  G %2  B %3</p>")
            .arg(mapcontrol::formatNumber(values[0]), mapcontrol::formatNumber(values[1]),
                 mapcontrol::formatNumber(values[2]));
    // Otherwise only the first band's value is shown and looked up among the legend classes.
    const std::optional<double> value = values.front();
    QString tip =
        QStringLiteral("<p style=\"white-space:pre\">Wert %1</p>").arg(mapcontrol::formatNumber(*value));
    const QString cls = info ? info->classOf(*value) : QString();
    if (cls.isEmpty())
        return tip;
    QColor colour;
    // The colour is found by matching the class text. With several classes of the same text, the
    // last one's colour wins.
    for (const auto &c : info->classes) {
        if (c.text == cls)
            colour = c.color;
    }
    // A class without a valid colour shows as text only, escaped like all text placed in the HTML
    // tip.
    if (!colour.isValid())
        return tip + QStringLiteral("<p>%1</p>").arg(cls.toHtmlEscaped());
    // Nested tables draw a black-bordered swatch in the class colour, six non-breaking spaces
    // wide, beside the class name.
    tip += QStringLiteral(
               "<table cellspacing=\"0\" cellpadding=\"0\"><tr>"
               "<td><table border=\"1\" cellspacing=\"0\" cellpadding=\"0\" style=\"border-color:#000000;"
               "border-style:solid\"><tr><td bgcolor=\"%1\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td>"
               "</tr></table></td><td>&nbsp;%2</td></tr></table>")
               .arg(colour.name(), cls.toHtmlEscaped());
    return tip;
}

void TPictView::ensureOwnLayerList()
{
    // Built once, on the first vector layers added; every later call returns at once.
    if (m_ownLayers)
        return;

    // The page's panels and boxes go into an area that scrolls once the list below them no
    // longer fits: the window keeps its size (a map window's map is as tall as the window).
    QWidget *page = m_pages->widget(1);
    // scrollingContent moves the page's existing children into content, so the list and button
    // created below join them in one scrolling widget.
    QWidget *content = panelwidgets::scrollingContent(page, m_ownScroll, QStringLiteral("ownLayersScroll"));
    m_ownLayers = new QListWidget(content);
    m_ownLayers->setObjectName(QStringLiteral("ownLayers"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(true);
    m_ownLayers->setFont(font);
    m_ownLayers->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // List rows and m_ownVectorLayers share one order, so the row indexes the layer. Ticking or
    // clearing the check box shows or hides that layer.
    connect(m_ownLayers, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const int row = m_ownLayers->row(item);
        if (row >= 0 && row < int(m_ownVectorLayers.size())) {
            m_ownVectorLayers[size_t(row)]->setVisible(item->checkState() == Qt::Checked);
            m_map->refresh();
        }
    });
    m_addService = new QPushButton(QStringLiteral("Kartendienst hinzufügen..."), content);
    m_addService->setObjectName(QStringLiteral("addService"));
    m_addService->setToolTip(QStringLiteral("Eine Ebene eines WMS, WMTS oder Kacheldienstes über oder unter der Abbildung"));
    connect(m_addService, &QPushButton::clicked, this, &TPictView::addServiceClick);
    m_ownScroll->setWidget(content);
    m_ownScroll->show();
    // The menu is given the list, the map and the layer vector itself, plus a callback that syncs
    // the frame to the map's extent.
    m_layerMenu = new OwnLayerMenu(m_ownLayers, m_map, m_ownVectorLayers,
                                   [this] { frame()->syncExt(m_map->extent()); });
    m_layerMenu->setMoreEntries([this](QMenu &menu, int row) { fillOwnLayerMenu(menu, row); });
    // After a layer is removed, the list is laid out anew and the service legends are shown again.
    connect(m_layerMenu, &OwnLayerMenu::layerRemoved, this, [this] {
        placeOwnLayerList();
        showServiceLegends();
    });
}

void TPictView::addOwnVectors(const ownmap::OwnMap &own)
{
    // The list and m_layerMenu must exist before the items are added and the menu is told of them
    // below.
    ensureOwnLayerList();
    for (size_t i = 0; i < own.vectors.size(); ++i) {
        const std::shared_ptr<mapcontrol::VectorLayer> &layer = own.vectors[i];
        m_map->layers().add(layer);
        // Each layer goes into the map, into m_ownVectorLayers and into a list row at the same
        // position, keeping the three in step.
        m_ownVectorLayers.push_back(layer);
        auto *item = new QListWidgetItem(own.vectorTitles.value(int(i)));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
        QPixmap swatch(12, 12);
        swatch.fill(layer->symbol().color);
        item->setIcon(QIcon(swatch));
        item->setToolTip(own.path);
        // Signals are blocked while the checked item is added, so the itemChanged handler does not
        // run for the new row.
        const QSignalBlocker block(m_ownLayers);
        m_ownLayers->addItem(item);
        // The new row is always the list's last.
        m_layerMenu->layerAdded(m_ownLayers->count() - 1);
    }
    // The relayout sizes the list for up to five rows and makes it visible now that it has
    // entries.
    placeOwnLayerList();
    m_ownScroll->ensureWidgetVisible(m_ownLayers, 0, 0); // what was just added shows
    m_map->refresh();
}

namespace {

// The encodings offered for a layer's text, by GDAL's names.
struct Encoding {
    // gdal is the name passed on when an encoding is chosen; label is the text the menu shows.
    const char *gdal;
    const char *label;
};
constexpr Encoding kEncodings[] = {{"UTF-8", "UTF-8"},
                                   {"CP1252", "Windows-1252"},
                                   {"ISO-8859-1", "ISO-8859-1 (Latin-1)"},
                                   {"ISO-8859-15", "ISO-8859-15 (Latin-9)"},
                                   {"CP850", "CP850 (DOS, Westeuropa)"},
                                   {"CP437", "CP437 (DOS, USA)"}};

// Compares encoding names loosely. Case, hyphens and underscores are ignored and two aliases are
// mapped, so windows-1252 matches CP1252 and latin_1 matches ISO-8859-1.
bool sameEncoding(const QString &a, const QString &b)
{
    const auto plain = [](QString s) {
        s = s.toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
        if (s == QLatin1String("WINDOWS1252"))
            s = QStringLiteral("CP1252");
        if (s == QLatin1String("LATIN1"))
            s = QStringLiteral("ISO88591");
        return s;
    };
    return plain(a) == plain(b);
}

} // namespace

void TPictView::fillOwnLayerMenu(QMenu &menu, int row)
{
    // Rows outside the layer list add nothing to the menu.
    if (row < 0 || row >= int(m_ownVectorLayers.size()))
        return;
    const QString path = m_ownVectorLayers[size_t(row)]->file();
    // A map-service layer gets only the below-the-figure toggle and none of the file entries that
    // follow.
    if (ownmap::isServiceLayer(*m_ownVectorLayers[size_t(row)])) {
        QAction *below = menu.addAction(QStringLiteral("Unter der Abbildung"), this,
                                        [this, row](bool on) { setServiceLayerBelow(row, on); });
        below->setObjectName(QStringLiteral("belowFigure"));
        below->setCheckable(true);
        below->setChecked(serviceLayerBelow(row));
        return;
    }
    QMenu *sub = menu.addMenu(QStringLiteral("Zeichenkodierung"));
    // Only a shapefile's table carries text in another encoding than UTF-8.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool shapefile = suffix == QLatin1String("shp") || suffix == QLatin1String("dbf");
    sub->setEnabled(shapefile);
    // For files other than shapefiles the menu shows UTF-8 checked, with the submenu disabled.
    const QString current = shapefile ? mapcontrol::ownVectorEncoding(path) : QStringLiteral("UTF-8");
    auto *group = new QActionGroup(sub);
    // A file without a coordinate system of its own: the usual ones of the region, or any.
    const mapcontrol::OwnVectorCrs crs = mapcontrol::ownVectorCrs(path);
    QMenu *system = menu.addMenu(QStringLiteral("Koordinatensystem"));
    // Coordinate choices are enabled only for files that lack a coordinate system of their own.
    system->setEnabled(crs.missing);
    auto *systems = new QActionGroup(system);
    // An assigned code wins over a guessed one. When both are 0, the entry equal to kMapEpsg is
    // checked if it is in the list.
    const int currentEpsg = crs.assigned ? crs.assigned : crs.guessed;
    for (const auto &[epsg, label] : std::initializer_list<std::pair<int, const char *>>{
             {25832, "ETRS89 / UTM Zone 32N (EPSG:25832)"},
             {31467, "DHDN / Gauß-Krüger Zone 3 (EPSG:31467)"},
             {4326, "WGS 84, Länge und Breite (EPSG:4326)"},
             {25833, "ETRS89 / UTM Zone 33N (EPSG:25833)"},
             {31466, "DHDN / Gauß-Krüger Zone 2 (EPSG:31466)"},
             {31468, "DHDN / Gauß-Krüger Zone 4 (EPSG:31468)"}}) {
        QAction *a = system->addAction(QString::fromUtf8(label));
        a->setCheckable(true);
        a->setChecked(currentEpsg == epsg || (!currentEpsg && epsg == ownmap::kMapEpsg));
        systems->addAction(a);
        // The code is copied into a plain int because lambdas can capture structured bindings only
        // from C++20.
        const int code = epsg;
        connect(a, &QAction::triggered, this, [this, row, code] { setOwnLayerCrs(row, code); });
    }
    system->addSeparator();
    // Any other code from 1 to 999999 can be typed, starting at the current code or the map's own.
    // setOwnLayerCrs refuses unknown codes.
    connect(system->addAction(QStringLiteral("EPSG-Code …")), &QAction::triggered, this, [this, row, currentEpsg] {
        bool ok = false;
        const int code = QInputDialog::getInt(this, QStringLiteral("Koordinatensystem"),
                                              QStringLiteral("EPSG-Code des Koordinatensystems der Datei:"),
                                              currentEpsg ? currentEpsg : ownmap::kMapEpsg, 1, 999999, 1, &ok);
        if (ok)
            setOwnLayerCrs(row, code);
    });
    for (const Encoding &e : kEncodings) {
        QAction *a = sub->addAction(QString::fromUtf8(e.label));
        a->setCheckable(true);
        // The loose comparison lets a file recorded as windows-1252 check the CP1252 entry. The
        // action group keeps only one entry checked.
        a->setChecked(sameEncoding(current, QString::fromLatin1(e.gdal)));
        group->addAction(a);
        const QString gdal = QString::fromLatin1(e.gdal);
        connect(a, &QAction::triggered, this, [this, row, gdal] { setOwnLayerEncoding(row, gdal); });
    }
}

bool TPictView::setOwnLayerEncoding(int row, const QString &encoding)
{
    // Applies the choice and then reopens the file. If the reopening fails, the earlier setting is
    // put back and false is returned, so the setting matches the data shown.
    if (row < 0 || row >= int(m_ownVectorLayers.size()))
        return false;
    const QString path = m_ownVectorLayers[size_t(row)]->file();
    // Only an encoding chosen explicitly is remembered. Otherwise before stays empty, and that
    // empty value is what gets set back.
    const QString before = mapcontrol::ownVectorEncodingChosen(path) ? mapcontrol::ownVectorEncoding(path)
                                                                     : QString();
    mapcontrol::setOwnVectorEncoding(path, encoding);
    if (reloadOwnLayers(path))
        return true;
    mapcontrol::setOwnVectorEncoding(path, before);
    return false;
}

bool TPictView::setOwnLayerCrs(int row, int epsg)
{
    if (row < 0 || row >= int(m_ownVectorLayers.size()))
        return false;
    const QString path = m_ownVectorLayers[size_t(row)]->file();
    // The previous assignment is read first, so a failed reload can restore it.
    const int before = mapcontrol::ownVectorAssignedCrs(path);
    // An unknown code is refused with a message before anything changes.
    if (!mapcontrol::knownEpsg(epsg)) {
        messages::error(QStringLiteral("Ein Koordinatensystem EPSG:%1 gibt es nicht.").arg(epsg));
        return false;
    }
    mapcontrol::setOwnVectorCrs(path, epsg);
    if (reloadOwnLayers(path)) {
        // Only when the file is the window's own data do its extent, navigation and Info follow.
        // For a dropped file, only its layers are redrawn.
        if (m_own && m_own->path == path) {
            // The data lies elsewhere now: the window shows it there.
            mapcontrol::MapRect all;
            for (const auto &layer : m_ownVectorLayers) {
                if (layer->file() != path)
                    continue;
                const mapcontrol::MapRect e = layer->extent();
                // The extents are united through the min and max of their corners: x ranges 0..10
                // and 5..20 give 0..20.
                all = all.isValid() ? mapcontrol::MapRect::fromCorners(
                                          std::min(all.left, e.left), std::min(all.bottom(), e.bottom()),
                                          std::max(all.right(), e.right()), std::max(all.top, e.top))
                                    : e;
            }
            m_own->extent = all;
            m_navigation->setDataExtent(all);
            showOwnDescription();
        }
        return true;
    }
    mapcontrol::setOwnVectorCrs(path, before);
    return false;
}

bool TPictView::reloadOwnLayers(const QString &path)
{
    // Read with the label field shown now, which may not be the one found at first.
    QString labelField;
    // The first layer of this file that has a label field supplies it, so the reopened layers are
    // read with the same labels.
    for (const auto &layer : m_ownVectorLayers) {
        if (layer->file() == path && !layer->labelField().isEmpty()) {
            labelField = layer->labelField();
            break;
        }
    }
    QString error;
    const std::vector<std::shared_ptr<mapcontrol::VectorLayer>> fresh =
        mapcontrol::VectorLayer::openOwn(path, ownmap::kMapEpsg, error, labelField);
    // An empty result counts as failure. The message names the file and the reader's error, and
    // the old layers stay in place.
    if (fresh.empty()) {
        messages::error(QStringLiteral("Die Datei „%1“ kann nicht geöffnet werden: %2")
                            .arg(ownmap::labelOf(path), error));
        return false;
    }
    // The file's layers, in the order they were listed, take the new ones' place.
    size_t next = 0;
    // Old and new layers are paired by order: the k-th listed layer of the file takes the k-th new
    // one. If the file now yields fewer layers, the remaining old ones stay; surplus new ones are
    // not added.
    for (size_t i = 0; i < m_ownVectorLayers.size() && next < fresh.size(); ++i) {
        const std::shared_ptr<mapcontrol::Layer> old = m_ownVectorLayers[i];
        if (old->file() != path)
            continue;
        const std::shared_ptr<mapcontrol::VectorLayer> &layer = fresh[next++];
        // The new layer takes over the symbol, visibility, label and drawing settings set on the
        // old one, so the reload changes only the data.
        layer->setSymbol(old->symbol());
        layer->setVisible(old->visible());
        layer->setLabelField(old->labelField());
        layer->setLabelAlignment(old->labelAlignment());
        layer->setDrawing(old->drawing());
        layer->setOpacity(old->opacity());
        // The layer is replaced at the old layer's index, so the drawing order is kept. It is also
        // replaced in m_ownVectorLayers and m_own->vectors, so the list, menus and Info refer to
        // the new layers.
        m_map->layers().replace(m_map->layers().indexOf(old.get()), layer);
        m_ownVectorLayers[i] = layer;
        if (m_own) {
            for (auto &v : m_own->vectors) {
                if (v == old)
                    v = layer;
            }
        }
    }
    m_map->refresh();
    return true;
}

void TPictView::updateUnreachableLine()
{
    // Each line names a layer the map could not reach. With none, the note is hidden if it exists.
    const QStringList lines = m_map->unreachableLayers();
    if (lines.isEmpty()) {
        if (m_unreachable)
            m_unreachable->hide();
        return;
    }
    // The note is a child of the map, created when first needed and reused afterwards.
    if (!m_unreachable) {
        m_unreachable = new QLabel(m_map);
        m_unreachable->setObjectName(QStringLiteral("unreachable"));
        m_unreachable->setWordWrap(true);
        m_unreachable->setAutoFillBackground(true);
        m_unreachable->setMargin(3);
        QPalette p = m_unreachable->palette();
        p.setColor(QPalette::Window, QColor(255, 245, 200));
        p.setColor(QPalette::WindowText, Qt::black);
        m_unreachable->setPalette(p);
    }
    m_unreachable->setText(lines.join(QLatin1Char('\n')) +
                           QStringLiteral("\nNeuer Versuch beim nächsten Verschieben oder Zoomen."));
    // The tooltip carries the longer form of the same list.
    m_unreachable->setToolTip(m_map->unreachableLayers(true).join(QLatin1Char('\n')));
    // The note spans the map's full width, is as tall as its wrapped text, and sits at the map's
    // bottom edge, raised above the map's other children.
    m_unreachable->setFixedWidth(m_map->width());
    m_unreachable->adjustSize();
    m_unreachable->move(0, m_map->height() - m_unreachable->height());
    m_unreachable->show();
    m_unreachable->raise();
}

QString TPictView::unreachableLine() const
{
    // Empty while the note is hidden or has never been created.
    return m_unreachable && !m_unreachable->isHidden() ? m_unreachable->text() : QString();
}

std::vector<FeatureQuery::Entry> TPictView::ownQueryLayers() const
{
    std::vector<FeatureQuery::Entry> layers;
    // The list's last entries are drawn on top.
    for (size_t i = m_ownVectorLayers.size(); i-- > 0;) {
        if (ownmap::isServiceLayer(*m_ownVectorLayers[i])) // asked through the cursor tip
            continue;
        // Each entry's name comes from the list row of the same index; it is empty while the list
        // does not exist.
        const QListWidgetItem *item = m_ownLayers ? m_ownLayers->item(int(i)) : nullptr;
        layers.push_back({item ? item->text() : QString(), m_ownVectorLayers[i]});
    }
    if (m_own && m_own->raster)
        layers.push_back({m_own->label, m_own->raster});
    return layers;
}

void TPictView::placeOwnLayerList()
{
    if (!m_ownLayers || !m_ownScroll)
        return;
    // The page's size from its tab widget's: a page not yet shown has no size of its own.
    const int pageWidth = m_pages->width() - 4;
    const int pageHeight = m_pages->height() - m_pages->tabBar()->sizeHint().height() - 4;
    m_ownScroll->setGeometry(0, 0, pageWidth, pageHeight);
    // Below the two panels the button for map services, then the list down to the page's
    // bottom, tall enough for up to five rows; no list while there is nothing in it.
    m_addService->setGeometry(5, 325, 189, 22);
    // With three layers, wanted is 3·18+6 = 60. A page 472 tall leaves 472−351−2 = 119, so the
    // list takes 119 and the content 472, with no scrolling. A page 400 tall with six layers
    // leaves 47, so the wanted 96 is used and the content becomes 449, which scrolls.
    const int top = 351, wanted = std::min(5, m_ownLayers->count()) * 18 + 6;
    const int height = std::max(wanted, pageHeight - top - 2);
    m_ownLayers->setGeometry(5, top, 189, height);
    m_ownLayers->setVisible(m_ownLayers->count() > 0);
    m_ownScroll->widget()->resize(pageWidth, m_ownLayers->count() > 0 ? top + height + 2 : top);
}

void TPictView::dropFiles(const QStringList &paths)
{
    // Vectors over a figure take colours that its legend does not use.
    QList<QColor> legendColours;
    // The figure's legend colours are collected only while the window shows no map of the user's
    // own. Otherwise the list stays empty when the vectors are styled.
    for (int i = 0; !m_own && i < legendCount(); ++i)
        legendColours << legendItem(i).colour;
    const mapcontrol::MapRect region = ownmap::studyRegion();
    QStringList rasters;
    for (const QString &path : paths) {
        QString error;
        // Each file is loaded on its own. A file that fails shows its error, and the remaining
        // files still load.
        std::unique_ptr<ownmap::OwnMap> own = ownmap::load(path, region, error);
        if (!own) {
            messages::error(error);
            continue;
        }
        // Rasters are not laid over this window; they are gathered and handed to openFiles
        // together at the end.
        if (own->raster) {
            rasters << path;
            continue;
        }
        // Zooming out reaches these too.
        const mapcontrol::MapRect before = m_navigation->dataExtent(), e = own->extent;
        // Only a valid, plausible extent widens the navigation's data extent, by union with the
        // extent already there.
        if (e.isValid() && e.isPlausible())
            m_navigation->setDataExtent(
                before.isValid() ? mapcontrol::MapRect::fromCorners(
                                       std::min(before.left, e.left), std::min(before.bottom(), e.bottom()),
                                       std::max(before.right(), e.right()), std::max(before.top, e.top))
                                 : e);
        recentfiles::add(path);
        // Colours follow on from the layers already there.
        for (size_t i = 0; i < own->vectors.size(); ++i)
            ownmap::styleVectorLayer(*own->vectors[i], int(m_ownVectorLayers.size() + i), legendColours);
        addOwnVectors(*own);
    }
    if (!rasters.isEmpty())
        ownmap::openFiles(frame(), rasters);
}

void TPictView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry usable paths are accepted; other drags are left unaccepted and cannot
    // be dropped here.
    if (!ownmap::droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TPictView::dropEvent(QDropEvent *event)
{
    const QStringList paths = ownmap::droppedPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    // The drop is accepted at once; the files are handled later.
    event->acceptProposedAction();
    // After the drop has ended: a message box must not run inside the drag's own loop.
    QMetaObject::invokeMethod(
        this, [this, paths] { dropFiles(paths); }, Qt::QueuedConnection);
}
