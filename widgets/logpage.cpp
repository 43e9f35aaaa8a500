/*
 * Moves the log level and console limit between the settings object and two form fields. load()
 * fills the fields and marks those whose file value cannot be used as written; store() writes the
 * fields back. A change of either field clears its mark and emits changed(), which load() can
 * therefore trigger as well.
 */
#include "logpage.h"

#include "consolelimit.h"
#include "fieldmark.h"
#include "jsonreader.h"
#include "ui_logpage.h"

namespace {

const QString LogKey = QStringLiteral("Log");
const QString LevelKey = QStringLiteral("Level");
// The levels the form offers, 0 to 3, one item each.
const int FormLevels = 4;

} // namespace

LogPage::LogPage(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LogPage)
{
    ui->setupUi(this);
    connect(ui->comboBox_level,
            static_cast<void (QComboBox::*)(int)>(&QComboBox::currentIndexChanged), this, [this] {
                FieldMark::clear(ui->comboBox_level);
                emit changed();
            });
    connect(ui->spinBox_consoleLimit, static_cast<void (QSpinBox::*)(int)>(&QSpinBox::valueChanged),
            this, [this] {
                FieldMark::clear(ui->spinBox_consoleLimit);
                emit changed();
            });
}

LogPage::~LogPage()
{
    delete ui;
}

void LogPage::load(const QJsonObject &settings)
{
    QComboBox *combo = ui->comboBox_level;
    // Removes the extra item an earlier load() may have added, so that index FormLevels is free
    // for this file's level.
    while (combo->count() > FormLevels)
        combo->removeItem(FormLevels);
    const QJsonValue log = settings.value(LogKey);
    const QJsonValue level = JsonReader::toObject(log).value(LevelKey);
    const int read = JsonReader::toWholeNumber(level);
    // A level beyond the form's still filters as a number; it is kept as it is.
    if (read < 0 || read >= FormLevels)
        combo->addItem(QString::number(read));
    // Must come before the marks below, because a changed index runs the handler that clears the
    // mark. Level 7 is added as item "7" at index 4 and selected there.
    combo->setCurrentIndex(read >= 0 && read < FormLevels ? read : FormLevels);

    // One mark at most, the outermost problem first: the shape of Log, then the type of Level,
    // then its range. A missing Log or Level gets none.
    if (!log.isUndefined() && !log.isObject())
        FieldMark::set(
            combo,
            tr("文件中的 Log 是 %1，不是对象，收银机读作级别 0").arg(FieldMark::spelling(log)));
    else if (!level.isUndefined() && !JsonReader::isWholeNumber(level))
        FieldMark::set(combo,
                       tr("文件中的值 %1 不是整数，收银机读作 0").arg(FieldMark::spelling(level)));
    else if (read < 0 || read >= FormLevels)
        FieldMark::set(combo, tr("文件中的值 %1 不在 0 到 3 之间").arg(read));

    ui->spinBox_consoleLimit->setValue(ConsoleLimit::read(settings));
    if (ConsoleLimit::isUnusable(settings))
        FieldMark::set(
            ui->spinBox_consoleLimit,
            tr("文件中的值 %1 不是正整数，控制台读作不限")
                .arg(FieldMark::spelling(JsonReader::toObject(log).value(ConsoleLimit::Key))));
    else
        FieldMark::clear(ui->spinBox_consoleLimit);
}

void LogPage::store(QJsonObject *settings) const
{
    QJsonObject log = JsonReader::toObject(settings->value(LogKey));
    const int index = ui->comboBox_level->currentIndex();
    // Items 0 to 3 stand for their own index; the extra item is read from its text, so a loaded 7
    // is stored as 7 and not as index 4.
    log.insert(LevelKey, index < FormLevels ? index : ui->comboBox_level->currentText().toInt());
    settings->insert(LogKey, log);
    // Follows the insert above, which replaces the whole Log object with a copy taken earlier and
    // would undo a limit written in between.
    ConsoleLimit::write(settings, ui->spinBox_consoleLimit->value());
}
