#include "workfolder.h"

#include "datafiles.h"

#include <QDir>
#include <QFileInfo>

const std::array<WorkFolder::Copy, 13> WorkFolder::copyTable = {{
    {"mapextnt.shp", "mapextnt.shp"},
    {"mapextnt.shp", "x.shp"},
    {"mapextnt.shx", "x.shx"},
    {"mapextnt.dbf", "x.dbf"},
    {"adf.xdh", "ort2.shp"},
    {"dhp.krt", "ort2.shx"},
    {"fgj.iza", "ort2.dbf"},
    {"okn.hjk", "str.shp"},
    {"zza.gdh", "str.shx"},
    {"trv.zgh", "str.dbf"},
    {"gra.iqw", "gew.shp"},
    {"hgs.svr", "gew.shx"},
    {"hut.jai", "gew.dbf"},
}};

QString WorkFolder::defaultLocation()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/_mbnvqunq$");
    return QDir::tempPath() + QStringLiteral("/_mbnvqunq$-") + os::userTag();
}

WorkFolder::WorkFolder(const QString &path) : m_path(QDir::cleanPath(path)) {}

QString WorkFolder::file(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

int WorkFolder::prepare()
{
    return m_folder.create(m_path);
}

int WorkFolder::copyShape(const QString &shapesDir, const QString &source, const QString &target)
{
    const QString from = datafiles::resolve(shapesDir + QLatin1Char('/') + source);
    if (!QFileInfo::exists(from))
        return 0; // the working file keeps what an earlier run left
    return m_folder.copyIn(from, target);
}

int WorkFolder::copyAll(const QString &shapesDir)
{
    int first = 0;
    for (const Copy &c : copyTable) {
        const int code = copyShape(shapesDir, QString::fromLatin1(c.source), QString::fromLatin1(c.target));
        if (first == 0)
            first = code;
    }
    return first;
}

void WorkFolder::deleteFiles()
{
    for (const Copy &c : copyTable)
        m_folder.remove(QString::fromLatin1(c.target));
}

int WorkFolder::removeFolder()
{
    return m_folder.removeFolder();
}
