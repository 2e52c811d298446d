// The book's figures published for MapServer: the mapfile loads, every figure and orientation
// layer is offered, and a GetMap shows the colours the viewer draws at the same places.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <ogr_spatialref.h>

#include <memory>

// Runs the built tools as child processes. initTestCase publishes the data folder once into m_out,
// and the checks either query that output through the mapserv CGI or publish small folders of
// their own.
class TestPublish : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void capabilitiesOfferEveryFigure();
    void legendTextsWithQuotesStayInTheirString();
    void getMapShowsTheViewersColours_data();
    void getMapShowsTheViewersColours();
    void refusesAFolderWithoutFigures();

private:
    // Sends the query to the folder that initTestCase published.
    QByteArray mapserv(const QString &query, QByteArray *contentType) const
    {
        return mapservOf(m_out, query, contentType);
    }
    QByteArray mapservOf(const QString &published, const QString &query, QByteArray *contentType) const;
    // Tools and data are both found under the build folder named by the PELARIX_BUILD_DIR
    // environment variable.
    static QString tool(const QString &name)
    {
        return qEnvironmentVariable("PELARIX_BUILD_DIR") + QLatin1Char('/') + name;
    }
    static QString dataDir() { return qEnvironmentVariable("PELARIX_BUILD_DIR") + QStringLiteral("/data"); }

    // Holds the published folder and the viewer's renderings, and is removed together with the
    // test object.
    QTemporaryDir m_dir;
    // Output folder of the single publish run in initTestCase, which every mapserv() query reads.
    QString m_out;
    // Set once in initTestCase; mapservOf starts this executable for every request.
    QString m_mapserv;
};

void TestPublish::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_mapserv = QStandardPaths::findExecutable(QStringLiteral("mapserv"));
    // If mapserv is not on PATH, /usr/lib/cgi-bin is searched next, since a CGI binary can live
    // outside PATH.
    if (m_mapserv.isEmpty())
        m_mapserv = QStandardPaths::findExecutable(QStringLiteral("mapserv"), {QStringLiteral("/usr/lib/cgi-bin")});
    // scripts/setup.sh installs MapServer; without it this test would prove nothing.
    QVERIFY2(!m_mapserv.isEmpty(), "mapserv (cgi-mapserver) is not installed");
    // The served folder is not created here; its path is handed to the publish tool as the output
    // folder.
    m_out = m_dir.filePath(QStringLiteral("served"));
    QProcess p;
    p.start(tool(QStringLiteral("pelarix-publish")), {dataDir(), m_out});
    // Publishing the whole data folder may take up to two minutes. A timeout or a non-zero exit
    // fails initTestCase, and every later check depends on m_out.
    QVERIFY(p.waitForFinished(120000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

// One request through MapServer's CGI, as a web server would pass it.
QByteArray TestPublish::mapservOf(const QString &published, const QString &query, QByteArray *contentType) const
{
    QProcess p;
    // mapserv takes its request from the CGI environment, not from arguments.
    // MAPSERVER_CONFIG_FILE points at the published folder's mapserver.conf, QUERY_STRING carries
    // the WMS parameters, and the server name, port and script name are set as a web server would
    // set them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAPSERVER_CONFIG_FILE"), published + QStringLiteral("/mapserver.conf"));
    env.insert(QStringLiteral("REQUEST_METHOD"), QStringLiteral("GET"));
    env.insert(QStringLiteral("QUERY_STRING"), query);
    env.insert(QStringLiteral("SERVER_NAME"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("SERVER_PORT"), QStringLiteral("8080"));
    env.insert(QStringLiteral("SCRIPT_NAME"), QStringLiteral("/wms"));
    p.setProcessEnvironment(env);
    p.start(m_mapserv, {});
    // On a hang the body is empty and *contentType is left untouched, so the caller's type check
    // fails.
    if (!p.waitForFinished(120000))
        return {};
    const QByteArray out = p.readAllStandardOutput();
    // CGI output is the header block, a blank line (CRLF CRLF), then the body. A reply without
    // that separator counts as empty.
    const qsizetype end = out.indexOf("\r\n\r\n");
    if (end < 0)
        return {};
    *contentType = out.left(end).trimmed();
    // The +4 skips the four separator bytes.
    return out.mid(end + 4);
}

void TestPublish::capabilitiesOfferEveryFigure()
{
    QByteArray type;
    const QByteArray caps = mapserv(QStringLiteral("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities"), &type);
    QVERIFY2(type.contains("text/xml") && !caps.contains("ServiceException"), caps.left(2000).constData());
    // Any WARNING text in the XML fails the test, even when no ServiceException is present.
    QVERIFY2(!caps.contains("WARNING"), caps.left(3000).constData());

    QStringList names;
    QMap<QString, QString> titles;
    QXmlStreamReader xml(caps);
    QString lastName;
    // Each Title is paired with the Name read just before it. Clearing lastName stops a later
    // Title that has no Name of its own from overwriting that pair.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Name")) {
            lastName = xml.readElementText();
            names << lastName;
        } else if (xml.isStartElement() && xml.name() == QLatin1String("Title") && !lastName.isEmpty()) {
            titles[lastName] = xml.readElementText();
            lastName.clear();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    // The expected layers come from the data folder itself: each abbNNN.tif must be offered under
    // its file name minus ".tif", so abb525.tif becomes abb525. The fixed count of 38 fails if the
    // folder holds more or fewer figures.
    const QStringList tifs = QDir(dataDir() + QStringLiteral("/tifs")).entryList({QStringLiteral("abb*.tif")});
    QCOMPARE(tifs.size(), 38);
    for (const QString &tif : tifs)
        QVERIFY2(names.contains(tif.chopped(4)), qPrintable(tif));
    // Besides the figures, these eight fixed layer names must be offered.
    for (const char *o : {"wld", "sfl", "gre", "str", "gew", "ort1", "ort2", "ortsnamen"})
        QVERIFY2(names.contains(QLatin1String(o)), o);
    // Titles are the figures' captions, umlauts intact.
    QVERIFY(titles.value(QStringLiteral("abb525")).startsWith(QStringLiteral("Abb. CD.5.2.5")));
    QCOMPARE(titles.value(QStringLiteral("sfl")), QStringLiteral("Siedlungsfläche"));

    // The legend graphic has a key for each legend entry.
    const QByteArray legend = mapserv(QStringLiteral("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetLegendGraphic&"
                                                     "FORMAT=image/png&SLD_VERSION=1.1.0&LAYER=abb525"),
                                      &type);
    QVERIFY2(type.contains("image/png"), legend.left(500).constData());
    // fromData returns a null image for bytes that are not a readable PNG.
    const QImage key = QImage::fromData(legend);
    QVERIFY(!key.isNull());
    QVERIFY(key.height() >= 10 * 16);
}

// Builds its own small data folder so that one figure's legend file can carry text with quotes and
// a backslash.
void TestPublish::legendTextsWithQuotesStayInTheirString()
{
    // A legend text with quotes and a backslash must not end the mapfile's string early.
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("tifs")));
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("shapes")));
    const QString figure = data.filePath(QStringLiteral("tifs/abb999.tif"));
    // The abb525 raster is copied under the name abb999 and serves as the figure for the legend
    // written below.
    QVERIFY(QFile::copy(dataDir() + QStringLiteral("/tifs/abb525.tif"), figure));
    // The gre shapefile is copied with all four of its files.
    for (const char *ext : {"shp", "shx", "dbf", "prj"}) {
        const QString name = QStringLiteral("gre.") + QLatin1String(ext);
        QVERIFY(QFile::copy(dataDir() + QStringLiteral("/shapes/") + name, data.filePath(QStringLiteral("shapes/")) + name));
    }
    QFile leg(data.filePath(QStringLiteral("tifs/abb999.leg")));
    QVERIFY(leg.open(QIODevice::WriteOnly));
    // The lines end in CRLF. The first entry's text holds two double quotes and a backslash, and
    // the last line is END.
    leg.write("1 255 0 0 \"Hang\" \\ steil\r\n2 0 0 255 END\r\n");
    leg.close();
    const QString out = data.filePath(QStringLiteral("out"));
    QProcess p;
    p.start(tool(QStringLiteral("pelarix-publish")), {data.path(), out});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);

    QByteArray type;
    const QByteArray caps = mapservOf(out, QStringLiteral("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities"), &type);
    // Passing here means mapserv loaded the generated mapfile and lists abb999 without a
    // ServiceException.
    QVERIFY2(caps.contains("<Name>abb999</Name>") && !caps.contains("ServiceException"), caps.left(2000).constData());
}

// Three figures, each requested in the Gauss-Krüger system EPSG:31467 and in Web Mercator
// EPSG:3857, give six rows.
void TestPublish::getMapShowsTheViewersColours_data()
{
    QTest::addColumn<QString>("figure");
    QTest::addColumn<int>("epsg");
    for (const char *f : {"525", "442", "5312"}) {
        QTest::addRow("%s in EPSG:31467", f) << QString::fromLatin1(f) << 31467;
        QTest::addRow("%s in EPSG:3857", f) << QString::fromLatin1(f) << 3857;
    }
}

void TestPublish::getMapShowsTheViewersColours()
{
    QFETCH(QString, figure);
    QFETCH(int, epsg);
    // The figures' extent, in the asked system: a box about the region's centre.
    double minX = 3470000, minY = 5424000, maxX = 3500000, maxY = 5460000;
    // For other systems only the two corners are transformed. Traditional GIS order keeps x as
    // easting and y as northing on both sides, whatever axis order the EPSG definitions declare.
    if (epsg != 31467) {
        OGRSpatialReference gk, to;
        gk.importFromEPSG(31467);
        to.importFromEPSG(epsg);
        gk.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&gk, &to));
        // A null transformation means the two systems could not be related.
        QVERIFY(t);
        double x[2] = {minX, maxX}, y[2] = {minY, maxY};
        QVERIFY(t->Transform(2, x, y));
        minX = x[0], maxX = x[1], minY = y[0], maxY = y[1];
    }
    const int width = 600;
    // The height keeps the box's aspect ratio. In EPSG:31467 the box is 30,000 by 36,000 m, so
    // width 600 gives 600 * 36000 / 30000 = 720 pixels.
    const int height = int(std::lround(width * (maxY - minY) / (maxX - minX)));
    // WMS 1.3.0 gives EPSG:31467 northing first.
    const QString bbox = epsg == 31467 ? QStringLiteral("%2,%1,%4,%3") : QStringLiteral("%1,%2,%3,%4");
    QByteArray type;
    const QByteArray png =
        mapserv(QStringLiteral("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=abb%1&STYLES=&CRS=EPSG:%2&"
                               "BBOX=%3&WIDTH=%4&HEIGHT=%5&FORMAT=image/png")
                    .arg(figure)
                    .arg(epsg)
                    .arg(bbox.arg(minX, 0, 'f', 3).arg(minY, 0, 'f', 3).arg(maxX, 0, 'f', 3).arg(maxY, 0, 'f', 3))
                    .arg(width)
                    .arg(height),
                &type);
    QVERIFY2(type.contains("image/png"), png.left(1000).constData());
    const QImage served = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32);
    // mapserv must render exactly the requested size, or the pixel-by-pixel comparison below would
    // misalign.
    QCOMPARE(served.size(), QSize(width, height));

    // The viewer's renderer draws the same figure, extent and size into a PNG next to the
    // published folder.
    const QString viewerPng = m_dir.filePath(QStringLiteral("viewer-%1-%2.png").arg(figure).arg(epsg));
    // --extent is given as minX, maxY, then the box's width maxX - minX and its height maxY -
    // minY.
    QStringList args{QStringLiteral("--size"), QStringLiteral("%1x%2").arg(width).arg(height),
                     QStringLiteral("--extent"),
                     QStringLiteral("%1,%2,%3,%4").arg(minX, 0, 'f', 3).arg(maxY, 0, 'f', 3).arg(maxX - minX, 0, 'f', 3).arg(maxY - minY, 0, 'f', 3),
                     QStringLiteral("--out"), viewerPng};
    // --own is passed only outside EPSG:31467, carrying the requested EPSG code.
    if (epsg != 31467)
        args << QStringLiteral("--own") << QString::number(epsg);
    args << dataDir() + QStringLiteral("/tifs/abb") + figure + QStringLiteral(".tif");
    QProcess r;
    r.start(tool(QStringLiteral("pelarix-render")), args);
    QVERIFY(r.waitForFinished(120000));
    QVERIFY2(r.exitCode() == 0, r.readAllStandardError().constData());
    const QImage viewer = QImage(viewerPng).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(viewer.size(), served.size());

    // Where the viewer shows one colour over 5 x 5 pixels, the cell lies well inside: the
    // server must show that colour there too.
    int compared = 0, differ = 0;
    QString first;
    // Samples every 7th pixel, starting 4 pixels in from each edge, so the ±2 window never leaves
    // the image. At 600 x 720 that gives 85 x 102 samples.
    for (int y = 4; y < height - 4; y += 7) {
        for (int x = 4; x < width - 4; x += 7) {
            const QRgb c = viewer.pixel(x, y);
            // Transparent and pure white viewer pixels are skipped, so only drawn colours are
            // compared.
            bool uniform = qAlpha(c) == 255 && c != qRgb(255, 255, 255);
            for (int dy = -2; uniform && dy <= 2; ++dy)
                for (int dx = -2; uniform && dx <= 2; ++dx)
                    uniform = viewer.pixel(x + dx, y + dy) == c;
            if (!uniform)
                continue;
            ++compared;
            const QRgb s = served.pixel(x, y);
            // The server's pixel must be opaque and match in red, green and blue. The viewer's
            // alpha is already known to be 255 here.
            if (qAlpha(s) != 255 || qRed(s) != qRed(c) || qGreen(s) != qGreen(c) || qBlue(s) != qBlue(c)) {
                // Only the first mismatch is described; later ones are just counted.
                if (++differ == 1)
                    first = QStringLiteral("(%1,%2): viewer %3, server %4")
                                .arg(x)
                                .arg(y)
                                .arg(QColor(c).name(QColor::HexArgb), QColor::fromRgba(s).name(QColor::HexArgb));
            }
        }
    }
    // Requiring more than 500 compared samples stops a blank or nearly blank rendering from
    // passing with nothing compared.
    QVERIFY2(compared > 500, qPrintable(QString::number(compared)));
    QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 of %2 differ, first %3").arg(differ).arg(compared).arg(first)));
}

// A data folder whose tifs folder is empty must make the publish tool exit with 1 and name the
// reason on stderr. It must also leave no pelarix.map behind.
void TestPublish::refusesAFolderWithoutFigures()
{
    QTemporaryDir empty;
    QVERIFY(QDir(empty.path()).mkpath(QStringLiteral("tifs")));
    QProcess p;
    p.start(tool(QStringLiteral("pelarix-publish")), {empty.path(), empty.filePath(QStringLiteral("out"))});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("keine Abbildung"));
    QVERIFY(!QFile::exists(empty.filePath(QStringLiteral("out/pelarix.map"))));
}

QTEST_GUILESS_MAIN(TestPublish)
#include "test_publish.moc"
