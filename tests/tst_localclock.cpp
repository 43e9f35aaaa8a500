#include "localclock.h"
#include "testmain.h"

#include <QDateTime>
#include <QtTest>

class TestLocalClock : public QObject
{
    Q_OBJECT

private slots:
    void showsTheLocalTimeToTheSecond();
};

// Read between two looks at the wall clock in the same second, the texts
// are that second's; a second boundary in between is tried again.
void TestLocalClock::showsTheLocalTimeToTheSecond()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString before
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        const LocalClock::Stamp stamp = LocalClock::now();
        const LocalClock::Stamp again = LocalClock::now();
        const QDateTime after = QDateTime::currentDateTime();
        if (after.toString(QStringLiteral("yyyyMMddhhmmss")) != before)
            continue;
        QCOMPARE(stamp.dateTime, before);
        QCOMPARE(stamp.date, after.date().toString(QStringLiteral("yyyyMMdd")));
        QCOMPARE(again.dateTime, stamp.dateTime);
        return;
    }
    QFAIL("the wall clock moved on in every attempt");
}

POS_TEST_MAIN(TestLocalClock)
#include "tst_localclock.moc"
