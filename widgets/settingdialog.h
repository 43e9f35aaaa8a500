#ifndef SETTINGDIALOG_H
#define SETTINGDIALOG_H

#include <QDialog>
#include <QJsonObject>

namespace Ui {
class SettingDialog;
}

// Chooses, applies and forgets configuration directories, and edits the
// settings.json of the chosen one in its four pages.
class SettingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingDialog(QWidget *parent);
    ~SettingDialog() override;

    // Asks before unsaved changes of the pages are dropped (退出, Escape, the title bar).
    void reject() override;

private slots:
    void on_btn_settingOpenDir_clicked();
    void on_btn_settingLoad_clicked();
    void on_btn_save_clicked();
    void on_btn_apply_clicked();
    void on_btn_quit_clicked();
    bool onSaveConfig();
    void on_btn_delCurrentDir_clicked();

private:
    void setUpCatalogues();
    bool loadPages(const QString &dir);
    bool savePages(const QString &dir);
    QString problemOfPages();
    bool confirmDiscard();

    Ui::SettingDialog *ui;
    QJsonObject m_loaded; // the file as read, so keys without a field survive a save
    QString m_pagesDir; // the directory whose settings.json the pages show
    QString m_loadError; // why that file could not be read; empty when it could
    bool m_changed = false;
};

#endif // SETTINGDIALOG_H
