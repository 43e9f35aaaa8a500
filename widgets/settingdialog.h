#ifndef SETTINGDIALOG_H
#define SETTINGDIALOG_H

#include <QDialog>

namespace Ui {
class SettingDialog;
}

// Chooses, applies and forgets configuration directories.
class SettingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingDialog(QWidget *parent);
    ~SettingDialog() override;

private slots:
    void on_btn_settingOpenDir_clicked();
    void on_btn_settingLoad_clicked();
    void on_btn_save_clicked();
    void on_btn_apply_clicked();
    void on_btn_quit_clicked();
    bool onSaveConfig();
    void on_btn_delCurrentDir_clicked();

private:
    Ui::SettingDialog *ui;
};

#endif // SETTINGDIALOG_H
