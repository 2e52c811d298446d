#pragma once

#include "mdiform.h"
#include "scenariotour.h"

#include <QPointer>
#include <QString>

class FaceElement;
class FaceView;
class QAction;
class QActionGroup;
class QMenu;
class QProgressBar;
class TErgInfo;

// The scenario interface window: a picture of the imitated scenario software with
// transparent buttons over its menu titles and start dialog, and red markers that lead
// through a scenario run. Nothing is computed; the results are the book's maps and tables.
class TBenutzero : public MdiForm {
    Q_OBJECT
public:
    explicit TBenutzero(TWendmark *frame);
    // The frame's scenario window while it is open.
    static TBenutzero *of(const QWidget *frame);
    ~TBenutzero() override;

    // Where the reader stands in the run. setTour shows another state's marks and titles (a run
    // prepared elsewhere); its face follows at the next activation.
    const ScenarioTour &tour() const { return m_tour; }
    void setTour(const ScenarioTour &tour);

    // The face bitmap last loaded, relative to the program folder; empty for the start face.
    QString faceFile() const { return m_faceFile; }

    // Event handlers.
    void ProjBtnClick();
    void StatusQuoBtnClick();
    void VorgaBtnClick();
    void AusfBtnClick();
    void ErgBtnClick();
    void oeffBtnClick();
    void beendbtnClick();
    void marker3Click();
    void NeubtnClick();
    void Neu1Click();
    void oeffnen1Click();
    void Exit1Click();
    void v1aClick();
    void v1bClick();
    void v1cClick();
    void v2Click();
    void v3Click();

    // The items of the status-quo and results menus.
    void loadsq(QAction *item);
    void loaderg(QAction *item);

    // The results info window opened last, while it is open.
    TErgInfo *ergInfo() const;

protected:
    void FormActivate() override;
    void FormDeactivate() override;
    void FormClose() override;

private:
    // Controls, named as in the window's layout; tests find them by these object names. The face elements in
    // stacking order: under3, beendbtn, marker2, marker1, VorgaBtn, AusfBtn, marker3, oeffBtn, under1,
    // StatQuoBtn, under2, ErgBtn, ProjBtn, under4.
    FaceView *Image1 = nullptr;
    FaceElement *ProjBtn = nullptr;
    FaceElement *StatQuoBtn = nullptr;
    FaceElement *VorgaBtn = nullptr;
    FaceElement *AusfBtn = nullptr;
    FaceElement *ErgBtn = nullptr;
    FaceElement *oeffBtn = nullptr;
    FaceElement *beendbtn = nullptr;
    FaceElement *marker1 = nullptr;
    FaceElement *marker2 = nullptr;
    FaceElement *marker3 = nullptr;
    FaceElement *under1 = nullptr;
    FaceElement *under2 = nullptr;
    FaceElement *under3 = nullptr;
    FaceElement *under4 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

    QMenu *ProjMenu = nullptr;
    QAction *Neu1 = nullptr;
    QAction *oeffnen1 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *VorgaMenu = nullptr;
    QMenu *v1 = nullptr;
    QAction *v1a = nullptr;
    QAction *v1b = nullptr;
    QAction *v1c = nullptr;
    QAction *v2 = nullptr;
    QAction *v3 = nullptr;
    QMenu *StatQuoMenu = nullptr;
    QAction *sq1 = nullptr;
    QAction *sq2 = nullptr;
    QAction *sq3 = nullptr;
    QAction *sq4 = nullptr;
    QAction *sq5 = nullptr;
    QAction *sq6 = nullptr;
    QMenu *ErgMenu = nullptr;
    QAction *erg1 = nullptr;
    QAction *erg2 = nullptr;
    QAction *erg3 = nullptr;
    QAction *erg4 = nullptr;
    QAction *erg5 = nullptr;
    QAction *erg7 = nullptr;

    void FormCreate();
    void createFace();
    void createMenus();
    void loadFace(const QString &fileName);
    void popupBelow(const FaceElement *button, QMenu *menu);
    void openScenario(ScenarioTour::Source from);
    // Shows the tour's marks and titles, and its face when the step changed it.
    void showTour(bool withFace);
    void openMap(const QString &ref);
    void openTable(const QString &name);

    ScenarioTour m_tour;
    QString m_faceFile;
    QActionGroup *m_variants = nullptr;
    QPointer<TErgInfo> m_ergInfo;
};
