/*
 * Edits the settings.json of a directory in pages and puts a directory in force. loadPages reads
 * the file into m_loaded, fills the pages and clears m_changed; edits set it again; savePages
 * checks the pages, lays their values over m_loaded and writes the result. m_loaded, m_pagesDir
 * and m_loadError describe the directory the pages came from, while the directory box is free text
 * that may already name another. Saving therefore writes first, and only then switches Setting to
 * the directory and lets it read.
 */
#include "settingdialog.h"

#include "basepage.h"
#include "cataloguepage.h"
#include "filesaver.h"
#include "jsonparser.h"
#include "jsonreader.h"
#include "logpage.h"
#include "setting.h"
#include "ui_settingdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <algorithm>

namespace {

const QString PayListKey = QStringLiteral("payList");
const QString ProductsKey = QStringLiteral("products");

// Only joins the path; the file need not exist.
QString settingsFile(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("settings.json"));
}

// The request templates of a directory: its .json files other than the
// settings and the saved ReqPOS and ReqData requests.
QStringList requestTemplates(const QString &dir)
{
    QStringList names;
    // The name filter ignores case, so X.JSON is listed as well, while the exclusions below
    // compare case exactly.
    const QStringList files
        = QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        if (file == QLatin1String("settings.json") || file.startsWith(QLatin1String("ReqPOS_"))
            || file.startsWith(QLatin1String("ReqData_")))
            continue;
        // Cutting five characters keeps inner dots: a.b.json becomes a.b, where a base name would
        // stop at a.
        names.append(file.left(file.size() - int(qstrlen(".json"))));
    }
    return names;
}

} // namespace

SettingDialog::SettingDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettingDialog)
{
    ui->setupUi(this);
    // The current directory is stored last and is offered first.
    QStringList offered = Setting::filePaths();
    // Stored paths A, B, C are offered as C, B, A.
    std::reverse(offered.begin(), offered.end());
    ui->comboBox_settingDir->addItems(offered);

    // The columns are set before loadPages hands the models their entries.
    setUpCatalogues();
    const auto markChanged = [this] {
        m_changed = true;
    };
    connect(ui->basePage, &BasePage::changed, this, markChanged);
    connect(ui->logPage, &LogPage::changed, this, markChanged);
    connect(ui->payListPage, &CataloguePage::changed, this, markChanged);
    connect(ui->productsPage, &CataloguePage::changed, this, markChanged);
    // A failed read shows no message here; m_loadError keeps the reason, and savePages refuses to
    // write because of it.
    loadPages(Setting::settingDir());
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
    // Only the text changes. The pages go on showing m_pagesDir until a directory is loaded or
    // applied.
    ui->comboBox_settingDir->setCurrentText(dir);
}

void SettingDialog::reject()
{
    if (m_changed && !confirmDiscard())
        return;
    QDialog::reject();
}

void SettingDialog::on_btn_settingLoad_clicked()
{
    const QString text = ui->comboBox_settingDir->currentText();
    const QDir dir(text);
    if (text.trimmed().isEmpty() || !dir.exists()) {
        QMessageBox::critical(this, tr("错误"), tr("配置文件路径不存在"), QMessageBox::Ok);
        return;
    }
    // Asked only once the path has proved usable, so a mistyped path never costs the operator the
    // edits.
    if (m_changed && !confirmDiscard())
        return;
    // loadPages sets m_pagesDir even when it fails, so the message names the file just tried.
    if (!loadPages(dir.absolutePath()))
        QMessageBox::warning(
            this, tr("错误"),
            tr("无法读取 %1：%2")
                .arg(QDir::toNativeSeparators(settingsFile(m_pagesDir)), m_loadError));
}

void SettingDialog::on_btn_save_clicked()
{
    // A refused or failed save leaves the dialog open with its edits.
    if (onSaveConfig())
        accept();
}

// Unedited pages are not saved, so after another directory is applied they still show the old one
// until this reload.
void SettingDialog::on_btn_apply_clicked()
{
    // The pages go on with the directory now in force.
    if (onSaveConfig())
        loadPages(Setting::settingDir());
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
    // Unedited pages skip savePages: merely switching directories writes no file and is not held
    // up by an unreadable one. A save that fails returns before the switch, so the previous
    // directory stays in force.
    if (m_changed && !savePages(dir.absolutePath()))
        return false;
    // The absolute path keeps its meaning if the working directory changes. This call comes before
    // loadSettings, which is given no directory of its own.
    Setting::useSettingDir(dir.absolutePath());
    // A failed read keeps the previous settings; the status bar says so and why.
    Setting::loadSettings();
    return true;
}

void SettingDialog::on_btn_delCurrentDir_clicked()
{
    QComboBox *combo = ui->comboBox_settingDir;
    const QString text = combo->currentText();
    QStringList paths = Setting::filePaths();
    // The text is compared as written, so a stored /a is not found by typing /a/, and nothing is
    // then removed.
    const int stored = paths.indexOf(text);
    if (stored < 0)
        return;
    paths.removeAt(stored);
    Setting::setFilePaths(paths);

    // The item removed is the one the stored entry was offered as, which need
    // not be the current item when the text was typed or picked.
    const int offered = combo->findText(text);
    // When the last item goes, currentIndex is -1 and its text is empty, so the field is cleared.
    if (offered >= 0)
        combo->removeItem(offered);
    // The field then shows what is still offered, never the forgotten path.
    combo->setEditText(combo->itemText(combo->currentIndex()));
}

void SettingDialog::setUpCatalogues()
{
    using Kind = CatalogueModel::Kind;
    // Each column has a key, a heading and a kind. problemOfPages names the id and name keys
    // again, so a renamed key must change in both places.
    ui->payListPage->setColumns(
        {{QStringLiteral("pay_id"), tr("编号（pay_id）"), Kind::Text},
         {QStringLiteral("pay_name"), tr("名称（pay_name）"), Kind::Text},
         {QStringLiteral("req_pay"), tr("支付模板（req_pay）"), Kind::Template},
         {QStringLiteral("req_refund"), tr("退款模板（req_refund）"), Kind::Template}});
    ui->productsPage->setColumns(
        {{QStringLiteral("pro_id"), tr("编号（pro_id）"), Kind::Text},
         {QStringLiteral("pro_name"), tr("名称（pro_name）"), Kind::Text},
         {QStringLiteral("pro_price"), tr("价格（元，pro_price）"), Kind::Money}});
}

// A directory without settings.json gives empty pages, which a save turns into the file.
bool SettingDialog::loadPages(const QString &dir)
{
    // The state is reset before reading. If opening or parsing fails, m_loaded stays empty, the
    // pages show nothing and m_loadError blocks saving; a missing file leaves m_loadError empty,
    // so saving stays possible.
    m_pagesDir = dir;
    m_loaded = QJsonObject();
    m_loadError.clear();
    QFile file(settingsFile(dir));
    if (file.exists()) {
        QJsonParseError error;
        if (!file.open(QIODevice::ReadOnly))
            m_loadError = file.errorString();
        else if (const QJsonDocument document = JsonParser::parse(file.readAll(), &error);
                 error.error != QJsonParseError::NoError)
            m_loadError = error.errorString();
        else
            m_loaded = document.object();
    }
    ui->basePage->load(m_loaded);
    ui->logPage->load(m_loaded);
    // The template names come from the directory being loaded, even if its settings.json is
    // missing or unreadable.
    const QStringList templates = requestTemplates(dir);
    ui->payListPage->model()->setTemplates(templates);
    ui->payListPage->model()->setEntries(JsonReader::toArray(m_loaded.value(PayListKey)));
    ui->productsPage->model()->setEntries(JsonReader::toArray(m_loaded.value(ProductsKey)));
    // Cleared last, because filling the pages may emit changed and mark untouched pages as edited.
    m_changed = false;
    return m_loadError.isEmpty();
}

// The refusals come before the question, so the operator is asked only about content that passed
// the checks. Every false return leaves the edits and m_changed as they were.
bool SettingDialog::savePages(const QString &dir)
{
    const QString path = QDir::toNativeSeparators(settingsFile(dir));
    // Writing over a file that could not be read would lose what it holds.
    if (!m_loadError.isEmpty()) {
        QMessageBox::critical(
            this, tr("错误"),
            tr("%1 无法读取（%2），为免丢失其内容，没有保存。")
                .arg(QDir::toNativeSeparators(settingsFile(m_pagesDir)), m_loadError));
        return false;
    }
    const QString problem = problemOfPages();
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, tr("无法保存"), problem);
        return false;
    }
    // Comparing QDir objects compares directories rather than spellings, so /a and /a/ raise no
    // question. No is the default, so a hasty Enter writes nothing.
    if (QDir(dir) != QDir(m_pagesDir)
        && QMessageBox::question(this, tr("保存"),
                                 tr("页面内容读自 %1。要把它保存为 %2 吗？")
                                     .arg(QDir::toNativeSeparators(settingsFile(m_pagesDir)), path),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return false;

    // Works on a copy, so that a failed write leaves m_loaded as it was read.
    QJsonObject settings = m_loaded;
    ui->basePage->store(&settings);
    ui->logPage->store(&settings);
    // The arrays are replaced whole, so rows deleted on a page disappear from the file.
    settings.insert(PayListKey, ui->payListPage->model()->entries());
    settings.insert(ProductsKey, ui->productsPage->model()->entries());
    QString error;
    if (FileSaver::save(settingsFile(dir), QJsonDocument(settings).toJson(), &error)
        != FileSaver::Failure::None) {
        QMessageBox::critical(this, tr("错误"), tr("无法保存 %1：%2").arg(path, error));
        return false;
    }
    // The pages now belong to the file just written, and a second save to the same directory asks
    // nothing.
    m_loaded = settings;
    m_pagesDir = dir;
    m_changed = false;
    return true;
}

// The first problem of the pages, named by page and field; that page is opened.
QString SettingDialog::problemOfPages()
{
    // page follows the check being run, and each check runs only if the ones before it found
    // nothing.
    QWidget *page = ui->page_base;
    QString problem = ui->basePage->check();
    if (problem.isEmpty()) {
        page = ui->page_payList;
        problem = ui->payListPage->check(QStringLiteral("pay_id"), QStringLiteral("pay_name"));
    }
    if (problem.isEmpty()) {
        page = ui->page_products;
        problem = ui->productsPage->check(QStringLiteral("pro_id"), QStringLiteral("pro_name"));
    }
    if (problem.isEmpty())
        return problem;
    // The tool box is searched for the page_ widgets, not for the editors whose check is called.
    const int index = ui->toolBox->indexOf(page);
    ui->toolBox->setCurrentIndex(index);
    return tr("%1：%2").arg(ui->toolBox->itemText(index), problem);
}

bool SettingDialog::confirmDiscard()
{
    // Any answer but Yes keeps the edits, and Enter alone means No.
    return QMessageBox::question(this, tr("退出"), tr("放弃修改？"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}
