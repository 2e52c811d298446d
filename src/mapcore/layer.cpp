#include "layer.h"
#include "problems.h"
#include "remote.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

namespace mapcontrol {

Layer::~Layer() = default;

QString Layer::takeDrawError() const
{
    const std::lock_guard<std::mutex> lock(m_errorMutex);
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

void Layer::drawOffThread(QPainter &painter, const RenderContext &ctx, const std::atomic<bool> &) const
{
    draw(painter, ctx);
}

QString Layer::name() const
{
    // Paths may come with either separator: the data files name them with backslashes.
    QString base = m_file;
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

bool Layer::readsRemotely() const
{
    return remote::isRemote(m_file);
}

void Layer::markUnreachable(const QString &reason)
{
    m_unreachable = reason;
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
    return QDateTime::currentMSecsSinceEpoch() >= m_retryAtMs;
}

} // namespace mapcontrol
