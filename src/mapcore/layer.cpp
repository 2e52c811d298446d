/*
 * Keeps the state that every map layer shares: the display settings, where each real change bumps
 * a revision counter, and the style, where each real change calls styleChanged(). It also holds a
 * draw error handed between threads under a mutex and problem reports held back until a Problems
 * sink is set. For remote files it keeps a back-off that pauses retries after repeated failures.
 */
#include "layer.h"
#include "problems.h"
#include "remote.h"
#include "rendercontext.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

namespace mapcontrol {

Layer::~Layer() = default;

QString Layer::takeDrawError() const
{
    const std::lock_guard<std::mutex> lock(m_errorMutex);
    // Reading and clearing under one lock means an error reported in between is neither lost nor
    // returned twice.
    return std::exchange(m_drawError, QString());
}

void Layer::reportDrawError(const QString &error) const
{
    const std::lock_guard<std::mutex> lock(m_errorMutex);
    m_drawError = error;
}

bool Layer::drawErrorPending() const
{
    const std::lock_guard<std::mutex> lock(m_errorMutex);
    return !m_drawError.isEmpty();
}

// The base version ignores cancel and draws on the calling thread with draw().
void Layer::drawOffThread(QPainter &painter, const RenderContext &ctx, const std::atomic<bool> &) const
{
    draw(painter, ctx);
}

namespace {

// Sets `field` to `value`; true when that changed it.
template <class T> bool change(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void Layer::setVisible(bool v)
{
    if (change(m_visible, v))
        ++m_shownRevision;
}

void Layer::setShownWidths(double above, double upTo)
{
    const bool fromChanged = change(m_shownAbove, above);
    // change() on m_shownUpTo comes before the ||, so both fields are always updated.
    if (change(m_shownUpTo, upTo) || fromChanged)
        ++m_shownRevision;
}

void Layer::setOpacity(double o)
{
    if (change(m_opacity, o < 0 ? 0 : o > 1 ? 1 : o))
        ++m_shownRevision;
}

void Layer::setSymbol(const Symbol &symbol)
{
    if (change(m_style.symbol, symbol))
        styleChanged();
}

void Layer::setLabelField(const QString &field)
{
    if (change(m_style.labelField, field))
        styleChanged();
}

void Layer::setLabelAlignment(LabelAlignment alignment)
{
    if (change(m_style.labelAlignment, alignment))
        styleChanged();
}

void Layer::setLabelPriorityField(const QString &field)
{
    if (change(m_style.labelPriorityField, field))
        styleChanged();
}

void Layer::setLabelStyle(const LabelStyle &style)
{
    if (change(m_style.labelStyle, style))
        styleChanged();
}

const LayerStyle &Layer::styleFor(const RenderContext &ctx) const
{
    return ctx.style ? *ctx.style : m_style;
}

QString Layer::name() const
{
    // Paths may come with either separator: the data files name them with backslashes.
    QString base = m_file;
    // For example "data\roads.shp" and "data/roads.shp" both give "roads". Because the check below
    // is dot > 0, a name starting with a dot keeps it.
    const qsizetype slash = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        base = base.mid(slash + 1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    return base;
}

void Layer::setDrawFailed(const QString &reason)
{
    setLoaded(m_file, false, reason);
    reportProblem(m_file, reason);
}

void Layer::reportProblem(const QString &file, const QString &reason)
{
    logProblem(file, reason);
    std::shared_ptr<Problems> problems;
    {
        const std::lock_guard lock(m_problemMutex);
        // Without a sink only the latest problem is kept, and setProblems() forwards it.
        if (!m_problems) {
            m_problemFile = file;
            m_problemReason = reason;
            return;
        }
        problems = m_problems;
    }
    // The report runs outside the lock so the sink is never called while m_problemMutex is held.
    problems->report(file, reason);
}

void Layer::setProblems(std::shared_ptr<Problems> problems)
{
    QString file, reason;
    {
        const std::lock_guard lock(m_problemMutex);
        m_problems = problems;
        if (!problems)
            return;
        file = std::exchange(m_problemFile, QString());
        reason = std::exchange(m_problemReason, QString());
    }
    if (!file.isEmpty())
        problems->report(file, reason);
}

bool Layer::readsRemotely() const
{
    return remote::isRemote(m_file);
}

void Layer::markUnreachable(const QString &reason)
{
    m_unreachable = reason;
    // The pause doubles with each failure in a row and stops at 32 seconds: 1, 2, 4, 8, 16, then
    // 32 s from the sixth failure on.
    const int pauseS = 1 << std::min(m_failuresInARow, 5);
    ++m_failuresInARow;
    m_retryAtMs = QDateTime::currentMSecsSinceEpoch() + qint64(pauseS) * 1000;
}

void Layer::markReachable()
{
    m_unreachable.clear();
    m_failuresInARow = 0;
    m_retryAtMs = 0;
}

bool Layer::retryDue() const
{
    // After markReachable() sets m_retryAtMs to 0, a retry is always due.
    return QDateTime::currentMSecsSinceEpoch() >= m_retryAtMs;
}

} // namespace mapcontrol
