/*
 * Lets the user add one layer of a map service. askService reads the service at the typed address
 * on a waiting thread; showService lists its layers and remembers the address; accept writes a
 * description of the chosen layer into the cache folder and keeps its path in m_description. A
 * shared flag owned by the dialog and a QPointer let a slow answer arrive after the dialog is gone
 * without touching it. Recent addresses are kept in the same user INI settings as other lists,
 * under their own key; offerPlacement adds above/below choices that belowFigure reads.
 */
#include "servicedialog.h"

#include "messages.h"
#include "workers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kMapEpsg = 31467; // the map windows' Gauß-Krüger zone 3
constexpr int kRecentKept = 10;
const QString kRecentKey = QStringLiteral("kartendienste/zuletzt");

std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Pelarix"),
                                       QStringLiteral("Pelarix"));
}

// The address moves to the front, a duplicate is dropped and the list is cut to ten.
void remember(const QString &url)
{
    QStringList l = ServiceDialog::recentServices();
    l.removeAll(url);
    l.prepend(url);
    settings()->setValue(kRecentKey, l.mid(0, kRecentKept));
}

// A file name people can read: the layer's title and the server, nothing that makes a path.
QString fileNameFor(const QString &title, const QString &host, mapcontrol::services::Kind kind)
{
    // Runs of path separators, reserved characters and control characters become one space: "A/B:
    // C" gives "A B  C", which simplified makes "A B C"; left(80) caps the length.
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]+"));
    QString name = QString(title).replace(unsafe, QStringLiteral(" ")).simplified().left(80);
    // An empty name or one starting with a dot falls back to a fixed name, so no hidden or
    // nameless file is made.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("Kartendienst");
    if (!host.isEmpty())
        name += QStringLiteral(" – ") + QString(host).replace(unsafe, QStringLiteral("_"));
    // The same layer from a WMS and from its tile cache are two layers.
    if (kind == mapcontrol::services::Kind::Wmts)
        name += QStringLiteral(" (WMTS)");
    else if (kind == mapcontrol::services::Kind::Xyz)
        name += QStringLiteral(" (Kacheln)");
    else if (kind == mapcontrol::services::Kind::Wfs)
        name += QStringLiteral(" (WFS)");
    else if (kind == mapcontrol::services::Kind::Oapif)
        name += QStringLiteral(" (OGC API)");
    // The service suffix ends every name, whatever the kind.
    return name + QLatin1String(mapcontrol::services::kSuffix);
}

} // namespace

// The dialog alone owns the flag; the worker in askService holds it only weakly, so it expires
// when the dialog is destroyed.
ServiceDialog::ServiceDialog(QWidget *parent) : QDialog(parent), m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("ServiceDialog"));
    setWindowTitle(QStringLiteral("Kartendienst hinzufügen"));
    setMinimumWidth(560);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_url = new QComboBox(this);
    m_url->setObjectName(QStringLiteral("serviceUrl"));
    m_url->setEditable(true);
    m_url->addItems(recentServices());
    m_url->setToolTip(QStringLiteral("Adresse eines WMS, WMTS, WFS oder OGC-API-Features-Dienstes, oder eine "
                                     "Kachelvorlage mit {z}, {x} und {y}"));
    form->addRow(QStringLiteral("Adresse:"), m_url);
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    m_ask = new QPushButton(QStringLiteral("Dienst abfragen"), this);
    m_ask->setObjectName(QStringLiteral("askService"));
    m_remove = new QPushButton(QStringLiteral("Aus der Liste entfernen"), this);
    m_remove->setObjectName(QStringLiteral("removeService"));
    row->addWidget(m_ask);
    row->addWidget(m_remove);
    row->addStretch();
    layout->addLayout(row);
    m_layers = new QListWidget(this);
    m_layers->setObjectName(QStringLiteral("serviceLayers"));
    layout->addWidget(m_layers, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("serviceStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_placement = new QHBoxLayout;
    layout->addLayout(m_placement);
    auto *buttons = new QDialogButtonBox(this);
    m_add = buttons->addButton(QStringLiteral("Hinzufügen"), QDialogButtonBox::AcceptRole);
    m_add->setObjectName(QStringLiteral("addLayer"));
    m_add->setEnabled(false);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(m_ask, &QPushButton::clicked, this, &ServiceDialog::askService);
    connect(m_remove, &QPushButton::clicked, this, &ServiceDialog::removeCurrent);
    connect(m_url->lineEdit(), &QLineEdit::returnPressed, this, &ServiceDialog::askService);
    // Add is enabled only while a layer row is selected; clearing the list sets the row to -1 and
    // disables it.
    connect(m_layers, &QListWidget::currentRowChanged, this, [this](int current) { m_add->setEnabled(current >= 0); });
    // A double click goes through this class's accept, which writes the description.
    connect(m_layers, &QListWidget::itemDoubleClicked, this, &ServiceDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &ServiceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ServiceDialog::reject);
}

ServiceDialog::~ServiceDialog()
{
    *m_alive = false;
}

QStringList ServiceDialog::recentServices()
{
    QStringList l = settings()->value(kRecentKey).toStringList();
    l.removeAll(QString());
    return l.mid(0, kRecentKept);
}

// Unlike remember, this writes the list back without reordering or capping it.
void ServiceDialog::forgetService(const QString &url)
{
    QStringList l = recentServices();
    l.removeAll(url);
    settings()->setValue(kRecentKey, l);
}

QString ServiceDialog::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/kartendienste");
}

QString ServiceDialog::tileFolder()
{
    return folder() + QStringLiteral("/kacheln");
}

qint64 ServiceDialog::tileLimitBytes()
{
    // The limit is stored in megabytes, 512 by default and at least 16; shifting by 20 gives
    // bytes, so 512 becomes 536870912 and 4 is raised to 16777216.
    const qint64 mb = settings()->value(QStringLiteral("kartendienste/cacheMB"), 512).toLongLong();
    return std::max<qint64>(mb, 16) << 20;
}

void ServiceDialog::offerPlacement()
{
    // The choices are built once; later calls leave them and their state alone.
    if (m_above)
        return;
    m_above = new QRadioButton(QStringLiteral("Über der Abbildung"), this);
    m_above->setObjectName(QStringLiteral("aboveFigure"));
    m_below = new QRadioButton(QStringLiteral("Unter der Abbildung"), this);
    m_below->setObjectName(QStringLiteral("belowFigure"));
    m_above->setChecked(true);
    m_placement->addWidget(new QLabel(QStringLiteral("Ebene zeichnen:"), this));
    m_placement->addWidget(m_above);
    m_placement->addWidget(m_below);
    m_placement->addStretch();
}

bool ServiceDialog::belowFigure() const
{
    // Until offerPlacement has run there is no choice and the layer goes above.
    return m_below && m_below->isChecked();
}

void ServiceDialog::askService()
{
    const QString url = m_url->currentText().trimmed();
    if (url.isEmpty())
        return;
    m_layers->clear();
    m_add->setEnabled(false);
    // The button stays disabled until showService re-enables it with the answer.
    m_ask->setEnabled(false);
    m_status->setText(QStringLiteral("Der Dienst wird abgefragt …"));
    // The answer comes back to the dialog if it is still there; a slow server holds nothing.
    std::weak_ptr<bool> alive = m_alive;
    QPointer<ServiceDialog> self(this);
    // A capabilities read waits on the network: one of the program's waiting threads, which are
    // drained at exit.
    mapcontrol::workers::waitingThreads().start([url, alive, self] {
        QString error;
        mapcontrol::services::Service s = mapcontrol::services::read(url, &error);
        // If the dialog has been destroyed during the read, nothing is queued.
        if (alive.expired())
            return;
        // The result is handed to the GUI thread, where the QPointer is checked again, since the
        // dialog may be destroyed between the check above and delivery.
        QMetaObject::invokeMethod(
            qApp,
            [self, s = std::move(s), error] {
                if (self)
                    self->showService(s, error);
            },
            Qt::QueuedConnection);
    });
}

void ServiceDialog::showService(const mapcontrol::services::Service &service, const QString &error)
{
    m_ask->setEnabled(true);
    m_service = service;
    m_layers->clear();
    // On an error or a service without layers the list stays empty and the address is not
    // remembered; serviceRead is still emitted.
    if (!error.isEmpty() || service.layers.empty()) {
        m_status->setText(error.isEmpty() ? QStringLiteral("Der Dienst bietet keine Ebene an.") : error);
        emit serviceRead();
        return;
    }
    for (const auto &l : service.layers) {
        auto *item = new QListWidgetItem(l.title, m_layers);
        item->setToolTip(l.name);
    }
    m_layers->setCurrentRow(0);
    // The names are indexed by the integer value of service.kind, so their order must follow the
    // order of the Kind enumeration.
    static const char *const kinds[] = {"WMS", "WMTS", "Kachelvorlage", "WFS", "OGC API Features"};
    // A WMS titled "Topo" with 3 layers shows "WMS „Topo“: 3 Ebenen"; without a title the quoted
    // part is left out.
    m_status->setText(QStringLiteral("%1%2: %3 Ebenen")
                          .arg(QLatin1String(kinds[int(service.kind)]),
                               service.title.isEmpty() ? QString() : QStringLiteral(" „%1“").arg(service.title))
                          .arg(service.layers.size()));
    remember(m_url->currentText().trimmed());
    emit serviceRead();
}

void ServiceDialog::removeCurrent()
{
    const QString url = m_url->currentText().trimmed();
    // The address is dropped from the settings and from the box, and the field is emptied.
    forgetService(url);
    const int i = m_url->findText(url);
    if (i >= 0)
        m_url->removeItem(i);
    m_url->setCurrentText(QString());
}

void ServiceDialog::accept()
{
    const int row = m_layers->currentRow();
    // A row outside the layers read last, or none, leaves the dialog open.
    if (row < 0 || size_t(row) >= m_service.layers.size())
        return;
    const auto &layer = m_service.layers[size_t(row)];
    // Creating the tile folder also creates its parent, the description folder.
    if (!QDir().mkpath(tileFolder())) {
        messages::error(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(folder()));
        return;
    }
    // For a layer titled "Topo" from a WMS on host "srv" the file is folder()/"Topo – srv"
    // followed by the service suffix.
    const QString path = folder() + QLatin1Char('/') + fileNameFor(layer.title, QUrl(m_service.url).host(), m_service.kind);
    QString error;
    if (!mapcontrol::services::writeDescription(m_service, layer, kMapEpsg, path, tileFolder(), tileLimitBytes(),
                                                &error)) {
        messages::error(QStringLiteral("Die Beschreibung des Kartendienstes kann nicht gespeichert werden: %1").arg(error));
        return;
    }
    // The path is set only once the description has been written; on any failure the dialog stays
    // open.
    m_description = path;
    QDialog::accept();
}
