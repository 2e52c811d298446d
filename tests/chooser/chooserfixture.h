#pragma once

// What the tests of the opening chooser, the Info box and the program's look share: a frame
// whose access windows are plain stand-ins that record their making, and a colour count.

#include "../common/testsupport.h"

#include "wendmark.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace choosertest {

int countNear(const QImage &image, const QColor &color, int tolerance);

class ChooserFixture : public QObject {
protected:
    void prepare();
    void startCase();
    void endCase();
    TWendmark *makeFrame();
    QString workPath() const { return m_dir->path() + QStringLiteral("/_mbnvqunq$"); }

    QTemporaryDir *m_dir = nullptr;
    MessageRecorder *m_messages = nullptr;
    QPointer<TWendmark> m_frame;
    QStringList m_created;
};

} // namespace choosertest
