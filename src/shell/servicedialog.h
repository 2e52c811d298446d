#pragma once

#include "services.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QRadioButton;
class QLabel;
class QListWidget;
class QPushButton;

// "Kartendienst hinzufügen": an address of a WMS, a WMTS or an XYZ tile template is asked for
// its layers (off the user-interface thread; the dialog stays usable), one is chosen, and its
// service description is written to the user's cache folder for opening like a file.
class ServiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServiceDialog(QWidget *parent = nullptr);
    ~ServiceDialog() override;

    // After acceptance: the description file of the chosen layer.
    QString descriptionPath() const { return m_description; }

    // For a map window: whether the layer goes above or below its figure (the user chooses).
    void offerPlacement();
    bool belowFigure() const;

    // The services asked before, newest first (the user's settings), and their folder.
    static QStringList recentServices();
    static void forgetService(const QString &url);
    static QString folder();
    // The tiles' folder and its limit (setting "kartendienste/cacheMB", 512 MB by default).
    static QString tileFolder();
    static qint64 tileLimitBytes();

signals:
    // The layers have been read, or the reading failed (for tests and the status line).
    void serviceRead();

public slots:
    void askService();
    void accept() override;

private:
    void showService(const mapcontrol::services::Service &service, const QString &error);
    void removeCurrent();

    QComboBox *m_url;
    QPushButton *m_ask;
    QPushButton *m_remove;
    QListWidget *m_layers;
    QLabel *m_status;
    QPushButton *m_add;
    class QHBoxLayout *m_placement = nullptr;
    QRadioButton *m_above = nullptr;
    QRadioButton *m_below = nullptr;
    mapcontrol::services::Service m_service;
    QString m_description;
    std::shared_ptr<bool> m_alive;
};
