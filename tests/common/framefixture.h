#pragma once

// A frame of its own for a window test, with what it stands on: the program folder it reads its
// data from, a temporary folder holding its working folder, and a recorder for message boxes.
// Made in a test's init and dropped in its cleanup, so no window outlives its test.

#include "testsupport.h"

#include "wendmark.h"

#include <QCoreApplication>
#include <QSize>
#include <QTemporaryDir>

#include <memory>

class FrameFixture {
public:
    struct Options {
        QString programDir = buildDir();
        QSize size = QSize(1200, 900);
        // The working folder's name inside the temporary folder.
        QString workName = QStringLiteral("work");
    };

    FrameFixture() : FrameFixture(Options()) {}
    explicit FrameFixture(const Options &options)
    {
        datafiles::setProgramDir(options.programDir);
        m_frame = new TWendmark(m_folder.filePath(options.workName));
        m_frame->resize(options.size);
        m_frame->show();
    }
    ~FrameFixture()
    {
        delete m_frame;
        // Windows closed with the frame free themselves later; before the folders go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    FrameFixture(const FrameFixture &) = delete;
    FrameFixture &operator=(const FrameFixture &) = delete;

    TWendmark *frame() const { return m_frame; }
    QTemporaryDir &folder() { return m_folder; }
    MessageRecorder &messages() { return m_messages; }

private:
    MessageRecorder m_messages;
    QTemporaryDir m_folder;
    TWendmark *m_frame = nullptr;
};
