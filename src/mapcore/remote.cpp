/*
 * Recognises paths that GDAL reads over the network and diagnoses why one fails. The diagnosis
 * fetches the first byte and turns GDAL's HTTP error text or curl status into a short German
 * message. The file also clears GDAL's cached state for a remote file and, on Linux, shuts down
 * the process's TCP sockets. failure() blocks on the network for up to its time-outs.
 */
#include "remote.h"

#include "gdalsupport.h"
#include "services.h"

#include <QFile>
#include <QRegularExpression>

#include <cpl_http.h>
#include <cpl_vsi.h>

#ifdef Q_OS_LINUX
#include <QDir>

#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace mapcontrol::remote {

namespace {

// curl's codes for what a user can tell apart.
constexpr int kCouldntResolveHost = 6, kCouldntConnect = 7, kTimedOut = 28, kGotNothing = 52,
              kRecvError = 56;

// Strips either network prefix; gives empty for any other path, local files included.
QString urlOf(const QString &gdalPath)
{
    for (const char *prefix : {"/vsicurl/", "/vsicurl_streaming/"}) {
        if (gdalPath.startsWith(QLatin1String(prefix)))
            return gdalPath.mid(int(qstrlen(prefix)));
    }
    return {};
}

} // namespace

bool isRemote(const QString &gdalPath)
{
    // Map-service descriptions count as remote even without a /vsicurl/ prefix.
    return !urlOf(gdalPath).isEmpty() || services::isDescription(gdalPath);
}

QString failure(const QString &gdalPath)
{
    // A map service is asked at its own address.
    const QString url = services::isDescription(gdalPath) ? services::serviceUrl(gdalPath) : urlOf(gdalPath);
    if (url.isEmpty())
        return {};
    ensureAllDrivers();
    GdalErrorTrap trap; // CPLHTTPFetch reports through CPLError as well
    // The first byte is enough to know whether the server gives the file.
    const char *options[] = {"HEADERS=Range: bytes=0-0", "TIMEOUT=15", "CONNECTTIMEOUT=10", "MAX_RETRY=0", nullptr};
    CPLHTTPResult *result = CPLHTTPFetch(url.toUtf8().constData(), options);
    if (!result)
        return QStringLiteral("Der Server antwortet nicht");
    const int status = result->nStatus;
    const QString gdal = QString::fromUtf8(result->pszErrBuf ? result->pszErrBuf : "").trimmed();
    // Status and error text are copied before the result is freed.
    CPLHTTPDestroyResult(result);
    const QString reason = gdal.isEmpty() ? QString() : QStringLiteral(" – GDAL: ") + gdal;
    // An HTTP code in GDAL's text takes precedence over curl's status. 404/410 mean not found,
    // 401/403 mean denied, and any other code is a server error.
    static const QRegularExpression httpCode(QStringLiteral("HTTP error code\\s*:\\s*(\\d+)"));
    const QRegularExpressionMatch m = httpCode.match(gdal);
    if (m.hasMatch()) {
        const int code = m.captured(1).toInt();
        if (code == 404 || code == 410)
            return QStringLiteral("nicht gefunden (HTTP %1)").arg(code) + reason;
        if (code == 401 || code == 403)
            return QStringLiteral("Zugriff verweigert (HTTP %1)").arg(code) + reason;
        return QStringLiteral("Der Server meldet einen Fehler (HTTP %1)").arg(code) + reason;
    }
    switch (status) {
    case 0:
        // Status 0 with no error text means the byte arrived, so the result is empty.
        return gdal.isEmpty() ? QString() : QStringLiteral("Der Server antwortet nicht") + reason;
    case kCouldntResolveHost:
        return QStringLiteral("Rechnername unbekannt") + reason;
    case kCouldntConnect:
    case kTimedOut:
    case kGotNothing:
    case kRecvError:
        return QStringLiteral("Der Server antwortet nicht") + reason;
    default:
        // Every other curl status gets the same message as a failed connection.
        return QStringLiteral("Der Server antwortet nicht") + reason;
    }
}

void forget(const QString &gdalPath)
{
    // Only remote paths are cleared from the cache.
    if (isRemote(gdalPath))
        VSICurlPartialClearCache(QFile::encodeName(gdalPath).constData());
}

void cutAll()
{
#ifdef Q_OS_LINUX
    // Lists the process's open descriptors; names that are not numbers are skipped.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : fds) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok)
            continue;
        int domain = 0, type = 0;
        socklen_t length = sizeof domain;
        // getsockopt fails on descriptors that are not sockets, so files and pipes are skipped.
        // Unix-domain sockets are skipped by their domain.
        if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 ||
            (domain != AF_INET && domain != AF_INET6))
            continue;
        length = sizeof type;
        // Shutting down both directions makes blocked reads on stream sockets return at once.
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM)
            shutdown(fd, SHUT_RDWR); // the descriptor stays its owner's to close
    }
#endif
}

} // namespace mapcontrol::remote
