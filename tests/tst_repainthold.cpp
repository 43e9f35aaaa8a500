/*
 * Checks that RepaintHold stops a widget from painting until the hold is destroyed or its time
 * runs out, by counting paint events on a visible widget. init shows the widget and sets the count
 * to zero once it has settled, so each test counts only its own paints.
 */
#include "repainthold.h"
#include "testmain.h"

#include <QWidget>
#include <memory>

namespace {

class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

class TestRepaintHold : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void holdsUntilReleased();
    void momentEndsTheHold();
    void widgetHeldElsewhereStaysHeld();
    void widgetGoneBeforeTheHold();

private:
    std::unique_ptr<PaintCounter> widget;
};

void TestRepaintHold::init()
{
    widget = std::make_unique<PaintCounter>();
    widget->resize(200, 100);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QTRY_VERIFY(widget->paints > 0);
    // Lets late paints from showing the window arrive before the count is reset.
    QTest::qWait(20);
    widget->paints = 0;
}

void TestRepaintHold::cleanup()
{
    widget.reset();
}

void TestRepaintHold::holdsUntilReleased()
{
    auto hold = std::make_unique<RepaintHold>(widget.get(), 60000);
    widget->update();
    widget->update(QRect(0, 0, 10, 10));
    QTest::qWait(100);
    QCOMPARE(widget->paints, 0);

    hold.reset();
    QVERIFY(widget->updatesEnabled());
    // Both updates made during the hold come out as a single paint.
    QTRY_COMPARE(widget->paints, 1);
    QTest::qWait(50);
    QCOMPARE(widget->paints, 1);
}

void TestRepaintHold::momentEndsTheHold()
{
    const RepaintHold hold(widget.get(), 50);
    widget->update();
    QTRY_COMPARE(widget->paints, 1);
    QVERIFY(widget->updatesEnabled());
}

void TestRepaintHold::widgetHeldElsewhereStaysHeld()
{
    // Updates were already off, so neither the timeout nor the destructor may turn them on.
    widget->setUpdatesEnabled(false);
    {
        const RepaintHold hold(widget.get(), 10);
        QTest::qWait(50);
    }
    QVERIFY(!widget->updatesEnabled());
}

void TestRepaintHold::widgetGoneBeforeTheHold()
{
    const RepaintHold hold(widget.get(), 10);
    // The timeout and the destructor both come after the widget is gone.
    widget.reset();
    QTest::qWait(50);
}

POS_TEST_MAIN(TestRepaintHold)
#include "tst_repainthold.moc"
