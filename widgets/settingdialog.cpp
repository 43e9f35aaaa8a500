#include "settingdialog.h"

SettingDialog::SettingDialog(QWidget *parent) : QDialog(parent), ui(nullptr) {}
SettingDialog::~SettingDialog() = default;
void SettingDialog::on_btn_settingOpenDir_clicked() {}
void SettingDialog::on_btn_settingLoad_clicked() {}
void SettingDialog::on_btn_save_clicked() {}
void SettingDialog::on_btn_apply_clicked() {}
void SettingDialog::on_btn_quit_clicked() {}
bool SettingDialog::onSaveConfig() { return false; }
void SettingDialog::on_btn_delCurrentDir_clicked() {}
