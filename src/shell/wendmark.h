#pragma once

#include "maprect.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>
#include <memory>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QPrinter;
#include "mdiform.h"
class WorkFolder;
class TInfo;
namespace mapcontrol {
class Problems;
}
namespace os {
class HeldFolder;
}

// The MDI frame "Dorvandel" and the run state that its windows share.
class TWendmark : public QMainWindow {
    Q_OBJECT
public:
    // workDir: the working folder; it is created and filled here.
    explicit TWendmark(const QString &workDir, QWidget *parent = nullptr);
    ~TWendmark() override;

    // Map windows: how many are open and where the next one opens. Each new map window opens
    // 30 pixels right of and below the one before; closing one steps back.
    quint16 mapCount() const { return m_mapCount; }
    qint32 cascLeft() const { return m_cascLeft; }
    qint32 cascTop() const { return m_cascTop; }
    // A new map window: returns its place and counts it.
    QPoint mapWindowOpened();
    void mapWindowClosed();
    // The structure diagram starts the cascade beside itself.
    void setCascadeStart(const QPoint &start);

    // The book contents' figure reference chosen last (-1: a node without a figure). Kept by
    // the frame, so that a contents window opened again starts with it.
    int currentFigure() const { return m_currentFigure; }
    void setCurrentFigure(int ref) { m_currentFigure = ref; }

    // The orientation boxes a map window put aside ("Ablegen") for others to take: places,
    // trunk roads, forest, settlement, boundary, rivers.
    const std::array<bool, 6> &putFlags() const { return m_putFlags; }
    void storePutFlags(const std::array<bool, 6> &flags) { m_putFlags = flags; }

    // The extent last reported by a map window; syncExt is its one writer.
    const mapcontrol::MapRect &sharedExtent() const { return m_sharedExt; }
    // The receiver of extent changes of the map windows. Passes the new extent on as
    // MdiForm::sharedExtentChanged in two passes, each window repainted right after: with
    // "Ausschnitt synchron" on to every child that is not minimised, back to front; with
    // "Übersicht anzeigen" on to the overview (overview()).
    void syncExt(const mapcontrol::MapRect &newExtent);
    // The receiver of the cursor's ground point over a map window (`from`; none when it left
    // the map). With "Ausschnitt synchron" on it is passed on as MdiForm::sharedCursorChanged to
    // every other window that is not minimised, the overview among them; each marks it at its
    // next paint. Turning "synchron" off takes the marks away.
    void syncCursor(const MdiForm *from, const std::optional<QPointF> &ground);

    QMdiArea *mdiArea() const { return m_mdi; }
    // Child windows, the active (front-most) one first.
    QList<MdiForm *> childForms() const;
    MdiForm *activeForm() const;
    // Activates a child: it becomes the active one, in front and first in the list.
    void activateForm(MdiForm *form);
    // The child in front of all others that shows (visible, not minimised), leaving out
    // `except`; null if there is none.
    MdiForm *frontForm(const MdiForm *except = nullptr) const;

    // Working files: the folder and one file in it. No file of a folder that was refused
    // (empty path): what lies there may be anybody's.
    QString workDir() const;
    QString workFile(const QString &name) const;
    bool workFolderReady() const;
    // The working folder as held from start-up on; writes in it go through here.
    os::HeldFolder &workFolder() const;

    QAction *syncAction() const { return m_sync; }
    // "Vergleichen mit..." and "Vergleich beenden" of the menu "Karten": they act on the active
    // window and are enabled where it offers them (MdiForm::offers).
    QAction *compareAction() const { return m_compare; }
    QAction *endComparisonAction() const { return m_endComparison; }
    void updateCommands();
    QAction *oViewAction() const { return m_oView; }
    bool syncChecked() const;
    bool oViewChecked() const;

    // The printer chosen by "Drucker einrichten..."; map windows print on it.
    QPrinter *printer();

    // Creators of the windows that live in other parts of the program.
    enum class Access { Szenario, Struktogramm, Buchinhalt };
    using Factory = std::function<MdiForm *(TWendmark *)>;
    void setAccessFactory(Access kind, Factory factory);
    void setOverviewFactory(Factory factory);
    using ChooserFactory = std::function<void(TWendmark *)>; // creates and shows the chooser modally
    void setChooserFactory(ChooserFactory factory);
    void setInfoBox(QWidget *info);

    // The remembered instances of the access windows.
    MdiForm *accessInstance(Access kind) const;
    MdiForm *overview() const { return m_overviewInstance; }
    // Where the map windows' layers report files that are there but unusable: a box for each
    // file once per run.
    const std::shared_ptr<mapcontrol::Problems> &problems() const { return m_problems; }
    void setOverview(MdiForm *overview) { m_overviewInstance = overview; }

    // Menu commands.
    void DateiOeffnenClick(); // "Datei öffnen..." (Ctrl+O): asks for files, then opens them
    void Druckereinrichten1Click();
    void Drucken1Click();
    void BeendenClick();
    void Szenarios1Click();
    void Struktogramm1Click();
    void Buchinhalt1Click();
    void K_anordnenClick();
    void F_anordnenClick();
    void HilfeThemen1Click();
    void AktivesFenster1Click();
    void Menleiste1Click();
    void info1Click();
    void syncClick();
    void oViewClick();
    void FormClick();
    void KartendienstClick();

    // The file dialog of "Datei öffnen...": the files chosen with the name filters given, none
    // when cancelled. Replaceable for tests.
    using OpenDialog = std::function<QStringList(QWidget *parent, const QStringList &filters)>;
    void setOpenDialog(OpenDialog dialog);

    // Help by context number (0 = contents). Replaceable for tests.
    using HelpHandler = std::function<void(int context)>;
    void setHelpHandler(HelpHandler handler);

    // Shows the frame maximised, as at start-up.
    void showAtStart();

    // Asks the frame to close; returns true when it closed.
    bool closeFrame();
    bool isClosed() const { return m_closed; }

    // Ctrl+F4: closes the active child window.
    QAction *closeChildAction() const { return m_closeChild; }

    // Files named on the command line, of this start or of a later one. They are held back
    // until the opening chooser has closed (filesReady), then offered by filesRequested.
    void requestFiles(const QStringList &paths);
    void setFilesReady();
    // Brings the frame (and a dialog open over it) to the front, restored if minimised.
    void bringToFront();

signals:
    void filesRequested(const QStringList &paths);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    bool FormClose();
    void createMenus();
    void fillRecentMenu(class QMenu *menu);
    void openAccess(Access kind);
    void arrangeMaps();
    void onSubWindowActivated(QMdiSubWindow *window);
    void showHelp(int context);
    void placeRestored();

    QMdiArea *m_mdi = nullptr;
    std::array<bool, 6> m_putFlags{};
    mapcontrol::MapRect m_sharedExt;
    QAction *m_sync = nullptr;
    QAction *m_oView = nullptr;
    QAction *m_compare = nullptr;
    QAction *m_endComparison = nullptr;
    quint16 m_mapCount = 0;
    int m_currentFigure = 0;
    qint32 m_cascLeft = 0;
    qint32 m_cascTop = 0;
    QAction *m_closeChild = nullptr;
    std::unique_ptr<WorkFolder> m_work;
    std::shared_ptr<mapcontrol::Problems> m_problems;
    std::unique_ptr<QPrinter> m_printer;
    std::array<Factory, 3> m_accessFactories;
    std::array<QPointer<MdiForm>, 3> m_accessInstances;
    Factory m_overviewFactory;
    QPointer<MdiForm> m_overviewInstance;
    ChooserFactory m_chooserFactory;
    OpenDialog m_openDialog;
    QPointer<QWidget> m_info;
    HelpHandler m_help;
    QPointer<MdiForm> m_lastActive;
    bool m_closed = false;
    bool m_closing = false;
    bool m_workReady = false;
    bool m_helpSet = false;
    bool m_filesReady = false;
    bool m_cursorShown = false; // a cursor's ground point was passed on and not yet taken back
    QStringList m_pendingFiles;
};

// The first three characters of a caption tell the window kinds apart.
bool captionHasPrefix(const QString &caption, const QString &prefix);
