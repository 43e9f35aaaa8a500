/*
 * Checks the colouring that Highlighter gives a QTextDocument, by hand-written masks and by
 * comparison with ReferenceHighlighter, which applies regular expressions. Text goes into a
 * QTextEdit whose document already has a highlighter, and the result is read from the layout of
 * each block, where a QSyntaxHighlighter keeps its formats apart from the document's own. The user
 * state of a block carries the comment over to the next line: 1 means still open at the end, 0
 * means closed. firstMismatch and shownFormats spread the layout's ranges over single characters,
 * so that tests compare character by character.
 */
#include "highlighter.h"
#include "testmain.h"

#include <QRegExp>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <random>

// Each character of a line is described by one letter of a mask: '.' plain,
// 'k' keyword, 'q' Qt class, 'r' comment (line or block), 'g' quoted, 'c' call.
class TestHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void singleLine_data();
    void singleLine();
    void everyKeyword_data();
    void everyKeyword();
    void formatsSetOnlyTheirProperties();

    void blockCommentAcrossLines_data();
    void blockCommentAcrossLines();
    void closingCommentRecolorsFollowingLines();
    void clearResetsCommentState();
    void carriedStatePassesThrough_data();
    void carriedStatePassesThrough();
    void documentFormatsUntouched();

    void longLines_data();
    void longLines();
    void manyLinesInsideOpenComment();

    void sameAsReference_data();
    void sameAsReference();
};

// The console's colouring as it was first written, one QRegExp a rule: the
// reference that the faster highlighter must agree with, format by format.
class ReferenceHighlighter : public QSyntaxHighlighter
{
public:
    // The document becomes the parent and deletes the highlighter with itself, so a test can
    // create one with new and keep no pointer.
    explicit ReferenceHighlighter(QTextDocument *parent)
        : QSyntaxHighlighter(parent)
    {
        keywordStyle.setForeground(Qt::darkBlue);
        keywordStyle.setFontWeight(QFont::Bold);
        const char *keywords[]
            = {"char",    "class",     "const",   "double",   "enum",      "explicit",
               "friend",  "inline",    "int",     "long",     "namespace", "operator",
               "private", "protected", "public",  "short",    "signals",   "signed",
               "slots",   "static",    "struct",  "template", "typedef",   "typename",
               "union",   "unsigned",  "virtual", "void",     "volatile"};
        // The rules run in the order in which they are added and a later one paints over an
        // earlier one: keywords, Qt classes, line comments, quotes, calls. Block comments come
        // after them all in highlightBlock.
        for (const char *keyword : keywords)
            addRule(QStringLiteral("\\b%1\\b").arg(QLatin1String(keyword)), keywordStyle);
        qtClassStyle.setFontWeight(QFont::Bold);
        qtClassStyle.setForeground(Qt::darkMagenta);
        // The closing \b makes the whole word count: QString2 and QA_B stay plain, since a digit
        // or an underscore continues the word. A lone Q has no letter after it and stays plain
        // too.
        addRule(QStringLiteral("\\bQ[A-Za-z]+\\b"), qtClassStyle);
        lineCommentStyle.setForeground(Qt::red);
        addRule(QStringLiteral("//[^\n]*"), lineCommentStyle);
        blockCommentStyle.setForeground(Qt::red);
        quoteStyle.setForeground(Qt::darkGreen);
        // The match is greedy and runs from the first quote of a line to the last. In "code": "OK"
        // the colon and the blank between the two strings are therefore green as well, while a
        // single quote matches nothing.
        addRule(QStringLiteral("\".*\""), quoteStyle);
        callStyle.setFontItalic(true);
        callStyle.setForeground(Qt::blue);
        // The parenthesis is only looked ahead for, so it is not coloured, and a blank before it
        // prevents the match.
        addRule(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()"), callStyle);
        commentOpen = QRegExp(QStringLiteral("/\\*"));
        commentClose = QRegExp(QStringLiteral("\\*/"));
    }

protected:
    void highlightBlock(const QString &text) override
    {
        // setFormat replaces what an earlier rule set instead of merging with it. For "f(x)" in
        // quotes, the quote rule paints six characters green and the call rule then repaints the
        // f, which gives the mask gcgggg.
        for (const Rule &rule : rules) {
            int index = rule.regex.indexIn(text);
            while (index >= 0) {
                const int length = rule.regex.matchedLength();
                setFormat(index, length, rule.charFormat);
                // Continues after the match. Each pattern consumes at least one character, so the
                // loop moves forward and ends when indexIn returns -1.
                index = rule.regex.indexIn(text, index + length);
            }
        }
        // Closed unless the loop below finds a comment without an end. The state must be set on
        // each call, since it is what the next block reads as previousBlockState().
        setCurrentBlockState(0);
        // A line inside a carried comment is red from its first character. The first block has no
        // predecessor and gets -1, which counts as closed. The opening is searched in the raw
        // text, so one inside a line comment or in quotes opens a comment as well.
        int start = previousBlockState() == 1 ? 0 : commentOpen.indexIn(text);
        while (start >= 0) {
            const int close = commentClose.indexIn(text, start);
            int end = text.length();
            if (close < 0)
                setCurrentBlockState(1);
            else
                end = close + commentClose.matchedLength();
            setFormat(start, end - start, blockCommentStyle);
            start = close < 0 ? -1 : commentOpen.indexIn(text, end);
        }
    }

private:
    struct Rule
    {
        QRegExp regex;
        QTextCharFormat charFormat;
    };

    void addRule(const QString &pattern, const QTextCharFormat &format)
    {
        rules.append({QRegExp(pattern), format});
    }

    QVector<Rule> rules;
    QRegExp commentOpen;
    QRegExp commentClose;
    QTextCharFormat keywordStyle;
    QTextCharFormat qtClassStyle;
    QTextCharFormat lineCommentStyle;
    QTextCharFormat blockCommentStyle;
    QTextCharFormat quoteStyle;
    QTextCharFormat callStyle;
};

namespace {

// Each case sets the same properties in the same order as the matching style in
// ReferenceHighlighter. Any other letter, the dot among them, gives an empty format, equal to that
// of a character no range covers.
QTextCharFormat styleFor(QChar letter)
{
    QTextCharFormat format;
    switch (letter.toLatin1()) {
    case 'k':
        format.setForeground(Qt::darkBlue);
        format.setFontWeight(QFont::Bold);
        break;
    case 'q':
        format.setFontWeight(QFont::Bold);
        format.setForeground(Qt::darkMagenta);
        break;
    case 'r':
        format.setForeground(Qt::red);
        break;
    case 'g':
        format.setForeground(Qt::darkGreen);
        break;
    case 'c':
        format.setFontItalic(true);
        format.setForeground(Qt::blue);
        break;
    default:
        break;
    }
    return format;
}

// When ranges overlap the last one wins, and a position that no range covers gives an empty
// format.
QTextCharFormat formatAt(const QTextBlock &block, int position)
{
    const QVector<QTextLayout::FormatRange> ranges = block.layout()->formats();
    QTextCharFormat found;
    for (const QTextLayout::FormatRange &range : ranges) {
        if (position >= range.start && position < range.start + range.length)
            found = range.format;
    }
    return found;
}

// The first character whose format differs from the mask, or -1.
int firstMismatch(const QTextBlock &block, const QString &mask)
{
    // Painting the ranges into a vector once keeps the work near the length of the line. Asking
    // formatAt for each position would walk all ranges each time, which is costly for the
    // 100000-character lines of longLines. Characters beyond the end of the mask are not checked,
    // so the mask must be as long as the line.
    QVector<QTextCharFormat> shown(mask.size());
    const QVector<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (const QTextLayout::FormatRange &range : ranges) {
        const int end = qMin(range.start + range.length, mask.size());
        for (int i = qMax(range.start, 0); i < end; ++i)
            shown[i] = range.format;
    }
    for (int i = 0; i < mask.size(); ++i) {
        if (shown.at(i) != styleFor(mask.at(i)))
            return i;
    }
    return -1;
}

// The format of every character of the block, as the layout shows it.
QVector<QTextCharFormat> shownFormats(const QTextBlock &block)
{
    // The length of a block counts its paragraph separator, so an empty line has length 1 and
    // gives an empty vector.
    QVector<QTextCharFormat> shown(block.length() - 1);
    const QVector<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (const QTextLayout::FormatRange &range : ranges) {
        const int end = qMin(range.start + range.length, shown.size());
        for (int i = qMax(range.start, 0); i < end; ++i)
            shown[i] = range.format;
    }
    return shown;
}

// Lines put together from the pieces that the rules care about, next to the
// characters that decide word boundaries: letters of other scripts,
// combining marks, digits, underscores and surrogate pairs.
QStringList randomLines(unsigned seed, int count)
{
    // Listing the quote and the blank twice doubles their chance. Neighbouring pieces also join
    // into new words: "int" followed by "_" is no longer a keyword, and "/" followed by "*" opens
    // a comment.
    const QStringList pieces = {
        "int", "void", "signed", "signals", "unsigned",  "Q",      "QString",    "QA",
        "Qx2", "f",    "g_1",    "(",       ")",         "\"",     "\"",         "//",
        "/",   "*",    "/*",     "*/",      " ",         " ",      "  ",         ":",
        ",",   "_",    "7",      "\u4e2d",  "\u00e9",    "\u0301", "\U00020000", "\u2028",
        "x",   "\t",   "{",      "}",       "member_01",
    };
    // A fixed seed repeats the same lines from run to run. The engine's numbers are laid down by
    // the C++ standard, but how the distributions map them is not, so another standard library may
    // give other lines.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> piece(0, pieces.size() - 1);
    // Zero pieces are allowed and give an empty line, which must still pass on an open comment.
    std::uniform_int_distribution<int> length(0, 24);
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line;
        for (int n = length(random); n > 0; --n)
            line += pieces.at(piece(random));
        lines.append(line);
    }
    return lines;
}

QString repeated(QChar letter, int count)
{
    return QString(count, letter);
}

} // namespace

void TestHighlighter::singleLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("state");

    QTest::newRow("int as a word") << "int x;"
                                   << "kkk..." << 0;
    QTest::newRow("int inside words") << "integer print int_x"
                                      << "..................." << 0;
    QTest::newRow("QString") << "QString s"
                             << "qqqqqqq.." << 0;
    QTest::newRow("QString2") << "QString2 x"
                              << ".........." << 0;
    QTest::newRow("lone Q") << "Q x"
                            << "..." << 0;
    QTest::newRow("Q with underscore") << "QA_B"
                                       << "...." << 0;
    // One green run of twelve characters covers both strings and what stands between them; only
    // the indent and the comma stay plain.
    QTest::newRow("JSON member") << "    \"code\": \"OK\","
                                 << "....gggggggggggg." << 0;
    QTest::newRow("single quote") << "say \"hi"
                                  << "......." << 0;
    QTest::newRow("keyword in quotes") << "\"int QString\""
                                       << "ggggggggggggg" << 0;
    QTest::newRow("line comment") << "x; // int"
                                  << "...rrrrrr" << 0;
    // The line comment first turns everything from position 2 red, then the quote rule repaints
    // the eight characters from 7 to 14. The last two stay red.
    QTest::newRow("slashes inside quotes") << "a // b \"c // d\" e"
                                           << "..rrrrrggggggggrr" << 0;
    QTest::newRow("url in a value") << "\"url\": \"http://x\""
                                    << "ggggggggggggggggg" << 0;
    QTest::newRow("call") << "foo(1)"
                          << "ccc..." << 0;
    QTest::newRow("call with a blank") << "foo (1)"
                                       << "......." << 0;
    // The call rule replaces the keyword's format as a whole, so the word is italic and blue and
    // no longer bold.
    QTest::newRow("call of a keyword") << "int(x)"
                                       << "ccc..." << 0;
    QTest::newRow("call inside quotes") << "\"f(x)\""
                                        << "gcgggg" << 0;
    QTest::newRow("slash star slash") << "/*/"
                                      << "rrr" << 0;
    QTest::newRow("star slash alone") << "a */ b"
                                      << "......" << 0;
    QTest::newRow("block over everything") << "int /* QString f() \"x\" */ g()"
                                           << "kkk.rrrrrrrrrrrrrrrrrrrrr.c.." << 0;
    QTest::newRow("comment text comment") << "/* a */ int /* b"
                                          << "rrrrrrr.kkk.rrrr" << 1;
    QTest::newRow("opening inside line comment") << "// see /* x"
                                                 << "rrrrrrrrrrr" << 1;
    QTest::newRow("empty line") << ""
                                << "" << 0;
}

void TestHighlighter::singleLine()
{
    QFETCH(QString, line);
    QFETCH(QString, mask);
    QFETCH(int, state);
    // firstMismatch looks no further than the mask, so a mask that is too short would hide a
    // difference at the end of the line.
    QCOMPARE(line.size(), mask.size());

    QTextEdit console;
    QTextDocument &document = *console.document();
    // Attached while the document is empty, so that the text set next is coloured within that
    // call. The checks below run without returning to the event loop.
    new Highlighter(&document);
    document.setPlainText(line);

    const QTextBlock block = document.firstBlock();
    QCOMPARE(firstMismatch(block, mask), -1);
    QCOMPARE(block.userState(), state);
}

void TestHighlighter::everyKeyword_data()
{
    QTest::addColumn<QString>("keyword");
    const char *keywords[]
        = {"char",    "class",     "const",   "double",   "enum",      "explicit",
           "friend",  "inline",    "int",     "long",     "namespace", "operator",
           "private", "protected", "public",  "short",    "signals",   "signed",
           "slots",   "static",    "struct",  "template", "typedef",   "typename",
           "union",   "unsigned",  "virtual", "void",     "volatile"};
    for (const char *keyword : keywords)
        QTest::newRow(keyword) << QString::fromLatin1(keyword);
}

void TestHighlighter::everyKeyword()
{
    QFETCH(QString, keyword);
    // For int the line is "int ints _int int". The first and last words are coloured. The middle
    // is plain: four blanks, the s, the underscore and the word twice, 2 * 3 + 5 = 11 characters.
    const QString line = QStringLiteral("%1 %1s _%1 %1").arg(keyword);
    const int n = keyword.size();
    const QString mask = repeated('k', n) + repeated('.', 2 * n + 5) + repeated('k', n);

    QTextEdit console;
    QTextDocument &document = *console.document();
    new Highlighter(&document);
    document.setPlainText(line);
    QCOMPARE(firstMismatch(document.firstBlock(), mask), -1);
}

void TestHighlighter::formatsSetOnlyTheirProperties()
{
    QTextEdit console;
    QTextDocument &document = *console.document();
    new Highlighter(&document);
    document.setPlainText(QStringLiteral("int QString // x\n\"q\" f( /* b */"));

    const QTextBlock first = document.firstBlock();
    const QTextBlock second = first.next();
    // The positions pick one character of each kind: keyword, Qt class and line comment in the
    // first line, then quote, call and block comment in the second. Keyword and class set weight
    // and colour, a call sets italic and colour, and the others set the colour alone, hence the
    // counts 2, 2, 1, 1, 2, 1.
    const QList<QTextCharFormat> formats
        = {formatAt(first, 0),  formatAt(first, 4),  formatAt(first, 12),
           formatAt(second, 0), formatAt(second, 4), formatAt(second, 7)};
    const QList<int> propertyCounts = {2, 2, 1, 1, 2, 1};
    for (int i = 0; i < formats.size(); ++i) {
        // A property set by mistake, such as a font or a background, would override the console's
        // own look, so the number of properties is checked and not just their values.
        QCOMPARE(formats.at(i).properties().size(), propertyCounts.at(i));
        QCOMPARE(formats.at(i).foreground().style(), Qt::SolidPattern);
        QVERIFY(!formats.at(i).hasProperty(QTextFormat::BackgroundBrush));
        QVERIFY(!formats.at(i).hasProperty(QTextFormat::FontFamily));
        QVERIFY(!formats.at(i).hasProperty(QTextFormat::FontPointSize));
    }
    // Bold is weight 75 on Qt 5's scale and 700 on Qt 6's.
    QCOMPARE(formats.at(0).fontWeight(), QT_VERSION_MAJOR < 6 ? 75 : 700);
    QCOMPARE(formats.at(1).fontWeight(), QT_VERSION_MAJOR < 6 ? 75 : 700);
    QVERIFY(formats.at(4).fontItalic());
}

void TestHighlighter::blockCommentAcrossLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("masks");
    QTest::addColumn<QList<int>>("states");

    QTest::newRow("open, inside, close")
        << QStringList {"a /* b", "int c", "d */ int", "e"}
        << QStringList {"..rrrr", "rrrrr", "rrrr.kkk", "."} << QList<int> {1, 1, 0, 0};
    QTest::newRow("second comment carried")
        << QStringList {"/* a */ int /* b", "QString f()", "*/"}
        << QStringList {"rrrrrrr.kkk.rrrr", "rrrrrrrrrrr", "rr"} << QList<int> {1, 1, 0};
    // The middle line closes the carried comment after four characters, has three plain ones and
    // opens a new comment, so it begins and ends in state 1 although part of it is plain.
    QTest::newRow("closed and reopened inside")
        << QStringList {"/*", "x */ y /* z", "w"} << QStringList {"rr", "rrrr...rrrr", "r"}
        << QList<int> {1, 1, 1};
    QTest::newRow("slash star slash closes")
        << QStringList {"/*/", "int"} << QStringList {"rrr", "kkk"} << QList<int> {0, 0};
    QTest::newRow("slash after inner star")
        << QStringList {"/*", "/ */"} << QStringList {"rr", "rrrr"} << QList<int> {1, 0};
}

void TestHighlighter::blockCommentAcrossLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, masks);
    QFETCH(QList<int>, states);

    QTextEdit console;
    new Highlighter(console.document());
    // Appending line by line lets each new block start from the state of a block already coloured,
    // as happens in a console that grows.
    for (const QString &line : lines)
        console.append(line);

    QTextBlock block = console.document()->firstBlock();
    for (int i = 0; i < lines.size(); ++i, block = block.next()) {
        QVERIFY(block.isValid());
        QCOMPARE(block.text(), lines.at(i));
        QCOMPARE(firstMismatch(block, masks.at(i)), -1);
        QCOMPARE(block.userState(), states.at(i));
    }
}

void TestHighlighter::closingCommentRecolorsFollowingLines()
{
    QTextEdit console;
    QTextDocument &document = *console.document();
    new Highlighter(&document);
    document.setPlainText(QStringLiteral("/* a\nint\nb"));
    QCOMPARE(document.lastBlock().userState(), 1);

    QTextCursor cursor(document.firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    // Only the first block's text changes, but its state falls from 1 to 0. QSyntaxHighlighter
    // goes on to the following block for as long as a block's state changes, so the second and
    // third lines are recoloured without being edited.
    cursor.insertText(QStringLiteral(" */"));

    const QTextBlock second = document.firstBlock().next();
    QCOMPARE(firstMismatch(second, QStringLiteral("kkk")), -1);
    QCOMPARE(second.userState(), 0);
    QCOMPARE(firstMismatch(document.lastBlock(), QStringLiteral(".")), -1);
    QCOMPARE(document.lastBlock().userState(), 0);
}

// A block that stands for text no longer in the document (the console's note
// on dropped entries) hands on the state that text ended with, and is not
// coloured itself; changing the state it carries recolours what follows.
void TestHighlighter::carriedStatePassesThrough_data()
{
    QTest::addColumn<int>("carried");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("otherMask");
    QTest::newRow("inside a comment") << 1 << "rrrr.kkk"
                                      << ".....kkk";
    QTest::newRow("outside") << 0 << ".....kkk"
                             << "rrrr.kkk";
}

void TestHighlighter::carriedStatePassesThrough()
{
    QFETCH(int, carried);
    QFETCH(QString, mask);
    QFETCH(QString, otherMask);
    QTextEdit console;
    QTextDocument &document = *console.document();
    new Highlighter(&document);
    document.setPlainText(QStringLiteral("int /* \"x\" // QString\nx */ int\nint"));
    QTextBlockFormat standIn;
    // The property belongs to the block's format and not to its text. Setting it changes the
    // document, which makes the highlighter visit the block again.
    standIn.setProperty(Highlighter::CarriedStateProperty, carried);
    QTextCursor(document.firstBlock()).setBlockFormat(standIn);

    // The text of this block holds a keyword, a comment opening and a quote. No format at all
    // shows that the carried state replaces the usual colouring, and the state below is the given
    // one even where the text would leave a comment open.
    QVERIFY(document.firstBlock().layout()->formats().isEmpty());
    QCOMPARE(document.firstBlock().userState(), carried);
    const QTextBlock second = document.firstBlock().next();
    QCOMPARE(firstMismatch(second, mask), -1);
    QCOMPARE(second.userState(), 0);

    QTextBlockFormat other;
    other.setProperty(Highlighter::CarriedStateProperty, 1 - carried);
    QTextCursor(document.firstBlock()).setBlockFormat(other);
    QCOMPARE(firstMismatch(second, otherMask), -1);
    QCOMPARE(firstMismatch(document.lastBlock(), QStringLiteral("kkk")), -1);
}

void TestHighlighter::clearResetsCommentState()
{
    QTextEdit console;
    new Highlighter(console.document());
    console.append(QStringLiteral("start /* never closed"));
    console.append(QStringLiteral("int"));
    QCOMPARE(console.document()->lastBlock().userState(), 1);

    console.clear();
    // clear() leaves one empty block and this append fills it. A state of 1 kept from the deleted
    // text would turn the new line red.
    console.append(QStringLiteral("int x"));
    console.append(QStringLiteral("y"));

    const QTextBlock first = console.document()->firstBlock();
    QCOMPARE(first.text(), QStringLiteral("int x"));
    QCOMPARE(firstMismatch(first, QStringLiteral("kkk..")), -1);
    QCOMPARE(first.userState(), 0);
    QCOMPARE(firstMismatch(first.next(), QStringLiteral(".")), -1);
    QCOMPARE(first.next().userState(), 0);
}

void TestHighlighter::documentFormatsUntouched()
{
    QTextEdit console;
    QTextDocument &document = *console.document();
    new Highlighter(&document);
    QTextCharFormat own;
    own.setForeground(Qt::yellow);
    own.setFontPointSize(21);
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("int \"x\" /* y"), own);

    QCOMPARE(document.toPlainText(), QStringLiteral("int \"x\" /* y"));
    // A cursor reports the format of the character before it, so the positions run from 1.
    // characterCount() includes the final separator: 12 characters give 13, and the last position
    // checked is 12.
    for (int position = 1; position <= document.characterCount() - 1; ++position) {
        cursor.setPosition(position);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::yellow));
        QCOMPARE(cursor.charFormat().fontPointSize(), 21.0);
    }
    QCOMPARE(firstMismatch(document.firstBlock(), QStringLiteral("kkk.ggg.rrrr")), -1);
}

void TestHighlighter::longLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("mask");
    const int n = 100000;
    QTest::newRow("one long word") << repeated('a', n) << repeated('.', n);
    QTest::newRow("long quoted value") << "\"" + repeated('a', n) + "\"" << repeated('g', n + 2);
    QTest::newRow("long call") << repeated('b', n) + "(" << repeated('c', n) + ".";
    // n / 7 is rounded down, but text and mask use the same factor and stay equally long: 14285
    // repetitions of seven characters each.
    QTest::newRow("many short words")
        << QStringLiteral("int f( ").repeated(n / 7) << QStringLiteral("kkk.c..").repeated(n / 7);
    QTest::newRow("many comments")
        << QStringLiteral("/**/ ").repeated(n / 5) << QStringLiteral("rrrr.").repeated(n / 5);
    // The text ends in a quote and a blank. The greedy match reaches that last quote, so the first
    // 99999 characters are green and only the final blank is plain.
    QTest::newRow("many quotes") << QStringLiteral("\" ").repeated(n / 2)
                                 << repeated('g', n - 1) + ".";
}

void TestHighlighter::longLines()
{
    QFETCH(QString, line);
    QFETCH(QString, mask);

    QTextEdit console;
    QTextDocument &document = *console.document();
    new Highlighter(&document);
    document.setPlainText(line);
    QCOMPARE(firstMismatch(document.firstBlock(), mask), -1);
}

void TestHighlighter::manyLinesInsideOpenComment()
{
    QTextEdit console;
    new Highlighter(console.document());
    console.append(QStringLiteral("\"head\": /* open"));
    const int lines = 3000;
    for (int i = 0; i < lines; ++i)
        console.append(QStringLiteral("    \"member_%1\": \"value\",").arg(i));

    QTextDocument *document = console.document();
    QCOMPARE(document->blockCount(), lines + 1);
    // The comment opened in the first line has no end, so each of the 3001 blocks must hand on
    // state 1, and the quoted members in it must be red rather than green.
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        QCOMPARE(block.userState(), 1);
    const QTextBlock last = document->lastBlock();
    QCOMPARE(firstMismatch(last, repeated('r', last.length() - 1)), -1);

    console.clear();
    console.append(QStringLiteral("\"a\": 1"));
    QCOMPARE(document->blockCount(), 1);
    QCOMPARE(document->firstBlock().userState(), 0);
    QCOMPARE(firstMismatch(document->firstBlock(), QStringLiteral("ggg...")), -1);
}

void TestHighlighter::sameAsReference_data()
{
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("logged exchange") << QStringList {"2026-01-05 10:20:30.123",
                                                     "Send Data: ",
                                                     "{",
                                                     "    \"action\": \"pay\",",
                                                     "    \"products\": [",
                                                     "        {",
                                                     "            \"consume_num\": 1,",
                                                     "            \"pid\": \"1001\"",
                                                     "        }",
                                                     "    ],",
                                                     "    \"url\": \"http://x/y\"",
                                                     "}",
                                                     "[Error] Open file: absent.json failed.",
                                                     "[Warning] 支付失败",
                                                     "[Debug] connect(127.0.0.1:9100) took 3 ms"};
    // What matters here is which characters count as part of a word beside int, QString and f(
    // when letters of other scripts, combining marks and surrogate pairs stand next to them. The
    // rows hold no masks; whatever QRegExp decides is the expected result.
    QTest::newRow("word boundaries of other scripts")
        << QStringList {"中int 中 int 名int名 int中",
                        "QString中 中QString QString\u00e9 QString\u0301",
                        "int\u0301 \u0301int é int é",
                        "\U00020000int int\U00020000 \U00020000QString",
                        "f中( 中f( f\u0301( \U00020000f( _f( 1f( f1(",
                        "int_x _int int2 2int",
                        "Q\u4e2d Q_ QQ QQString aQString",
                        "\u2028int\u2028QString\u2028f(\u2028"};
    QTest::newRow("comments and quotes") << QStringList {"\"a // b\" // \"c\"",
                                                         "// \"x\" /* y",
                                                         "still open \"q\" int f(",
                                                         "*/ int \"",
                                                         "/*/ int /* */ \"/*\"",
                                                         "\"\" \"",
                                                         "a/*b*/c/*d",
                                                         "*/*/",
                                                         "/**/",
                                                         "/*",
                                                         "",
                                                         "*/"};
    for (unsigned seed = 1; seed <= 8; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(seed))) << randomLines(seed, 400);
}

void TestHighlighter::sameAsReference()
{
    QFETCH(QStringList, lines);

    QTextEdit console;
    QTextEdit reference;
    new Highlighter(console.document());
    new ReferenceHighlighter(reference.document());
    for (const QString &line : lines) {
        console.append(line);
        reference.append(line);
    }

    QTextBlock block = console.document()->firstBlock();
    QTextBlock expected = reference.document()->firstBlock();
    for (int i = 0; i < lines.size(); ++i, block = block.next(), expected = expected.next()) {
        QVERIFY(block.isValid() && expected.isValid());
        QCOMPARE(block.text(), expected.text());
        const QVector<QTextCharFormat> shown = shownFormats(block);
        const QVector<QTextCharFormat> wanted = shownFormats(expected);
        // The texts were found equal above, so both vectors have the same length and one index
        // serves for both.
        for (int c = 0; c < shown.size(); ++c) {
            QVERIFY2(shown.at(c) == wanted.at(c),
                     qPrintable(QStringLiteral("line %1 \"%2\", character %3")
                                    .arg(i)
                                    .arg(block.text())
                                    .arg(c)));
        }
        // Compared as well as the colours, since a wrong state at the end of a line would show
        // only in the line after it.
        QCOMPARE(block.userState(), expected.userState());
    }
}

POS_TEST_MAIN(TestHighlighter)
#include "tst_highlighter.moc"
