// Layers of map services in a map window: added from the page "Orientierung" above or below the
// figure, their legend graphics on the page "Legende", and what a queryable layer says of the
// point under the cursor in the tip. Everything that waits for a server runs off the
// user-interface thread; its answer is shown when it comes, if it still belongs.
#include "dialogs.h"
#include "imagelayer.h"
#include "mapcontrol.h"
#include "maptip.h"
#include "messages.h"
#include "ownlayermenu.h"
#include "ownmap.h"
#include "panelwidgets.h"
#include "pictview.h"
#include "servicedialog.h"
#include "services.h"
#include "vectorlayer.h"
#include "workers.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHash>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Pixel offset inside the legend page's scrolled content. It is both the top of the service
// legends and the content's height when no service is shown.
constexpr int kLegendTop = 338; // below the figure's legend, its scale and north arrow

// Copied by value into a worker task. The shared_ptr keeps the layer alive while its query runs,
// even if the map drops the layer meanwhile.
struct ServiceEntry {
    QString title;
    std::shared_ptr<mapcontrol::ImageLayer> layer;
};

// Legend graphics fetched in this run, by address: a window opened later shows them at once.
QHash<QString, QImage> &legendImages()
{
    // Created on first use and kept for the program's run. It is read and written only from the
    // code queued to the application object and from showServiceLegends(), never from the worker
    // tasks themselves.
    static QHash<QString, QImage> images;
    return images;
}

} // namespace

void TPictView::addServiceClick()
{
    // A layer is added only when the dialog is accepted and names a description path; the
    // placement is read from belowFigure().
    ServiceDialog dialog(this);
    dialog.offerPlacement();
    if (dialogs::run(dialog) == QDialog::Accepted && !dialog.descriptionPath().isEmpty())
        addServiceLayer(dialog.descriptionPath(), dialog.belowFigure());
}

void TPictView::addServiceLayer(const QString &descriptionPath, bool below)
{
    ownmap::loadInBackground(
        descriptionPath, ownmap::studyRegion(), this,
        [this, descriptionPath, below](std::unique_ptr<ownmap::OwnMap> own, const QString &error) {
            // Fails when nothing loaded, or when the loaded map has neither a raster nor features.
            // The loader's own error text is preferred; otherwise a generic message names the
            // description's label.
            if (!own || (!own->raster && own->vectors.empty())) {
                messages::error(error.isEmpty() ? QStringLiteral("Der Kartendienst „%1“ lässt sich nicht zeigen.")
                                                      .arg(ownmap::labelOf(descriptionPath))
                                                : error);
                return;
            }
            if (!own->raster) {
                // Features: vector layers in colours the figure's legend does not use.
                QList<QColor> legendColours;
                // Collected only when the view shows no own map of the user. With m_own set the
                // loop stops at once and the list stays empty.
                for (int i = 0; !m_own && i < legendCount(); ++i)
                    legendColours << legendItem(i).colour;
                for (size_t i = 0; i < own->vectors.size(); ++i) {
                    // Style indices continue after the layers already listed. With 3 listed, the
                    // new vectors get 3, 4 and so on, so each gets a different style.
                    ownmap::styleVectorLayer(*own->vectors[i], int(m_ownVectorLayers.size() + i), legendColours);
                    own->vectors[i]->setDrawing(mapcontrol::Layer::Drawing::Background);
                }
                // addOwnVectors() runs first. placeServiceLayer() then removes each layer before
                // adding it again, so a layer that is already on the map is moved, not doubled.
                addOwnVectors(*own);
                for (const auto &layer : own->vectors)
                    placeServiceLayer(layer, below);
                m_map->refresh();
                return;
            }
            std::shared_ptr<mapcontrol::ImageLayer> layer = own->raster;
            // It waits for the network: never drawn on the user-interface thread.
            layer->setDrawing(mapcontrol::Layer::Drawing::Background);
            placeServiceLayer(layer, below);
            ensureOwnLayerList();
            // Appended in step with the list item below, so a row of m_ownLayers is also an index
            // into m_ownVectorLayers, as serviceLayerBelow() and setServiceLayerBelow() assume.
            m_ownVectorLayers.push_back(layer);
            auto *item = new QListWidgetItem(own->label);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(Qt::Checked);
            item->setToolTip(mapcontrol::services::described(descriptionPath).url);
            {
                // Signals are blocked while the checked row is added, so the list's handlers do
                // not react to a layer that is already set up.
                const QSignalBlocker block(m_ownLayers);
                m_ownLayers->addItem(item);
            }
            placeOwnLayerList();
            m_ownScroll->ensureWidgetVisible(m_ownLayers, 0, 0);
            // The new service may bring a legend, so the legend page is rebuilt.
            showServiceLegends();
            m_map->refresh();
        });
}

void TPictView::placeServiceLayer(const std::shared_ptr<mapcontrol::Layer> &layer, bool below)
{
    mapcontrol::Layers &layers = m_map->layers();
    // Removed first so that a layer being moved is never in the list twice.
    const int at = layers.indexOf(layer.get());
    if (at >= 0)
        layers.remove(at);
    layers.add(layer); // index 0: drawn on top
    // Above the figure and the services already over it (the newest on top), or directly
    // below the figure; without a figure at the very bottom.
    const mapcontrol::ImageLayer *figure = ownmap::mainImage(layers);
    // Index 0 is drawn on top and count − 1 at the bottom. The layer now sits at 0 and is swapped
    // down until it reaches target.
    int target = layers.count() - 1;
    if (figure && figure != layer.get()) {
        int anchor = layers.indexOf(figure);
        for (const auto &other : m_ownVectorLayers) {
            const int i = layers.indexOf(other.get());
            if (!below && other != layer && ownmap::isServiceLayer(*other) && i >= 0 && i < anchor)
                anchor = i;
        }
        // Example: after the add the list is [L, A, Fig, B]. If A is not a service, anchor is 2
        // (the figure), so "above" gives target 1, [A, L, Fig, B], and "below" gives target 2, [A,
        // Fig, L, B]. If A is a service, anchor is 1 and L stays on top.
        target = anchor - (below ? 0 : 1);
    }
    for (int i = 0; i < target; ++i)
        layers.swap(i, i + 1);
}

bool TPictView::serviceLayerBelow(int row) const
{
    // False for a row out of range or a row that is not a service.
    if (row < 0 || row >= int(m_ownVectorLayers.size()) || !ownmap::isServiceLayer(*m_ownVectorLayers[size_t(row)]))
        return false;
    const mapcontrol::Layers &layers = m_map->layers();
    const mapcontrol::ImageLayer *figure = ownmap::mainImage(layers);
    // Below means a larger index than the figure's. Without a figure a layer counts as above.
    return figure && layers.indexOf(m_ownVectorLayers[size_t(row)].get()) > layers.indexOf(figure);
}

void TPictView::setServiceLayerBelow(int row, bool below)
{
    if (row < 0 || row >= int(m_ownVectorLayers.size()) || !ownmap::isServiceLayer(*m_ownVectorLayers[size_t(row)]))
        return;
    placeServiceLayer(m_ownVectorLayers[size_t(row)], below);
    m_map->refresh();
}

std::vector<std::shared_ptr<mapcontrol::ImageLayer>> TPictView::serviceLayers() const
{
    std::vector<std::shared_ptr<mapcontrol::ImageLayer>> out;
    // The list's last entries are drawn on top.
    for (size_t i = m_ownVectorLayers.size(); i-- > 0;) {
        if (ownmap::isServiceLayer(*m_ownVectorLayers[i]))
            if (auto image = std::dynamic_pointer_cast<mapcontrol::ImageLayer>(m_ownVectorLayers[i]))
                out.push_back(image);
    }
    if (m_own && m_own->raster && ownmap::isServiceLayer(*m_own->raster))
        out.push_back(m_own->raster);
    return out;
}

namespace {

QString serviceTitle(const QString &path)
{
    return ownmap::labelOf(path);
}

} // namespace

void TPictView::showServiceLegends()
{
    const std::vector<std::shared_ptr<mapcontrol::ImageLayer>> services = serviceLayers();
    // The page is left alone only if it was never built. Once it exists, a call with no services
    // still clears the old entries and hides them.
    if (services.empty() && !m_serviceLegends)
        return;
    if (!m_legendScroll) {
        // The legend's parts go into an area that scrolls, with the services' legends below.
        QWidget *page = m_pages->widget(0);
        QWidget *content = panelwidgets::scrollingContent(page, m_legendScroll, QStringLiteral("legendScroll"));
        m_serviceLegends = new QWidget(content);
        m_serviceLegends->setObjectName(QStringLiteral("serviceLegends"));
        new QVBoxLayout(m_serviceLegends);
        m_serviceLegends->layout()->setContentsMargins(5, 0, 5, 0);
        m_legendScroll->setWidget(content);
        m_legendScroll->show();
    }
    // Made anew: each service's title, then its graphic once it has come, or why there is none.
    QLayout *column = m_serviceLegends->layout();
    // Removes every item, deleting each widget with it. Labels from earlier rebuilds go too, which
    // turns their QPointers null.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Each rebuild gets a new number. A legend that arrives from an older rebuild is only cached,
    // not shown.
    const quint64 shown = ++m_legendsShown;
    for (const auto &layer : services) {
        auto *title = new QLabel(serviceTitle(layer->file()), m_serviceLegends);
        title->setWordWrap(true);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        auto *graphic = new QLabel(m_serviceLegends);
        graphic->setObjectName(QStringLiteral("serviceLegend"));
        graphic->setWordWrap(true);
        column->addWidget(graphic);
        const QString url = mapcontrol::services::described(layer->file()).legendUrl;
        if (url.isEmpty()) {
            graphic->setText(QStringLiteral("Der Dienst bietet keine Legende an."));
            continue;
        }
        if (legendImages().contains(url)) {
            graphic->setPixmap(QPixmap::fromImage(legendImages().value(url)));
            continue;
        }
        graphic->setText(QStringLiteral("Die Legende wird geladen …"));
        QPointer<QLabel> target(graphic);
        QPointer<TPictView> guard(this);
        const QString cache = ServiceDialog::tileFolder() + QStringLiteral("/legenden");
        // Runs on a worker thread, so the download never blocks the interface. Bytes that are not
        // a readable image leave image null with error empty, and that case gets its own message.
        mapcontrol::workers::waitingThreads().start([url, cache, target, guard, shown] {
            QString error;
            const QImage image = QImage::fromData(mapcontrol::services::legendGraphic(url, cache, &error));
            if (error.isEmpty() && image.isNull())
                error = QStringLiteral("Die Legende des Dienstes ist keine lesbare Grafik.");
            // Queued to the application object, so the lambda runs on its thread, the interface
            // thread, and only there touches widgets and the cache.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [image, error, url, target, guard, shown] {
                    // Cached before the checks below, so a window opened later shows the graphic
                    // at once even when this one is gone.
                    if (!image.isNull())
                        legendImages().insert(url, image);
                    // Dropped if the view or the label is gone, or if a newer rebuild replaced the
                    // page.
                    if (!guard || !target || guard->m_legendsShown != shown)
                        return;
                    if (image.isNull())
                        target->setText(error);
                    else
                        target->setPixmap(QPixmap::fromImage(image));
                    guard->m_serviceLegends->adjustSize();
                    // The content grows with the newly arrived graphic, so the scroll area can
                    // reach all of it.
                    guard->m_legendScroll->widget()->resize(guard->m_legendScroll->widget()->width(),
                                                            kLegendTop + guard->m_serviceLegends->height());
                },
                Qt::QueuedConnection);
        });
    }
    // The service legends are 10 pixels narrower than the scroll area, which is 4 narrower than
    // the page.
    const int width = m_pages->width() - 4 - 10;
    m_legendScroll->setGeometry(0, 0, m_pages->width() - 4,
                                m_pages->height() - m_pages->tabBar()->sizeHint().height() - 4);
    m_serviceLegends->setFixedWidth(width);
    m_serviceLegends->move(0, kLegendTop);
    // With no services left, the column is hidden and the content shrinks back to kLegendTop.
    m_serviceLegends->setVisible(!services.empty());
    m_serviceLegends->adjustSize();
    m_legendScroll->widget()->resize(width, services.empty() ? kLegendTop : kLegendTop + m_serviceLegends->height());
}

bool TPictView::showServiceTip(const QHelpEvent &help, double x, double y)
{
    std::vector<ServiceEntry> asked;
    for (const auto &layer : serviceLayers()) {
        if (layer->visible() && !mapcontrol::services::described(layer->file()).infoFormat.isEmpty())
            asked.push_back({serviceTitle(layer->file()), layer});
    }
    // False when no visible service answers point queries, so the caller shows its usual tip.
    if (asked.empty())
        return false;
    // A map of the user's own may itself wait for the network: its coordinates only.
    const QString tip = m_own ? maptip::coordinates(x, y) : mapTipText(x, y);
    const QString waiting = tip + QStringLiteral("<p><i>Kartendienst wird abgefragt …</i></p>");
    // A 5 x 5 pixel box around the cursor. Qt hides the tip once the mouse leaves it, and the
    // answer below is shown only while the cursor is still inside.
    const QRect rect(help.pos() - QPoint(2, 2), QSize(5, 5));
    const QPoint at = help.globalPos();
    QToolTip::showText(at, waiting, m_map, rect);
    // Each tip request gets a new number, so an answer to an earlier position is never shown.
    const quint64 read = ++m_serviceTip;
    // Map units per screen pixel: a width of 10000 over 500 pixels gives 20. The max() guards
    // against a widget of zero width.
    const double pixel = m_map->extent().width / std::max(1, m_map->width());
    QPointer<TPictView> guard(this);
    mapcontrol::workers::waitingThreads().start([asked, x, y, pixel, guard, read, tip, waiting, rect, at] {
        QString answer;
        // The services are asked one after another within a single task, and their parts are
        // joined into one answer.
        for (const ServiceEntry &e : asked) {
            QString error;
            const QString text = mapcontrol::services::featureInfo(mapcontrol::services::described(e.layer->file()),
                                                                   x, y, ownmap::kMapEpsg, pixel, &error);
            // Each part is the error, a fixed phrase for an empty reply, or the reply itself,
            // escaped with its line breaks kept as <br>.
            const QString said = !error.isEmpty() ? error
                                 : text.isEmpty() ? QStringLiteral("nichts an dieser Stelle")
                                                  : text;
            answer += QStringLiteral("<p style=\"white-space:pre-wrap\"><b>%1</b><br>%2</p>")
                          .arg(e.title.toHtmlEscaped(), said.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answer, guard, read, tip, waiting, rect, at] {
                // Only while the tip it belongs to still shows: the mouse has not moved on.
                if (!guard || guard->m_serviceTip != read || !QToolTip::isVisible() || QToolTip::text() != waiting ||
                    !rect.contains(guard->m_map->mapFromGlobal(QCursor::pos())))
                    return;
                // Replaces the waiting text with the tip plus every service's part, at the same
                // place and box.
                QToolTip::showText(at, tip + answer, guard->m_map, rect);
            },
            Qt::QueuedConnection);
    });
    return true;
}
