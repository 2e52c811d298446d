#include "placesearch.h"

#include "layers.h"
#include "vectorlayer.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

void PlaceIndex::add(const QString &name, const QPointF &at)
{
    const QString trimmed = name.simplified();
    if (trimmed.isEmpty())
        return;
    Entry e{{trimmed, at}, fold(trimmed)};
    // One entry per name: a municipality and its main place share it and lie close together.
    const auto pos =
        std::lower_bound(m_places.begin(), m_places.end(), e, [](const Entry &a, const Entry &b) {
            return QString::localeAwareCompare(a.place.name, b.place.name) < 0;
        });
    if (pos != m_places.end() && pos->place.name == trimmed)
        return;
    m_places.insert(pos, std::move(e));
}

PlaceIndex PlaceIndex::fromLayers(const mapcontrol::Layers &layers)
{
    PlaceIndex index;
    // Places of "ort2" first: they are the points the detailed names are drawn at.
    for (const auto &[layerName, field] : {std::pair{"ort2", "STADT_Name"}, std::pair{"ort1", "GEMEINDE"}}) {
        const auto *layer =
            dynamic_cast<const mapcontrol::VectorLayer *>(layers.item(QString::fromLatin1(layerName)));
        if (!layer || !layer->isValid())
            continue;
        const QString f = QString::fromLatin1(field);
        for (int i = 0; i < layer->featureCount(); ++i) {
            const mapcontrol::MapRect r = layer->featureExtent(i);
            if (r == mapcontrol::MapRect{}) // no geometry
                continue;
            index.add(layer->attribute(i, f), QPointF(r.centerX(), r.centerY()));
        }
    }
    return index;
}

QString PlaceIndex::fold(const QString &text)
{
    QString s = text.toLower();
    s.replace(QChar(0x00DF), QStringLiteral("ss")); // ß
    s.replace(QChar(0x1E9E), QStringLiteral("ss")); // capital ß, lowered above as itself
    // Umlauts and accents: the base letter of the decomposed character.
    const QString decomposed = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x2013) || c == QLatin1Char('_') ||
            c == QLatin1Char('/'))
            out += QLatin1Char(' ');
        else
            out += c;
    }
    out.replace(QStringLiteral("ae"), QStringLiteral("a"));
    out.replace(QStringLiteral("oe"), QStringLiteral("o"));
    out.replace(QStringLiteral("ue"), QStringLiteral("u"));
    return out.simplified();
}

QStringList PlaceIndex::complete(const QString &typed, int max) const
{
    const QString q = fold(typed);
    if (q.isEmpty())
        return {};
    QStringList ranked[4];
    for (const Entry &e : m_places) {
        if (e.folded == q)
            ranked[0] << e.place.name;
        else if (e.folded.startsWith(q))
            ranked[1] << e.place.name;
        else if (e.folded.contains(QLatin1Char(' ') + q))
            ranked[2] << e.place.name;
        else if (e.folded.contains(q))
            ranked[3] << e.place.name;
    }
    QStringList out;
    for (const QStringList &r : ranked) {
        for (const QString &name : r) {
            if (out.size() >= max)
                return out;
            out << name;
        }
    }
    return out;
}

std::optional<PlaceIndex::Place> PlaceIndex::find(const QString &typed) const
{
    const QString q = fold(typed);
    if (q.isEmpty())
        return std::nullopt;
    // The name exactly as written wins over a folded twin ("Bruck" and "Brück").
    const QString exact = typed.simplified();
    for (const Entry &e : m_places) {
        if (e.place.name.compare(exact, Qt::CaseInsensitive) == 0)
            return e.place;
    }
    const QStringList names = complete(typed, 1);
    if (names.isEmpty())
        return std::nullopt;
    for (const Entry &e : m_places) {
        if (e.place.name == names.first())
            return e.place;
    }
    return std::nullopt;
}

PlaceSearchDialog::PlaceSearchDialog(const PlaceIndex &index, QWidget *parent)
    : QDialog(parent), m_index(index)
{
    setWindowTitle(QStringLiteral("Ort suchen"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("ortsname"));
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumWidth(240);
    m_model = new QStringListModel(this);
    auto *completer = new QCompleter(m_model, this);
    // The list is made here by the tolerant match; the completer only shows it.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(12);
    m_field->setCompleter(completer);
    connect(m_field, &QLineEdit::textEdited, this, [this, completer](const QString &text) {
        m_model->setStringList(m_index.complete(text));
        if (m_model->rowCount() > 0)
            completer->complete();
    });
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &name) {
        m_field->setText(name);
        accept();
    });

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Abbr"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Ortsname:"), m_field);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto *hint =
        new QLabel(QStringLiteral("Groß- und Kleinschreibung und Umlaute sind gleich: „grossbuhl“ findet "
                                  "„Großbühl“."),
                   this);
    hint->setWordWrap(true);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    hint->setFont(small);
    layout->addWidget(hint);
    layout->addWidget(buttons);
}

QString PlaceSearchDialog::text() const
{
    return m_field->text();
}

PlaceMark::PlaceMark(mapcontrol::MapControl *map, QObject *parent) : QObject(parent), m_map(map)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PlaceMark::hide);
}

PlaceMark::~PlaceMark()
{
    if (m_map)
        m_map->removeOverlay(this);
}

void PlaceMark::show(const PlaceIndex::Place &place, int ms)
{
    m_place = place;
    m_shown = true;
    if (m_map)
        m_map->addOverlay(this);
    m_timer->start(ms);
}

void PlaceMark::hide()
{
    m_timer->stop();
    m_shown = false;
    if (m_map)
        m_map->removeOverlay(this);
}

void PlaceMark::paintOverlay(QPainter &painter, const mapcontrol::RenderContext &ctx)
{
    if (!m_shown)
        return;
    const QPointF c = ctx.toPixel(m_place.at.x(), m_place.at.y());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const auto &[colour, width] :
         {std::pair{QColor(Qt::white), 6.0}, std::pair{QColor(220, 0, 0), 3.0}}) {
        painter.setPen(QPen(colour, width));
        painter.drawEllipse(c, 14.0, 14.0);
    }
    QFont f = painter.font();
    f.setFamily(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    painter.setFont(f);
    const QFontMetricsF fm(f);
    const QRectF box(c + QPointF(19, -fm.height() / 2 - 2),
                     QSizeF(fm.horizontalAdvance(m_place.name) + 8, fm.height() + 4));
    painter.setPen(QPen(QColor(220, 0, 0), 1));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(box);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, m_place.name);
}
