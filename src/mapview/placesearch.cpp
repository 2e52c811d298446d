/*
 * Finds places by name on the map and marks them. PlaceIndex keeps names in locale order, each
 * with a folded form that ignores case, umlauts, accents and hyphens; it is filled from the
 * orientation layers' place features. Names are ranked by exact, prefix, word-start and substring
 * matches, with edit distance as a fallback for misspellings. PlaceSearchDialog offers these names
 * in a completer as the user types and, on accept, checks the text once more before closing.
 * PlaceMark is a map overlay that draws a red ring with a name label for a set time, placing the
 * label clear of the map's own labels.
 */
#include "placesearch.h"

#include "layers.h"
#include "messages.h"
#include "overlayplace.h"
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
    // simplified trims and collapses spaces; a name that is empty after this is not indexed.
    const QString trimmed = name.simplified();
    if (trimmed.isEmpty())
        return;
    // The folded key is computed once here and used by every later match.
    Entry e{{trimmed, at}, fold(trimmed)};
    // One entry per name: a municipality and its main place share it and lie close together.
    const auto pos =
        std::lower_bound(m_places.begin(), m_places.end(), e, [](const Entry &a, const Entry &b) {
            return QString::localeAwareCompare(a.place.name, b.place.name) < 0;
        });
    // lower_bound finds the place in locale-aware order that keeps m_places sorted; an identical
    // name would sit right there, so only that entry is checked, and a name already present keeps
    // its first point.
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
        // Missing layers, layers that are not vector layers and invalid ones are skipped.
        if (!layer || !layer->isValid())
            continue;
        const QString f = QString::fromLatin1(field);
        for (int i = 0; i < layer->featureCount(); ++i) {
            const mapcontrol::MapRect r = layer->featureExtent(i);
            if (r == mapcontrol::MapRect{}) // no geometry
                continue;
            // The point is the centre of the feature's extent, so an area's name lands mid-area.
            index.add(layer->attribute(i, f), QPointF(r.centerX(), r.centerY()));
        }
    }
    return index;
}

// "Groß-Bühl" is lowered to "groß-bühl", ß becomes "ss", the umlaut's mark is dropped, and the
// hyphen becomes a space: "gross buhl".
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
    // Run after decomposition, so "Buehl" and "Bühl" both fold to "buhl"; typed text and stored
    // names pass through the same steps, so they still match.
    out.replace(QStringLiteral("ae"), QStringLiteral("a"));
    out.replace(QStringLiteral("oe"), QStringLiteral("o"));
    out.replace(QStringLiteral("ue"), QStringLiteral("u"));
    // simplified collapses the spaces left by separators, so "Groß - Bühl" folds like "Groß-Bühl".
    return out.simplified();
}

QStringList PlaceIndex::complete(const QString &typed, int max) const
{
    const QString q = fold(typed);
    if (q.isEmpty())
        return {};
    // Typing "bach": "Bach" ranks first, "Bacharach" second (prefix), "Hohen Bach" third (a word
    // starts with it), "Steinbach" fourth (anywhere). Within a rank, names keep locale order.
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
            // A max of 0 or less returns an empty list.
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
    // Otherwise the best-ranked completion is taken and its entry looked up by name.
    const QStringList names = complete(typed, 1);
    if (names.isEmpty())
        return std::nullopt;
    for (const Entry &e : m_places) {
        if (e.place.name == names.first())
            return e.place;
    }
    return std::nullopt;
}

namespace {

// Letters left out, added, changed or two neighbours swapped, each counts one.
int editDistance(const QString &a, const QString &b)
{
    // Optimal string alignment distance: a full dynamic-programming table kept to its last three
    // rows. "ab" against "ba" gives 1 through the swap, "hallo" against "halo" 1 through the
    // left-out letter.
    const qsizetype n = a.size(), m = b.size();
    // before holds row i-2, prev row i-1, cur the row being filled; before is all zeros at first
    // but is only read from i = 2 on, when it holds row 0.
    std::vector<int> before(size_t(m + 1)), prev(size_t(m + 1)), cur(size_t(m + 1));
    for (qsizetype j = 0; j <= m; ++j)
        prev[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = int(i);
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int d = std::min({prev[size_t(j)] + 1, cur[size_t(j - 1)] + 1, prev[size_t(j - 1)] + cost});
            // Two neighbouring letters swapped cost one step from two rows back.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d = std::min(d, before[size_t(j - 2)] + 1);
            cur[size_t(j)] = d;
        }
        // The two swaps move each row one place back; cur then holds the oldest row, which is
        // overwritten in full next time.
        std::swap(before, prev);
        std::swap(prev, cur);
    }
    // prev holds the last row filled; with an empty a it is row 0, giving m.
    return prev[size_t(m)];
}

} // namespace

QStringList PlaceIndex::nearest(const QString &typed, int max) const
{
    const QString q = fold(typed);
    // Below three folded characters nearly every name lies within one edit, so nothing is offered.
    if (q.size() < 3)
        return {};
    // About one edit per three letters: 8 letters allow 2, up to 5 letters allow 1.
    const int limit = std::max(1, int(q.size()) / 3);
    std::vector<std::pair<int, QString>> near;
    for (const Entry &e : m_places) {
        // A name much longer than the text may still begin with a misspelt form of it.
        int d = editDistance(q, e.folded);
        // "frieburg" against "freiburg im breisgau": the whole name is far, but its first 8
        // letters differ by one swap, plus 1 for the shortening, giving 2, within the limit of 2.
        if (e.folded.size() > q.size())
            d = std::min(d, editDistance(q, e.folded.left(q.size())) + 1);
        if (d <= limit)
            near.emplace_back(d, e.place.name);
    }
    // stable_sort keeps locale order among names of equal distance.
    std::stable_sort(near.begin(), near.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &[d, name] : near) {
        if (out.size() >= max)
            break;
        out << name;
    }
    return out;
}

QStringList PlaceIndex::suggest(const QString &typed, int max) const
{
    const QStringList names = complete(typed, max);
    // Misspelling guesses come only when nothing completes, and then at most five.
    return names.isEmpty() ? nearest(typed, std::min(max, 5)) : names;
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
    m_completer = new QCompleter(m_model, this);
    // The list is made here by the tolerant match; the completer only shows it.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(12);
    m_field->setCompleter(m_completer);
    // textEdited fires on the user's edits only, so the setText calls in this class do not bring
    // new suggestions.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { offer(m_index.suggest(text)); });
    // An entry taken from the list (click or Enter) is searched at once.
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &name) {
        // The chosen name replaces the typed text before accept queues the search, which then
        // reads it.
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

void PlaceSearchDialog::offer(const QStringList &names)
{
    m_model->setStringList(names);
    // The popup opens only when there is something to show.
    if (m_model->rowCount() > 0)
        m_completer->complete();
}

void PlaceSearchDialog::accept()
{
    // Enter, the OK button and an entry taken from the list may all ask at one key press:
    // one search follows, of the text as it stands once they are done.
    if (m_searchAsked)
        return;
    m_searchAsked = true;
    // Queued, so the search reads the field after the key press's other handlers have run.
    QMetaObject::invokeMethod(this, &PlaceSearchDialog::search, Qt::QueuedConnection);
}

void PlaceSearchDialog::search()
{
    // Cleared first, so any later accept queues a new search.
    m_searchAsked = false;
    // The dialog may have closed while the search waited in the queue.
    if (!isVisible())
        return;
    const QString typed = m_field->text();
    // Empty text closes the dialog as accepted, as does a name the index finds; the caller reads
    // text() afterwards.
    if (typed.trimmed().isEmpty() || m_index.find(typed)) {
        QDialog::accept();
        return;
    }
    // Not found: said, and the reader goes on from the text with the nearest names.
    const QStringList near = m_index.nearest(typed);
    // The message uses the simplified text; the field gets back the text exactly as typed.
    QString text = QStringLiteral("Der Ort „%1“ ist nicht verzeichnet.").arg(typed.simplified());
    if (!near.isEmpty())
        text += QStringLiteral("\nÄhnliche Namen: ") + near.join(QStringLiteral(", ")) + QLatin1Char('.');
    messages::information(text);
    // Checked again after the message, as the dialog may no longer be shown by then.
    if (!isVisible())
        return;
    m_field->setFocus();
    m_field->setText(typed);
    offer(near);
}

PlaceMark::PlaceMark(mapcontrol::MapControl *map, QObject *parent) : QObject(parent), m_map(map)
{
    // The single-shot timer hides the mark when the time given to show has passed.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PlaceMark::hide);
}

PlaceMark::~PlaceMark()
{
    // Without a map there is no overlay to remove.
    if (m_map)
        m_map->removeOverlay(this);
}

void PlaceMark::show(const PlaceIndex::Place &place, int ms)
{
    // A new place replaces the old one, and starting the timer again gives the mark its full time
    // anew.
    m_place = place;
    m_shown = true;
    if (m_map)
        m_map->addOverlay(this);
    m_timer->start(ms);
}

void PlaceMark::hide()
{
    // Stopping the timer matters when hide is called directly, so no later timeout remains.
    m_timer->stop();
    m_shown = false;
    if (m_map)
        m_map->removeOverlay(this);
}

void PlaceMark::paintOverlay(QPainter &painter, const mapcontrol::RenderContext &ctx)
{
    // The overlay may still be painted after hide; nothing is drawn then.
    if (!m_shown)
        return;
    const QPointF c = ctx.toPixel(m_place.at.x(), m_place.at.y());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // A 6-pixel white ring under a 3-pixel red one, so the red shows on dark and light ground.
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
    // Eight pixels wider and four higher than the text, leaving a margin inside the box.
    const QSizeF size(fm.horizontalAdvance(m_place.name) + 8, fm.height() + 4);
    // Beside the ring where it hides none of the map's names (its own, which it repeats,
    // aside): right, left, above, below, then the corners.
    const double r = 19, w = size.width(), h = size.height();
    // r of 19 clears the ring's radius of 14 plus half its 6-pixel pen; at the corners 0.7 times r
    // puts the box diagonally at about the same distance.
    const std::vector<QRectF> candidates{
        QRectF(c + QPointF(r, -h / 2), size),          QRectF(c + QPointF(-r - w, -h / 2), size),
        QRectF(c + QPointF(-w / 2, -r - h), size),     QRectF(c + QPointF(-w / 2, r), size),
        QRectF(c + QPointF(r * 0.7, -r * 0.7 - h), size), QRectF(c + QPointF(r * 0.7, r * 0.7), size),
        QRectF(c + QPointF(-r * 0.7 - w, -r * 0.7 - h), size), QRectF(c + QPointF(-r * 0.7 - w, r * 0.7), size)};
    // The labels of the drawing under way: on screen the last render, in an export its own.
    const QRectF box = m_map ? overlayplace::clearOfLabels(candidates, m_map->placedLabels(),
                                                           QRectF(QPointF(0, 0), ctx.size), m_place.name)
                             : candidates.front();
    // The label's box of the last paint is kept in m_box.
    m_box = box;
    painter.setPen(QPen(QColor(220, 0, 0), 1));
    // Nearly opaque white, so the map shows faintly beneath the label.
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(box);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, m_place.name);
}
