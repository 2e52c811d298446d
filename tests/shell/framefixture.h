#pragma once

#include "../common/testsupport.h"

#include "mdiform.h"
#include "wendmark.h"

#include <QObject>
#include <QPaintEvent>
#include <QString>
#include <QTemporaryDir>

// What the frame's tests share: a plain child window that counts its paints, closes and
// announcements, and a fresh folder (with the working folder's place in it) per test.
namespace frametest {

class DummyForm : public MdiForm {
public:
    DummyForm(TWendmark *frame, const QString &caption, const QString &name = QStringLiteral("Dummy"),
              QWidget *owner = nullptr)
        : MdiForm(frame, owner, name)
    {
        setCaption(caption);
        setClientSize(200, 120);
        showForm();
    }
    int paints = 0;
    int closes = 0;
    int announced = 0; // sharedExtentChanged calls
    mapcontrol::MapRect told; // the extent passed with the last one
    void sharedExtentChanged(const mapcontrol::MapRect &extent) override
    {
        ++announced;
        told = extent;
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        ++paints;
        MdiForm::paintEvent(e);
    }
    void FormClose() override { ++closes; }
};

class FrameFixture : public QObject {
protected:
    void makeFolder();
    void removeFolder();

    QTemporaryDir *m_dir = nullptr;
    MessageRecorder *m_messages = nullptr;
    QString workPath() const { return m_dir->path() + QStringLiteral("/_mbnvqunq$"); }
};

} // namespace frametest
