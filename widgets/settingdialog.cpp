#include "settingdialog.h"

#include "setting.h"
#include "ui_settingdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>

SettingDialog::SettingDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettingDialog)
{
    ui->setupUi(this);
    // The current directory is stored last and is offered first.
    QStringList offered = Setting::filePaths();
    std::reverse(offered.begin(), offered.end());
    ui->comboBox_settingDir->addItems(offered);
}

SettingDialog::~SettingDialog()
{
    delete ui;
}

void SettingDialog::on_btn_settingOpenDir_clicked()
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("打开配置文件夹"),
                                                          ui->comboBox_settingDir->currentText(),
                                                          QFileDialog::ShowDirsOnly);
    // A cancelled picker answers with an empty path; the operator's text stays.
    if (dir.isEmpty())
        return;
    ui->comboBox_settingDir->setCurrentText(dir);
}

void SettingDialog::on_btn_settingLoad_clicked() { }

void SettingDialog::on_btn_save_clicked()
{
    if (onSaveConfig())
        accept();
}

void SettingDialog::on_btn_apply_clicked()
{
    onSaveConfig();
}

void SettingDialog::on_btn_quit_clicked()
{
    reject();
}

bool SettingDialog::onSaveConfig()
{
    const QString text = ui->comboBox_settingDir->currentText();
    const QDir dir(text);
    // An empty text would name the working directory, which the operator never chose.
    if (text.trimmed().isEmpty() || !dir.exists()) {
        QMessageBox::critical(this, tr("错误"), tr("配置文件路径不存在"), QMessageBox::Ok);
        return false;
    }
    Setting::useSettingDir(dir.absolutePath());
    if (!Setting::loadSettings())
        Setting::log({1, Setting::loadError()});
    return true;
}

void SettingDialog::on_btn_delCurrentDir_clicked()
{
    QComboBox *combo = ui->comboBox_settingDir;
    const QString text = combo->currentText();
    QStringList paths = Setting::filePaths();
    const int stored = paths.indexOf(text);
    if (stored < 0)
        return;
    paths.removeAt(stored);
    Setting::setFilePaths(paths);

    // The item removed is the one the stored entry was offered as, which need
    // not be the current item when the text was typed or picked.
    const int offered = combo->findText(text);
    if (offered >= 0)
        combo->removeItem(offered);
    // The field then shows what is still offered, never the forgotten path.
    combo->setEditText(combo->itemText(combo->currentIndex()));
}
