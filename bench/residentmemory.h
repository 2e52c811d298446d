#pragma once

#include <QByteArray>
#include <QFile>

// A field of /proc/self/status in kB, -1 where /proc does not tell.
inline long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Resident memory of this process in kB (VmRSS).
inline long residentKb()
{
    return statusKb("VmRSS");
}

// The part of it that is the process's own (RssAnon: heap, buffers, stacks), without the pages
// of mapped program code, libraries and fonts, which the system can drop and read again.
inline long residentAnonKb()
{
    return statusKb("RssAnon");
}
