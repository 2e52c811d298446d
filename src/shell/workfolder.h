#pragma once

#include "oslayer.h"

#include <QString>
#include <QStringList>
#include <array>

// The working folder "_mbnvqunq$": copies of some base-map shapefiles under their
// shapefile names, and the extent shapefile that the overview rewrites.
class WorkFolder {
public:
    struct Copy {
        const char *source; // in data/shapes
        const char *target; // in the working folder
    };
    static const std::array<Copy, 13> copyTable;

    // The private place of the working folder, its lock and its socket: $XDG_RUNTIME_DIR when
    // it is the user's own and admits nobody else, otherwise the temp folder's
    // _mbnvqunq$-<user id> on the same terms (made here when absent), otherwise a folder made
    // for this run (see runPlace(); *madeForRun tells). Empty when not even that can be made.
    static QString defaultPlace(bool *madeForRun = nullptr);
    // A private folder for this run alone: the temp folder's _mbnvqunq$-<user id>-<random>.
    // Empty when none can be made.
    static QString runPlace();
    // The working folder in a place.
    static QString inPlace(const QString &place);

    explicit WorkFolder(const QString &path);

    QString path() const { return m_path; }
    QString file(const QString &name) const;
    // The folder as held from prepare() on; every write, rename and delete in it goes here.
    os::HeldFolder &folder() { return m_folder; }

    // Creates the folder (owner-only) unless it exists and holds it open. A folder that is a
    // symbolic link or belongs to another user is refused. Returns 0 or the system's error code.
    int prepare();
    // Copies one file from shapesDir into the folder, replacing, and leaves the copy writable
    // by its owner. A missing source is no error (the working file keeps what an earlier run
    // left); otherwise returns the system's error code of a copy that could not be made.
    int copyShape(const QString &shapesDir, const QString &source, const QString &target);
    // Makes every copy of the table; returns the first error code, or 0.
    int copyAll(const QString &shapesDir);
    // The map layers, by the names the windows give them, of which the folder lacks a file.
    QStringList missingLayers() const;
    // The German message for copies that failed with `code`, leaving `missing` out of this run.
    static QString missingLayersText(const QStringList &missing, int code);
    // Removes what a run killed while it wrote left behind: our own temporary files.
    void removeLeftovers();
    // Deletes the thirteen working files; failures are ignored.
    void deleteFiles();
    // Removes the folder if it is still the one prepared; returns 0 or the system's error code.
    int removeFolder();

private:
    QString m_path;
    os::HeldFolder m_folder;
};
