#pragma once

// Helpers shared by the window tests: a recorder for message boxes, the demo data folder
// and a private program folder in which files can be left out.

#include "datafiles.h"
#include "messages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

// A window's control, found by its object name; a missing one ends the test run.
template <class T> T *named(const QObject *window, const char *name)
{
    T *child = window->findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("no control named %s", name);
    return child;
}

struct MessageRecorder {
    QVector<messages::Message> seen;
    MessageRecorder()
    {
        messages::setSink([this](const messages::Message &m) { seen.append(m); });
    }
    ~MessageRecorder() { messages::setSink({}); }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &m : seen)
            out << m.text;
        return out;
    }
    void clear() { seen.clear(); }
};

inline QString buildDir()
{
    return qEnvironmentVariable("PELARIX_BUILD_DIR");
}

inline QString demoDataDir()
{
    return buildDir() + QStringLiteral("/data");
}

inline bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else if (!QFile::copy(path, target))
            return false;
    }
    return true;
}

// A program folder with the demo shapes and, of the figures, only the files named.
struct ProgramFolder {
    QTemporaryDir dir;
    explicit ProgramFolder(const QStringList &figureFiles = {})
    {
        copyTree(demoDataDir() + QStringLiteral("/shapes"), path() + QStringLiteral("/data/shapes"));
        QDir().mkpath(path() + QStringLiteral("/data/tifs"));
        for (const QString &f : figureFiles)
            QFile::copy(demoDataDir() + QStringLiteral("/tifs/") + f, path() + QStringLiteral("/data/tifs/") + f);
    }
    QString path() const { return dir.path(); }
    void write(const QString &relative, const QByteArray &bytes) const
    {
        QFile f(path() + QLatin1Char('/') + relative);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
};
