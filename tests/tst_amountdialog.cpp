/*
 * Drives InputAmountDialog with key strokes and button clicks and checks the text it shows, the
 * result of exec() and the amount it gives back. Amounts are whole hundredths, so 1999 is shown as
 * 19.99. exec() blocks, so a test that calls it first queues an answer() on a ModalScript; that
 * action notes the field's state in a Seen, types and ends the dialog. The test then compares what
 * was noted with its table row.
 */
#include "inputamountdialog.h"
#include "modalscript.h"
#include "testmain.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

namespace {

QLineEdit *lineEditOf(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
}

QPushButton *buttonOf(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    return box ? box->button(which) : nullptr;
}

// What the operator saw when the dialog came up.
struct Seen
{
    QString text;
    QString selected;
};

// Looks at the dialog, types, then ends it with a key or a button.
ModalScript::Action answer(Seen *seen, const QString &typed, std::function<void(QWidget *)> end)
{
    // The lambda keeps only the pointer to Seen, so that object must outlive exec(). Text and
    // selection are read before the typing, since typing may change both. If the field is missing,
    // nothing is noted and the dialog is not ended here.
    return [seen, typed, end](QWidget *dialog) {
        QLineEdit *edit = lineEditOf(dialog);
        if (!edit)
            return;
        seen->text = edit->text();
        seen->selected = edit->selectedText();
        if (!typed.isEmpty())
            QTest::keyClicks(edit, typed);
        end(dialog);
    };
}

void clickOk(QWidget *dialog)
{
    if (QPushButton *ok = buttonOf(dialog, QDialogButtonBox::Ok))
        ok->click();
}

void clickCancel(QWidget *dialog)
{
    if (QPushButton *cancel = buttonOf(dialog, QDialogButtonBox::Cancel))
        cancel->click();
}

void pressEnter(QWidget *dialog)
{
    // Enter goes to the line edit and not to a button, as when the operator has just typed.
    QTest::keyClick(lineEditOf(dialog), Qt::Key_Return);
}

void pressEscape(QWidget *dialog)
{
    QTest::keyClick(lineEditOf(dialog), Qt::Key_Escape);
}

} // namespace

class TestAmountDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void okReturnsOfferedAmount_data();
    void okReturnsOfferedAmount();
    void payTypingReplacesOffer_data();
    void payTypingReplacesOffer();
    void refundIsReadOnly_data();
    void refundIsReadOnly();
    void typedTextConverts_data();
    void typedTextConverts();
};

void TestAmountDialog::form()
{
    InputAmountDialog dialog(nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("InputAmountDialog"));
    QCOMPARE(dialog.size(), QSize(240, 76));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));

    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));

    QLineEdit *edit = lineEditOf(&dialog);
    auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(edit);
    QVERIFY(box);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(edit), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({0, 0, 1, 1}));
    grid->getItemPosition(grid->indexOf(box), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({1, 0, 1, 1}));

    QCOMPARE(box->orientation(), Qt::Horizontal);
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QVERIFY(!edit->validator());
    QVERIFY(edit->inputMask().isEmpty());
    QVERIFY(!edit->isReadOnly());
}

void TestAmountDialog::okReturnsOfferedAmount_data()
{
    QTest::addColumn<int>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("1999") << 1999 << "19.99";
    QTest::newRow("0") << 0 << "0.00";
    QTest::newRow("negative") << -150 << "-1.50";
    QTest::newRow("large") << 100000 << "1000.00";
    // All ten digits of 2147483647 must survive the way to text and back.
    QTest::newRow("largest") << std::numeric_limits<int>::max() << "21474836.47";
}

void TestAmountDialog::okReturnsOfferedAmount()
{
    QFETCH(int, amount);
    QFETCH(QString, text);

    InputAmountDialog dialog(nullptr);
    dialog.setAmount(amount);
    Seen seen;
    ModalScript script;
    script.then(answer(&seen, QString(), clickOk));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join("; ")));
    QCOMPARE(seen.text, text);
    QCOMPARE(dialog.amount(), amount);
}

void TestAmountDialog::payTypingReplacesOffer_data()
{
    QTest::addColumn<QString>("typed");
    // An index into ends in the test function: 0 OK, 1 Enter, 2 Cancel, 3 Escape.
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("amount");

    QTest::newRow("5 and OK") << "5" << 0 << int(QDialog::Accepted) << 500;
    QTest::newRow("5 and Enter") << "5" << 1 << int(QDialog::Accepted) << 500;
    // Digits past the second decimal are cut, not rounded: 12.349 gives 1234, not 1235.
    QTest::newRow("12.349 and OK") << "12.349" << 0 << int(QDialog::Accepted) << 1234;
    // A rejected dialog still gives the typed amount, so a caller has to look at the result of
    // exec() before it uses amount().
    QTest::newRow("5 and Cancel") << "5" << 2 << int(QDialog::Rejected) << 500;
    QTest::newRow("5 and Escape") << "5" << 3 << int(QDialog::Rejected) << 500;
}

void TestAmountDialog::payTypingReplacesOffer()
{
    QFETCH(QString, typed);
    QFETCH(int, end);
    QFETCH(int, result);
    QFETCH(int, amount);
    const std::function<void(QWidget *)> ends[] = {clickOk, pressEnter, clickCancel, pressEscape};

    InputAmountDialog dialog(nullptr);
    dialog.setReadOnly(false);
    dialog.setAmount(1999);
    Seen seen;
    ModalScript script;
    script.then(answer(&seen, typed, ends[end]));
    QCOMPARE(dialog.exec(), result);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join("; ")));
    QCOMPARE(seen.text, QStringLiteral("19.99"));
    // The offer comes up selected, which is why the typed 5 replaces it and does not end up as
    // 19.995.
    QCOMPARE(seen.selected, QStringLiteral("19.99"));
    QCOMPARE(dialog.amount(), amount);
}

void TestAmountDialog::refundIsReadOnly_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << true << int(QDialog::Accepted);
    QTest::newRow("Cancel") << false << int(QDialog::Rejected);
}

void TestAmountDialog::refundIsReadOnly()
{
    QFETCH(bool, confirm);
    QFETCH(int, result);

    InputAmountDialog dialog(nullptr);
    dialog.setReadOnly(true);
    dialog.setAmount(1999);
    Seen seen;
    ModalScript script;
    // The 5 is typed at the read-only field as well and must leave no trace, whichever button ends
    // the dialog.
    script.then(answer(&seen, QStringLiteral("5"), confirm ? clickOk : clickCancel));
    QCOMPARE(dialog.exec(), result);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join("; ")));
    QCOMPARE(seen.text, QStringLiteral("19.99"));
    QVERIFY(seen.selected.isEmpty());
    QCOMPARE(lineEditOf(&dialog)->text(), QStringLiteral("19.99"));
    QCOMPARE(dialog.amount(), 1999);
}

void TestAmountDialog::typedTextConverts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("amount");
    QTest::newRow("blanks around") << " 12.3 " << 1230;
    QTest::newRow("1e3") << "1e3" << 100000;
    // A comma is no decimal point here: the whole text counts as no number and gives 0, not 12.
    QTest::newRow("comma") << "12,30" << 0;
    // 0.29 * 100 is 28.999999999999996 in a double, so cutting that product without a correction
    // would give 28.
    QTest::newRow("0.29") << "0.29" << 29;
    QTest::newRow("12.349") << "12.349" << 1234;
    // Negative amounts are cut towards zero: -1.239 gives -123, not -124.
    QTest::newRow("-1.239") << "-1.239" << -123;
    QTest::newRow("letters") << "abc" << 0;
    // 1e400 is more than a double can hold; the dialog is expected to answer with the smallest
    // int.
    QTest::newRow("out of range") << "1e400" << std::numeric_limits<int>::min();
}

void TestAmountDialog::typedTextConverts()
{
    QFETCH(QString, typed);
    QFETCH(int, amount);

    InputAmountDialog dialog(nullptr);
    dialog.setAmount(1999);
    // The keys go straight to the field, without exec(). The text equals typed only if the first
    // key replaced the offered 19.99.
    QTest::keyClicks(lineEditOf(&dialog), typed);
    QCOMPARE(lineEditOf(&dialog)->text(), typed);
    QCOMPARE(dialog.amount(), amount);
}

POS_TEST_MAIN(TestAmountDialog)
#include "tst_amountdialog.moc"
