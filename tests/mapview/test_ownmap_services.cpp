// Map services' layers in a figure's window, from MapServer and MapProxy started by scripts/serve
// on 127.0.0.1: added from the page "Orientierung" above or below the figure where the user
// chose, on the figure's own pixels; switched off and removed again; their legend graphic on
// the page "Legende"; and what the layer holds under the cursor in the tip.
#include "ownmapfixtures.h"

#include "dialogs.h"
#include "imagelayer.h"
#include "ownlayermenu.h"
#include "ownmap.h"
#include "servicedialog.h"
#include "services.h"
#include "vectorlayer.h"
#include "workers.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QThreadPool>
#include <QToolTip>
#include <QtTest>

using mapcontrol::MapRect;
using namespace ownmaptest;

namespace {

// Fields, rivers and villages, with cells of 50 m some 5 pixels wide.
const MapRect kView{3478000, 5452000, 6000, 6000};

// Renders one figure's raster alone in a throwaway MapControl of the given size and extent, as the
// reference the window's drawing is compared with point by point; ARGB32 makes its pixel values
// comparable with settledImage's.
QImage figureImage(const QString &ref, const QSize &size, const MapRect &extent)
{
    mapcontrol::MapControl map;
    map.resize(size);
    auto figure = std::make_shared<mapcontrol::ImageLayer>();
    figure->setFile(buildDir() + QStringLiteral("/data/tifs/abb%1.tif").arg(ref));
    map.layers().add(figure);
    map.setExtent(extent);
    return map.renderImage(size).convertToFormat(QImage::Format_ARGB32);
}

// True only where a fully opaque pixel has the same colour in the whole 5×5 square around it, so
// the point lies inside one patch and a shift of a pixel or two between two renderings does not
// change it; callers stay at least 4 pixels from the edges, which keeps the square inside the
// image.
bool uniformAround(const QImage &image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    // A pixel that is not fully opaque is not a figure's colour, so the point is never taken.
    if (qAlpha(c) != 255)
        return false;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (image.pixel(x + dx, y + dy) != c)
                return false;
    return true;
}

// Answers every request with one document after a pause, from a thread of its own, as a
// service that is slow to answer and then says something unusable.
class OneAnswerServer : public QObject {
public:
    // The thread starts and the object moves onto it first; the QTcpServer is then made inside
    // that thread by a blocking queued call, so it and its sockets live there and the constructor
    // returns only once the port is known.
    OneAnswerServer(QByteArray body, int pauseMs) : m_body(std::move(body)), m_pause(pauseMs)
    {
        m_thread.start();
        moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server = new QTcpServer(this);
                connect(m_server, &QTcpServer::newConnection, this, [this] {
                    while (QTcpSocket *s = m_server->nextPendingConnection()) {
                        s->setParent(this);
                        connect(s, &QTcpSocket::readyRead, s, [this, s] {
                            // The answer is scheduled only once a read holds the blank line that
                            // ends a request head.
                            if (!s->readAll().contains("\r\n\r\n"))
                                return;
                            // The pause runs on the server thread's timer, so the client waits
                            // m_pause ms while the test's thread keeps running; with the socket as
                            // context the answer is dropped if the socket is deleted first.
                            QTimer::singleShot(m_pause, s, [this, s] {
                                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n"
                                         "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n");
                                s->write(m_body);
                                // Connection: close and a disconnect after the body, so each
                                // request gets a connection of its own.
                                s->disconnectFromHost();
                            });
                        });
                    }
                });
                m_server->listen(QHostAddress::LocalHost);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    // Sockets and server are deleted on their own thread, and the object moves back to the main
    // thread before its thread stops, so the members are destroyed where they then live.
    ~OneAnswerServer() override
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                qDeleteAll(findChildren<QTcpSocket *>());
                delete m_server;
                moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // Every path gets the same answer; /wms only makes the address look like a service's.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/wms").arg(m_port); }

private:
    // The document sent for every request, m_pause milliseconds after the request head arrived.
    QByteArray m_body;
    int m_pause;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

} // namespace

// Runs against one scripts/serve process started once in initTestCase for all test functions; each
// test gets its own frame, and cleanup clears the dialog runner before closing the frame.
class TestOwnMapServices : public OwnMapFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { openFrame(); }
    void cleanup();
    void layerLiesAboveOrBelowTheFigure_data();
    void layerLiesAboveOrBelowTheFigure();
    void switchedOffAndRemoved();
    void legendGraphicOnThePageLegende();
    void cursorTipSaysWhatLiesThere();
    void featureServiceLayerHoldsTheRivers();
    void unusableServicesAreToldWhileTheWindowRuns_data();
    void unusableServicesAreToldWhileTheWindowRuns();
    void slowServerListsItsLayersWhileTheWindowRuns();

private:
    // A figure's window showing kView, with the layer `name` of the service at `url` added
    // through the page "Orientierung", above or below the figure.
    TPictView *windowWithService(const QString &url, const QString &name, bool below);
    // Fills the service dialog through the runner and clicks the window's addService button; true
    // only when a list entry matched `name` and the window's own-layer list grew by one.
    bool addService(TPictView *w, const QString &url, const QString &name, bool below);
    // The window's image once its drawing has ended, in ARGB32 for comparison with figureImage.
    QImage settledImage(TPictView *w);

    // Holds the cache and config folders given through the XDG variables for the whole run.
    QTemporaryDir m_home;
    // The scripts/serve process shared by the tests; m_base is its address on 127.0.0.1.
    QProcess m_serve;
    QString m_base;
};

void TestOwnMapServices::initTestCase()
{
    // The tile cache and the list of services asked go to folders of the test's own.
    QVERIFY(m_home.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("cache"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));

    QTcpServer probe; // a free port, given back at once
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // Closed again so the port is free for the script to listen on.
    probe.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELARIX_BUILD"), buildDir());
    m_serve.setProcessEnvironment(env);
    m_serve.setProcessChannelMode(QProcess::MergedChannels);
    m_serve.start(qEnvironmentVariable("PELARIX_SOURCE_DIR") + QStringLiteral("/scripts/serve"),
                  {QStringLiteral("--no-build"), QStringLiteral("--port"), QString::number(port)});
    QVERIFY(m_serve.waitForStarted());
    QByteArray said;
    // Output is appended on every try, as merged output comes in pieces; the wait ends when the
    // script prints "Laufordner:" or exits, so a failing script is reported with all it said
    // rather than after the full 60 s.
    QTRY_VERIFY_WITH_TIMEOUT((said += m_serve.readAll()).contains("Laufordner:") ||
                                 m_serve.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(said.contains("Laufordner:"), said.constData());
    // Every service address in the tests is a path under this base.
    m_base = QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void TestOwnMapServices::cleanupTestCase()
{
    // terminate asks the script to stop; the 20 s wait gives it time to end.
    if (m_serve.state() != QProcess::NotRunning) {
        m_serve.terminate();
        m_serve.waitForFinished(20000);
    }
}

void TestOwnMapServices::cleanup()
{
    // An empty runner keeps later dialogs from being answered by addService's lambda, whose
    // captured locals belong to a call that has returned; settle lets queued work end before the
    // frame closes.
    dialogs::setRunner({});
    settle();
    closeFrame();
}

TPictView *TestOwnMapServices::windowWithService(const QString &url, const QString &name, bool below)
{
    // A figure window made directly on the frame: figure 442 is its main image and what each
    // service layer is compared with.
    auto *w = new TPictView(m_frame, nullptr);
    w->ShowFigure(QStringLiteral("442"));
    w->map()->setExtent(kView);
    // nullptr unless exactly one own layer results, so a test never runs on a window holding a
    // stray layer.
    return addService(w, url, name, below) && w->ownLayerList()->count() == 1 ? w : nullptr;
}

bool TestOwnMapServices::addService(TPictView *w, const QString &url, const QString &name, bool below)
{
    // Set inside the runner only when a list entry matched; without it the click does not count as
    // success.
    bool chosen = false;
    // The dialog as the user fills it: the address, "Dienst abfragen", the layer, where it goes.
    dialogs::setRunner([&](QDialog &d) {
        auto *dialog = qobject_cast<ServiceDialog *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->findChild<QComboBox *>(QStringLiteral("serviceUrl"))->setCurrentText(url);
        QSignalSpy read(dialog, &ServiceDialog::serviceRead);
        dialog->findChild<QPushButton *>(QStringLiteral("askService"))->click();
        // serviceRead signals that asking the service has ended; after 60 s without it the dialog
        // is rejected and addService fails.
        if (!read.wait(60000))
            return int(QDialog::Rejected);
        auto *layers = dialog->findChild<QListWidget *>(QStringLiteral("serviceLayers"));
        for (int i = 0; i < layers->count(); ++i)
            if (layers->item(i)->toolTip() == name || layers->item(i)->toolTip().endsWith(QLatin1Char(':') + name))
                layers->setCurrentRow(i), chosen = true;
        dialog->findChild<QRadioButton *>(below ? QStringLiteral("belowFigure") : QStringLiteral("aboveFigure"))
            ->setChecked(true);
        // accept sets the result to Accepted, which the runner hands back as if the dialog had
        // run.
        dialog->accept();
        return dialog->result();
    });
    auto *button = w->findChild<QPushButton *>(QStringLiteral("addService"));
    if (!button)
        return false;
    const int before = w->ownLayerList()->count();
    button->click();
    // No entry matched: the dialog was still accepted, but the caller learns that nothing was
    // added.
    if (!chosen)
        return false;
    // Lets the window add the layer before the list is counted again.
    settle();
    return w->ownLayerList()->count() == before + 1;
}

QImage TestOwnMapServices::settledImage(TPictView *w)
{
    settle();
    pixelAt(w->map(), kView.left, kView.top); // waits for the drawing off the thread
    return w->map()->currentImage().convertToFormat(QImage::Format_ARGB32);
}

void TestOwnMapServices::layerLiesAboveOrBelowTheFigure_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("below");
    // The two WMS rows differ only in placement; the WMTS row checks that tiles from MapProxy land
    // above the figure as well.
    QTest::newRow("WMS from MapServer, above") << QStringLiteral("/wms") << false;
    QTest::newRow("WMS from MapServer, below") << QStringLiteral("/wms") << true;
    QTest::newRow("WMTS from MapProxy, above") << QStringLiteral("/tiles/wmts/1.0.0/WMTSCapabilities.xml") << false;
}

void TestOwnMapServices::layerLiesAboveOrBelowTheFigure()
{
    QFETCH(QString, url);
    QFETCH(bool, below);
    // Figure 525 is served and 442 is the window's own, so points where they differ show which one
    // is drawn on top.
    TPictView *w = windowWithService(m_base + url, QStringLiteral("abb525"), below);
    QVERIFY2(w, qPrintable(m_messages->texts().join(QLatin1Char('\n'))));
    // The first own layer must report the placement chosen in the dialog.
    QCOMPARE(w->serviceLayerBelow(0), below);
    const QImage shown = settledImage(w);
    // The served figure 525 and the window's own 442, each drawn from its file at this view.
    const QImage served = figureImage(QStringLiteral("525"), shown.size(), w->map()->extent());
    const QImage own = figureImage(QStringLiteral("442"), shown.size(), w->map()->extent());
    // Where both are of one colour and differ, the one on top shows.
    int compared = 0, onTop = 0;
    // A grid every 7 pixels, 4 from the edges, keeps uniformAround's 5×5 squares inside all three
    // images.
    for (int y = 4; y < shown.height() - 4; y += 7) {
        for (int x = 4; x < shown.width() - 4; x += 7) {
            // Only points inside one-coloured patches of both figures, where the two colours
            // differ, can show which figure lies on top.
            if (!uniformAround(served, x, y) || !uniformAround(own, x, y) || served.pixel(x, y) == own.pixel(x, y))
                continue;
            ++compared;
            // Colours are compared without alpha, so only red, green and blue decide.
            onTop += (shown.pixel(x, y) & 0xffffff) == ((below ? own : served).pixel(x, y) & 0xffffff);
        }
    }
    // More than 300 decisive points keep the share below from resting on a handful.
    QVERIFY2(compared > 300, qPrintable(QString::number(compared)));
    // The boundary line on top of all may cover a few.
    QVERIFY2(onTop * 50 >= compared * 49, qPrintable(QStringLiteral("%1 of %2 as the %3 figure")
                                                          .arg(onTop)
                                                          .arg(compared)
                                                          .arg(below ? QStringLiteral("window's") : QStringLiteral("served"))));
}

void TestOwnMapServices::switchedOffAndRemoved()
{
    TPictView *w = windowWithService(m_base + QStringLiteral("/wms"), QStringLiteral("abb525"), false);
    QVERIFY2(w, qPrintable(m_messages->texts().join(QLatin1Char('\n'))));
    // The reference is the window's own figure alone, at the window's size and view.
    const QImage own = figureImage(QStringLiteral("442"), w->map()->size(), w->map()->extent());
    // True when at least 98 % of more than 300 uniform points of 442 show its colour, i.e. nothing
    // covers the figure there.
    const auto showsOwnFigure = [&] {
        const QImage shown = settledImage(w);
        int compared = 0, same = 0;
        for (int y = 4; y < shown.height() - 4; y += 7)
            for (int x = 4; x < shown.width() - 4; x += 7)
                if (uniformAround(own, x, y))
                    ++compared, same += (shown.pixel(x, y) & 0xffffff) == (own.pixel(x, y) & 0xffffff);
        return compared > 300 && same * 50 >= compared * 49;
    };
    // With the served figure above, the own figure must be covered; unchecking the layer's entry
    // must show it again, and checking it cover it once more.
    QVERIFY(!showsOwnFigure());
    // The count with the first service layer in place, compared again after both service layers
    // are removed.
    const int layers = w->map()->layers().count();
    w->ownLayerList()->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(showsOwnFigure());
    w->ownLayerList()->item(0)->setCheckState(Qt::Checked);
    QVERIFY(!showsOwnFigure());
    // A second layer over the figure lies over the first, the newest on top.
    QVERIFY(addService(w, m_base + QStringLiteral("/wms"), QStringLiteral("abb526"), false));
    const mapcontrol::Layers &order = w->map()->layers();
    QStringList fromTheTop;
    int lowest = -1;
    // Index 0 is the top, so service layers are collected top first and lowest ends at the last
    // one's index.
    for (int i = 0; i < order.count(); ++i)
        if (ownmap::isServiceLayer(*order.at(i)))
            fromTheTop << mapcontrol::services::described(order.at(i)->file()).layer, lowest = i;
    QCOMPARE(fromTheTop, QStringList({QStringLiteral("abb526"), QStringLiteral("abb525")}));
    // The lowest service layer must still lie above the main image, i.e. at a smaller index.
    QVERIFY(lowest < order.indexOf(ownmap::mainImage(order)));
    // Removing index 1 before 0 keeps the indices right: removing 0 first would move the second
    // layer to index 0.
    w->ownLayerMenu()->remove(1);
    w->ownLayerMenu()->remove(0);
    QCOMPARE(w->ownLayerList()->count(), 0);
    // One less than before, as the count was taken with one service layer and both are gone now.
    QCOMPARE(w->map()->layers().count(), layers - 1);
    QVERIFY(showsOwnFigure());
    // With no service layer left, the legend page is hidden.
    QVERIFY(w->serviceLegends()->isHidden());
}

void TestOwnMapServices::legendGraphicOnThePageLegende()
{
    // MapServer's WMS offers GetLegendGraphic: the image with a key for each class.
    TPictView *w = windowWithService(m_base + QStringLiteral("/wms"), QStringLiteral("abb525"), false);
    QVERIFY2(w, qPrintable(m_messages->texts().join(QLatin1Char('\n'))));
    // The legend page is shown once a service layer is there.
    QVERIFY(w->serviceLegends() && !w->serviceLegends()->isHidden());
    QLabel *graphic = w->serviceLegends()->findChild<QLabel *>(QStringLiteral("serviceLegend"));
    QVERIFY(graphic);
    // The graphic arrives after the layer; QTRY polls until the pixmap is set, for up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(!graphic->pixmap().isNull(), 30000);
    // More than 100 pixels high, as expected of an image with a key for each class.
    QVERIFY2(graphic->pixmap().height() > 100, qPrintable(QString::number(graphic->pixmap().height())));

    // A tile template offers none: a line says so.
    TPictView *tiles = windowWithService(m_base + QStringLiteral("/tiles/tiles/abb525_EPSG3857/{z}/{x}/{y}.png"),
                                         m_base + QStringLiteral("/tiles/tiles/abb525_EPSG3857/{z}/{x}/{y}.png"),
                                         true);
    QVERIFY2(tiles, qPrintable(m_messages->texts().join(QLatin1Char('\n'))));
    QLabel *none = tiles->serviceLegends()->findChild<QLabel *>(QStringLiteral("serviceLegend"));
    QVERIFY(none);
    QCOMPARE(none->text(), QStringLiteral("Der Dienst bietet keine Legende an."));
}

void TestOwnMapServices::cursorTipSaysWhatLiesThere()
{
    TPictView *w = windowWithService(m_base + QStringLiteral("/wms"), QStringLiteral("abb525"), false);
    QVERIFY2(w, qPrintable(m_messages->texts().join(QLatin1Char('\n'))));
    const QImage shown = settledImage(w);
    // The served figure's own file, read directly, gives the value the tip must report.
    mapcontrol::ImageLayer figure;
    QVERIFY(figure.setFile(buildDir() + QStringLiteral("/data/tifs/abb525.tif")));
    // A pixel in the middle of a patch of one class of 525.
    const QImage served = figureImage(QStringLiteral("525"), shown.size(), w->map()->extent());
    QPoint pixel(-1, -1);
    // The search starts a third into the image, steps 5 pixels and stops at the first uniform
    // point of 525, so the value there does not hang on exact pixel alignment.
    for (int y = shown.height() / 3; y < shown.height() - 4 && pixel.x() < 0; y += 5)
        for (int x = shown.width() / 3; x < shown.width() - 4 && pixel.x() < 0; x += 5)
            if (uniformAround(served, x, y))
                pixel = QPoint(x, y);
    QVERIFY(pixel.x() >= 0);
    // toMapPoint turns the window pixel into the map coordinates at which valueAt then reads the
    // file.
    const QPointF p = w->map()->toMapPoint(pixel.x(), pixel.y());
    const std::optional<int> value = figure.valueAt(p.x(), p.y());
    QVERIFY(value);

    // The cursor is put on the pixel too, and a ToolTip help event is sent directly rather than
    // waiting for a hover.
    QCursor::setPos(w->map()->mapToGlobal(pixel));
    QHelpEvent help(QEvent::ToolTip, pixel, w->map()->mapToGlobal(pixel));
    QApplication::sendEvent(w->map(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // First the tip says that the service is being asked; the value replaces that once the answer
    // arrives, within 30 s.
    QVERIFY2(QToolTip::text().contains(QStringLiteral("Kartendienst wird abgefragt")), qPrintable(QToolTip::text()));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::text().contains(QStringLiteral("Wert: %1").arg(*value)), 30000);
    QVERIFY2(QToolTip::text().contains(QStringLiteral("Klasse: ")), qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

void TestOwnMapServices::featureServiceLayerHoldsTheRivers()
{
    // MapServer serves the orientation layers as features too: the rivers from its WFS are the
    // window's own rivers, read page by page.
    TPictView *w = windowWithService(m_base + QStringLiteral("/wms?SERVICE=WFS"), QStringLiteral("gew"), false);
    QVERIFY2(w, qPrintable(m_messages->texts().join(QLatin1Char('\n'))));
    // The window's own rivers, item "gew", are the reference for the service layer of the same
    // name.
    const auto *own = dynamic_cast<const mapcontrol::VectorLayer *>(w->map()->layers().item(QStringLiteral("gew")));
    QVERIFY(own);
    mapcontrol::VectorLayer *layer = nullptr;
    // Any vector layer other than the own one that ownmap marks as a service layer; the last one
    // found is taken.
    for (int i = 0; i < w->map()->layers().count(); ++i)
        if (auto *v = dynamic_cast<mapcontrol::VectorLayer *>(w->map()->layers().at(i)); v && v != own &&
                                                                                          ownmap::isServiceLayer(*v))
            layer = v;
    QVERIFY(layer);
    QCOMPARE(layer->featureCount(), own->featureCount());
    const MapRect a = layer->extent(), b = own->extent();
    // Extents agree within one unit on each side, and the feature counts above match exactly, so
    // every page of features was read.
    QVERIFY2(std::abs(a.left - b.left) < 1 && std::abs(a.top - b.top) < 1 && std::abs(a.width - b.width) < 1 &&
                 std::abs(a.height - b.height) < 1,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(a.left).arg(a.top).arg(a.width).arg(a.height)));
    // The service layer draws in the background.
    QCOMPARE(layer->drawing(), mapcontrol::Layer::Drawing::Background);
}

void TestOwnMapServices::unusableServicesAreToldWhileTheWindowRuns_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // An XML comment of 17 << 20 = 17 825 792 bytes keeps the document well formed while taking it
    // over 16 MB.
    QByteArray huge = "<?xml version=\"1.0\"?><WMT_MS_Capabilities version=\"1.1.1\"><!-- ";
    huge += QByteArray(17 << 20, 'x') + " --></WMT_MS_Capabilities>";
    QTest::newRow("larger than 16 MB") << huge << QStringLiteral("Das Dienstdokument ist größer als 16 MB.");
    // Title is closed by a wrong tag and the root element is never closed, so reading fails on the
    // XML, not on size.
    QTest::newRow("malformed") << QByteArray("<?xml version=\"1.0\"?><WMT_MS_Capabilities><Capability><Layer>"
                                             "<Name>a</Name><Title>A</Ti></Layer></Capability>")
                               << QStringLiteral("Das Dienstdokument ist beschädigt");
}

void TestOwnMapServices::unusableServicesAreToldWhileTheWindowRuns()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Each answer comes after 300 ms, long enough for the 5 ms ticker to fire while the event loop
    // runs.
    OneAnswerServer server(body, 300);
    ServiceDialog dialog(m_frame);
    dialog.show();
    dialog.findChild<QComboBox *>(QStringLiteral("serviceUrl"))->setCurrentText(server.url());
    // The event loop goes on while the service is asked: a timer fires before the answer.
    int ticks = 0, ticksAtAnswer = -1;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    connect(&dialog, &ServiceDialog::serviceRead, this, [&] { ticksAtAnswer = ticks; });
    ticker.start(5);
    dialog.findChild<QPushButton *>(QStringLiteral("askService"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(ticksAtAnswer >= 0, 60000);
    QVERIFY(ticksAtAnswer > 0);
    const QString said = dialog.findChild<QLabel *>(QStringLiteral("serviceStatus"))->text();
    // The status starts with the row's message, the layer list stays empty and the ask button is
    // usable again.
    QVERIFY2(said.startsWith(message), qPrintable(said));
    QCOMPARE(dialog.findChild<QListWidget *>(QStringLiteral("serviceLayers"))->count(), 0);
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("askService"))->isEnabled());
}

void TestOwnMapServices::slowServerListsItsLayersWhileTheWindowRuns()
{
    // The same servers behind nginx with a rate limit: the capabilities take seconds to come.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // The port is given back for the slow instance to listen on, as in initTestCase.
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess slow;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELARIX_BUILD"), buildDir());
    slow.setProcessEnvironment(env);
    slow.setProcessChannelMode(QProcess::MergedChannels);
    slow.start(qEnvironmentVariable("PELARIX_SOURCE_DIR") + QStringLiteral("/scripts/serve"),
               {QStringLiteral("--no-build"), QStringLiteral("--port"), QString::number(port),
                QStringLiteral("--rate-limit"), QStringLiteral("20000")});
    QVERIFY(slow.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += slow.readAll()).contains("Laufordner:") || slow.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(said.contains("Laufordner:"), said.constData());
    // The guard ends the slow instance on every way out of the test, including a failed QVERIFY,
    // which returns early.
    const auto stop = qScopeGuard([&] {
        slow.terminate();
        slow.waitForFinished(20000);
    });

    ServiceDialog dialog(m_frame);
    dialog.show();
    dialog.findChild<QComboBox *>(QStringLiteral("serviceUrl"))
        ->setCurrentText(QStringLiteral("http://127.0.0.1:%1/wms").arg(port));
    int ticks = 0, ticksAtAnswer = -1;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    connect(&dialog, &ServiceDialog::serviceRead, this, [&] { ticksAtAnswer = ticks; });
    ticker.start(5);
    dialog.findChild<QPushButton *>(QStringLiteral("askService"))->click();
    // Up to 120 s, twice the other waits for a service, for the slowed answer.
    QTRY_VERIFY_WITH_TIMEOUT(ticksAtAnswer >= 0, 120000);
    QVERIFY(ticksAtAnswer > 0);
    auto *layers = dialog.findChild<QListWidget *>(QStringLiteral("serviceLayers"));
    // At least 38 entries show that the whole layer list arrived despite the slowness; on failure
    // the status text is printed.
    QVERIFY2(layers->count() >= 38, qPrintable(dialog.findChild<QLabel *>(QStringLiteral("serviceStatus"))->text()));
}

QTEST_MAIN(TestOwnMapServices)
#include "test_ownmap_services.moc"
