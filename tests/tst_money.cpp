/*
 * Checks the conversion between amount text and whole hundredths held in an int, in both
 * directions. Two data tables feed one comparison each, and a last loop sends a wide range of
 * amounts through toText and back through fromText. The tables fix three outcomes for a parse: the
 * value cut to two decimals, 0 for text that is not a number, and the smallest int for a number
 * that is out of range or not finite.
 */
#include "money.h"
#include "testmain.h"

#include <limits>

// Qt Test runs the private slots and fills the rows of a test from the slot of the same name
// ending in _data.
class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void fromText_data();
    void fromText();
    void toText_data();
    void toText();
    void textRoundTrip();
};

void TestMoney::fromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hundredths");

    // The smallest int marks a refused number, so -21474836.48, whose hundredths would be exactly
    // this value, has to count as out of range too.
    const int invalid = std::numeric_limits<int>::min();
    const int largest = std::numeric_limits<int>::max();

    // Decimals a double cannot hold exactly still convert exactly.
    QTest::newRow("19.99") << "19.99" << 1999;
    // In doubles 0.29 * 100 comes to 28.999..., so multiplying and then cutting would give 28
    // instead of 29.
    QTest::newRow("0.29") << "0.29" << 29;
    QTest::newRow("1.15") << "1.15" << 115;
    QTest::newRow("4.35") << "4.35" << 435;
    QTest::newRow("one hundredth") << "0.01" << 1;
    QTest::newRow("whole") << "12" << 1200;
    QTest::newRow("one decimal") << "12.3" << 1230;

    // Further decimals are cut toward zero, never rounded.
    QTest::newRow("12.349") << "12.349" << 1234;
    // Cutting goes toward zero, so this gives -123, where rounding down would give -124.
    QTest::newRow("-1.239") << "-1.239" << -123;
    QTest::newRow("99.999") << "99.999" << 9999;
    QTest::newRow("below a hundredth") << "0.009" << 0;
    QTest::newRow("below minus a hundredth") << "-0.009" << 0;
    QTest::newRow("many decimals") << "12.345678901234567890123" << 1234;

    // What QString::toDouble takes.
    QTest::newRow("blanks around") << " 12.3 " << 1230;
    QTest::newRow("tab and newline") << "\t12\n" << 1200;
    QTest::newRow("no-break space") << QString(QChar(0x00a0)) + "12" << 1200;
    QTest::newRow("ideographic space") << "12" + QString(QChar(0x3000)) << 1200;
    QTest::newRow("plus sign") << "+7.5" << 750;
    QTest::newRow("minus") << "-1.50" << -150;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("trailing point") << "1." << 100;
    QTest::newRow("leading point") << ".5" << 50;
    QTest::newRow("leading zeros") << "000000000000000012.5" << 1250;
    QTest::newRow("1e3") << "1e3" << 100000;
    QTest::newRow("capital exponent") << "1.5E+02" << 15000;
    QTest::newRow("exponent leading zeros") << "1e0003" << 100000;
    QTest::newRow("negative exponent") << "1e-2" << 1;
    QTest::newRow("exponent below a hundredth") << "5e-3" << 0;
    QTest::newRow("exponent keeps decimals exact") << "1999e-2" << 1999;
    // The 1 stands at the 71st decimal, so the value is 10^-71 * 10^72 = 10, or 1000 hundredths.
    // Decimals must not be dropped before the exponent is applied.
    QTest::newRow("zeros shifted by exponent")
        << "0." + QString(70, QLatin1Char('0')) + "1e72" << 1000;
    QTest::newRow("tiny beyond a double") << "1e-400" << 0;
    QTest::newRow("huge negative exponent") << "1e-5000000000" << 0;
    // A zero stays 0 whatever its exponent, even one too large for a 32-bit int.
    QTest::newRow("zero with huge exponent") << "0e5000000000" << 0;

    // Not a number.
    QTest::newRow("12,30") << "12,30" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blank") << "   " << 0;
    QTest::newRow("abc") << "abc" << 0;
    QTest::newRow("grouped") << "1 000" << 0;
    QTest::newRow("hexadecimal") << "0x10" << 0;
    QTest::newRow("point only") << "." << 0;
    QTest::newRow("sign only") << "-" << 0;
    QTest::newRow("exponent without digits") << "12e" << 0;
    QTest::newRow("two signs") << "+-1" << 0;
    QTest::newRow("trailing text") << "12.5kg" << 0;
    QTest::newRow("full-width digit") << QString(QChar(0xff11)) << 0;
    // Just the short forms inf, +inf, -inf and nan count as not finite below; these two spellings
    // are plain text and give 0.
    QTest::newRow("infinity spelled out") << "infinity" << 0;
    QTest::newRow("negative nan") << "-nan" << 0;

    // Out of range or not finite.
    QTest::newRow("1e400") << "1e400" << invalid;
    QTest::newRow("-1e400") << "-1e400" << invalid;
    QTest::newRow("huge exponent") << "1e5000000000" << invalid;
    QTest::newRow("nan") << "nan" << invalid;
    QTest::newRow("NaN") << "NaN" << invalid;
    QTest::newRow("inf") << "inf" << invalid;
    QTest::newRow("+inf") << "+inf" << invalid;
    QTest::newRow("-inf") << "-inf" << invalid;
    QTest::newRow("largest") << "21474836.47" << largest;
    // The cut comes before the range check: 21474836.479 becomes 2147483647, which still fits.
    QTest::newRow("largest with more decimals") << "21474836.479" << largest;
    QTest::newRow("above largest") << "21474836.48" << invalid;
    QTest::newRow("most negative but one") << "-21474836.47" << -largest;
    QTest::newRow("most negative") << "-21474836.48" << invalid;
    QTest::newRow("eleven digits") << "1234567890.12" << invalid;
    // This is 1000000000 hundredths. It has ten digits, as the largest int does, but is smaller.
    QTest::newRow("ten digits in range") << "1e7" << 1000000000;
}

void TestMoney::fromText()
{
    QFETCH(QString, text);
    QFETCH(int, hundredths);
    QCOMPARE(Money::fromText(text), hundredths);
}

void TestMoney::toText_data()
{
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<QString>("text");

    QTest::newRow("5") << 5 << "0.05";
    QTest::newRow("-150") << -150 << "-1.50";
    QTest::newRow("100000") << 100000 << "1000.00";
    QTest::newRow("1250") << 1250 << "12.50";
    QTest::newRow("0") << 0 << "0.00";
    // The whole part is 0 here, so the sign has to be written separately from it.
    QTest::newRow("-1") << -1 << "-0.01";
    QTest::newRow("largest") << std::numeric_limits<int>::max() << "21474836.47";
    // The smallest int has no positive counterpart in an int, so toText cannot simply negate it to
    // get the digits.
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << "-21474836.48";
}

void TestMoney::toText()
{
    QFETCH(int, hundredths);
    QFETCH(QString, text);
    QCOMPARE(Money::toText(hundredths), text);
}

void TestMoney::textRoundTrip()
{
    // What the amount dialog offers must come back unchanged when confirmed.
    QList<int> amounts;
    for (int amount = -20000; amount <= 20000; ++amount)
        amounts << amount;
    const int largest = std::numeric_limits<int>::max();
    // Three runs of 1000 amounts: down from the largest int, up from its negative, and up from 2
    // to the 24th, past which a float skips whole numbers.
    for (int offset = 0; offset < 1000; ++offset)
        amounts << largest - offset << -largest + offset << 16777216 + offset;
    for (int amount : qAsConst(amounts)) {
        // QFAIL returns from the test, so the first amount that changes is the one reported.
        if (Money::fromText(Money::toText(amount)) != amount)
            QFAIL(qPrintable(QStringLiteral("%1 came back as %2")
                                 .arg(amount)
                                 .arg(Money::fromText(Money::toText(amount)))));
    }
}

POS_TEST_MAIN(TestMoney)
#include "tst_money.moc"
