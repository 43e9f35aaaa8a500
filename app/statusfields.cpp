#include "statusfields.h"

#include "exchangeevents.h"
#include "jsonreader.h"
#include "setting.h"
#include "ui_statusfields.h"

#include <QDir>

namespace {

QString durationText(qint64 durationUs)
{
    const qint64 ms = (durationUs + 500) / 1000;
    if (ms < 1000)
        return StatusFields::tr("%1 ms").arg(ms);
    return StatusFields::tr("%1 s").arg(durationUs / 1e6, 0, 'f', 1);
}

// Under the home directory the path is shown from "~", the way a shell would.
QString shownDir(const QString &dir)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(dir);
#else
    const QString home = QDir::homePath();
    if (dir == home || dir.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + dir.mid(home.size());
    return dir;
#endif
}

QString serviceText()
{
    const QJsonObject &settings = Setting::settings();
    QString host = JsonReader::toString(settings.value(QStringLiteral("ip")));
    const int port = JsonReader::toWholeNumber(settings.value(QStringLiteral("port")));
    if (host.isEmpty() || port < 1 || port > 65535)
        return StatusFields::tr("服务：未设置");
    if (host.contains(QLatin1Char(':')))
        host = QStringLiteral("[%1]").arg(host);
    const bool framed = JsonReader::toBoolean(settings.value(QStringLiteral("NeedSocketHeader")));
    return StatusFields::tr("服务：%1:%2%3")
        .arg(host)
        .arg(port)
        .arg(framed ? StatusFields::tr("（带包头）") : StatusFields::tr("（无包头）"));
}

} // namespace

StatusFields::StatusFields(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::StatusFields)
{
    ui->setupUi(this);
    connect(Setting::instance(), &Setting::settingsLoaded, this, &StatusFields::showSettings);
    connect(Setting::instance(), &Setting::sessionChanged, this, &StatusFields::showMember);
    connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, this,
            &StatusFields::showExchange);
    showSettings();
    showMember();
}

StatusFields::~StatusFields()
{
    delete ui;
}

QString StatusFields::exchangeText(const ExchangeRecord &record)
{
    const QString duration = durationText(record.durationUs);
    switch (record.outcome) {
    case ExchangeRecord::Outcome::Ok:
        return tr("成功 %1").arg(duration);
    case ExchangeRecord::Outcome::ConnectFailed:
        return tr("连接失败 %1").arg(duration);
    case ExchangeRecord::Outcome::WriteFailed:
        return tr("发送失败 %1").arg(duration);
    case ExchangeRecord::Outcome::ReadFailed:
        return tr("读取失败 %1").arg(duration);
    case ExchangeRecord::Outcome::Cancelled:
        return tr("已取消 %1").arg(duration);
    case ExchangeRecord::Outcome::TooLarge:
        return tr("应答过大");
    }
    return QString();
}

void StatusFields::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideConfigDir();
}

void StatusFields::showSettings()
{
    m_configDir = shownDir(Setting::settingDir());
    ui->label_config->setToolTip(QDir::toNativeSeparators(Setting::settingDir()));
    elideConfigDir();
    ui->label_service->setText(serviceText());
}

void StatusFields::showMember()
{
    const QString member = Setting::session()->value(QStringLiteral("yb_id")).toString();
    ui->label_member->setText(tr("会员：%1").arg(member.isEmpty() ? tr("无") : member));
}

void StatusFields::showExchange(const ExchangeRecord &record)
{
    ui->label_exchange->setText(exchangeText(record));
    ui->label_exchange->setToolTip(
        tr("%1:%2，发出 %3 字节，收到 %4 字节")
            .arg(record.host)
            .arg(record.port)
            .arg(record.sent.size())
            .arg(record.received.size())
        + (record.error.isEmpty() ? QString() : QStringLiteral("\n") + record.error));
    // Setting a style sheet repolishes the label even when it is the same one.
    const QString styleSheet = record.outcome == ExchangeRecord::Outcome::Ok
        ? QString()
        : QStringLiteral("color: rgb(200, 0, 0);");
    if (ui->label_exchange->styleSheet() != styleSheet)
        ui->label_exchange->setStyleSheet(styleSheet);
}

// The directory gives way first when the bar is narrow; its tool tip keeps the whole path.
void StatusFields::elideConfigDir()
{
    ui->label_config->setText(ui->label_config->fontMetrics().elidedText(
        m_configDir, Qt::ElideMiddle, ui->label_config->width()));
}
