#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class MessageBoxes;
class SettingsStore;

// Loading…: how politely the joins load from each site (how many pages at once from one site, a
// pause between two requests to a site, the pause a site's robots.txt asks for), kept as settings;
// and the pages kept to resume and update books, which it can forget.
class LoadingDialog final : public QDialog
{
    Q_OBJECT

public:
    LoadingDialog(SettingsStore& settings, MessageBoxes& boxes, QString booksFolder, QWidget* parent = nullptr);

    // The settings' keys, and what the joins read of them.
    static int perHost(SettingsStore& settings);
    static double hostWaitSeconds(SettingsStore& settings);
    static bool robots(SettingsStore& settings);

    // Keeps what the dialog shows.
    void accept() override;

private:
    void forgetKeptPages();
    void showKeptSize();

    SettingsStore& m_settings;
    MessageBoxes& m_boxes;
    QString m_booksFolder;
    QSpinBox* m_perHost = nullptr;
    QDoubleSpinBox* m_wait = nullptr;
    QCheckBox* m_robots = nullptr;
    QLabel* m_kept = nullptr;
};
