#include "consolefixture.h"

#include "benchsupport.h"
#include "exchangeevents.h"
#include "jsonutil.h"
#include "mainwindow.h"
#include "setting.h"

#include <QJsonObject>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>

namespace {

constexpr int ReplyMembers = 38;
// A healthy append takes a few milliseconds.
constexpr double StallSeconds = 1.0;

ConsoleFixture *sharedFixture = nullptr;

} // namespace

ConsoleFixture::ConsoleFixture()
    : m_window(new MainWindow)
{
    m_console = m_window->findChild<QTextEdit *>(QStringLiteral("console"));
    m_clear = m_window->findChild<QPushButton *>(QStringLiteral("btn_clear"));
    m_shown = m_console && m_clear && BenchSupport::showUntilPainted(m_window.get());
    // This window lives through every row but never exchanges: left listening
    // to the engine, its input lock and status bar would be timed in the
    // exchange rows, twice over in the one that has a window of its own.
    for (QObject *child : m_window->findChildren<QObject *>()) {
        QObject::disconnect(ExchangeEvents::instance(), &ExchangeEvents::exchangeStarted, child,
                            nullptr);
        QObject::disconnect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, child,
                            nullptr);
    }
}

ConsoleFixture::~ConsoleFixture() = default;

// The same entries at the same width stall at the same place, so a console
// is not driven into a stall it has met before.
bool ConsoleFixture::fillTo(int count)
{
    if (m_entries > count)
        clear();
    if (m_stalledEntry > 0 && count >= m_stalledEntry)
        return false;
    while (m_entries < count) {
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        m_window->appendLog(entryText(), 4);
        ++m_entries;
        const double seconds = BenchSupport::secondsSince(start);
        if (seconds > StallSeconds) {
            m_stalledEntry = m_entries;
            m_stallSeconds = seconds;
            return false;
        }
    }
    // Asking for the document's size finishes any layout left for later.
    m_console->document()->size();
    BenchSupport::settle();
    return true;
}

void ConsoleFixture::appendMarked(const QString &marker)
{
    m_window->appendLog(entryText() + marker, 4);
    m_marked = ++m_entries;
    m_console->document()->size();
    BenchSupport::settle();
}

void ConsoleFixture::append()
{
    m_window->appendLog(entryText(), 4);
    ++m_entries;
    BenchSupport::settle();
}

// The reply as the dispatch logs it: braces and one member a line make the
// JSON 40 lines.
QString ConsoleFixture::entryText()
{
    static const QString text = [] {
        QJsonObject reply;
        for (int i = 1; i <= ReplyMembers; ++i) {
            const QString key = QStringLiteral("member_%1").arg(i, 2, 10, QLatin1Char('0'));
            if (i % 3 == 0)
                reply.insert(key, i * 125);
            else
                reply.insert(key, QStringLiteral("value of member %1").arg(i));
        }
        return QStringLiteral("Recv Data: \n") + jsonToString(reply, false);
    }();
    return text;
}

void ConsoleFixture::clear()
{
    m_clear->click();
    m_entries = 0;
    m_marked = 0;
    BenchSupport::settle();
}

void ConsoleFixture::setShared(ConsoleFixture *fixture)
{
    sharedFixture = fixture;
}

ConsoleFixture *ConsoleFixture::shared()
{
    return sharedFixture;
}
