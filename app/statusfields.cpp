/*
 * Shows the configuration directory, the service address, the current member and the last exchange
 * in the status bar. The slots follow the signals for loaded settings, session changes and
 * finished exchanges, and free helper functions turn the values into text. The directory and any
 * loading problem are kept in full and cut to the label's width again on each resize.
 */
#include "statusfields.h"

#include "exchangeevents.h"
#include "exchangerecord.h"
#include "jsonreader.h"
#include "setting.h"
#include "ui_statusfields.h"

#include <QDir>

namespace {

const QString FailureStyle = QStringLiteral("color: rgb(200, 0, 0);");

QString durationText(qint64 durationUs)
{
    // Rounded to the nearest millisecond before the unit is chosen, so no text reads "1000 ms":
    // 999499 µs gives "999 ms", 999500 µs gives "1.0 s".
    const qint64 ms = (durationUs + 500) / 1000;
    if (ms < 1000)
        return StatusFields::tr("%1 ms").arg(ms);
    return StatusFields::tr("%1 s").arg(durationUs / 1e6, 0, 'f', 1);
}

// Phases on a near service take well under a millisecond, which whole
// milliseconds would all show as 0.
QString phaseText(qint64 us)
{
    // A negative time marks a phase the exchange never reached.
    if (us < 0)
        return StatusFields::tr("未到");
    // Below 10 ms one decimal is kept: 340 µs reads "0.3 ms", while 12400 µs goes through
    // durationText() and reads "12 ms".
    if (us < 10000)
        return StatusFields::tr("%1 ms").arg(us / 1e3, 0, 'f', 1);
    return durationText(us);
}

QString outcomeWord(const ExchangeRecord &record)
{
    // The transport outcome comes first, and the verdict on the reply counts only when that is Ok.
    // With no default label, a compiler that checks enum switches can point out an enumerator
    // added later.
    switch (record.outcome) {
    case ExchangeRecord::Outcome::Ok:
        break;
    case ExchangeRecord::Outcome::ConnectFailed:
        return StatusFields::tr("连接失败");
    case ExchangeRecord::Outcome::WriteFailed:
        return StatusFields::tr("发送失败");
    case ExchangeRecord::Outcome::ReadFailed:
        return StatusFields::tr("读取失败");
    case ExchangeRecord::Outcome::Cancelled:
        return StatusFields::tr("已取消");
    case ExchangeRecord::Outcome::TooLarge:
        return StatusFields::tr("应答过大");
    }
    switch (record.verdict) {
    case ExchangeRecord::Verdict::Refused:
        return StatusFields::tr("服务拒绝");
    case ExchangeRecord::Verdict::Unreadable:
        return StatusFields::tr("无法解析的回复");
    case ExchangeRecord::Verdict::Accepted:
    // An exchange without a verdict reads as a success; isFailure() makes the same choice, so the
    // word and its colour agree.
    case ExchangeRecord::Verdict::None:
        break;
    }
    return StatusFields::tr("成功");
}

bool isFailure(const ExchangeRecord &record)
{
    return record.outcome != ExchangeRecord::Outcome::Ok
        || (record.verdict != ExchangeRecord::Verdict::Accepted
            && record.verdict != ExchangeRecord::Verdict::None);
}

// Under the home directory the path is shown from "~", the way a shell would.
QString shownDir(const QString &dir)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(dir);
#else
    // The slash in the comparison keeps a sibling directory from matching: with the home
    // /home/pos, /home/pos/cfg becomes ~/cfg but /home/pos2 stays as it is.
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
    // An empty host or a port outside 1 to 65535 is shown as not set, instead of as an address
    // nothing could connect to.
    if (host.isEmpty() || port < 1 || port > 65535)
        return StatusFields::tr("服务：未设置");
    // An IPv6 address contains colons itself, so brackets set it off from the port: ::1 with port
    // 8080 reads [::1]:8080.
    if (host.contains(QLatin1Char(':')))
        host = QStringLiteral("[%1]").arg(host);
    const bool framed = JsonReader::toBoolean(settings.value(QStringLiteral("NeedSocketHeader")));
    return StatusFields::tr("服务：%1:%2%3")
        .arg(host)
        .arg(port)
        .arg(framed ? StatusFields::tr("（带包头）") : StatusFields::tr("（无包头）"));
}

// Why the settings in force are not the directory's own, or nothing when they are.
QString loadProblemText()
{
    const Setting::LoadFailure failure = Setting::loadFailure();
    QString cause;
    switch (failure.reason) {
    case Setting::LoadFailure::Reason::None:
        return QString();
    case Setting::LoadFailure::Reason::Unreadable:
        cause = StatusFields::tr("settings.json 无法读取");
        break;
    case Setting::LoadFailure::Reason::NotJson:
        cause = StatusFields::tr("settings.json 在偏移 %1 处无法解析：%2")
                    .arg(failure.offset)
                    .arg(failure.message);
        break;
    }
    // Three cases follow: no settings are in force, so only the cause is given; those read earlier
    // from this same directory still apply; or those of another directory do, which is then named.
    const QString live = Setting::liveSettingDir();
    if (live.isEmpty())
        return StatusFields::tr("（%1）").arg(cause);
    if (live == Setting::settingDir())
        return StatusFields::tr("（%1，仍用此前读到的设置）").arg(cause);
    return StatusFields::tr("（%1，仍用 %2 的设置）").arg(cause, shownDir(live));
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
    // Both fields are filled once by hand, since settings loaded before the connections were made
    // announce nothing here.
    showSettings();
    showMember();
}

StatusFields::~StatusFields()
{
    delete ui;
}

QString StatusFields::exchangeText(const ExchangeRecord &record)
{
    // The code is added only to a completed exchange. The test asks whether there is a code, not
    // whether it is nonzero, so a code of 0 is shown too.
    const QString word = record.statusCode && record.outcome == ExchangeRecord::Outcome::Ok
        ? tr("%1 %2").arg(outcomeWord(record)).arg(*record.statusCode)
        : outcomeWord(record);
    return tr("%1 · %2").arg(word, durationText(record.durationUs));
}

void StatusFields::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideConfigDir();
}

void StatusFields::showSettings()
{
    const QString dir = QDir::toNativeSeparators(Setting::settingDir());
    // Both members are set before elideConfigDir() reads them, and they stay uncut so that a
    // widened bar can show more again.
    m_configDir = shownDir(Setting::settingDir());
    m_configProblem = loadProblemText();
    const QString live = Setting::liveSettingDir();
    // With a problem the tool tip has three lines: the chosen directory, the full load error and
    // the directory whose settings are in force. Otherwise it is the directory alone, unshortened
    // by "~".
    ui->label_config->setToolTip(
        m_configProblem.isEmpty()
            ? dir
            : tr("%1\n%2\n%3")
                  .arg(dir, Setting::loadError(),
                       live.isEmpty() ? tr("在用的设置：无（空设置）")
                                      : tr("在用的设置：%1").arg(QDir::toNativeSeparators(live))));
    ui->label_config->setStyleSheet(m_configProblem.isEmpty() ? QString() : FailureStyle);
    elideConfigDir();
    ui->label_service->setText(serviceText());
}

void StatusFields::showMember()
{
    // A session without yb_id yields an invalid variant, which reads as an empty string and so as
    // no member.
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
        + QStringLiteral("\n")
        + tr("连接 %1，首字节 %2，总计 %3")
              .arg(phaseText(record.connectUs), phaseText(record.firstByteUs),
                   phaseText(record.durationUs))
        + (record.error.isEmpty() ? QString() : QStringLiteral("\n") + record.error));
    // Setting a style sheet repolishes the label even when it is the same one.
    const QString styleSheet = isFailure(record) ? FailureStyle : QString();
    if (ui->label_exchange->styleSheet() != styleSheet)
        ui->label_exchange->setStyleSheet(styleSheet);
}

// The directory gives way first when the bar is narrow, down to half the
// field, then what is wrong with it; the tool tip keeps both whole.
void StatusFields::elideConfigDir()
{
    const QFontMetrics metrics = ui->label_config->fontMetrics();
    const int width = ui->label_config->width();
    const int room = width - metrics.size(Qt::TextSingleLine, m_configProblem).width();
    // In a field of 300 pixels, a problem text of 100 leaves the directory 200. One of 200 would
    // leave 100, so the directory gets half, 150, and the joined text is then cut at its right end
    // to fit 300. Cutting the path in the middle keeps its start and its last part readable.
    const QString dir = metrics.elidedText(m_configDir, Qt::ElideMiddle, qMax(room, width / 2));
    ui->label_config->setText(metrics.elidedText(dir + m_configProblem, Qt::ElideRight, width));
}
