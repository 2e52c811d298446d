/*
 * Builds the test environment for the scenario windows. ScenarioFixture creates a TWendmark frame
 * in a temporary work directory and registers TBenutzero for the Szenario access. It also hooks
 * the scenario menu-popup and dialog-runner callbacks, so menus are recorded instead of shown and
 * modal dialogs are answered from the answers queue. cancel() and ok() build those answers, each
 * acting on the dialog and returning its result code. The destructor unhooks the callbacks before
 * deleting the frame, and the recorder fields are public so tests read and clear them between
 * steps.
 */
#pragma once

// A frame with the scenario dialogs, recorders for messages, pop-up menus and dialogs, and
// a queue of answers for the modal dialogs.

#include "../common/scenariocontrols.h"
#include "../common/testsupport.h"

#include "benutzero.h"
#include "faceview.h"
#include "fonts.h"
#include "neudlg.h"
#include "oeffdlg.h"
#include "scenariodialogs.h"
#include "scenariohooks.h"
#include "wendmark.h"

#include <QCoreApplication>
#include <QDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <deque>
#include <memory>

// One recorded popup: the menu's object name and the point that was handed to the popup hook.
struct Popup {
    QString menu;
    QPoint pos;
};

// An answer given to the next modal dialog: it may act on the dialog and returns its result.
using Answer = std::function<int(QDialog &)>;

// Rejects the dialog, which sets its result to QDialog::Rejected, and returns that result.
inline Answer cancel()
{
    return [](QDialog &d) {
        d.reject();
        return d.result();
    };
}

// OK in whatever dialog comes; the new- and open-scenario dialogs choose type first.
inline Answer ok(char type = 0)
{
    return [type](QDialog &d) {
        if (auto *n = qobject_cast<TNeuDlg *>(&d)) {
            if (type == 'F')
                n->RadioButton2->click();
            if (type == 'T')
                n->RadioButton3->click();
            n->OKClick();
        } else if (auto *o = qobject_cast<Toeffdlg *>(&d)) {
            // The open dialog lists the types in the order P, F, T; any other type, 0 included,
            // selects no row before OK.
            const int row = type == 'P' ? 0 : type == 'F' ? 1 : type == 'T' ? 2 : -1;
            if (row >= 0)
                o->ListBox1->item(row)->setSelected(true);
            o->OKClick();
        } else if (auto *s = qobject_cast<ScenarioDialog *>(&d)) {
            s->OKClick();
        } else {
            // A dialog of any other class is simply accepted.
            d.accept();
        }
        return d.result();
    };
}

class ScenarioFixture {
public:
    ScenarioFixture()
    {
        installFontSubstitutions();
        m_work = std::make_unique<QTemporaryDir>();
        frame = new TWendmark(m_work->filePath(QStringLiteral("_mbnvqunq$")));
        // The factory creates the scenario window on demand; openWindow reaches it through
        // Szenarios1Click.
        frame->setAccessFactory(TWendmark::Access::Szenario, [](TWendmark *f) { return new TBenutzero(f); });
        frame->resize(1200, 900);
        frame->show();
        // A frame that is never exposed only produces a warning; construction carries on.
        if (!QTest::qWaitForWindowExposed(frame))
            qWarning("frame not exposed");
        createScenarioDialogs(frame);
        scenario::setMenuPopup([this](QMenu *m, const QPoint &p) { popups.push_back({m->objectName(), p}); });
        // Each modal dialog's object name is recorded. With no answer queued the dialog is
        // cancelled; otherwise the oldest answer is used, so answers apply in the order they were
        // pushed.
        scenario::setDialogRunner([this](QDialog &d) {
            dialogs << d.objectName();
            if (answers.empty())
                return cancel()(d);
            Answer a = answers.front();
            answers.pop_front();
            return a(d);
        });
    }
    ~ScenarioFixture()
    {
        // Both hooks capture this, so they are cleared before the fixture goes away.
        scenario::setMenuPopup({});
        scenario::setDialogRunner({});
        delete frame;
        // Flushes the deferred deletions so this fixture's windows are gone before the next
        // fixture starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TBenutzero *openWindow()
    {
        frame->Szenarios1Click();
        return TBenutzero::of(frame);
    }

    // Lets deferred deletions of closed windows happen.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    static void click(FaceView *face, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(face, button, Qt::NoModifier, pos);
    }
    // Clicks the centre of the element's rectangle, given in face coordinates.
    static void click(TBenutzero *w, FaceElement *e) { click(faceOf(w), e->rect().center()); }

    QStringList popupNames() const
    {
        QStringList out;
        for (const Popup &p : popups)
            out << p.menu;
        return out;
    }

    TWendmark *frame = nullptr;
    MessageRecorder messages;
    std::vector<Popup> popups;
    QStringList dialogs;
    std::deque<Answer> answers;

private:
    std::unique_ptr<QTemporaryDir> m_work;
};
