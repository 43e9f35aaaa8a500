/*
 * Feeds replies to a DocumentScanner piece by piece and checks that it ends on Whole, with a
 * document to hand out, exactly for the rows marked whole. The scanner gets the bytes gathered so
 * far each time, not just the new piece, and the verdict after the last piece is the one compared.
 */
#include "documentscanner.h"
#include "jsonparser.h"
#include "testmain.h"

#include <QtTest>

class TestDocumentScanner : public QObject
{
    Q_OBJECT

private slots:
    void documentOnlyWhenWhole_data();
    void documentOnlyWhenWhole();
};

// The reply arrives in the given pieces; the scanner is asked after each.
void TestDocumentScanner::documentOnlyWhenWhole_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("whole");

    QTest::newRow("object") << QByteArrayList {"{\"a\":1}"} << true;
    QTest::newRow("array in pieces") << QByteArrayList {"[1,", "{\"b\":\"}\"}", "]"} << true;
    QTest::newRow("escaped quote before a brace") << QByteArrayList {"{\"a\":\"\\\"}\"}"} << true;
    // The break falls between the backslash and the quote it escapes. Taken for a closing quote,
    // that quote would let the brace after it end the object too early.
    QTest::newRow("backslash ends a piece") << QByteArrayList {"{\"a\":\"\\", "\"}\"}"} << true;
    QTest::newRow("trailing blanks") << QByteArrayList {"{\"a\":1}", " \r\n"} << true;
    QTest::newRow("byte order mark") << QByteArrayList {"\xEF\xBB\xBF{\"a\":[]}"} << true;
    QTest::newRow("unfinished") << QByteArrayList {"{\"a\":", "1"} << false;
    // The first piece is a whole document by itself, so the x must take that verdict back.
    QTest::newRow("garbage after") << QByteArrayList {"{\"a\":1}", "x"} << false;
    QTest::newRow("closes but no JSON") << QByteArrayList {"{a}"} << false;
    QTest::newRow("no document") << QByteArrayList {"ok"} << false;
}

void TestDocumentScanner::documentOnlyWhenWhole()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, whole);

    DocumentScanner scanner;
    QByteArray bytes;
    DocumentScanner::Verdict verdict = DocumentScanner::Verdict::Unfinished;
    for (const QByteArray &piece : pieces) {
        bytes += piece;
        verdict = scanner.scan(bytes);
    }
    QCOMPARE(verdict == DocumentScanner::Verdict::Whole, whole);
    QCOMPARE(scanner.document().isNull(), !whole);
    if (whole)
        QCOMPARE(scanner.document(), JsonParser::parse(bytes));
}

POS_TEST_MAIN(TestDocumentScanner)
#include "tst_documentscanner.moc"
