// Linked into the start-up benchmark's two programs: once the first top-level
// window has been painted and the event loop next goes idle, the program
// writes one line to standard output and quits. The benchmark's clock runs
// from starting the process to that line.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {

class StartupProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            m_painted = true;
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                    this, &StartupProbe::reportIdle);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void reportIdle()
    {
        disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr);
        std::fputs("idle after first paint\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    bool m_painted = false;
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(
        new StartupProbe(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
