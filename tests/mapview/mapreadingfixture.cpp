/*
 * Test helpers for a map window showing a figure. They build a program folder holding the fixture
 * figure's raster, legend and title files, placed on the "gre" shape layer. They then start a
 * frame on that folder, open the figure in a view, and reach its tabs, legend labels, context menu
 * and drawn cells. openFolder must run before openFixture and cellColour, which use the frame and
 * the raster rectangle. closeFolder undoes openFolder.
 */
#include "mapreadingfixture.h"

#include "vectorlayer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QtTest>

#include <cmath>

namespace mapreadingtest {

namespace {

void writeFigure(const QString &tif, double left, double top)
{
    classraster::write(tif, left, top);
}

} // namespace

QTabWidget *pages(TPictView *w)
{
    return w->findChild<QTabWidget *>();
}

QLabel *legendText(TPictView *w, int value)
{
    return w->findChild<QLabel *>(QStringLiteral("legtxt%1").arg(value));
}

void contextMenu(TPictView *w, const QString &entry, QObject *context)
{
    // The watcher is queued before the event is sent, because sendEvent delivers synchronously. If
    // the handler runs the menu in a nested loop, only an already pending timer can act on it. It
    // polls every 10 ms, up to the default tries.
    whenOpen(
        context, [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); },
        [entry](QMenu *menu) {
            for (QAction *a : menu->actions()) {
                if (a->text() == entry) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            // With no entry of that text the menu is closed, so a modal menu cannot block the
            // test.
            menu->close();
        });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), w->map()->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(w->map(), &event);
}

void MapReadingFixture::openFolder()
{
    m_folder = new ProgramFolder;
    mapcontrol::VectorLayer gre;
    QVERIFY(gre.setFile(m_folder->path() + "/data/shapes/gre"));
    // The raster's top-left corner is the rounded centre of the layer's extent. It spans kCols *
    // kCell by kRows * kCell map units.
    m_raster = MapRect{std::round(gre.extent().centerX()), std::round(gre.extent().centerY()), kCols * kCell,
                       kRows * kCell};
    writeFigure(m_folder->path() + "/data/tifs/abb901.tif", m_raster.left, m_raster.top);
    m_folder->write("data/tifs/abb901.leg", "1 0 200 0 Klasse eins\r\n2 0 0 255 Klasse zwei\r\n"
                                            "3 255 0 0 \xfc"
                                            "ber 25 t/ha\r\n");
    m_folder->write("data/tifs/abb901.txt", "Abb. CD.9.0.1 Prüfabbildung\r\nTitel\r\n");
    FrameFixture::Options options;
    options.programDir = m_folder->path();
    m_fx = std::make_unique<FrameFixture>(options);
    m_frame = m_fx->frame();
    m_work = &m_fx->folder();
    m_messages = &m_fx->messages();
}

void MapReadingFixture::closeFolder()
{
    // The frame is torn down before the folder it was started on is deleted.
    m_fx.reset();
    m_frame = nullptr;
    delete m_folder;
}

TPictView *MapReadingFixture::openFixture()
{
    auto *w = new TPictView(m_frame, nullptr);
    w->ShowFigure(QStringLiteral("901"));
    return w;
}

QRgb MapReadingFixture::cellColour(TPictView *w, int col, int row)
{
    const QPointF p =
        w->map()->toPixel(m_raster.left + (col + 0.5) * kCell, m_raster.top - (row + 0.5) * kCell);
    const qreal dpr = w->map()->devicePixelRatioF();
    // toPixel gives logical pixels but the image is in device pixels, hence the scaling. The alpha
    // bits are set so colours compare as opaque.
    return w->map()->currentImage().pixel(int(p.x() * dpr), int(p.y() * dpr)) | 0xff000000u;
}

} // namespace mapreadingtest
