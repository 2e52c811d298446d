// Map services as layers: capabilities read right or refused with a clear message, a served
// figure drawn where the figure itself lies (WMS and WMTS from scripts/serve on 127.0.0.1),
// its tiles kept for when the server has stopped, and a tile cache that keeps to its limit.
#include "imagelayer.h"
#include "mapcontrol.h"
#include "remote.h"
#include "services.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

#include <memory>

using namespace mapcontrol;

class TestServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void capabilitiesRead_data();
    void capabilitiesRead();
    void collectionsRead();
    void featureInfoShortened_data();
    void featureInfoShortened();
    void answersThatAreNoServiceAreTold_data();
    void answersThatAreNoServiceAreTold();
    void servedFigureLiesOnTheFigure_data();
    void servedFigureLiesOnTheFigure();
    void stoppedServerKeepsCachedTiles();
    void cacheKeepsItsLimit();

private:
    // Renders the layer into a fresh MapControl at kView and kSize, converted to ARGB32 so that
    // pixel() values of the reference figure and of a served image compare directly.
    QImage draw(const std::shared_ptr<ImageLayer> &layer);
    // Returns either the path of a written description file or an error text prefixed with "!", so
    // callers tell the two apart by the first character alone.
    QString describe(const QString &url, const QString &name);

    // Lives for the whole test case; its "kacheln" subdirectory is the tile cache handed to every
    // description written by describe(), which is why tiles drawn in one slot can still be found
    // after the server has stopped.
    QTemporaryDir m_dir;
    // Started once in initTestCase and shared by every slot that talks to m_base; stopped either
    // by stoppedServerKeepsCachedTiles or in cleanupTestCase.
    QProcess m_serve;
    QString m_base;
    QImage m_figure; // the figure itself, drawn from its file
};

namespace {

// A part of the region with fields, rivers and villages: cells of 50 m about 4 pixels wide.
const MapRect kView{3478000, 5452000, 8000, 8000};
// Square like kView, so the scale is the same on both axes: 8000 m over 640 px gives 12.5 m per
// pixel.
const QSize kSize(640, 640);

} // namespace

void TestServices::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The figure as the map windows draw it, for comparing.
    auto figure = std::make_shared<ImageLayer>();
    // The path is built from PELARIX_BUILD_DIR; if that variable is unset, the path starts at
    // "/data" and the isValid() check below fails the whole test case.
    figure->setFile(qEnvironmentVariable("PELARIX_BUILD_DIR") + QStringLiteral("/data/tifs/abb525.tif"));
    QVERIFY(figure->isValid());
    // Drawn before the server is started, so the reference does not depend on the service.
    m_figure = draw(figure);

    // Only the number is kept: it is passed to the script with --port, and the probe must close
    // first so that the script can bind it.
    QTcpServer probe; // a free port, given back at once
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELARIX_BUILD"), qEnvironmentVariable("PELARIX_BUILD_DIR"));
    m_serve.setProcessEnvironment(env);
    m_serve.setProcessChannelMode(QProcess::MergedChannels);
    // --no-build makes the script use the build directory given in PELARIX_BUILD rather than
    // building first.
    m_serve.start(qEnvironmentVariable("PELARIX_SOURCE_DIR") + QStringLiteral("/scripts/serve"),
                  {QStringLiteral("--no-build"), QStringLiteral("--port"), QString::number(port)});
    QVERIFY(m_serve.waitForStarted());
    QByteArray said;
    // readAll() returns only what arrived since its last call, so the output is collected in said;
    // the wait ends when "Laufordner:" appears or the process has exited, so a script that fails
    // early ends the wait at once instead of after 60 s.
    QTRY_VERIFY_WITH_TIMEOUT((said += m_serve.readAll()).contains("Laufordner:") ||
                                 m_serve.state() == QProcess::NotRunning,
                             60000);
    // On failure all of the script's merged stdout and stderr is shown as the message.
    QVERIFY2(said.contains("Laufordner:"), said.constData());
    m_base = QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void TestServices::cleanupTestCase()
{
    // Skips the stop when the server already exited or was terminated by
    // stoppedServerKeepsCachedTiles.
    if (m_serve.state() != QProcess::NotRunning) {
        m_serve.terminate();
        m_serve.waitForFinished(20000);
    }
}

QImage TestServices::draw(const std::shared_ptr<ImageLayer> &layer)
{
    MapControl map;
    map.resize(kSize);
    map.layers().add(layer);
    map.setExtent(kView);
    return map.renderImage(kSize).convertToFormat(QImage::Format_ARGB32);
}

QString TestServices::describe(const QString &url, const QString &name)
{
    QString error;
    const services::Service s = services::read(url, &error);
    if (!error.isEmpty())
        return QStringLiteral("!") + error;
    for (const services::ServiceLayer &l : s.layers) {
        if (l.name != name)
            continue;
        // The numeric kind is part of the name, so the same layer name read from a WMS and from a
        // WMTS gets two separate files in m_dir.
        const QString path = m_dir.filePath(name + QString::number(int(s.kind)) + QLatin1String(services::kSuffix));
        // 64 << 20 is 67 108 864, passed along with the shared cache directory.
        if (!services::writeDescription(s, l, 31467, path, m_dir.filePath(QStringLiteral("kacheln")), 64 << 20, &error))
            return QStringLiteral("!") + error;
        return path;
    }
    // Reached when the service was read but offers no layer with exactly this name.
    return QStringLiteral("!no layer ") + name;
}

void TestServices::capabilitiesRead_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("kind");
    // Entries are joined by ';', the systems of one layer by '|', and ':' separates name, systems
    // and queryable flag; since names and systems contain ':' themselves, the string is only ever
    // compared whole.
    QTest::addColumn<QString>("layers"); // name:crs|crs:queryable;...
    // In the nested WMS row the first layer is dop: it gets EPSG:31467 and EPSG:3857 from "Alles"
    // followed by its own EPSG:25832, and queryable 1 from it, while alkis sets queryable 0 and
    // has only the inherited systems.
    QTest::addColumn<QString>("legend"); // of the first layer

    // Systems add up from the outer layers, queryable is taken over, unnamed groups are no layer.
    QTest::newRow("WMS 1.1.1, nested") << QStringLiteral(R"(<?xml version="1.0"?>
<WMT_MS_Capabilities version="1.1.1"><Service><Title>Amt</Title></Service><Capability>
 <Layer queryable="1"><Title>Alles</Title><SRS>EPSG:31467 EPSG:3857</SRS>
  <Layer><Name>dop</Name><Title>Luftbild</Title><SRS>EPSG:25832</SRS>
   <BoundingBox SRS="EPSG:31467" minx="3470000" miny="5424000" maxx="3500000" maxy="5460000"/>
   <Style><Name>default</Name><LegendURL><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://x/leg.png"/></LegendURL></Style>
  </Layer>
  <Layer queryable="0"><Name>alkis</Name><Title>Flurstücke</Title></Layer>
 </Layer></Capability></WMT_MS_Capabilities>)")
                                        << int(services::Kind::Wms)
                                        << QStringLiteral("dop:EPSG:31467|EPSG:3857|EPSG:25832:1;alkis:EPSG:31467|EPSG:3857:0")
                                        << QStringLiteral("http://x/leg.png");
    // The layer's systems come from its linked tile matrix sets in link order, written exactly as
    // in SupportedCRS; the urn form is not rewritten. Without a queryable attribute the flag is 0
    // and without a legend the URL is empty.
    QTest::newRow("WMTS") << QStringLiteral(R"(<?xml version="1.0"?>
<Capabilities xmlns="http://www.opengis.net/wmts/1.0" xmlns:ows="http://www.opengis.net/ows/1.1">
 <ows:ServiceIdentification><ows:Title>Kacheln</ows:Title></ows:ServiceIdentification>
 <Contents>
  <Layer><ows:Title>Boden</ows:Title><ows:Identifier>boden</ows:Identifier>
   <TileMatrixSetLink><TileMatrixSet>merc</TileMatrixSet></TileMatrixSetLink>
   <TileMatrixSetLink><TileMatrixSet>gk3</TileMatrixSet></TileMatrixSetLink></Layer>
  <TileMatrixSet><ows:Identifier>merc</ows:Identifier><ows:SupportedCRS>EPSG:3857</ows:SupportedCRS></TileMatrixSet>
  <TileMatrixSet><ows:Identifier>gk3</ows:Identifier><ows:SupportedCRS>urn:ogc:def:crs:EPSG::31467</ows:SupportedCRS></TileMatrixSet>
 </Contents></Capabilities>)")
                          << int(services::Kind::Wmts)
                          << QStringLiteral("boden:EPSG:3857|urn:ogc:def:crs:EPSG::31467:0") << QString();
    // DefaultCRS is listed before OtherCRS, and the name keeps its "ms:" prefix.
    QTest::newRow("WFS 2.0") << QStringLiteral(R"(<?xml version="1.0"?>
<wfs:WFS_Capabilities xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:ows="http://www.opengis.net/ows/1.1" version="2.0.0">
 <ows:ServiceIdentification><ows:Title>Gewässer</ows:Title></ows:ServiceIdentification>
 <wfs:FeatureTypeList>
  <wfs:FeatureType><wfs:Name>ms:gew</wfs:Name><wfs:Title>Flüsse</wfs:Title>
   <wfs:DefaultCRS>urn:ogc:def:crs:EPSG::31467</wfs:DefaultCRS><wfs:OtherCRS>urn:ogc:def:crs:EPSG::4326</wfs:OtherCRS>
   <ows:WGS84BoundingBox><ows:LowerCorner>8.5 49.0</ows:LowerCorner><ows:UpperCorner>8.9 49.3</ows:UpperCorner></ows:WGS84BoundingBox>
  </wfs:FeatureType>
 </wfs:FeatureTypeList></wfs:WFS_Capabilities>)")
                             << int(services::Kind::Wfs)
                             << QStringLiteral("ms:gew:urn:ogc:def:crs:EPSG::31467|urn:ogc:def:crs:EPSG::4326:0")
                             << QString();
}

void TestServices::capabilitiesRead()
{
    QFETCH(QString, xml);
    QFETCH(int, kind);
    QFETCH(QString, layers);
    QFETCH(QString, legend);
    QString error;
    // The URL given here is what the WFS description below must name as its connection.
    const services::Service s = services::parseCapabilities(xml.toUtf8(), QStringLiteral("http://x/wms"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(int(s.kind), kind);
    QStringList seen;
    for (const services::ServiceLayer &l : s.layers)
        seen << QStringLiteral("%1:%2:%3").arg(l.name, l.crs.join(QLatin1Char('|'))).arg(int(l.queryable));
    QCOMPARE(seen.join(QLatin1Char(';')), layers);
    QCOMPARE(s.layers.front().legendUrl, legend);
    if (kind == int(services::Kind::Wfs)) {
        // Read through GDAL's WFS driver, page by page and no more than the limit.
        const QByteArray d = services::description(s, s.layers.front(), 31467, QStringLiteral("/c"), 1 << 20);
        // The '&' shows as "&amp;" because the description is XML.
        QVERIFY2(d.startsWith("<OGRVRTDataSource>") && d.contains("WFS:http://x/wms?SERVICE=WFS&amp;TYPENAME=ms:gew") &&
                     d.contains("LIMIT 50000") && d.contains("PAGE_SIZE"),
                 d.constData());
    } else if (kind == int(services::Kind::Wmts)) {
        // The tile matrix set in the map's own system is the one asked for.
        const QByteArray d = services::description(s, s.layers.front(), 31467, QStringLiteral("/c"), 1 << 20);
        QVERIFY2(d.contains("<TileMatrixSet>gk3</TileMatrixSet>"), d.constData());
    } else {
        const QByteArray d = services::description(s, s.layers.front(), 31467, QStringLiteral("/c"), 1 << 20);
        // 3470000 is the minx of dop's own BoundingBox in EPSG:31467, so the box given in the
        // map's system is the one the description takes its corner from.
        QVERIFY2(d.contains("<SRS>EPSG:31467</SRS>") && d.contains("<UpperLeftX>3470000.0"), d.constData());
    }
}

void TestServices::collectionsRead()
{
    QString error;
    // The second collection has no title, so its id is used instead; the first collection's single
    // bbox is read as minx, miny, maxx, maxy.
    const services::Service s = services::parseCollections(R"({"title":"Wendmark","collections":[
        {"id":"gew","title":"große Fließgewässer","extent":{"spatial":{"bbox":[[8.5,49.0,8.9,49.3]]}}},
        {"id":"ort1"}]})",
                                                           QStringLiteral("http://x/ogcapi"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(int(s.kind), int(services::Kind::Oapif));
    QCOMPARE(s.layers.size(), size_t(2));
    QCOMPARE(s.layers[0].title, QStringLiteral("große Fließgewässer"));
    QCOMPARE(s.layers[1].title, QStringLiteral("ort1"));
    QCOMPARE(s.layers[0].box, MapRect::fromCorners(8.5, 49.0, 8.9, 49.3));
    const QByteArray d = services::description(s, s.layers[0], 31467, QStringLiteral("/c"), 1 << 20);
    // The layer is selected by its id "gew", not by its title.
    QVERIFY2(d.contains("OAPIF:http://x/ogcapi") && d.contains(R"(FROM "gew" LIMIT)"), d.constData());
    // Only the error matters here; the returned Service is dropped.
    services::parseCollections("<html/>", QStringLiteral("http://x/ogcapi"), &error);
    QVERIFY2(error.startsWith(QStringLiteral("Die Antwort ist kein Dienstdokument")), qPrintable(error));
}

void TestServices::featureInfoShortened_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // x, y and value_list are left out, value_0 becomes "Wert" and class becomes "Klasse", giving
    // two lines.
    QTest::newRow("MapServer, plain text") << QByteArray("GetFeatureInfo results:\n\nLayer 'abb525'\n  Feature 0: \n"
                                                         "    x = '3480000'\n    y = '5450000'\n    value_0 = '3'\n"
                                                         "    value_list = '3'\n    class = 'Acker'\n")
                                           << QStringLiteral("text/plain") << QStringLiteral("Wert: 3\nKlasse: Acker");
    // The geometry in boundedBy is dropped; each other child of the feature becomes one "name:
    // value" line.
    QTest::newRow("GML") << QByteArray(R"(<msGMLOutput xmlns:gml="http://www.opengis.net/gml"><gew_layer><gew_feature>
<gml:boundedBy><gml:Box><gml:coordinates>1,2 3,4</gml:coordinates></gml:Box></gml:boundedBy>
<NAME>Lauter</NAME><LAENGE>12.5</LAENGE></gew_feature></gew_layer></msGMLOutput>)")
                         << QStringLiteral("application/vnd.ogc.gml") << QStringLiteral("NAME: Lauter\nLAENGE: 12.5");
    QTest::newRow("GeoJSON") << QByteArray(R"({"type":"FeatureCollection","features":[{"type":"Feature",
"properties":{"name":"Großbühl"},"geometry":null}]})")
                             << QStringLiteral("application/geo+json") << QStringLiteral("name: Großbühl");
    // style and script contents are dropped, the entity is decoded, the cells of a row are joined
    // by spaces and the rows by newlines.
    QTest::newRow("HTML") << QByteArray("<html><head><style>td{}</style></head><body><table><tr><th>Boden</th>"
                                        "<td>Lehm &amp; Sand</td></tr><tr><td>Tiefe</td><td>2 m</td></tr></table>"
                                        "<script>alert(1)</script></body></html>")
                          << QStringLiteral("text/html") << QStringLiteral("Boden Lehm & Sand\nTiefe 2 m");
    // An answer without features gives an empty text.
    QTest::newRow("nothing there") << QByteArray("GetFeatureInfo results:\n\nSearch returned no results.\n")
                                   << QStringLiteral("text/plain") << QString();
}

void TestServices::featureInfoShortened()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(services::featureInfoText(body, format), text);
}

void TestServices::answersThatAreNoServiceAreTold_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message");
    // The text of the ServiceException is carried into the message.
    QTest::newRow("service exception")
        << QStringLiteral(R"(<?xml version="1.0"?><ServiceExceptionReport version="1.1.1"><ServiceException code="InvalidFormat">Format nicht unterstützt</ServiceException></ServiceExceptionReport>)")
        << QStringLiteral("Der Dienst meldet einen Fehler: Format nicht unterstützt");
    // The message names the root element that was found instead of a service document.
    QTest::newRow("a web page") << QStringLiteral("<html><body>Willkommen</body></html>")
                                << QStringLiteral("kein WMS- oder WMTS-Dienstdokument (<html>)");
    // XML whose elements are never closed is reported as damaged rather than read in part.
    QTest::newRow("cut off") << QStringLiteral("<WMT_MS_Capabilities><Capability><Layer><Name>a</Name>")
                             << QStringLiteral("Das Dienstdokument ist beschädigt");
    QTest::newRow("empty") << QString() << QStringLiteral("kein Dienstdokument");
    // A single layer without a Name counts as no layer, so nothing is offered, as with "Alles" in
    // the nested row.
    QTest::newRow("no named layer")
        << QStringLiteral("<WMS_Capabilities><Capability><Layer><Title>leer</Title></Layer></Capability></WMS_Capabilities>")
        << QStringLiteral("Der Dienst bietet keine Ebene an.");
}

void TestServices::answersThatAreNoServiceAreTold()
{
    QFETCH(QString, xml);
    QFETCH(QString, message);
    QString error;
    const services::Service s = services::parseCapabilities(xml.toUtf8(), QStringLiteral("http://x/wms"), &error);
    // contains() rather than equality, so the error may carry more text around the expected part.
    QVERIFY2(error.contains(message), qPrintable(error));
    // Every refusal also returns no layers.
    QVERIFY(s.layers.empty());
}

void TestServices::servedFigureLiesOnTheFigure_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("WMS from MapServer") << QStringLiteral("/wms");
    // Both paths are relative to m_base, the same local server.
    QTest::newRow("WMTS from MapProxy") << QStringLiteral("/tiles/wmts/1.0.0/WMTSCapabilities.xml");
}

void TestServices::servedFigureLiesOnTheFigure()
{
    QFETCH(QString, url);
    const QString path = describe(m_base + url, QStringLiteral("abb525"));
    QVERIFY2(!path.startsWith(QLatin1Char('!')), qPrintable(path));
    auto layer = std::make_shared<ImageLayer>();
    QVERIFY2(layer->setOwnFile(path, 31467), qPrintable(layer->errorString()));
    const QImage served = draw(layer);
    // Where the figure shows one colour over 5 x 5 pixels, the service shows it too.
    int compared = 0, differ = 0;
    QString first;
    // Points every 9 px from 4 to 634 on each axis, 71 per axis or 5041 in all; the margin of 4
    // keeps the 5 x 5 window at ±2 inside the 640-pixel image.
    for (int y = 4; y < kSize.height() - 4; y += 9) {
        for (int x = 4; x < kSize.width() - 4; x += 9) {
            const QRgb c = m_figure.pixel(x, y);
            // Only fully opaque places are compared; where the figure is transparent, nothing is
            // tested.
            bool uniform = qAlpha(c) == 255;
            for (int dy = -2; uniform && dy <= 2; ++dy)
                for (int dx = -2; uniform && dx <= 2; ++dx)
                    uniform = m_figure.pixel(x + dx, y + dy) == c;
            if (!uniform)
                continue;
            ++compared;
            // Every mismatch is counted, but only the first one is described for the message.
            if ((served.pixel(x, y) & 0xffffff) != (c & 0xffffff) && ++differ == 1)
                first = QStringLiteral("(%1,%2) %3 instead of %4")
                            .arg(x)
                            .arg(y)
                            .arg(QColor(served.pixel(x, y)).name(), QColor(c).name());
        }
    }
    // Guards against a vacuous pass: at least 500 of the 5041 sampled places must be uniform.
    QVERIFY2(compared > 500, qPrintable(QString::number(compared)));
    // Resampled tiles may shift a pixel at the edge of a uniform patch; a place that is wrong
    // shifts them all.
    QVERIFY2(differ * 50 <= compared, qPrintable(QStringLiteral("%1 of %2 differ, first %3").arg(differ).arg(compared).arg(first)));
}

void TestServices::stoppedServerKeepsCachedTiles()
{
    const QString path = describe(m_base + QStringLiteral("/wms"), QStringLiteral("abb526"));
    QVERIFY2(!path.startsWith(QLatin1Char('!')), qPrintable(path));
    auto before = std::make_shared<ImageLayer>();
    QVERIFY(before->setOwnFile(path, 31467));
    const QImage online = draw(before);
    // Tiles may be stored in subdirectories, so either a file or a subdirectory in the cache
    // counts as something kept.
    QVERIFY(!QDir(m_dir.filePath(QStringLiteral("kacheln"))).isEmpty(QDir::Files | QDir::NoDotAndDotDot) ||
            !QDir(m_dir.filePath(QStringLiteral("kacheln"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Stops the shared server for the rest of the run; cacheKeepsItsLimit, which comes after this
    // slot, does not need it.
    m_serve.terminate();
    QVERIFY(m_serve.waitForFinished(20000));
    // The server is gone: said so in words people know, and the same view still shows.
    const QString why = remote::failure(path);
    QVERIFY2(why.startsWith(QStringLiteral("Der Server antwortet nicht")), qPrintable(why));
    // A new layer opened after the stop, so the offline image cannot come from anything held by
    // the layer that drew online.
    auto after = std::make_shared<ImageLayer>();
    QVERIFY2(after->setOwnFile(path, 31467), qPrintable(after->errorString()));
    const QImage offline = draw(after);
    int same = 0, total = 0;
    // Every 7th pixel on each axis, from 0 to 637: 92 per axis, 8464 places, all of which must
    // match exactly; total is counted in the inner loop's increment.
    for (int y = 0; y < kSize.height(); y += 7)
        for (int x = 0; x < kSize.width(); x += 7, ++total)
            same += offline.pixel(x, y) == online.pixel(x, y);
    QVERIFY2(same == total, qPrintable(QStringLiteral("%1 of %2 pixels as before").arg(same).arg(total)));
}

void TestServices::cacheKeepsItsLimit()
{
    QTemporaryDir cache;
    // The tiles sit two directories deep, so trimCache has to look into subdirectories to find
    // them.
    QVERIFY(QDir(cache.path()).mkpath(QStringLiteral("a/b")));
    // Ten tiles of 10 kB, the first one used longest ago.
    for (int i = 0; i < 10; ++i) {
        const QString path = cache.filePath(QStringLiteral("a/b/t%1.png").arg(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10000, char('a' + i)));
        f.close();
        // Sixty seconds apart, so t0 is the oldest and t9 the newest.
        const time_t t = time_t(1700000000 + i * 60);
        const struct utimbuf times{t, t};
        // utime sets both the access and the modification time, so t0 is oldest whichever of the
        // two the cache goes by.
        QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
    }
    // The returned value is what stays in the cache: 10 x 10000 = 100000 bytes, below the limit of
    // 1000000, so nothing is removed.
    QCOMPARE(services::trimCache(cache.path(), 1000000), qint64(100000)); // within: nothing goes
    // Oldest first until at most 45000 bytes remain: removing five tiles would leave 50000, too
    // many, so six go (t0 to t5) and 40000 remain.
    QCOMPARE(services::trimCache(cache.path(), 45000), qint64(40000));
    const QStringList left = QDir(cache.filePath(QStringLiteral("a/b"))).entryList(QDir::Files, QDir::Name);
    // Sorted by name, so the comparison does not depend on the directory's own order.
    QCOMPARE(left, QStringList({"t6.png", "t7.png", "t8.png", "t9.png"}));
}

QTEST_MAIN(TestServices)
#include "test_services.moc"
