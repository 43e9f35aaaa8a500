/*
 * Checks JsonWriter::compact byte for byte against Qt's own compact output, so QJsonDocument is
 * the reference and no expected text is spelled out. One test walks a table of values picked at
 * the edges of number and string writing; the other builds nested objects from a seeded generator.
 * Both feed strings holding UTF-16 units that are not well-formed text, because QString stores
 * such units and the writer has to turn them into the same bytes as Qt.
 */
#include "jsonwriter.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <iterator>
#include <limits>

namespace {

// Appending unit by unit lets a string hold what a literal cannot spell, such as a lone surrogate.
// QString does not check pairing: {0xd83d, 0xde00} gives a string of size 2 that stands for one
// character.
QString fromUtf16(std::initializer_list<ushort> units)
{
    QString text;
    for (ushort unit : units)
        text.append(QChar(unit));
    return text;
}

// A random value of the kinds a request holds, with numbers and strings
// drawn to reach every branch of the writing.
QJsonValue randomValue(QRandomGenerator &random, int depth)
{
    // Down to depth 3 all six kinds can come up; from depth 4 on the draw is 0 to 3, which leaves
    // out arrays and objects, so the recursion ends.
    switch (random.bounded(depth > 3 ? 4 : 6)) {
    case 0:
        return random.bounded(2) == 1;
    case 1: {
        static const double numbers[] = {0.0, -0.0, 1e16, 1e20, 9007199254740992.0, 0.1, -2.5e-7};
        if (random.bounded(2))
            return numbers[random.bounded(int(std::size(numbers)))];
        // The shift by 0 to 63 bits spreads the numbers over all magnitudes; unshifted, nearly all
        // would lie far beyond 2^53. A shift of 60, for example, leaves a whole number from -8 to
        // 7.
        return double(qint64(random.generate64()) >> random.bounded(64));
    }
    case 2: {
        QString text;
        // Units are drawn singly, so the halves 0xd83d and 0xde00 form a pair by chance and
        // otherwise stand alone.
        for (int i = random.bounded(12); i > 0; --i) {
            static const ushort units[]
                = {'a', '"', '\\', '\n', 0x01, 0x7f, 0xe9, 0x4e2d, 0xd83d, 0xde00, 0xfffe};
            text.append(QChar(units[random.bounded(int(std::size(units)))]));
        }
        return text;
    }
    case 3:
        return QJsonValue();
    case 4: {
        QJsonArray array;
        for (int i = random.bounded(5); i > 0; --i)
            array.append(randomValue(random, depth + 1));
        return array;
    }
    default: {
        QJsonObject object;
        for (int i = random.bounded(6); i > 0; --i) {
            // Now and then a key with the same characters as the strings.
            const QJsonValue key = randomValue(random, 4);
            // Depth 4 keeps the key draw to scalars. A draw that is no string falls back to k1, k2
            // and so on, and a repeated key replaces the earlier member.
            object.insert(key.isString() ? key.toString() : QStringLiteral("k%1").arg(i),
                          randomValue(random, depth + 1));
        }
        return object;
    }
    }
}

} // namespace

class TestJsonWriter : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQt_data();
    void sameAsQt();
    void sameAsQtOnRandomDocuments();
};

// Each value is written inside an array and inside an object, as key and as value.
void TestJsonWriter::sameAsQt_data()
{
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("request") << QJsonValue(
        QJsonDocument::fromJson(
            R"({"action":"pay","order_amount":2850,"products":[{"pid":"1001","price":1250}],"pay_ids":[]})")
            .object());
    QTest::newRow("empty object") << QJsonValue(QJsonObject());
    QTest::newRow("empty array") << QJsonValue(QJsonArray());
    QTest::newRow("nesting") << QJsonValue(
        QJsonArray {QJsonArray {QJsonObject {{"a", QJsonArray {}}}}});
    QTest::newRow("true") << QJsonValue(true);
    QTest::newRow("false") << QJsonValue(false);
    QTest::newRow("null") << QJsonValue();
    // Inserting an undefined value into a QJsonObject removes the key, so the object half of this
    // row compares an empty object.
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("zero") << QJsonValue(0);
    QTest::newRow("negative zero") << QJsonValue(-0.0);
    QTest::newRow("negative whole") << QJsonValue(-2850);
    QTest::newRow("whole with zeros") << QJsonValue(100000000);
    // This is 2^53 - 1. From 2^53 on doubles lie 2 apart, which is why the row after next is
    // ...994 and not ...993.
    QTest::newRow("last exact whole") << QJsonValue(9007199254740991.0);
    QTest::newRow("first inexact whole") << QJsonValue(9007199254740992.0);
    QTest::newRow("beyond 2^53") << QJsonValue(9007199254740994.0);
    QTest::newRow("negative beyond 2^53") << QJsonValue(-9007199254740994.0);
    QTest::newRow("2^60, shortest digits") << QJsonValue(1152921504606846976.0);
    QTest::newRow("1e16") << QJsonValue(1e16);
    QTest::newRow("2^64") << QJsonValue(18446744073709551616.0);
    QTest::newRow("1e20") << QJsonValue(1e20);
    QTest::newRow("largest 64-bit") << QJsonValue(std::numeric_limits<qint64>::max());
    QTest::newRow("smallest 64-bit") << QJsonValue(std::numeric_limits<qint64>::min());
    QTest::newRow("fraction") << QJsonValue(0.1);
    QTest::newRow("negative fraction") << QJsonValue(-2850.5);
    QTest::newRow("small") << QJsonValue(1e-7);
    QTest::newRow("largest double") << QJsonValue(std::numeric_limits<double>::max());
    QTest::newRow("smallest subnormal") << QJsonValue(std::numeric_limits<double>::denorm_min());
    // JSON has no notation for infinity or NaN, so what counts is that both sides write the same
    // substitute.
    QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity());
    QTest::newRow("not a number") << QJsonValue(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("empty string") << QJsonValue(QString(""));
    QTest::newRow("short escapes") << QJsonValue(QStringLiteral("\"\\/\b\f\n\r\t"));
    QTest::newRow("control characters") << QJsonValue(fromUtf16({0x00, 0x01, 0x1f, 0x7f}));
    // The units sit at the borders of UTF-8 lengths: 0x80 and 0x7ff take two bytes, 0x800 and
    // 0xffff three.
    QTest::newRow("two and three bytes")
        << QJsonValue(fromUtf16({0x80, 0xe9, 0x7ff, 0x800, 0x4e2d, 0xffff}));
    QTest::newRow("pair") << QJsonValue(fromUtf16({0xd83d, 0xde00}));
    QTest::newRow("lone high") << QJsonValue(fromUtf16({0xd800, 'x'}));
    QTest::newRow("lone low") << QJsonValue(fromUtf16({'x', 0xdc00}));
    QTest::newRow("high at the end") << QJsonValue(fromUtf16({'x', 0xdbff}));
    // The first high surrogate stays alone; the second joins the low one as U+10000.
    QTest::newRow("two highs, then low") << QJsonValue(fromUtf16({0xd800, 0xd800, 0xdc00}));
    QTest::newRow("noncharacters") << QJsonValue(fromUtf16({0xfdd0, 0xfffe, 0xdbff, 0xdfff}));
    QTest::newRow("long string") << QJsonValue(QString(5000, QChar(0x4e2d)));
}

void TestJsonWriter::sameAsQt()
{
    QFETCH(QJsonValue, value);
    // Two elements, so that the separating comma is compared too.
    const QJsonArray array {value, value};
    QCOMPARE(JsonWriter::compact(array), QJsonDocument(array).toJson(QJsonDocument::Compact));
    QJsonObject object {{QStringLiteral("value"), value}};
    // A key is escaped like a string value, so string rows are tried in that place as well.
    if (value.isString())
        object.insert(value.toString(), 1);
    QCOMPARE(JsonWriter::compact(object), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void TestJsonWriter::sameAsQtOnRandomDocuments()
{
    // The fixed seed yields the same documents in each run, so a failure can be repeated.
    QRandomGenerator random(20261222);
    for (int i = 0; i < 2000; ++i) {
        QJsonObject object;
        for (int j = random.bounded(8); j > 0; --j)
            object.insert(QStringLiteral("m%1").arg(j), randomValue(random, 0));
        const QByteArray expected = QJsonDocument(object).toJson(QJsonDocument::Compact);
        QCOMPARE(JsonWriter::compact(object), expected);
    }
}

POS_TEST_MAIN(TestJsonWriter)
#include "tst_jsonwriter.moc"
