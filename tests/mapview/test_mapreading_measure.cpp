#include "mapreadingfixture.h"

#include "mapreading.h"

#include <QCheckBox>
#include <QPointer>
#include <QtTest>

using namespace mapreadingtest;

// Distances and areas measured: the sums, by mouse and keys, through zooming and closing.
class TestMapReadingMeasure : public MapReadingFixture {
    Q_OBJECT
private slots:
    void init() { openFolder(); }
    void cleanup() { closeFolder(); }

    void measureRightTriangle_data();
    void measureRightTriangle();
    void measureByMouseAndKeys();
    void measureSurvivesZoomAndGoesWithNewOne();
    void measureRunningWhenWindowCloses();
    void figureHidesNoName();
};

void TestMapReadingMeasure::measureRightTriangle_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("area");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("clockwise");
    QTest::newRow("distance") << int(MeasureTool::Mode::Distance) << 3500.0 << 0.0 << "Strecke 3,50 km"
                              << false;
    QTest::newRow("area") << int(MeasureTool::Mode::Area) << 6000.0 << 1.5e6
                          << "Fläche 1,50 km² (150 ha)\nUmfang 6,00 km" << false;
    // The same triangle clicked the other way round has the same area.
    QTest::newRow("area clicked clockwise") << int(MeasureTool::Mode::Area) << 6000.0 << 1.5e6
                                            << "Fläche 1,50 km² (150 ha)\nUmfang 6,00 km" << true;
}

void TestMapReadingMeasure::measureRightTriangle()
{
    QFETCH(int, mode);
    QFETCH(double, length);
    QFETCH(double, area);
    QFETCH(QString, text);
    QFETCH(bool, clockwise);
    // Legs of 1500 m and 2000 m, a hypotenuse of 2500 m, in Gauss-Krüger coordinates: east,
    // then north (counter-clockwise), or north-east, then south (clockwise).
    mapcontrol::MapControl map;
    MeasureTool tool(&map);
    tool.start(MeasureTool::Mode(mode));
    const QPointF a(3485000, 5442000);
    const QList<QPointF> counterClockwise{a, a + QPointF(1500, 0), a + QPointF(1500, 2000)};
    const QList<QPointF> clockwiseOrder{a, a + QPointF(1500, 2000), a + QPointF(1500, 0)};
    for (const QPointF &p : clockwise ? clockwiseOrder : counterClockwise)
        tool.addPoint(p);
    tool.finish();
    QVERIFY(!tool.isRunning());
    QCOMPARE(tool.length(), length);
    QCOMPARE(tool.area(), area);
    QCOMPARE(tool.text(), text);
    QCOMPARE(MeasureTool::formatLength(523.4), QStringLiteral("523 m"));
    QCOMPARE(MeasureTool::formatArea(452500), QStringLiteral("45,25 ha"));
}

void TestMapReadingMeasure::measureByMouseAndKeys()
{
    TPictView *w = openFixture();
    // 10 m to a pixel.
    const MapRect e{3480000, 5450000, 4160, 4160};
    w->map()->setExtent(e);
    w->map()->refresh();
    QCOMPARE(w->map()->extent(), e);
    m_frame->syncExt(MapRect{1, 2, 3, 4});
    contextMenu(w, QStringLiteral("Fläche messen"), this);
    MeasureTool *tool = w->reading()->measureTool();
    QVERIFY(tool->isRunning());
    QCOMPARE(tool->mode(), MeasureTool::Mode::Area);
    w->setTool(TPictView::Tool::ZoomOut); // it gets no click while measuring
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(250, 300));
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(390, 20)); // a wrong point
    QTest::keyClick(w->map(), Qt::Key_Backspace);                     // taken back
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(250, 100));
    QTest::mouseDClick(w->map(), Qt::LeftButton, {}, QPoint(250, 100)); // ends it
    QVERIFY(!tool->isRunning());
    QCOMPARE(tool->points().size(), 3);
    QCOMPARE(tool->area(), 1.5e6);
    QCOMPARE(tool->length(), 6000.0);
    // No click reached the zoom-out tool: the map and the shared extent are as they were.
    QCOMPARE(w->map()->extent(), e);
    QCOMPARE(m_frame->sharedExtent(), (MapRect{1, 2, 3, 4}));
    // The line is drawn over the map.
    const QImage shown = w->map()->grab().toImage();
    const qreal dpr = shown.devicePixelRatio();
    const QColor edge = shown.pixelColor(int(175 * dpr), int(300 * dpr));
    QVERIFY2(edge.red() > 150 && edge.green() < 80, qPrintable(edge.name()));

    // Distance, ended with Enter; Esc cancels a running one.
    w->setTool(TPictView::Tool::None);
    contextMenu(w, QStringLiteral("Strecke messen"), this);
    QVERIFY(tool->isRunning());
    QCOMPARE(tool->points().size(), 0); // the area went
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(250, 300));
    QTest::keyClick(w->map(), Qt::Key_Return);
    QCOMPARE(tool->text(), QStringLiteral("Strecke 1,50 km"));
    contextMenu(w, QStringLiteral("Strecke messen"), this);
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::keyClick(w->map(), Qt::Key_Escape);
    QVERIFY(!tool->hasMeasurement());
    QCOMPARE(w->map()->extent(), e);
}

void TestMapReadingMeasure::measureSurvivesZoomAndGoesWithNewOne()
{
    TPictView *w = openFixture();
    MeasureTool *tool = w->reading()->measureTool();
    tool->start(MeasureTool::Mode::Distance);
    tool->addPoint(QPointF(m_raster.left, m_raster.top));
    tool->addPoint(QPointF(m_raster.right(), m_raster.top));
    tool->finish();
    w->map()->setFocus();
    QTest::keyClick(w->map(), Qt::Key_Plus); // zoom in
    QTest::keyClick(w->map(), Qt::Key_Left); // pan
    QCOMPARE(tool->points().size(), 2);
    QCOMPARE(tool->length(), 500.0);
    // Esc with nothing running keeps it.
    QTest::keyClick(w->map(), Qt::Key_Escape);
    QVERIFY(tool->hasMeasurement());
    tool->start(MeasureTool::Mode::Area);
    QVERIFY(tool->points().isEmpty());
    QPointer<MeasureTool> gone(tool);
    w->closeForm();
    QTRY_VERIFY(gone.isNull());
}

// The map, while destroyed, still sends its widget events (a leave for the cursor over it)
// to the running tool, which must not treat it as a map any more; the sanitizer build
// (scripts/test --sanitize) reports any call into it.
void TestMapReadingMeasure::measureRunningWhenWindowCloses()
{
    TPictView *w = openFixture();
    MeasureTool *tool = w->reading()->measureTool();
    tool->start(MeasureTool::Mode::Area);
    QTest::mouseMove(w->map(), QPoint(100, 100));
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(w->map(), QPoint(200, 150));
    QVERIFY(tool->isRunning());
    QCOMPARE(tool->points().size(), 1);
    QPointer<MeasureTool> gone(tool);
    QPointer<TPictView> window(w);
    w->closeForm();
    QTRY_VERIFY(window.isNull());
    QVERIFY(gone.isNull());
}

// A distance ending just above and left of a place's name: the figure goes where it hides
// none of the names.
void TestMapReadingMeasure::figureHidesNoName()
{
    TPictView *w = openFixture();
    w->orientationBox(OrientationLayers::PlaceNames)->setChecked(true);
    w->map()->refresh();
    const std::vector<mapcontrol::PlacedLabel> labels = w->map()->placedLabels();
    QVERIFY(labels.size() > 5);
    MeasureTool *tool = w->reading()->measureTool();
    int checked = 0;
    for (size_t k = 0; k < labels.size() && checked < 12; ++k) {
        const QRectF name = labels[k].rect;
        const QPointF end = name.topLeft() - QPointF(12, 12);
        if (end.x() < 60 || end.y() < 40 || name.right() > w->map()->width() - 5 ||
            name.bottom() > w->map()->height() - 5)
            continue;
        // By the context menu and clicks, as the reader measures.
        contextMenu(w, QStringLiteral("Strecke messen"), this);
        QTest::mouseClick(w->map(), Qt::LeftButton, {}, (end - QPointF(50, 0)).toPoint());
        QTest::mouseClick(w->map(), Qt::LeftButton, {}, end.toPoint());
        QTest::keyClick(w->map(), Qt::Key_Return);
        QVERIFY(!tool->isRunning());
        w->map()->renderImage(w->map()->size());
        const QRectF box = tool->textBox();
        QVERIFY(!box.isEmpty());
        for (const mapcontrol::PlacedLabel &l : w->map()->placedLabels()) {
            const QRectF both = box.intersected(l.rect);
            QVERIFY2(both.width() < 1 || both.height() < 1,
                     qPrintable(QStringLiteral("%1 / %2: box %3,%4 %5x%6, name %7,%8 %9x%10")
                                    .arg(labels[k].text, l.text)
                                    .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                    .arg(l.rect.x()).arg(l.rect.y()).arg(l.rect.width()).arg(l.rect.height())));
        }
        ++checked;
    }
    QVERIFY(checked > 3);
}

QTEST_MAIN(TestMapReadingMeasure)
#include "test_mapreading_measure.moc"
