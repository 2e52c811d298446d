// Own maps read over the network: failures named for what they are (no server, no file, no such
// host), and a layer whose server goes away and comes back.
#include "ownmapfixtures.h"

#include "mapcontrol.h"
#include "ownmap.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

using mapcontrol::MapRect;
using namespace ownmaptest;

namespace {

// Serves the files of a folder over HTTP on 127.0.0.1, with Range requests as GDAL's /vsicurl/
// makes them, from a thread of its own: the map windows' reads may wait on the test's thread.
class FileServer : public QObject {
public:
    explicit FileServer(const QString &root) : m_root(root)
    {
        m_thread.start();
        moveToThread(&m_thread);
    }
    ~FileServer() override
    {
        stop();
        QMetaObject::invokeMethod(this, [this] { moveToThread(QCoreApplication::instance()->thread()); },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // Listens on `port` (0: any); false when it cannot.
    bool start(quint16 port = 0)
    {
        bool ok = false;
        QMetaObject::invokeMethod(
            this,
            [&] {
                m_server = new QTcpServer(this);
                connect(m_server, &QTcpServer::newConnection, this, [this] {
                    while (QTcpSocket *s = m_server->nextPendingConnection())
                        serve(s);
                });
                ok = m_server->listen(QHostAddress::LocalHost, port);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
    // Stops listening and drops every connection: the server is gone.
    void stop()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                delete m_server;
                m_server = nullptr;
                for (QTcpSocket *s : findChildren<QTcpSocket *>())
                    s->abort(), s->deleteLater();
            },
            Qt::BlockingQueuedConnection);
    }
    quint16 port() const { return m_port; }

private:
    void serve(QTcpSocket *s)
    {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            m_pending[s] += s->readAll();
            QByteArray &buf = m_pending[s];
            for (int end = buf.indexOf("\r\n\r\n"); end >= 0; end = buf.indexOf("\r\n\r\n")) {
                const QByteArray head = buf.left(end);
                buf.remove(0, end + 4);
                answer(s, head);
            }
        });
        connect(s, &QTcpSocket::disconnected, s, [this, s] {
            m_pending.remove(s);
            s->deleteLater();
        });
    }
    void answer(QTcpSocket *s, const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        const bool headOnly = request.value(0) == "HEAD";
        QFile file(m_root + QString::fromUtf8(request.value(1)));
        if (request.value(1).contains("..") || !file.open(QIODevice::ReadOnly)) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: keep-alive\r\n\r\n");
            if (!headOnly)
                s->write("nicht da\n");
            return;
        }
        const qint64 size = file.size();
        qint64 from = 0, to = size - 1;
        bool range = false;
        for (const QByteArray &line : lines) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("range: bytes=")) {
                const QList<QByteArray> r = l.mid(13).split('-');
                from = r.value(0).toLongLong();
                if (!r.value(1).isEmpty())
                    to = std::min(size - 1, r.value(1).toLongLong());
                range = true;
            }
        }
        QByteArray reply = range ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        reply += "Accept-Ranges: bytes\r\nConnection: keep-alive\r\nContent-Type: image/tiff\r\n";
        if (range)
            reply += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                     QByteArray::number(size) + "\r\n";
        reply += "Content-Length: " + QByteArray::number(to - from + 1) + "\r\n\r\n";
        s->write(reply);
        if (!headOnly) {
            file.seek(from);
            s->write(file.read(to - from + 1));
        }
    }

    QString m_root;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// A green 10 km square around the known point, 2.5 m cells in tiles of 256 with overviews: a
// view of a corner at full resolution reads tiles that the whole view did not.
QString writeTiledRaster(const QString &path)
{
    GDALAllRegister();
    const int side = 4000;
    const char *options[] = {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "COMPRESS=DEFLATE", nullptr};
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        path.toUtf8().constData(), side, side, 1, GDT_Byte, const_cast<char **>(options));
    double gt[6] = {kPx - 5000, 2.5, 0, kPy + 5000, 0, -2.5};
    ds->SetGeoTransform(gt);
    OGRSpatialReference srs;
    srs.importFromEPSG(31467);
    ds->SetSpatialRef(&srs);
    GDALRasterBand *band = ds->GetRasterBand(1);
    GDALColorTable table;
    const GDALColorEntry green{0, 160, 0, 255};
    table.SetColorEntry(1, &green);
    table.SetColorEntry(2, &green);
    band->SetColorTable(&table);
    // Ones and twos at random, both green: a file too large to come whole with the first reads.
    std::vector<GByte> row(side);
    quint32 state = 5;
    for (int y = 0; y < side; ++y) {
        for (GByte &v : row) {
            state = state * 1664525u + 1013904223u;
            v = GByte(1 + (state >> 31));
        }
        if (band->RasterIO(GF_Write, 0, y, side, 1, row.data(), side, 1, GDT_Byte, 0, 0) != CE_None)
            qWarning("fixture row not written");
    }
    int levels[] = {4, 16};
    ds->BuildOverviews("NEAREST", 2, levels, 0, nullptr, nullptr, nullptr);
    GDALClose(ds);
    return path;
}

} // namespace

class TestOwnMapRemote : public OwnMapFixture {
    Q_OBJECT
private slots:
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    void failuresNamed_data();
    void failuresNamed();
    void layerComesBackWithItsServer();
};

void TestOwnMapRemote::failuresNamed_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("named");
    QTest::newRow("no such file") << "http://127.0.0.1:%1/fehlt.tif"
                                  << "kann nicht geöffnet werden: nicht gefunden (HTTP 404) – GDAL: ";
    QTest::newRow("no server") << "http://127.0.0.1:%2/karte.tif"
                               << "kann nicht geöffnet werden: Der Server antwortet nicht – GDAL: ";
    QTest::newRow("no such host") << "http://rechner.invalid/karte.tif"
                                  << "kann nicht geöffnet werden: Rechnername unbekannt – GDAL: ";
}

void TestOwnMapRemote::failuresNamed()
{
    QFETCH(QString, url);
    QFETCH(QString, named);
    FileServer server(m_work->path());
    QVERIFY(server.start());
    quint16 closed = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    url.replace(QStringLiteral("%1"), QString::number(server.port()))
        .replace(QStringLiteral("%2"), QString::number(closed));
    ownmap::openFiles(m_frame, {url});
    QTRY_COMPARE_WITH_TIMEOUT(m_messages->seen.size(), 1, 30000);
    const QString text = m_messages->seen.first().text;
    QVERIFY2(text.contains(named), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Format ist unbekannt")), qPrintable(text));
    // The window that waited for it is gone again.
    QTRY_VERIFY(m_frame->childForms().isEmpty());
}

void TestOwnMapRemote::layerComesBackWithItsServer()
{
    writeTiledRaster(m_work->filePath(QStringLiteral("gruen.tif")));
    FileServer server(m_work->path());
    QVERIFY(server.start());
    const quint16 port = server.port();
    const QList<TPictView *> opened =
        ownmap::openFiles(m_frame, {QStringLiteral("http://127.0.0.1:%1/gruen.tif").arg(port)});
    QCOMPARE(opened.size(), 1);
    TPictView *w = opened.front();
    mapcontrol::MapControl *map = w->map();
    const QRgb green = qRgb(0, 160, 0) & 0xffffff;
    QTRY_VERIFY_WITH_TIMEOUT(map->layers().count() > 0 && pixelAt(map, kPx, kPy) == green, 30000);
    QVERIFY(w->unreachableLine().isEmpty());

    // The server goes; a view of a corner at full resolution needs tiles not read yet.
    server.stop();
    map->setExtent(MapRect{kPx - 4900, kPy + 4900, 800, 800});
    map->currentImage();
    QTRY_VERIFY_WITH_TIMEOUT(!map->drawingInBackground(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->unreachableLine().isEmpty(), 30000);
    const QString line = w->unreachableLine();
    QVERIFY2(line.startsWith(QStringLiteral("„gruen.tif“ ist nicht erreichbar: Der Server antwortet nicht")),
             qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("Neuer Versuch beim nächsten Verschieben oder Zoomen.")), qPrintable(line));
    // GDAL's own words stay out of the line on the map.
    QVERIFY2(!line.contains(QStringLiteral("GDAL")), qPrintable(line));
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n'))); // no box for each pan
    QVERIFY(map->layers().at(map->layers().count() - 1)->isValid());

    // Back again on the same port: the next pans draw the layer anew and the line goes.
    QVERIFY(server.start(port));
    double dx = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            dx = dx > 0 ? -10 : 10; // a small pan each time: the next one comes after the pause
            map->setExtent(MapRect{kPx - 4900 + dx, kPy + 4900, 800, 800});
            return w->unreachableLine().isEmpty() && pixelAt(map, kPx - 4500 + dx, kPy + 4500) == green;
        }(),
        40000);
    QVERIFY(m_messages->seen.isEmpty());
}

QTEST_MAIN(TestOwnMapRemote)
#include "test_ownmap_remote.moc"
