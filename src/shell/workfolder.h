#pragma once

#include <QString>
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

    // $XDG_RUNTIME_DIR/_mbnvqunq$ where that is set, otherwise the temp folder's
    // _mbnvqunq$-<user id>.
    static QString defaultLocation();

    explicit WorkFolder(const QString &path);

    QString path() const { return m_path; }
    QString file(const QString &name) const;

    // Creates the folder (owner-only) unless it exists. A folder that is a symbolic link
    // or belongs to another user is refused. Returns 0 or the system's error code.
    int prepare();
    // Copies one file from shapesDir into the folder, overwriting, and leaves the copy
    // writable by its owner. Always true, as nobody acts on the outcome.
    bool copyShape(const QString &shapesDir, const QString &source, const QString &target);
    void copyAll(const QString &shapesDir);
    // Deletes the thirteen working files; failures are ignored.
    void deleteFiles();
    // Removes the folder; returns 0 or the system's error code.
    int removeFolder();

private:
    QString m_path;
};
