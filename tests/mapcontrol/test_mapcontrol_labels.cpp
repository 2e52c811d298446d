/*
 * Checks where labels are placed. Each test writes points or a polygon shapefile into m_dir, loads
 * it as a VectorLayer with a marker colour and size, sets its label field and alignment, and sets
 * an extent that maps map units to image pixels by a simple scale. After renderImage,
 * map.placedLabels() gives the labels of the last render, each with its text, its rectangle in
 * image pixels and its layer index. The helpers sideOf, darkPixels, rgbAt and
 * checkLabelsApartAndInside from mapchecks.h judge those rectangles and the drawn image.
 */
#include "mapchecks.h"

#include "../common/unprivileged.h"

using namespace maptest;

// Labels: beside their points where the alignment says, apart from each other and the edges,
// in one space for all layers, steady when panned.
class TestMapLabels : public MapFixtures {
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before the other test functions, which read m_point, m_dir
    // and the other fixtures set up by makeFixtures().
    void initTestCase() { makeFixtures(); }
    void labelIsDrawnRightOfPoint();
    void labelAlignmentPicksTheSide_data();
    void labelAlignmentPicksTheSide();
    void labelsAvoidEachOtherAndTheEdges_data();
    void labelsAvoidEachOtherAndTheEdges();
    void labelsOfAllLayersShareOneSpace();
    void labelsStayPutWhenPanned();
    void denseLayerLabelledAcrossTheView();
    void polygonLabelLiesInItsArea_data();
    void polygonLabelLiesInItsArea();
};

void TestMapLabels::labelIsDrawnRightOfPoint()
{
    MapControl map;
    auto layer = load<VectorLayer>(m_point, QColor(255, 255, 208), 5);
    layer->setLabelAlignment(LabelAlignment::Right);
    map.layers().add(layer);
    map.setExtent({1000, 1970, 40, 10}); // 10 pixels per metre; the point at pixel (50, 50)
    // Both rectangles span rows 42 to 57 around the point's row 50: the right one starts 6 pixels
    // past the point at x 50, and the left one ends at x 45.
    const QRect rightOfPoint(56, 42, 60, 16), leftOfPoint(0, 42, 45, 16);

    QImage image = map.renderImage(QSize(400, 100));
    // No label field is set yet, so nothing is drawn beside the marker.
    QCOMPARE(darkPixels(image, rightOfPoint), 0);

    layer->setLabelField(QStringLiteral("name")); // field names match without regard to case
    image = map.renderImage(QSize(400, 100));
    QVERIFY2(darkPixels(image, rightOfPoint) > 20, "label text missing");
    QCOMPARE(darkPixels(image, leftOfPoint), 0);
    // The label does not cover its own point, which keeps the marker fill.
    QCOMPARE(qGray(image.pixel(50, 50)), qGray(qRgb(255, 255, 208))); // marker fill
}

void TestMapLabels::labelAlignmentPicksTheSide_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("side");
    QTest::newRow("right") << int(LabelAlignment::Right) << "R";
    QTest::newRow("left") << int(LabelAlignment::Left) << "L";
    QTest::newRow("below") << int(LabelAlignment::Below) << "B";
}

void TestMapLabels::labelAlignmentPicksTheSide()
{
    QFETCH(int, alignment);
    QFETCH(QString, side);
    const QString path =
        fixtures::writePlaces(m_dir.path(), QStringLiteral("middle"), {{100, 50, "Mitte", 0}});
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(255, 0, 0), 5);
    layer->setLabelField(QStringLiteral("NAME"));
    layer->setLabelAlignment(LabelAlignment(alignment));
    QCOMPARE(layer->labelAlignment(), LabelAlignment(alignment));
    map.layers().add(layer);
    // A 200x100 extent in a 200x100 image is one pixel per map unit, so the place at (100, 50) is
    // drawn at pixel (100, 50).
    map.setExtent({0, 100, 200, 100});
    map.renderImage(QSize(200, 100));
    const std::vector<PlacedLabel> &labels = map.placedLabels();
    QCOMPARE(labels.size(), size_t(1));
    QCOMPARE(sideOf(labels[0].rect, {100, 50}), side);
}

void TestMapLabels::labelsAvoidEachOtherAndTheEdges_data()
{
    QTest::addColumn<QSize>("size");
    // The codes are those sideOf returns, such as R, L, B, AR or BL.
    QTest::addColumn<QString>("places");   // x,y,name[,rank] in image pixels
    QTest::addColumn<QString>("expected"); // name:side, "-" for a label left out

    QTest::newRow("alone, right of its point") << QSize(300, 60) << "150,30,Wendheim"
                                               << "Wendheim:R";
    QTest::newRow("two side by side") << QSize(300, 20) << "100,10,Dettenbühl;130,10,Wendheim"
                                      << "Dettenbühl:L Wendheim:R";
    QTest::newRow("two one above the other") << QSize(300, 60) << "100,30,Dettenbühl;104,42,Wendheim"
                                             << "Dettenbühl:R Wendheim:L";
    QTest::newRow("dense row") << QSize(300, 60)
                               << "100,30,Märkhausen;110,30,Tannweiler;120,30,Wolfertshausen"
                               << "Märkhausen:L Tannweiler:AR Wolfertshausen:BR";
    QTest::newRow("plus of five")
        << QSize(300, 60) << "150,30,Märkhausen;140,30,Tannweiler;160,30,Wolfertshausen;150,20,Au;150,40,Buch"
        << "Märkhausen:AR Tannweiler:L Wolfertshausen:BR Au:AL Buch:BL";
    QTest::newRow("dense cluster of nine")
        << QSize(300, 80)
        << "140,30,A1;150,30,A2;160,30,A3;140,40,B1;150,40,B2;160,40,B3;140,50,C1;150,50,C2;160,50,C3"
        << "A1:L A2:AR A3:BR B1:BL B2:B B3:- C1:- C2:- C3:-";
    // Without ranks, the earlier feature keeps its place and the overlapping later one is left
    // out.
    QTest::newRow("feature order decides") << QSize(300, 40) << "20,15,Wolfertshausen;30,25,Tannweiler"
                                           << "Wolfertshausen:R Tannweiler:-";
    // With RANG 1 and 2, the feature ranked 2 is placed and the one ranked 1 is left out.
    QTest::newRow("priority field decides") << QSize(300, 40) << "20,15,Wolfertshausen,1;30,25,Tannweiler,2"
                                            << "Wolfertshausen:- Tannweiler:R";
    QTest::newRow("fits only to the left") << QSize(200, 20) << "190,10,Wendheim"
                                           << "Wendheim:L";
    QTest::newRow("left edge") << QSize(300, 60) << "3,30,Sellenhein"
                               << "Sellenhein:R";
    QTest::newRow("right edge") << QSize(300, 60) << "297,30,Sellenhein"
                                << "Sellenhein:L";
    QTest::newRow("top edge") << QSize(300, 60) << "150,3,Sellenhein"
                              << "Sellenhein:BR";
    QTest::newRow("bottom edge") << QSize(300, 60) << "150,57,Sellenhein"
                                 << "Sellenhein:AR";
    QTest::newRow("bottom right corner") << QSize(300, 60) << "297,57,Sellenhein"
                                         << "Sellenhein:AL";
    // A label that cannot fit inside the image on any side is dropped, while its marker is still
    // drawn.
    QTest::newRow("wider than the image") << QSize(40, 40) << "20,20,Wolfertshausen"
                                          << "Wolfertshausen:-";
}

void TestMapLabels::labelsAvoidEachOtherAndTheEdges()
{
    QFETCH(QSize, size);
    QFETCH(QString, places);
    QFETCH(QString, expected);
    const std::vector<fixtures::Place> list = placesOf(places, size.height());
    // A new number for each row, such as places1 and places2, gives every row a fresh file name.
    static int n = 0;
    const QString path = fixtures::writePlaces(m_dir.path(), QStringLiteral("places%1").arg(++n), list);
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(255, 0, 0), 5); // red markers
    layer->setLabelField(QStringLiteral("NAME"));
    layer->setLabelAlignment(LabelAlignment::Right);
    // A place has two commas without a rank and three with one. In
    // "20,15,Wolfertshausen,1;30,25,Tannweiler,2" there are 6 commas, more than 2 × 2, so the RANG
    // field is used.
    if (places.count(QLatin1Char(',')) > 2 * int(list.size()))
        layer->setLabelPriorityField(QStringLiteral("RANG"));
    map.layers().add(layer);
    // The extent matches the image size at one unit per pixel, with y counted upward.
    map.setExtent({0, double(size.height()), double(size.width()), double(size.height())});

    const QImage image = map.renderImage(size);
    const std::vector<PlacedLabel> &labels = map.placedLabels();
    checkLabelsApartAndInside(labels, size);
    QStringList sides;
    for (const fixtures::Place &p : list) {
        const QString name = QString::fromUtf8(p.name);
        // Flips back to image rows: in a 60-pixel-high image, map y 42 is pixel row 18.
        const QPointF at(p.x, size.height() - p.y);
        const auto label =
            std::find_if(labels.begin(), labels.end(), [&](const PlacedLabel &l) { return l.text == name; });
        sides << name + QLatin1Char(':') +
                     (label == labels.end() ? QStringLiteral("-") : sideOf(label->rect, at));
        // The mask drops the alpha byte, which leaves the RGB value that rgbAt is compared by.
        QCOMPARE(rgbAt(image, int(at.x()), int(at.y())), qRgb(255, 0, 0) & 0xffffff); // the marker, always
        if (label != labels.end()) {
            // The map holds a single layer, so its index is 0.
            QCOMPARE(label->layer, 0);
            // The text is drawn where the rectangle says.
            QVERIFY2(darkPixels(image, label->rect.toAlignedRect().intersected(image.rect())) > 10,
                     qPrintable(name + QStringLiteral(" not drawn")));
        }
    }
    QCOMPARE(sides.join(QLatin1Char(' ')), expected);
}

void TestMapLabels::labelsOfAllLayersShareOneSpace()
{
    // The lower layer's label is placed first; the upper one's gives way to it.
    const QString lower =
        fixtures::writePlaces(m_dir.path(), QStringLiteral("lower"), {{100, 10, "Dettenbühl", 0}});
    const QString upper =
        fixtures::writePlaces(m_dir.path(), QStringLiteral("upper"), {{102, 10, "Wendheim", 0}});
    MapControl map;
    for (const QString &path : {lower, upper}) {
        auto layer = load<VectorLayer>(path, QColor(255, 0, 0), 5);
        layer->setLabelField(QStringLiteral("NAME"));
        map.layers().add(layer);
    }
    map.setExtent({0, 20, 300, 20});
    map.renderImage(QSize(300, 20));
    const std::vector<PlacedLabel> &labels = map.placedLabels();
    QCOMPARE(labels.size(), size_t(2));
    QCOMPARE(labels[0].text, QStringLiteral("Dettenbühl"));
    // Dettenbühl's layer was added first yet has index 1, so indices count from the top layer
    // down, while placement starts at the bottom layer.
    QCOMPARE(labels[0].layer, 1);
    QCOMPARE(sideOf(labels[0].rect, {100, 10}), QStringLiteral("R"));
    QCOMPARE(labels[1].text, QStringLiteral("Wendheim"));
    QCOMPARE(labels[1].layer, 0);
    // Dettenbühl has taken the right, so Wendheim, two pixels to its right, moves to the left.
    QCOMPARE(sideOf(labels[1].rect, {102, 10}), QStringLiteral("L"));
}

void TestMapLabels::labelsStayPutWhenPanned()
{
    // A dense, irregular cluster of places with names of many lengths.
    static const char *const kNames[] = {"Au",         "Dettenbühl",     "Wendheim",   "Märkhausen",
                                         "Tannweiler", "Wolfertshausen", "Sellenheim", "Buch",
                                         "Oberlinden", "Kirchstetten"};
    // A fixed seed gives the same cluster on every run. The top 24 bits of the state, divided by
    // 2^24, give a fraction in [0, 1) that is scaled to range.
    quint32 state = 7;
    const auto random = [&state](double range) {
        state = state * 1664525u + 1013904223u;
        return range * double(state >> 8) / double(1u << 24);
    };
    std::vector<fixtures::Place> places;
    for (int i = 0; i < 500; ++i)
        places.push_back({random(1300), random(1000), QByteArray(kNames[i % 10]) + QByteArray::number(i), 0});
    const QString path = fixtures::writePlaces(m_dir.path(), QStringLiteral("cluster"), places);
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(255, 0, 0), 5);
    layer->setLabelField(QStringLiteral("NAME"));
    map.layers().add(layer);
    const QSize size(800, 600);
    // 800 by 600 map units shown in 800x600 pixels, one unit per pixel, which is what lets a pixel
    // shift map directly onto the extent below.
    const MapRect start{250, 800, 800, 600};
    map.setExtent(start);
    map.renderImage(size);
    const std::vector<PlacedLabel> before = map.placedLabels();
    checkLabelsApartAndInside(before, size);
    // With over 40 labels, the comparisons below have enough cases to mean something.
    QVERIFY(before.size() > 40);

    // The same map shows the same labels.
    map.renderImage(size);
    QCOMPARE(map.placedLabels().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        QVERIFY(map.placedLabels()[i].text == before[i].text && map.placedLabels()[i].rect == before[i].rect);

    for (const QPoint shift : {QPoint(17, -11), QPoint(-140, 90), QPoint(1, 0)}) {
        MapRect moved = start;
        // Lowering left by 17 moves the content 17 pixels to the right, and raising top moves it
        // down, which matches translating the old rectangles by shift.
        moved.left -= shift.x(); // one map unit per pixel
        moved.top += shift.y();
        map.setExtent(moved);
        map.renderImage(size);
        const std::vector<PlacedLabel> &after = map.placedLabels();
        checkLabelsApartAndInside(after, size);
        const QRectF image(QPointF(0, 0), QSizeF(size));
        // Far enough from the first image's edges, a label cannot have been moved in from one.
        const QRectF inner = image.adjusted(220, 220, -220, -220);
        int kept = 0;
        for (const PlacedLabel &l : before) {
            const QRectF there = l.rect.translated(shift);
            // Only a label that is still wholly inside the image after the shift must survive;
            // others may be gone.
            if (!image.contains(there))
                continue;
            const auto same = std::find_if(after.begin(), after.end(),
                                           [&](const PlacedLabel &a) { return a.text == l.text; });
            QVERIFY2(same != after.end(), qPrintable(l.text + QStringLiteral(" lost")));
            // Only labels at least 220 pixels from every edge must keep their exact position;
            // nearer the edges, labels moved in from outside may push others around.
            if (inner.contains(l.rect)) {
                QVERIFY2(std::abs(same->rect.left() - there.left()) < 1e-6 &&
                             std::abs(same->rect.top() - there.top()) < 1e-6,
                         qPrintable(l.text + QStringLiteral(" moved")));
                ++kept;
            }
        }
        // For the (17, -11) and (1, 0) shifts, at least one exact match must be found. The (-140,
        // 90) shift has a Manhattan length of 230 and is excused.
        QVERIFY(shift.manhattanLength() > 200 || kept > 0);
    }
}

void TestMapLabels::polygonLabelLiesInItsArea_data()
{
    // Shapes whose bounding box's centre (50, 50) lies outside their area; `gaps` are the
    // parts of the box (0, 0)-(100, 100) that do not belong to it.
    QTest::addColumn<QByteArray>("wkt");
    QTest::addColumn<QList<QRectF>>("gaps");
    QTest::newRow("ring with a hole")
        << QByteArray("POLYGON((0 0,100 0,100 100,0 100,0 0),(20 20,80 20,80 80,20 80,20 20))")
        << QList<QRectF>{QRectF(20, 20, 60, 60)};
    QTest::newRow("C shape") << QByteArray("POLYGON((0 0,100 0,100 30,30 30,30 70,100 70,100 100,0 100,0 0))")
                             << QList<QRectF>{QRectF(30, 30, 70, 40)};
    QTest::newRow("two islands")
        << QByteArray("MULTIPOLYGON(((0 0,30 0,30 100,0 100,0 0)),((70 0,100 0,100 100,70 100,70 0)))")
        << QList<QRectF>{QRectF(30, 0, 40, 100)};
}

void TestMapLabels::polygonLabelLiesInItsArea()
{
    QFETCH(QByteArray, wkt);
    QFETCH(QList<QRectF>, gaps);
    // The first character of the data tag goes through QString::number as an int, so "ring with a
    // hole" gives area_114 and "C shape" gives area_67, one distinct file per row.
    const QString name = QStringLiteral("area_") + QString::number(QTest::currentDataTag()[0]);
    const QString path = fixtures::writeShapefile(m_dir.path(), name, {{wkt.constData(), "Fläche"}});
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(200, 200, 200), 1);
    QCOMPARE(layer->geometry(), VectorLayer::Geometry::Polygon);
    layer->setLabelField(QStringLiteral("NAME"));
    map.layers().add(layer);
    map.setExtent({-10, 110, 120, 120}); // 2 pixels per metre
    map.renderImage(QSize(240, 240));
    const std::vector<PlacedLabel> &labels = map.placedLabels();
    QCOMPARE(labels.size(), size_t(1));
    // The label's centre, in map units, lies in the area, a few metres clear of its edges.
    const QPointF c = labels[0].rect.center();
    // Turns pixels back into map units at 2 pixels per unit with y flipped, so pixel (120, 120)
    // becomes (50, 50), the box centre.
    const QPointF at(-10 + c.x() / 2, 110 - c.y() / 2);
    // The centre must lie 3 units inside the shape's bounding box.
    QVERIFY2(QRectF(3, 3, 94, 94).contains(at), qPrintable(QStringLiteral("%1 %2").arg(at.x()).arg(at.y())));
    for (const QRectF &gap : gaps)
        QVERIFY2(!gap.adjusted(-3, -3, 3, 3).contains(at), qPrintable(QStringLiteral("%1 %2").arg(at.x()).arg(at.y())));
}

QTEST_MAIN(TestMapLabels)
#include "test_mapcontrol_labels.moc"

void TestMapLabels::denseLayerLabelledAcrossTheView()
{
    // Far more labelled points than any view can name: labels across the whole view, apart,
    // as many as the view has room for; a zoomed view names the points in it.
    quint32 state = 11;
    // Seed 11 gives the same 100000 points on every run.
    const auto random = [&state](double range) {
        state = state * 1664525u + 1013904223u;
        return range * double(state >> 8) / double(1u << 24);
    };
    std::vector<fixtures::Place> places;
    for (int i = 0; i < 100000; ++i)
        places.push_back({random(2000), random(1000), "Ort" + QByteArray::number(i), 0});
    const QString path = fixtures::writePlaces(m_dir.path(), QStringLiteral("dense"), places);
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(255, 0, 0), 3);
    layer->setLabelField(QStringLiteral("NAME"));
    map.layers().add(layer);
    const QSize size(800, 400);
    // 2000 by 1000 units in 800x400 pixels is 2.5 units per pixel.
    map.setExtent({0, 1000, 2000, 1000});
    map.renderImage(size);
    const std::vector<PlacedLabel> all = map.placedLabels();
    checkLabelsApartAndInside(all, size);
    int quadrants[4] = {};
    for (const PlacedLabel &l : all)
        ++quadrants[(l.rect.center().x() < 400 ? 0 : 1) + (l.rect.center().y() < 200 ? 0 : 2)];
    for (const int q : quadrants)
        QVERIFY2(q >= 20, qPrintable(QStringLiteral("a quarter with %1 labels").arg(q)));
    // No more than one label in a short label's room: far fewer than the points.
    QVERIFY(all.size() <= size_t(800 * 400 / (40 * 16)));

    // 5 % of the width: about 250 points, named where there is room.
    map.setExtent({950, 525, 100, 50});
    // 100 by 50 units in 800 pixels is 8 pixels per unit, and that area holds 1/400 of the points.
    map.renderImage(size);
    const std::vector<PlacedLabel> zoomed = map.placedLabels();
    checkLabelsApartAndInside(zoomed, size);
    QVERIFY2(zoomed.size() >= 80, qPrintable(QString::number(zoomed.size())));
}
