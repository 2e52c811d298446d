/*
 * Keeps a per-user working folder of base-map shapefile copies. The static helpers choose a
 * private place: the runtime folder, else a private folder in the temp folder, else one made for
 * this run; inPlace() adds the working folder's name to it. An instance built on that path must
 * call prepare() first, which creates and holds the folder through `m_folder`, the os::HeldFolder
 * that every later copy, removal and listing goes through. copyAll() fills the folder from
 * copyTable, missingLayers() and missingLayersText() report layers left incomplete, and
 * deleteFiles() and removeFolder() undo it at the end.
 */
#include "workfolder.h"

#include "datafiles.h"
#include "logging.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

// A source may feed several targets: "mapextnt.shp" is copied both under its own name and as
// "x.shp". deleteFiles() removes each target name once.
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

// `*madeForRun` is cleared first, so it is true only on the per-run fallback. If runPlace() then
// fails too, the result is empty while `*madeForRun` is still true. An unset runtime variable goes
// straight to the temp folder.
QString WorkFolder::defaultPlace(bool *madeForRun)
{
    if (madeForRun)
        *madeForRun = false;
    // Lock and socket lie beside the working folder: a place others may write would let them
    // lock the user out, or take the folder away from under a running Pelarix.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (const int code = os::checkPrivateFolder(runtime))
            qCWarning(lcWork) << "runtime folder" << runtime << "refused:" << qt_error_string(code);
        else
            return QDir::cleanPath(runtime);
    }
    const QString shared = QDir::tempPath() + QStringLiteral("/_mbnvqunq$-") + os::userTag();
    if (const int code = os::makePrivateFolder(shared)) {
        qCWarning(lcWork) << "folder" << shared << "refused:" << qt_error_string(code);
        if (madeForRun)
            *madeForRun = true;
        return runPlace();
    }
    return shared;
}

// The prefix ends in '-'; os::makeRunFolder() completes the name and reports its error through
// `code` when it returns empty.
QString WorkFolder::runPlace()
{
    int code = 0;
    const QString place =
        os::makeRunFolder(QDir::tempPath() + QStringLiteral("/_mbnvqunq$-") + os::userTag() + QLatin1Char('-'), &code);
    if (place.isEmpty())
        qCWarning(lcWork) << "no private folder for this run in" << QDir::tempPath() << ":" << qt_error_string(code);
    else
        qCInfo(lcWork) << "a private folder for this run:" << place;
    return place;
}

// An empty place stays empty, so callers test a single value for "no working folder".
QString WorkFolder::inPlace(const QString &place)
{
    return place.isEmpty() ? QString() : place + QStringLiteral("/_mbnvqunq$");
}

// cleanPath() drops a trailing slash or doubled separators, so file() yields "/tmp/a/x.shp" and
// not "/tmp/a//x.shp".
WorkFolder::WorkFolder(const QString &path) : m_path(QDir::cleanPath(path)) {}

QString WorkFolder::file(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

// An empty path fails with ENOENT without touching the disk. Leftovers are removed only after the
// folder is held.
int WorkFolder::prepare()
{
    if (m_path.isEmpty())
        return ENOENT;
    const int code = m_folder.create(m_path);
    if (code != 0) {
        qCWarning(lcWork) << "working folder" << m_path << "refused:" << qt_error_string(code);
        return code;
    }
    removeLeftovers();
    return 0;
}

// ".str.shp.0123456789abcdef.tmp" matches, while "str.shp" and names with upper-case hex digits do
// not. A file that cannot be removed is logged and left in place.
void WorkFolder::removeLeftovers()
{
    // ".<name>.<16 hex digits>.tmp", as HeldFolder names the files it is writing.
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.tmp$"));
    for (const QString &name : m_folder.entries()) {
        if (!temporary.match(name).hasMatch())
            continue;
        if (const int code = m_folder.remove(name))
            qCWarning(lcWork) << "cannot remove" << file(name) << ":" << qt_error_string(code);
        else
            qCInfo(lcWork) << "removed" << file(name) << "left by an earlier run";
    }
}

int WorkFolder::copyShape(const QString &shapesDir, const QString &source, const QString &target)
{
    const QString from = datafiles::resolve(shapesDir + QLatin1Char('/') + source);
    if (!QFileInfo::exists(from))
        return 0; // the working file keeps what an earlier run left
    const int code = m_folder.copyIn(from, target);
    if (code != 0)
        qCWarning(lcWork) << "cannot copy" << from << "to" << file(target) << ":" << qt_error_string(code);
    return code;
}

// Every copy is attempted even after a failure. For the codes 0, EACCES and ENOSPC in turn, the
// result is EACCES.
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

namespace {

// The copies each layer is read from, with the name the user knows it by.
struct LayerFiles {
    // Null file slots count as present, so the frame layer needs only its ".shp".
    const char *name;
    std::array<const char *, 3> files;
};
const std::array<LayerFiles, 4> kLayerFiles = {{
    {"Ortsnamen", {"ort2.shp", "ort2.shx", "ort2.dbf"}},
    {"Fernverkehrsstraßen", {"str.shp", "str.shx", "str.dbf"}},
    {"große Fließgewässer", {"gew.shp", "gew.shx", "gew.dbf"}},
    // The overview builds its frame of the map extent from this template.
    {"Rahmen des Kartenausschnitts in der Übersicht", {"mapextnt.shp", nullptr, nullptr}},
}};

// Unlisted codes give an empty reason, and the message then shows only the number.
QString reasonText(int code)
{
    switch (code) {
    case ENOSPC:
        return QStringLiteral("kein Platz auf dem Datenträger");
    case EDQUOT:
        return QStringLiteral("Speicherkontingent erschöpft");
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Zugriffsrechte"); // to read the source or to write the copy
    case EROFS:
        return QStringLiteral("Datenträger nur lesbar");
    default:
        return QString();
    }
}

} // namespace

// A layer counts as missing when any of its files is not a regular file; without "str.dbf", for
// example, "Fernverkehrsstraßen" is listed.
QStringList WorkFolder::missingLayers() const
{
    QStringList missing;
    for (const LayerFiles &layer : kLayerFiles) {
        const bool whole = std::all_of(layer.files.begin(), layer.files.end(), [this](const char *name) {
            return !name || QFileInfo(file(QString::fromLatin1(name))).isFile();
        });
        if (!whole)
            missing << QString::fromUtf8(layer.name);
    }
    return missing;
}

// Names are quoted and joined with ", ", with " und " before the last: A, B, C becomes „A“, „B“
// und „C“. One name selects the singular sentence, any other count the plural.
QString WorkFolder::missingLayersText(const QStringList &missing, int code)
{
    QString names;
    for (qsizetype i = 0; i < missing.size(); ++i) {
        if (i > 0)
            names += i + 1 == missing.size() ? QStringLiteral(" und ") : QStringLiteral(", ");
        names += QStringLiteral("„%1“").arg(missing[i]);
    }
    const QString reason = reasonText(code);
    const QString cause = reason.isEmpty() ? QStringLiteral("I/O-Fehler %1").arg(code)
                                           : reason + QStringLiteral(", I/O-Fehler %1").arg(code);
    return missing.size() == 1
               ? QStringLiteral("Die Kartenebene %1 fehlt in diesem Lauf: ihre Kopie im Arbeitsordner konnte "
                                "nicht angelegt werden (%2).")
                     .arg(names, cause)
               : QStringLiteral("Die Kartenebenen %1 fehlen in diesem Lauf: ihre Kopien im Arbeitsordner konnten "
                                "nicht angelegt werden (%2).")
                     .arg(names, cause);
}

// ENOENT is not reported, because a target whose source never existed was never made.
void WorkFolder::deleteFiles()
{
    for (const Copy &c : copyTable) {
        const QString name = QString::fromLatin1(c.target);
        const int code = m_folder.remove(name);
        if (code != 0 && code != ENOENT)
            qCWarning(lcWork) << "cannot delete" << file(name) << ":" << qt_error_string(code);
    }
    removeLeftovers();
}

// On failure the log names at most the first ten entries still in the folder.
int WorkFolder::removeFolder()
{
    const int code = m_folder.removeFolder();
    if (code != 0) {
        const QStringList strays = m_folder.entries().mid(0, 10);
        qCWarning(lcWork) << "cannot remove the working folder" << m_path << ":" << qt_error_string(code)
                          << (strays.isEmpty() ? QString() : QStringLiteral("; it holds ") + strays.join(QStringLiteral(", ")));
    }
    return code;
}
