#pragma once

#include "datacache.h"
#include "fixtures.h"
#include "imagelayer.h"
#include "linelevels.h"
#include "mapcontrol.h"
#include "pixelcanvas.h"
#include "problems.h"
#include "scratch.h"
#include "vectordata.h"
#include "vectorlayer.h"
#include "workers.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

// What the map control's tests share: the fixture files, pixel and label checks, dense line
// layers and a log capture.
namespace maptest {

using namespace mapcontrol;

const char *const kSquareWithHole = "POLYGON ((1010 1970, 1010 1990, 1030 1990, 1030 1970, 1010 1970),"
                                    " (1018 1978, 1022 1978, 1022 1982, 1018 1982, 1018 1978))";
const MapRect kRasterExtent{1000, 2000, 40, 40};

inline QRgb rgbAt(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0xffffff;
}

template <class T> std::shared_ptr<T> load(const QString &path, const QColor &color = Qt::black, int size = 1)
{
    auto layer = std::make_shared<T>();
    layer->setFile(path);
    Symbol symbol = layer->symbol();
    symbol.color = color;
    symbol.size = size;
    layer->setSymbol(symbol);
    return layer;
}

// Meandering walks (steps of about 20 m), deterministic on every platform.
inline std::vector<std::vector<QPointF>> walks(int count, int length, quint32 seed)
{
    quint32 state = seed;
    const auto random = [&state] { // 0 .. 1
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    std::vector<std::vector<QPointF>> lines(static_cast<size_t>(count));
    for (auto &line : lines) {
        QPointF p(3470000 + 20000 * random(), 5440000 + 20000 * random());
        double heading = 6.283 * random();
        for (int i = 0; i < length; ++i) {
            line.push_back(p);
            heading += 0.5 * (random() - 0.5);
            p += QPointF(20 * std::cos(heading), 20 * std::sin(heading));
        }
    }
    return lines;
}

// `decimals` < 0: every bit of the doubles.
inline QByteArray wktOf(const std::vector<QPointF> &line, int decimals = 3)
{
    const auto number = [decimals](double v) {
        return decimals < 0 ? QByteArray::number(v, 'g', 17) : QByteArray::number(v, 'f', decimals);
    };
    QByteArray wkt = "LINESTRING (";
    for (size_t i = 0; i < line.size(); ++i)
        wkt += (i ? ", " : "") + number(line[i].x()) + ' ' + number(line[i].y());
    return wkt + ')';
}

// The lines as a line shapefile dir/name.shp; returns the path without extension.
inline QString writeLines(const QString &dir, const QString &name,
                          const std::vector<std::vector<QPointF>> &lines, int decimals = 3)
{
    std::vector<QByteArray> wkts;
    std::vector<fixtures::Feature> features;
    for (const auto &line : lines)
        wkts.push_back(wktOf(line, decimals));
    for (const QByteArray &wkt : wkts)
        features.push_back({wkt.constData(), "W"});
    return fixtures::writeShapefile(dir, name, features);
}

inline double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a, v = p - a;
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(v, d) / len2, 0.0, 1.0) : 0.0;
    const QPointF e = v - t * d;
    return std::sqrt(QPointF::dotProduct(e, e));
}

// Whether `simple` (x, y interleaved) is a part of `line` with both ends, and how far the
// vertices of `line` lie at most from the segment of `simple` that stands in for them.
inline std::optional<double> strayOf(const std::vector<QPointF> &line, const double *simple, size_t count)
{
    if (count < 1 || line.empty() || QPointF(simple[0], simple[1]) != line.front() ||
        QPointF(simple[2 * count - 2], simple[2 * count - 1]) != line.back())
        return std::nullopt;
    double worst = 0;
    size_t k = 0; // segment simple[k] .. simple[k + 1]
    for (size_t i = 1; i < line.size(); ++i) {
        if (k + 1 < count && line[i] == QPointF(simple[2 * k + 2], simple[2 * k + 3])) {
            ++k;
            continue;
        }
        if (k + 1 >= count) { // repeats of the last vertex
            worst = std::max(worst, distanceToSegment(line[i], {simple[2 * k], simple[2 * k + 1]},
                                                      {simple[2 * k], simple[2 * k + 1]}));
            continue;
        }
        worst = std::max(worst, distanceToSegment(line[i], {simple[2 * k], simple[2 * k + 1]},
                                                  {simple[2 * k + 2], simple[2 * k + 3]}));
    }
    if (k + 1 != count)
        return std::nullopt;
    return worst;
}

// The worst that `level` strays from the full vertices of `data` it stands in for over all parts,
// or nothing if one of its parts is not made of their vertices.
inline std::optional<double> levelStray(const VectorData &data, const VectorData::LineLevel &level)
{
    double worst = 0;
    Coords xy, levelXy;
    std::vector<quint32> parts, levelParts;
    data.lineVertices().decodeAll(xy, parts);
    level.lines.decodeAll(levelXy, levelParts);
    if (parts != data.partStart || levelParts.size() != parts.size())
        return std::nullopt;
    for (size_t p = 0; p + 1 < parts.size(); ++p) {
        std::vector<QPointF> full;
        for (quint32 v = parts[p]; v < parts[p + 1]; ++v)
            full.emplace_back(xy[2 * v], xy[2 * v + 1]);
        const size_t first = levelParts[p], count = levelParts[p + 1] - first;
        const std::optional<double> stray = strayOf(full, levelXy.data() + 2 * first, count);
        if (!stray)
            return std::nullopt;
        worst = std::max(worst, *stray);
    }
    return worst;
}

inline int darkPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 100;
    return n;
}

// Collects the messages of one logging category while it lives.
class LogCapture {
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        current() = this;
        m_previous = qInstallMessageHandler(handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *c = nullptr;
        return c;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogCapture *c = current();
        if (c && context.category && qstrcmp(context.category, c->m_category) == 0) {
            std::lock_guard lock(c->m_mutex);
            c->m_lines << text;
        }
        if (c && c->m_previous)
            c->m_previous(type, context, text);
    }
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A layer whose drawing fails, as one might for want of memory.
class FailingLayer : public Layer {
public:
    FailingLayer() : Layer(Type::Vector) {}
    bool setFile(const QString &path) override
    {
        setLoaded(path, true, {});
        return true;
    }
    MapRect extent() const override { return kRasterExtent; }
    void draw(QPainter &, const RenderContext &) const override
    {
        throw std::runtime_error("no room to draw");
    }
};

// Images of a dense line layer: whole (from its coarser copies) and a middle part that needs
// its full vertices, drawn by two threads.
inline std::vector<QImage> denseViews(const QString &path)
{
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(128, 0, 0));
    map.layers().add(layer);
    std::vector<QImage> images;
    const MapRect full = layer->extent();
    map.setExtent(full);
    images.push_back(map.renderImage(QSize(480, 480)));
    const double side = std::max(full.width, full.height) * 0.45;
    map.setExtent(MapRect{full.centerX() - side / 2, full.centerY() + side / 2, side, side});
    images.push_back(map.renderImage(QSize(2000, 2000)));
    return images;
}

// Places for the label tests from "x,y,name[,rank];..." in image pixels of a map shown at one
// pixel per map unit with the image's top left at map (0, height).
inline std::vector<fixtures::Place> placesOf(const QString &list, int height)
{
    std::vector<fixtures::Place> places;
    for (const QString &item : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = item.split(QLatin1Char(','));
        places.push_back(
            {f[0].toDouble(), height - f[1].toDouble(), f[2].toUtf8(), f.size() > 3 ? f[3].toInt() : 0});
    }
    return places;
}

// Where a label lies from its point: R, L, AR, BR, AL, BL, A (above) or B (below).
inline QString sideOf(const QRectF &r, const QPointF &p)
{
    const bool level = std::abs(r.center().y() - p.y()) < 0.5;
    const QString vertical = r.bottom() <= p.y() ? QStringLiteral("A")
                             : r.top() >= p.y()  ? QStringLiteral("B")
                                                 : QString();
    if (r.left() > p.x())
        return level ? QStringLiteral("R") : vertical + QLatin1Char('R');
    if (r.right() < p.x())
        return level ? QStringLiteral("L") : vertical + QLatin1Char('L');
    return vertical;
}

inline bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// No two labels overlap and each lies wholly inside the image.
inline void checkLabelsApartAndInside(const std::vector<PlacedLabel> &labels, const QSize &size)
{
    const QRectF image(QPointF(0, 0), QSizeF(size));
    for (size_t i = 0; i < labels.size(); ++i) {
        QVERIFY2(image.contains(labels[i].rect),
                 qPrintable(labels[i].text + QStringLiteral(" crosses the edge")));
        for (size_t j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!overlaps(labels[i].rect, labels[j].rect),
                     qPrintable(labels[i].text + QStringLiteral(" overlaps ") + labels[j].text));
    }
}

// Small files that most tests draw: a paletted raster and a polygon, a line and a point layer.
class MapFixtures : public QObject {
protected:
    void makeFixtures()
    {
        QVERIFY(m_dir.isValid());
        m_tif = fixtures::writePalettedTiff(m_dir.filePath(QStringLiteral("fig.tif")));
        m_poly = fixtures::writeShapefile(m_dir.path(), QStringLiteral("poly"), {{kSquareWithHole, "A"}});
        m_line = fixtures::writeShapefile(m_dir.path(), QStringLiteral("line"),
                                          {{"LINESTRING (1000 1995, 1040 1995)", "L"}});
        m_point = fixtures::writeShapefile(m_dir.path(), QStringLiteral("point"),
                                           {{"POINT (1005 1965)", "Mühlenhof"}});
    }

    QTemporaryDir m_dir;
    QString m_tif, m_poly, m_line, m_point;
};

} // namespace maptest
