/*
 * Compares JsonParser::parse with Qt's own QJsonDocument::fromJson. Where no key is repeated,
 * document, error and offset must equal Qt's; where one is, the result must equal what Qt makes of
 * a second text that holds just the last value of each key, and the first repeated key must be
 * reported. Further tests check error positions behind a repeat, heap growth over many parses, and
 * how large whole numbers are written after QtCompat::withQt5Numbers. The helpers at the top build
 * the longer texts, many of them sized around the 16 members up to which Qt keeps an object in
 * order.
 */
#include "heapusage.h"
#include "jsonparser.h"
#include "qtcompat.h"
#include "testmain.h"

namespace {

// ones(3) gives [1,1,1] and ones(1) gives [1]; length is meant to be at least 1.
QByteArray ones(int length)
{
    return '[' + QByteArray("1,").repeated(length - 1) + "1]";
}

// The key occurs repeats + 1 times, and the closing [0] is the value that counts:
// repeatedArrays(2, 2) gives {"k":[1,1],"k":[1,1],"k":[0]}, which means {"k":[0]}.
QByteArray repeatedArrays(int repeats, int length = 8)
{
    return '{' + ("\"k\":" + ones(length) + ',').repeated(repeats) + "\"k\":[0]}";
}

// An object of the members before, count fillers and the members after: past
// 16 members, Qt no longer keeps an object's members in order.
QByteArray withFillers(const QByteArray &before, int count, const QByteArray &after)
{
    // before and after are member lists without braces or outer commas, and neither may be empty.
    // The arguments "a":1, 2 and "b":2 give {"a":1,"f0":0,"f1":1,"b":2}, so the size of the object
    // is count plus the members passed in.
    QByteArray json = '{' + before;
    for (int i = 0; i < count; ++i)
        json += ",\"f" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return json + ',' + after + '}';
}

// A byte order mark keeps a key apart from the plain one in Qt's parser,
// though QString::fromUtf8 drops it.
const QByteArray Mark("\xEF\xBB\xBF");

QByteArray markedKey(const QByteArray &key)
{
    return '"' + Mark + key + '"';
}

// count members without arrays or objects, their keys taking turns among
// eight, and the object they mean: each key with its last value.
QPair<QByteArray, QByteArray> flatRepeats(int count)
{
    QByteArray json("{");
    QJsonObject meaning;
    for (int i = 0; i < count; ++i) {
        // With 16 members k0 to k7 end up as 8 to 15; a 17th sets k0 to 16. The first repeat is k0
        // in both cases, at i = 8.
        const QString key = QStringLiteral("k%1").arg(i % 8);
        json += (i ? "," : "") + QStringLiteral("\"%1\": %2").arg(key).arg(i).toUtf8();
        // insert overwrites an earlier value, which is the rule that the last one counts.
        meaning.insert(key, i);
    }
    return {json + "}", QJsonDocument(meaning).toJson()};
}

} // namespace

// The tests call parse with both out-arguments, with the error alone and with neither, so both
// pointers have to stay optional.
class TestJsonParser : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQt_data();
    void sameAsQt();
    void repeatedKeys_data();
    void repeatedKeys();
    void errorOffsetsBehindRepeatedKeys();
    void largeWholeNumbers_data();
    void largeWholeNumbers();
    void repeatedKeysLoseNoMemory_data();
    void repeatedKeysLoseNoMemory();
};

// Texts without a repeated key, where Qt's own parser is the reference.
void TestJsonParser::sameAsQt_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("object") << QByteArray(R"({"a": [1, {"b": null}], "c": "\u00e9x"})");
    QTest::newRow("array") << QByteArray("[true, false, -0, 1.5e3, .5, 1.]");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"a\": 1}");
    QTest::newRow("big integer") << QByteArray("[9007199254740993]");
    QTest::newRow("escapes Qt takes") << QByteArray(R"({"\x": "\/\b\f\n\r\t\ud800"})");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("scalar") << QByteArray("1");
    QTest::newRow("cut short") << QByteArray(R"({"a": [1, 2)");
    QTest::newRow("trailing comma") << QByteArray(R"({"a": 1,})");
    QTest::newRow("garbage at end") << QByteArray("[1] x");
    // C0 80 is an overlong form of the NUL character, which UTF-8 forbids.
    QTest::newRow("bad UTF-8") << QByteArray("[\"\xC0\x80\"]");
    // Beyond the range of a double, which ends near 1.8e308.
    QTest::newRow("number out of range") << QByteArray("[1e400]");
    // Qt's parser accepts 1024 levels of nesting, so this row and the next lie on either side of
    // the limit.
    QTest::newRow("too deep") << QByteArray(1025, '[') + QByteArray(1025, ']');
    QTest::newRow("deep enough") << QByteArray(1024, '[') + QByteArray(1024, ']');
    // The first key has the raw mark between the newline escape and the a, the second has none. Qt
    // keeps the two apart, so no repeat may be reported.
    QTest::newRow("key after an escape apart by a byte order mark")
        << "{\"\\n" + Mark + R"(a": 1, "\na": 2})";
    // 18 fillers and the two keys make 20 members. Here and in the next row the keys differ by the
    // mark alone and both have to survive, whichever comes first.
    QTest::newRow("marked key after the plain one, past 16 members")
        << withFillers(R"("statusCode": 100)", 18, markedKey("statusCode") + ": 1");
    QTest::newRow("marked key before the plain one, past 16 members")
        << withFillers(markedKey("statusCode") + ": 1", 18, R"("statusCode": 100)");
}

void TestJsonParser::sameAsQt()
{
    QFETCH(QByteArray, json);
    QJsonParseError expected;
    const QJsonDocument reference = QJsonDocument::fromJson(json, &expected);
    QJsonParseError error;
    std::optional<QString> repeated;

    // For text that does not parse, both documents are null and the two comparisons below carry
    // the test.
    QCOMPARE(JsonParser::parse(json, &error, &repeated), reference);
    QCOMPARE(error.error, expected.error);
    QCOMPARE(error.offset, expected.offset);
    QVERIFY(!repeated);
}

void TestJsonParser::repeatedKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("meaning");
    // A null string means that no repeat is expected.
    QTest::addColumn<QString>("firstRepeat");

    QTest::newRow("array, then number")
        << QByteArray(R"({"a": [1], "a": 2})") << QByteArray(R"({"a": 2})") << "a";
    QTest::newRow("more members than Qt keeps in order")
        << repeatedArrays(40) << QByteArray(R"({"k": [0]})") << "k";
    QTest::newRow("three times") << QByteArray(R"({"a": {"x": 1}, "b": 0, "a": [], "a": [3]})")
                                 << QByteArray(R"({"b": 0, "a": [3]})") << "a";
    QTest::newRow("same key escaped")
        << QByteArray(R"({"a": [1], "\u0061": [2]})") << QByteArray(R"({"a": [2]})") << "a";
    // The inner b repeats before the second outer a is reached, so b is the first repeat although
    // a is the outer key.
    QTest::newRow("nested repeats inside a repeat")
        << QByteArray(R"({"a": {"b": [1], "b": [2]}, "a": {"b": [3], "c": {"d": [], "d": 4}}})")
        << QByteArray(R"({"a": {"b": [3], "c": {"d": 4}}})") << "b";
    QTest::newRow("in an array of objects")
        << QByteArray(R"([{"k": [1], "k": 1}, {"k": {}, "k": {"v": "é"}}])")
        << QByteArray(R"([{"k": 1}, {"k": {"v": "é"}}])") << "k";
    // The byte FF does not occur in valid UTF-8. The expected key is therefore spelled out as two
    // UTF-16 units, the second an unpaired surrogate.
    QTest::newRow("escaped byte beyond ASCII")
        << QByteArray("{\"\\\xff\": [1], \"k\": {}, \"\\\xff\": 2, \"k\": 3}")
        << QByteArray("{\"\\\xff\": 2, \"k\": 3}") << (QString(QChar(0xd7bf)) + QChar(0xdfff));
    // Arrays, so that sizeof gives the length: a QByteArray made from a plain pointer would end at
    // the first NUL byte. The 1 subtracted below is the terminating NUL.
    static const char alikeUpToNul[] = "{\"a\0b\": [1], \"a\0c\": 2, \"a\\u0000b\": 3}";
    static const char lastOfThem[] = "{\"a\0c\": 2, \"a\\u0000b\": 3}";
    QTest::newRow("keys Qt takes for one up to a NUL byte")
        << QByteArray(alikeUpToNul, sizeof alikeUpToNul - 1)
        << QByteArray(lastOfThem, sizeof lastOfThem - 1)
        << QStringLiteral("a").append(QChar(0)).append(QLatin1Char('c'));
    QTest::newRow("empty key") << QByteArray(R"({"": [], "": 1})") << QByteArray(R"({"": 1})")
                               << "";
    QTest::newRow("flat, a string between") << QByteArray(R"({"a": 1, "b": "{[:", "a": 3})")
                                            << QByteArray(R"({"b": "{[:", "a": 3})") << "a";
    // 16 and 17 members lie on either side of the size up to which Qt keeps the order. These
    // objects hold no arrays or objects, unlike most rows above.
    const QPair<QByteArray, QByteArray> sixteen = flatRepeats(16);
    QTest::newRow("flat, as many members as Qt keeps in order")
        << sixteen.first << sixteen.second << "k0";
    const QPair<QByteArray, QByteArray> seventeen = flatRepeats(17);
    QTest::newRow("flat, one member more") << seventeen.first << seventeen.second << "k0";
    QTest::newRow("marked key, then the mark escaped")
        << '{' + markedKey("a") + R"(: [1], "\ufeffa": 2})" << QByteArray(R"({"\ufeffa": 2})")
        << QString(QChar(0xFEFF)).append(QLatin1Char('a'));
    // The first two keys are equal when decoded. The third lacks the mark, is a key of its own and
    // has to remain.
    QTest::newRow("mark after an escape, then escaped")
        << "{\"\\n" + Mark + R"(a": [1], "\n\ufeffa": 2, "\na": 3})"
        << QByteArray(R"({"\n\ufeffa": 2, "\na": 3})")
        << QStringLiteral("\n").append(QChar(0xFEFF)).append(QLatin1Char('a'));
    // Three members with 15 fillers make 18, and 17 remain without the repeated one, so the
    // expected text is past 16 as well. Only the plain a repeats; the marked one between must keep
    // its value.
    QTest::newRow("marked key after the plain one, past 16 members")
        << withFillers(R"("a": {"p": "x"}, )" + markedKey("a") + ": 0", 15, R"("a": 0)")
        << withFillers(markedKey("a") + ": 0", 15, R"("a": 0)") << "a";
    QTest::newRow("marked key before the plain one, past 16 members")
        << withFillers(markedKey("a") + R"(: [1], "a": 0)", 15, markedKey("a") + ": 2")
        << withFillers(R"("a": 0)", 15, markedKey("a") + ": 2")
        << QString(QChar(0xFEFF)).append(QLatin1Char('a'));
    // The same key in sibling objects is no repeat.
    QTest::newRow("same key in different objects")
        << QByteArray(R"({"a": {"k": [1]}, "b": {"k": [2]}})")
        << QByteArray(R"({"a": {"k": [1]}, "b": {"k": [2]}})") << QString();
}

void TestJsonParser::repeatedKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, meaning);
    QFETCH(QString, firstRepeat);
    QJsonParseError error;
    std::optional<QString> repeated;

    QCOMPARE(JsonParser::parse(json, &error, &repeated), QJsonDocument::fromJson(meaning));
    QCOMPARE(error.error, QJsonParseError::NoError);
    // isNull and not isEmpty, because an empty string is a valid key and can itself be the
    // repeated one.
    QCOMPARE(bool(repeated), !firstRepeat.isNull());
    if (repeated)
        QCOMPARE(*repeated, firstRepeat);
    // The result must not depend on whether the caller asks for the error and the repeated key.
    QCOMPARE(JsonParser::parse(json), QJsonDocument::fromJson(meaning));
}

// The blanked value keeps its length, so an error further on is reported where it is.
void TestJsonParser::errorOffsetsBehindRepeatedKeys()
{
    const QByteArray json(R"({"a": [1, [2]], "a": 3, "b": tru})");
    QJsonParseError expected;
    // Renaming the first key to c removes the repeat without changing the length, so Qt's error
    // for the broken literal tru lies at the same offset as in json.
    QJsonDocument::fromJson(QByteArray(json).replace("\"a\": [", "\"c\": ["), &expected);
    QJsonParseError error;
    QVERIFY(JsonParser::parse(json, &error).isNull());
    QCOMPARE(error.error, expected.error);
    QCOMPARE(error.offset, expected.offset);
    // Without this the comparisons above would also hold if neither parser had found an error.
    QVERIFY(error.error != QJsonParseError::NoError);
}

// Qt 5.15 alone keeps about 3 MB of every such text for good.
void TestJsonParser::repeatedKeysLoseNoMemory_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("meaning");
    QTest::newRow("many members") << repeatedArrays(20000) << QByteArray(R"({"k":[0]})");
    // Strings that end in a backslash or hold a quote must not hide the arrays
    // from the repeat scan.
    const QByteArray arrays = repeatedArrays(40, 5000);
    // mid() strips the outer braces so that the members can be embedded. The string s is a single
    // backslash, written as two: a scan that took the second one together with the closing quote
    // for an escape would run on into the arrays.
    QTest::newRow("between backslashes and quotes in strings")
        << "{\"s\":\"\\\\\"," + arrays.mid(1, arrays.size() - 2) + ",\"z\":\"\\\"\"}"
        << QByteArray(R"({"k":[0],"s":"\\","z":"\""})");
    // Here s ends in an escaped quote followed by the real one, so ending the string at the first
    // quote would be wrong as well.
    QTest::newRow("between escaped quotes in strings")
        << "{\"s\":\"\\\"\"," + arrays.mid(1, arrays.size() - 2) + ",\"z\":\"\\\"\"}"
        << QByteArray(R"({"k":[0],"s":"\"","z":"\""})");
    // One array of 20000 elements is the value that gets replaced, while the other key, differing
    // by the mark, stays.
    QTest::newRow("marked key after the plain one, past 16 members")
        << withFillers("\"k\":" + ones(20000) + ',' + markedKey("k") + ":0", 15, "\"k\":[0]")
        << withFillers(markedKey("k") + ":0", 15, "\"k\":[0]");
    QTest::newRow("marked key before the plain one, past 16 members")
        << withFillers(markedKey("k") + ':' + ones(20000) + ",\"k\":0", 15, markedKey("k") + ":[0]")
        << withFillers("\"k\":0", 15, markedKey("k") + ":[0]");
}

void TestJsonParser::repeatedKeysLoseNoMemory()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, meaning);
    if (!HeapUsage::available())
        QSKIP("needs the heap's allocation counts (glibc 2.33 or the address sanitizer)");
    // Compact text would hide the byte order mark that keeps two keys apart.
    QCOMPARE(JsonParser::parse(json), QJsonDocument::fromJson(meaning));
    // Taken after a first parse, so memory allocated once and kept from then on does not count as
    // growth.
    const size_t before = HeapUsage::inUse();
    // 50 rounds make a small loss visible: the 4 MiB allowed below come to about 84 kB per parse,
    // and a loss of 3 MB each time would add up to 150 MB.
    for (int i = 0; i < 50; ++i)
        QVERIFY(JsonParser::parse(json).isObject());
    const size_t after = HeapUsage::inUse();
    // The margin is added to before, since the counts are unsigned and after - before would wrap
    // if less were in use at the end.
    QVERIFY2(after < before + 4 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 bytes more in use").arg(qint64(after - before))));
}

// Qt 5 holds these as doubles, Qt 6 as exact integers; the writers write Qt 5's text.
void TestJsonParser::largeWholeNumbers_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("written");
    // Above 2^53 doubles are 2 apart, so 2^53 + 1 has no exact value and becomes 2^53.
    QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << QByteArray("9007199254740992");
    QTest::newRow("negative") << QByteArray("-9007199254740993") << QByteArray("-9007199254740992");
    // The text has the shortest digits that lead back to the same double, filled up with zeros: 17
    // significant digits here, then 00.
    QTest::newRow("19 digits") << QByteArray("1234567890123456789")
                               << QByteArray("1234567890123456800");
    QTest::newRow("exponent") << QByteArray("1e17") << QByteArray("100000000000000000");
    QTest::newRow("largest 64-bit")
        << QByteArray("9223372036854775807") << QByteArray("9223372036854776000");
    // 2^53 - 1 is exact as a double and has to come through unchanged.
    QTest::newRow("within 2^53") << QByteArray("9007199254740991")
                                 << QByteArray("9007199254740991");
}

void TestJsonParser::largeWholeNumbers()
{
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, written);
    // The number sits in an array inside an object, so the conversion has to reach nested values.
    const QJsonDocument document
        = QtCompat::withQt5Numbers(JsonParser::parse("{\"n\":[" + number + "]}"));
    QCOMPARE(document.toJson(QJsonDocument::Compact), "{\"n\":[" + written + "]}");
    // The value must still be the double nearest to the original number, whatever digits were
    // written.
    QCOMPARE(document.object().value(QStringLiteral("n")).toArray().at(0).toDouble(),
             number.toDouble());
}

POS_TEST_MAIN(TestJsonParser)
#include "tst_jsonparser.moc"
