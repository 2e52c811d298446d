/*
 * Drives the scenario window for the BenutzeroFixture tests. openScenario builds a fresh
 * ScenarioFixture and opens its window, and closeScenario drops the fixture together with its
 * frame. play turns a line of events into queued dialog answers, followed by clicks, menu triggers
 * or activation changes. visibleMarks and enabledButtons read the face back as short strings, and
 * enabledButtons collapses a full set of titles to "all". play and the readers use m_fx and m_w,
 * so openScenario must run first.
 */
#include "benutzerofixture.h"

#include <QRegularExpression>

void BenutzeroFixture::openScenario()
{
    // This runs before the fixture is built, because the frame and the window are created inside
    // the fixture.
    datafiles::setProgramDir(buildDir());
    m_fx = std::make_unique<ScenarioFixture>();
    m_w = m_fx->openWindow();
    QVERIFY(m_w);
    // The form from an earlier test belonged to that test's frame, so clearing the pointer makes
    // "deact" create a new form on the current frame.
    m_other = nullptr;
}

void BenutzeroFixture::closeScenario()
{
    m_fx.reset();
}

void BenutzeroFixture::play(const QString &events)
{
    for (const QString &ev : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first + or - splits an event. For example, "m3+P" gives "m3" and an OK answer with
        // type 'P', "par-" gives "par" and a cancel, and "run" has no sign and queues nothing.
        const int sign = ev.indexOf(QRegularExpression(QStringLiteral("[+-]")));
        const QString what = sign < 0 ? ev : ev.left(sign);
        if (sign >= 0) {
            // A bare "+" yields type 0, which ok() treats as making no type choice before pressing
            // OK.
            const char type = ev.size() > sign + 1 ? ev.at(sign + 1).toLatin1() : 0;
            // The answer is queued before the action so the dialog runner finds it as soon as the
            // modal dialog opens.
            m_fx->answers.push_back(ev.at(sign) == QLatin1Char('+') ? ok(type) : cancel());
        }
        if (what == QLatin1String("m3"))
            ScenarioFixture::click(m_w, element(m_w, "marker3"));
        else if (what == QLatin1String("open"))
            ScenarioFixture::click(m_w, element(m_w, "oeffBtn"));
        else if (what == QLatin1String("new"))
            named<QAction>(m_w, "Neu1")->trigger();
        else if (what == QLatin1String("par"))
            named<QAction>(m_w, "v3")->trigger();
        else if (what == QLatin1String("run"))
            ScenarioFixture::click(m_w, element(m_w, "AusfBtn"));
        else if (what == QLatin1String("erg"))
            ScenarioFixture::click(m_w, element(m_w, "ErgBtn"));
        else if (what == QLatin1String("deact")) {
            // The second form is created once per test and is only reactivated after that.
            if (!m_other) {
                m_other = new MdiForm(m_fx->frame, nullptr, QStringLiteral("other"));
                m_other->showForm();
            }
            m_fx->frame->activateForm(m_other);
        } else if (what == QLatin1String("act"))
            m_fx->frame->activateForm(m_w);
        else
            QFAIL(qPrintable(QStringLiteral("unknown event ") + ev));
        // A leftover answer means the expected dialog never opened; if it stayed queued, it would
        // silently answer the next event's dialog.
        QVERIFY2(m_fx->answers.empty(), qPrintable(ev + QStringLiteral(": no dialog was shown")));
    }
}

QString BenutzeroFixture::visibleMarks() const
{
    QStringList out;
    for (FaceElement *e :
         {element(m_w, "marker1"), element(m_w, "marker2"), element(m_w, "marker3"), element(m_w, "under1"),
          element(m_w, "under2"), element(m_w, "under3"), element(m_w, "under4")})
        if (e->isVisible())
            out << e->name();
    return out.join(QLatin1Char(' '));
}

QString BenutzeroFixture::enabledButtons() const
{
    QStringList out;
    for (FaceElement *e :
         {element(m_w, "ProjBtn"), element(m_w, "StatQuoBtn"), element(m_w, "VorgaBtn"),
          element(m_w, "AusfBtn"), element(m_w, "ErgBtn"), element(m_w, "oeffBtn"), element(m_w, "beendbtn")})
        if (e->isEnabled())
            out << e->name();
    // All seven titles enabled reads as "all", which keeps the tour table rows short.
    return out.size() == 7 ? QStringLiteral("all") : out.join(QLatin1Char(' '));
}
