/*
 * Checks template expansion: comments are removed, the rest is trimmed, and then each %name% is
 * replaced from the settings, the session, the operator's answer or the date. Tables fix texts and
 * warnings, and LiteralExpansion serves as the reference for hand-picked and random templates.
 * Tests through Setting::parseTemplate use the process-wide settings and session, while those
 * through TemplateExpansion::expand hand in an ExpansionContext and see what it reads and traces.
 * An expansion that prompts blocks until its dialog is answered, so the ModalScript has to be
 * queued first.
 */
#include "dialogguard.h"
#include "expansioncontext.h"
#include "expansiontrace.h"
#include "literalexpansion.h"
#include "modalscript.h"
#include "operatorprompt.h"
#include "setting.h"
#include "tempconfig.h"
#include "templateexpansion.h"
#include "testmain.h"

#include <QInputDialog>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <random>

namespace {

const QString Warning = QStringLiteral("Key: %1 Invalid qvariant type.");
const QChar LineBreak = QLatin1Char('\n');

// Texts of the level 2 records that the spy caught, in order. Other levels are passed over, so a
// test can compare the complete list of warnings without fixing what else is logged.
QStringList warningsIn(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy) {
        const YBLog record = arguments.at(0).value<YBLog>();
        if (record.level == 2)
            texts << record.text;
    }
    return texts;
}

// Replaces the whole session and does not add to it, so a name left by an earlier row or round
// cannot answer a lookup that should fail.
void setSession(const QVariantMap &values)
{
    Setting::session()->clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        Setting::session()->insert(it.key(), it.value());
}

} // namespace

class TestTemplate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void expansion_data();
    void expansion();
    void businessDateIsToday();
    void sameAsLiteralExpansion_data();
    void sameAsLiteralExpansion();
    void sameAsLiteralExpansionOnRandomTemplates();

    void valuesAreNeverSearchedAgain_data();
    void valuesAreNeverSearchedAgain();
    void valueNamingItselfOnManyLines();

    void inputAskedOnce();
    void inputPromptUsesKeyWithoutPrefixes();
    void cancelledInputGivesEmptyValue();
    void commentsGoBeforePrompting();

    void megabyteComment();
    void unclosedMegabyteComment();
    void largeTemplateWithManyVariables();
    void manyPercentSignsAfterManyVariables();

    void findJsonValueOrder_data();
    void findJsonValueOrder();

    void contextIsAllThatIsRead_data();
    void contextIsAllThatIsRead();

    void traceHoldsWhatWasRead_data();
    void traceHoldsWhatWasRead();
    void traceOfTheOperatorsAnswers_data();
    void traceOfTheOperatorsAnswers();

private:
    // Also the only watch on prompts in tests without a ModalScript: megabyteComment() relies on
    // it to notice a dialog for its %INPUT_x%.
    DialogGuard noDialog;
    TempConfig config;
};

void TestTemplate::initTestCase()
{
    // Covers the JSON types, so that expansion_data() can show which of them become text: strings
    // and numbers do, while the boolean, the null and the array give an empty text and a warning.
    // Level sits one object deep for the nested lookup, and a_b serves the name with a repeated
    // prefix.
    const QJsonObject settings {
        {QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 3}}},
        {QStringLiteral("ip"), QStringLiteral("10.0.0.5")},
        {QStringLiteral("port"), 8080},
        {QStringLiteral("ratio"), 0.5},
        {QStringLiteral("big"), 1234567},
        {QStringLiteral("flag"), true},
        {QStringLiteral("nothing"), QJsonValue()},
        {QStringLiteral("list"), QJsonArray {1, 2}},
        {QStringLiteral("a_b"), QStringLiteral("joined")},
    };
    QVERIFY(config.writeSettings(settings));
    config.use();
    QCOMPARE(Setting::logLevel(), 3);
}

void TestTemplate::init()
{
    noDialog.arm();
    Setting::session()->clear();
}

void TestTemplate::cleanup()
{
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

void TestTemplate::expansion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("session");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("warnings");

    const QVariantMap none;
    // An empty list is a check too: expansion() compares all warnings, so a row marked quiet fails
    // as soon as one appears.
    const QStringList quiet;
    QTest::newRow("empty") << QString() << none << QString() << quiet;
    // Comments go before trimming, so only blanks are left here and the result is empty. Trimming
    // first would keep the space, line break and tab that stand between the two comments.
    QTest::newRow("only comments and blanks")
        << QStringLiteral("  /* one */ \n\t/* two\n lines */  ") << none << QString() << quiet;
    QTest::newRow("comment gone, trans_id in place")
        << QStringLiteral("{\n  /* the id */\n  \"trans_id\": \"%SESSION_trans_id%\"\n}")
        << QVariantMap {{QStringLiteral("trans_id"), QStringLiteral("T1")}}
        << QStringLiteral("{\n  \n  \"trans_id\": \"T1\"\n}") << quiet;
    QTest::newRow("comment inside a string") << QStringLiteral("{\"a\": \"x/* y \n z */w\"}")
                                             << none << QStringLiteral("{\"a\": \"xw\"}") << quiet;
    QTest::newRow("comments end at the nearest close")
        << QStringLiteral("a/* 1 */b/* 2 */c*/") << none << QStringLiteral("abc*/") << quiet;
    QTest::newRow("unclosed comment stays") << QStringLiteral("{\"a\": 1} /* open") << none
                                            << QStringLiteral("{\"a\": 1} /* open") << quiet;
    QTest::newRow("trimmed") << QStringLiteral(" \n {} \n ") << none << QStringLiteral("{}")
                             << quiet;

    QTest::newRow("setting string")
        << QStringLiteral("\"%SETTING_ip%\"") << none << QStringLiteral("\"10.0.0.5\"") << quiet;
    QTest::newRow("setting whole number")
        << QStringLiteral("%SETTING_port%") << none << QStringLiteral("8080") << quiet;
    QTest::newRow("setting fraction")
        << QStringLiteral("%SETTING_ratio%") << none << QStringLiteral("0.5") << quiet;
    // Numbers are written with six significant digits, so 1234567 becomes 1.23457e+06, while 8080
    // and 0.5 keep their plain form.
    QTest::newRow("setting in g format")
        << QStringLiteral("%SETTING_big%") << none << QStringLiteral("1.23457e+06") << quiet;
    QTest::newRow("setting boolean") << QStringLiteral("[%SETTING_flag%]") << none
                                     << QStringLiteral("[]") << QStringList {Warning.arg("flag")};
    QTest::newRow("setting null") << QStringLiteral("[%SETTING_nothing%]") << none
                                  << QStringLiteral("[]") << QStringList {Warning.arg("nothing")};
    QTest::newRow("setting array") << QStringLiteral("[%SETTING_list%]") << none
                                   << QStringLiteral("[]") << QStringList {Warning.arg("list")};
    QTest::newRow("setting absent") << QStringLiteral("[%SETTING_none%]") << none
                                    << QStringLiteral("[]") << QStringList {Warning.arg("none")};
    QTest::newRow("setting nested Level")
        << QStringLiteral("%SETTING_Level%") << none << QStringLiteral("3") << quiet;
    // The prefix is cut wherever it occurs in the name, not just at its start: SETTING_a_SETTING_b
    // becomes a_b, whose value is joined.
    QTest::newRow("setting prefix removed everywhere")
        << QStringLiteral("%SETTING_a_SETTING_b%") << none << QStringLiteral("joined") << quiet;

    // Session values have C++ types. The int, double and QString rows are written out, while a
    // bool and a 64-bit integer count as unusable, even if the number would fit an int.
    QTest::newRow("session int") << QStringLiteral("%SESSION_n%")
                                 << QVariantMap {{QStringLiteral("n"), 1250}}
                                 << QStringLiteral("1250") << quiet;
    QTest::newRow("session double in g format")
        << QStringLiteral("%SESSION_d%") << QVariantMap {{QStringLiteral("d"), 1234567.0}}
        << QStringLiteral("1.23457e+06") << quiet;
    QTest::newRow("session fraction")
        << QStringLiteral("%SESSION_d%") << QVariantMap {{QStringLiteral("d"), 0.25}}
        << QStringLiteral("0.25") << quiet;
    QTest::newRow("session string") << QStringLiteral("\"%SESSION_s%\"")
                                    << QVariantMap {{QStringLiteral("s"), QStringLiteral("会员")}}
                                    << QStringLiteral("\"会员\"") << quiet;
    QTest::newRow("session boolean")
        << QStringLiteral("[%SESSION_b%]") << QVariantMap {{QStringLiteral("b"), true}}
        << QStringLiteral("[]") << QStringList {Warning.arg("b")};
    QTest::newRow("session 64-bit integer")
        << QStringLiteral("[%SESSION_l%]") << QVariantMap {{QStringLiteral("l"), qlonglong(5)}}
        << QStringLiteral("[]") << QStringList {Warning.arg("l")};
    QTest::newRow("session absent") << QStringLiteral("[%SESSION_x%]") << none
                                    << QStringLiteral("[]") << QStringList {Warning.arg("x")};
    QTest::newRow("session prefix removed everywhere")
        << QStringLiteral("%SESSION_a_SESSION_b%")
        << QVariantMap {{QStringLiteral("a_b"), QStringLiteral("ab")}} << QStringLiteral("ab")
        << quiet;
    QTest::newRow("session business_date")
        << QStringLiteral("%SESSION_business_date%")
        << QVariantMap {{QStringLiteral("business_date"), QStringLiteral("19991231")}}
        << QStringLiteral("19991231") << quiet;
    // The value goes in as it is, without quotes or escaping, so a session string can carry a
    // whole JSON array into the template.
    QTest::newRow("JSON text placed unquoted")
        << QStringLiteral("{\"products\": %SESSION_products%}")
        << QVariantMap {{QStringLiteral("products"), QStringLiteral("[{\"id\":\"1\"}]")}}
        << QStringLiteral("{\"products\": [{\"id\":\"1\"}]}") << quiet;

    const QVariantMap ab {{QStringLiteral("a"), QStringLiteral("A")},
                          {QStringLiteral("b"), QStringLiteral("B")}};
    // A name reaches from the first percent sign of a line to the last. The match here is
    // SESSION_a%-%SESSION_b, which without its prefixes is a%-%b, a key that the session lacks.
    // Variables therefore need lines of their own, as in the next row.
    QTest::newRow("two variables on one line are one name")
        << QStringLiteral("\"%SESSION_a%-%SESSION_b%\"") << ab << QStringLiteral("\"\"")
        << QStringList {Warning.arg("a%-%b")};
    QTest::newRow("two variables on two lines")
        << QStringLiteral("%SESSION_a%\n%SESSION_b%") << ab << QStringLiteral("A\nB") << quiet;
    QTest::newRow("lone percent") << QStringLiteral("{\"rate\": \"50%\"}") << none
                                  << QStringLiteral("{\"rate\": \"50%\"}") << quiet;
    // A name needs at least one character, so %% stays as text. Three percent signs, two rows
    // further on, have one between the outer two: an unknown name, which gives an empty text
    // without a warning.
    QTest::newRow("adjacent percents")
        << QStringLiteral("\"%%\"") << none << QStringLiteral("\"%%\"") << quiet;
    QTest::newRow("percent at line ends")
        << QStringLiteral("a %\n% b\n%") << none << QStringLiteral("a %\n% b\n%") << quiet;
    QTest::newRow("three percents")
        << QStringLiteral("x%%%y") << none << QStringLiteral("xy") << quiet;
    QTest::newRow("unknown name") << QStringLiteral("x%foo%y") << none << QStringLiteral("xy")
                                  << quiet;
    // The first lookup settles the later occurrence as well, hence one warning for two places. The
    // line break that remains shows that the text is not trimmed again once the values are in.
    QTest::newRow("same variable further on, one lookup")
        << QStringLiteral("%SESSION_x%\n%SESSION_x%") << none << QStringLiteral("\n")
        << QStringList {Warning.arg("x")};
    QTest::newRow("value with percents not rescanned")
        << QStringLiteral("%SESSION_a%") << QVariantMap {{QStringLiteral("a"), "%SESSION_b%"}}
        << QStringLiteral("%SESSION_b%") << quiet;
    QTest::newRow("value with comment markers kept")
        << QStringLiteral("%SESSION_a%") << QVariantMap {{QStringLiteral("a"), "/* c */"}}
        << QStringLiteral("/* c */") << quiet;
    // Read alone, the second line would be one long name. The value of a, already found on the
    // first line, is placed there before the line is searched, which leaves x A y %SESSION_b% and
    // lets b be found.
    QTest::newRow("earlier occurrence inside a longer line")
        << QStringLiteral("%SESSION_a%\nx %SESSION_a% y %SESSION_b%") << ab
        << QStringLiteral("A\nx A y B") << quiet;
    // The value of a spells the second variable. It stays as text while the template's own
    // %SESSION_b% becomes B, so placed values and template text have to be kept apart.
    QTest::newRow("earlier value untouched by a later variable")
        << QStringLiteral("%SESSION_a%\n%SESSION_b%")
        << QVariantMap {{QStringLiteral("a"), "%SESSION_b%"}, {QStringLiteral("b"), "B"}}
        << QStringLiteral("%SESSION_b%\nB") << quiet;
}

void TestTemplate::expansion()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, session);
    QFETCH(QString, expected);
    QFETCH(QStringList, warnings);
    setSession(session);
    // The spy records only what is emitted while it exists, so it has to be created before the
    // expansion.
    QSignalSpy records(Setting::instance(), &Setting::newLog);

    QCOMPARE(Setting::parseTemplate(text), expected);
    QCOMPARE(warningsIn(records), warnings);
}

void TestTemplate::businessDateIsToday()
{
    // The date is taken before and after the expansion and either may match, so a run across
    // midnight does not fail.
    const QString before = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString expanded = Setting::parseTemplate(QStringLiteral("\"%business_date%\""));
    const QString after = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QVERIFY2(expanded == '"' + before + '"' || expanded == '"' + after + '"', qPrintable(expanded));
    QCOMPARE(before.size(), 8);
}

// No expected text is given, because both functions merely have to agree. In many of these rows a
// placed value changes what the later percent signs enclose.
void TestTemplate::sameAsLiteralExpansion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("session");

    const QVariantMap plain {{QStringLiteral("a"), QStringLiteral("A")},
                             {QStringLiteral("b"), QStringLiteral("B")}};
    QTest::newRow("inside a longer line")
        << QStringLiteral("%SESSION_a%\nx %SESSION_a% y %SESSION_b%\n%SESSION_b%") << plain;
    QTest::newRow("twice on a later line")
        << QStringLiteral("%SESSION_a%\n%SESSION_a%%SESSION_a%") << plain;
    // %x% occurs three times in %x%x%x%, sharing percent signs. Taken from the left, the first and
    // third are replaced and the x between them stays; taking the middle one first would leave %x
    // and x% instead.
    QTest::newRow("overlapping occurrences") << QStringLiteral("%x%\n%x%x%x%") << plain;
    // Once a is placed, the second line reads x 1%2 y %z%, where the first percent sign belongs to
    // a value and the other two to the template.
    QTest::newRow("value makes a new variable later")
        << QStringLiteral("%SESSION_a%\nx %SESSION_a% y %z%")
        << QVariantMap {{QStringLiteral("a"), QStringLiteral("1%2")}};
    QTest::newRow("value with a line break splits a later line")
        << QStringLiteral("%SESSION_a%\nq %SESSION_a% r %SESSION_b%\n%SESSION_b%")
        << QVariantMap {{QStringLiteral("a"), QStringLiteral("p\n%SESSION_b%")},
                        {QStringLiteral("b"), QStringLiteral("B")}};
    QTest::newRow("value with a line break before a variable")
        << QStringLiteral("%SESSION_a%\n%SESSION_b% %SESSION_a%")
        << QVariantMap {{QStringLiteral("a"), QStringLiteral("\n%SESSION_b%")},
                        {QStringLiteral("b"), QStringLiteral("B")}};
    QTest::newRow("value that is its own variable")
        << QStringLiteral("%SESSION_a%\n%SESSION_a%\n%SESSION_a%")
        << QVariantMap {{QStringLiteral("a"), QStringLiteral("%SESSION_a%")}};
    // The last line shows the order: taking %k% out of %q%k%% first leaves %q%, while taking %q%
    // out first leaves k%%.
    QTest::newRow("replacements apply in their order")
        << QStringLiteral("%k%\n%q%\n%%k%q%%\n%q%k%%") << plain;
    QTest::newRow("value holds a later variable")
        << QStringLiteral("%SESSION_a%\n%SESSION_b%\n%SESSION_a%")
        << QVariantMap {{QStringLiteral("a"), QStringLiteral("%SESSION_b%")},
                        {QStringLiteral("b"), QStringLiteral("B")}};
    QTest::newRow("unclosed comment with variables")
        << QStringLiteral("%SESSION_a% /* open\n%SESSION_b%") << plain;
    QTest::newRow("percents at line ends")
        << QStringLiteral("%SESSION_a%\n50%\n%\n%%\n%SESSION_a%%") << plain;
    QTest::newRow("empty key") << QStringLiteral("%SESSION_%\n%SESSION_%")
                               << QVariantMap {{QString(), QStringLiteral("E")}};
}

void TestTemplate::sameAsLiteralExpansion()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, session);
    setSession(session);
    QCOMPARE(Setting::parseTemplate(text), LiteralExpansion::expand(text));
}

// Small texts over an alphabet rich in percent signs, line breaks and
// variable prefixes reach the corners that a hand-written table misses.
void TestTemplate::sameAsLiteralExpansionOnRandomTemplates()
{
    // Repeated entries are weights: of the 15 tokens three are a percent sign and two a line
    // break. Whole variables are listed too, as single tokens would seldom form one by chance.
    const QStringList tokens {"%", "%",  "%",  "SESSION_",    "SESSION_",
                              "a", "b",  " ",  "\n",          "\n",
                              "x", "/*", "*/", "%SESSION_a%", "%SESSION_b%"};
    std::mt19937 random(20240105);
    std::uniform_int_distribution<int> pick(0, tokens.size() - 1);
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += tokens.at(pick(random));
        return text;
    };
    // The length runs from 1 to 40 tokens and starts over, so 3000 rounds try each length 75
    // times, with new session values in each round.
    for (int round = 0; round < 3000; ++round) {
        setSession({{QStringLiteral("a"), randomText(3)},
                    {QStringLiteral("b"), randomText(2)},
                    {QStringLiteral("ab"), randomText(2)},
                    {QString(), randomText(1)}});
        const QString text = randomText(1 + round % 40);
        const QString expected = LiteralExpansion::expand(text);
        const QString actual = Setting::parseTemplate(text);
        // Compared by hand first, so that the template and session behind a mismatch are printed.
        // QCOMPARE alone would show just the two results.
        if (actual != expected) {
            qWarning() << "template" << text << "session" << *Setting::session();
            QCOMPARE(actual, expected);
        }
    }
}

// Session values come from service replies: whatever they hold, expansion
// ends, and it neither prompts nor copies settings on their behalf.
void TestTemplate::valuesAreNeverSearchedAgain_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // If placed values were searched again, each replacement would put two occurrences in the
    // place of one, and the expansion would not come to an end.
    const QString doubling = QStringLiteral("%SESSION_yb_id%\n%SESSION_yb_id%");
    QTest::newRow("value holding itself twice")
        << QStringLiteral("{\"a\": \"%SESSION_yb_id%\",\n \"b\": \"%SESSION_yb_id%\"}") << doubling
        << QStringLiteral("{\"a\": \"%1\",\n \"b\": \"%1\"}").arg(doubling);
    QTest::newRow("value naming a setting")
        << QStringLiteral("%SESSION_yb_id%\n%SESSION_yb_id%") << QStringLiteral("%SETTING_ip%")
        << QStringLiteral("%SETTING_ip%\n%SETTING_ip%");
    QTest::newRow("value naming a prompt")
        << QStringLiteral("%SESSION_yb_id%\n%SESSION_yb_id%") << QStringLiteral("%INPUT_x%")
        << QStringLiteral("%INPUT_x%\n%INPUT_x%");
    // Once the value is placed, the second line reads x %INPUT_ y %SESSION_z%. A search that
    // counted the value's percent sign would see one long INPUT_ name and prompt for it. Instead
    // only %SESSION_z% is found, and as the session lacks z it becomes empty.
    QTest::newRow("value closing a variable of the line")
        << QStringLiteral("%SESSION_yb_id%\nx %SESSION_yb_id% y %SESSION_z%")
        << QStringLiteral("%INPUT_") << QStringLiteral("%INPUT_\nx %INPUT_ y ");
}

void TestTemplate::valuesAreNeverSearchedAgain()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    Setting::session()->insert(QStringLiteral("yb_id"), value);
    // No answer is queued, so a prompt raised on behalf of the value would show in the script's
    // count or among its failures.
    ModalScript script(300);

    QCOMPARE(Setting::parseTemplate(text), expected);
    QCOMPARE(script.answered(), 0);
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join("; ")));
}

void TestTemplate::valueNamingItselfOnManyLines()
{
    // The value is the variable's own spelling, so the right result equals the template. Searching
    // placed values again would find the same name without end.
    Setting::session()->insert(QStringLiteral("a"), QStringLiteral("%SESSION_a%"));
    const QString text
        = QVector<QString>(3000, QStringLiteral("%SESSION_a%")).toList().join(LineBreak);
    QCOMPARE(Setting::parseTemplate(text), text);
}

void TestTemplate::inputAskedOnce()
{
    QStringList seen;
    ModalScript script;
    // inspect() notes the dialog's own texts in seen before it runs the inner step, so the echo
    // mode and the initial text follow them in the expected list.
    script.then(ModalScript::inspect(&seen, [&seen](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        QVERIFY(input);
        seen << (input->textEchoMode() == QLineEdit::Normal ? "normal" : "hidden")
             << input->textValue();
        ModalScript::acceptInput(QStringLiteral("42"))(dialog);
    }));

    const QString expanded = Setting::parseTemplate(
        QStringLiteral("{\"a\": \"%INPUT_code%\",\n \"b\": \"%INPUT_code%\"}"));

    QCOMPARE(expanded, QStringLiteral("{\"a\": \"42\",\n \"b\": \"42\"}"));
    // One dialog serves both places: the answer is kept for the variable and used again at its
    // second occurrence.
    QCOMPARE(script.answered(), 1);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join("; ")));
    QCOMPARE(seen,
             QStringList({QStringLiteral("请输入：code"), QStringLiteral("code"),
                          QStringLiteral("normal"), QString()}));
}

void TestTemplate::inputPromptUsesKeyWithoutPrefixes()
{
    QStringList seen;
    ModalScript script;
    script.then(ModalScript::inspect(&seen, ModalScript::acceptInput(QStringLiteral("v"))));
    QCOMPARE(Setting::parseTemplate(QStringLiteral("%INPUT_x_INPUT_y%")), QStringLiteral("v"));
    QCOMPARE(seen, QStringList({QStringLiteral("请输入：x_y"), QStringLiteral("x_y")}));
    QVERIFY(script.allAnswered());
}

void TestTemplate::cancelledInputGivesEmptyValue()
{
    ModalScript script;
    script.then(ModalScript::reject());
    // Cancelling counts as an empty value and does not stop the expansion, so the caller still
    // gets a complete text.
    QCOMPARE(Setting::parseTemplate(QStringLiteral("{\"a\": \"%INPUT_code%\"}")),
             QStringLiteral("{\"a\": \"\"}"));
    QVERIFY(script.allAnswered());
}

void TestTemplate::commentsGoBeforePrompting()
{
    ModalScript script(500);
    // Comments are gone before names are looked for. Otherwise the operator would be asked for a
    // value that the result does not contain.
    QCOMPARE(Setting::parseTemplate(QStringLiteral("{/* \"a\": \"%INPUT_code%\" */}")),
             QStringLiteral("{}"));
    QCOMPARE(script.answered(), 0);
    QVERIFY(script.failures().isEmpty());
}

void TestTemplate::megabyteComment()
{
    // More than a million characters, then a line break and a variable, all within one comment. It
    // has to go as a whole, across the line break and without a prompt.
    const QString comment = QStringLiteral("/*") + QString(1 << 20, QLatin1Char('c'))
        + QStringLiteral("\n%INPUT_x%\n*/");
    QCOMPARE(Setting::parseTemplate(QStringLiteral("{") + comment + QStringLiteral("}")),
             QStringLiteral("{}"));
}

void TestTemplate::unclosedMegabyteComment()
{
    const QString text = QStringLiteral("{} /*") + QString(1 << 20, QLatin1Char('c'));
    QCOMPARE(Setting::parseTemplate(text), text);
}

void TestTemplate::largeTemplateWithManyVariables()
{
    const int keys = 500;
    for (int key = 0; key < keys; ++key)
        Setting::session()->insert(QStringLiteral("k%1").arg(key), QStringLiteral("v%1").arg(key));
    // With its line break a filler line has 181 characters, so 5000 of them make 905,000. The
    // lines with variables bring the text above the million checked below.
    const QString filler(180, QLatin1Char('f'));
    QString text = QStringLiteral("{\n");
    QString expected = QStringLiteral("{\n");
    for (int line = 0; line < 5000; ++line) {
        const int key = (line * 7) % keys;
        text += QStringLiteral("\"%1\": \"%SESSION_k%2%\",\n").arg(line).arg(key);
        expected += QStringLiteral("\"%1\": \"v%2\",\n").arg(line).arg(key);
        text += filler + QLatin1Char('\n');
        expected += filler + QLatin1Char('\n');
    }
    text += QStringLiteral("\"end\": 1\n}");
    expected += QStringLiteral("\"end\": 1\n}");
    QVERIFY(text.size() > 1000000);
    QCOMPARE(Setting::parseTemplate(text), expected);
}

void TestTemplate::manyPercentSignsAfterManyVariables()
{
    QString text;
    QString expected;
    for (int key = 0; key < 2000; ++key) {
        Setting::session()->insert(QStringLiteral("k%1").arg(key), QStringLiteral("%"));
        text += QStringLiteral("%SESSION_k%1%\n").arg(key);
        expected += QStringLiteral("%\n");
    }
    // This last line is one name, made of the 199,998 percent signs between the first and the
    // last. No such name is known, so the line becomes empty and the expected text ends with a
    // line break.
    text += QString(200000, QLatin1Char('%'));
    QCOMPARE(Setting::parseTemplate(text), expected);
}

void TestTemplate::findJsonValueOrder_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QJsonValue>("expected");
    // A key at the top level is taken before anything below it is searched, and the next row shows
    // that this holds even for a null.
    QTest::newRow("top level wins") << QByteArray(R"({"a": {"k": 1}, "k": 2})") << QJsonValue(2);
    QTest::newRow("top-level null wins")
        << QByteArray(R"({"k": null, "a": {"k": 1}})") << QJsonValue();
    // QJsonObject keeps its keys sorted, so a is searched before b whatever their order in the
    // text. It is also searched to its full depth first, so the k two levels down in a wins over
    // the one directly in b.
    QTest::newRow("depth first in sorted order")
        << QByteArray(R"({"b": {"k": 2}, "a": {"x": {"k": 1}}})") << QJsonValue(1);
    // Below the top level a null does not end the search, which goes on to the next object.
    QTest::newRow("nested null passed over")
        << QByteArray(R"({"a": {"k": null}, "b": {"k": "found"}})") << QJsonValue("found");
    QTest::newRow("arrays not searched") << QByteArray(R"({"a": [{"k": 1}]})") << QJsonValue();
    QTest::newRow("nested object value")
        << QByteArray(R"({"a": {"k": {"v": 1}}})") << QJsonValue(QJsonObject {{"v", 1}});
    // A missing key gives null, just like a key that holds null, so a caller cannot tell the two
    // apart from the result.
    QTest::newRow("not found") << QByteArray(R"({"a": {"b": 1}})") << QJsonValue();
}

void TestTemplate::findJsonValueOrder()
{
    QFETCH(QByteArray, json);
    QFETCH(QJsonValue, expected);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // Text that does not parse would give an empty object, and the rows that expect null would
    // then pass without testing the search.
    QVERIFY(!object.isEmpty());
    QCOMPARE(Setting::findJsonValue(object, QStringLiteral("k")), expected);
}

// The process's store holds values under the same names all along; an
// expansion with a context of its own neither reads nor changes them, asks
// no installed prompt and writes nothing to the log.
void TestTemplate::contextIsAllThatIsRead_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QVariantMap>("session");
    QTest::addColumn<QVariantMap>("answers");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("one register") << QJsonObject {{QStringLiteral("ip"),
                                                   QStringLiteral("10.1.1.1")}}
                                  << QVariantMap {{QStringLiteral("s"), QStringLiteral("one")}}
                                  << QVariantMap {{QStringLiteral("code"), QStringLiteral("111")}}
                                  << QStringLiteral("20010101")
                                  << QStringLiteral("10.1.1.1\none\n111\n20010101")
                                  << QStringList();
    QTest::newRow("another register")
        << QJsonObject {{QStringLiteral("ip"), QStringLiteral("10.2.2.2")}}
        << QVariantMap {{QStringLiteral("s"), 2}}
        << QVariantMap {{QStringLiteral("code"), QStringLiteral("222")}}
        << QStringLiteral("20020202") << QStringLiteral("10.2.2.2\n2\n222\n20020202")
        << QStringList();
    // The process-wide store does hold an ip and an s during this test, so falling back to it
    // would show in the text. The declined prompt leaves its line empty as well, but only ip and s
    // give a warning.
    QTest::newRow("values missing from the context")
        << QJsonObject {{QStringLiteral("port"), 1}}
        << QVariantMap {{QStringLiteral("t"), QStringLiteral("other")}} << QVariantMap()
        << QStringLiteral("20030303") << QStringLiteral("\n\n\n20030303")
        << QStringList {Warning.arg("ip"), Warning.arg("s")};
}

void TestTemplate::contextIsAllThatIsRead()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QVariantMap, session);
    QFETCH(QVariantMap, answers);
    QFETCH(QString, date);
    QFETCH(QString, expected);
    QFETCH(QStringList, warnings);
    const QString text = QStringLiteral("%SETTING_ip%\n%SESSION_s%\n%INPUT_code%\n%business_date%");

    setSession({{QStringLiteral("s"), QStringLiteral("global")}});
    const QMap<QString, QVariant> globalSession = *Setting::session();
    const QJsonObject globalSettings = Setting::settings();
    QStringList globallyAsked;
    Setting::setInputPrompt([&globallyAsked](const QString &key, QString *value) {
        globallyAsked << key;
        *value = QStringLiteral("global");
        return true;
    });
    // Runs on each way out, including the early return of a failed QCOMPARE, so that later tests
    // get the operator's dialog back.
    const auto restorePrompt = qScopeGuard([] { OperatorPrompt::install(); });
    QSignalSpy records(Setting::instance(), &Setting::newLog);

    const QMap<QString, QVariant> values(session);
    QStringList asked;
    QStringList warned;
    // Keeps pointers to settings and values, so both have to outlive the expansions that use this
    // context.
    ExpansionContext context;
    context.settings = &settings;
    context.session = &values;
    context.prompt = [&](const QString &key, QString *value) {
        asked << key;
        if (!answers.contains(key))
            return false;
        *value = answers.value(key).toString();
        return true;
    };
    context.clock = [&date] {
        return LocalClock::Stamp {date, date + QStringLiteral("120000")};
    };
    context.warn = [&warned](const QString &warning) {
        warned << warning;
    };

    QCOMPARE(TemplateExpansion::expand(text, context), expected);
    QCOMPARE(asked, QStringList {QStringLiteral("code")});
    QCOMPARE(warned, warnings);
    // Nothing was logged at any level: warnings went to context.warn instead, even in the row that
    // has two of them.
    QCOMPARE(records.count(), 0);
    QCOMPARE(globallyAsked, QStringList());
    QCOMPARE(*Setting::session(), globalSession);
    QCOMPARE(Setting::settings(), globalSettings);

    const QString globalValues = QStringLiteral("10.0.0.5\nglobal\nglobal\n");
    const QString before = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // The same text now goes through the process's own stores and prompt. This shows that other
    // values were there to be read all along, so the checks above could have failed.
    const QString global = Setting::parseTemplate(text);
    const QString after = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QVERIFY2(global == globalValues + before || global == globalValues + after, qPrintable(global));
    QCOMPARE(globallyAsked, QStringList {QStringLiteral("code")});
    // Still the one question from the first expansion: parseTemplate() asks the installed prompt
    // and not the context's.
    QCOMPARE(asked.size(), 1);
}

// Settings and the date are the register's own and are not traced.
void TestTemplate::traceHoldsWhatWasRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("session");
    QTest::addColumn<QVariantMap>("answers");
    QTest::addColumn<QJsonObject>("inputs");
    QTest::addColumn<QJsonObject>("sessionRead");
    QTest::addColumn<QStringList>("asked");

    // The key unread is in the session but not in the text, so it may not appear in the trace. The
    // string 7 and the number 7 have to keep their types.
    QTest::newRow("answers and session values, each of its type")
        << QStringLiteral("%INPUT_code%\n%INPUT_名称%\n%SESSION_s%\n%SESSION_i%\n%SESSION_d%\n"
                          "%SETTING_ip%\n%business_date%")
        << QVariantMap {{QStringLiteral("s"), QStringLiteral("7")},
                        {QStringLiteral("i"), 7},
                        {QStringLiteral("d"), 2.5},
                        {QStringLiteral("unread"), QStringLiteral("x")}}
        << QVariantMap {{QStringLiteral("code"), QStringLiteral("42")},
                        {QStringLiteral("名称"), QStringLiteral("现金 \"A\"")}}
        << QJsonObject {{QStringLiteral("code"), QStringLiteral("42")},
                        {QStringLiteral("名称"), QStringLiteral("现金 \"A\"")}}
        << QJsonObject {{QStringLiteral("s"), QStringLiteral("7")},
                        {QStringLiteral("i"), 7},
                        {QStringLiteral("d"), 2.5}}
        << QStringList {QStringLiteral("code"), QStringLiteral("名称")};
    // %INPUT_code% is asked once for its two places. %INPUT_INPUT_code% is spelled differently and
    // is looked up by itself, which explains the second prompt for the same key. The trace goes by
    // key and ends up with one entry.
    QTest::newRow("used again, under another spelling too")
        << QStringLiteral("%INPUT_code%\n%SESSION_s%\n%INPUT_code%\n%SESSION_s%\n"
                          "%INPUT_INPUT_code%\n%SESSION_SESSION_s%")
        << QVariantMap {{QStringLiteral("s"), 3}}
        << QVariantMap {{QStringLiteral("code"), QStringLiteral("9")}}
        << QJsonObject {{QStringLiteral("code"), QStringLiteral("9")}}
        << QJsonObject {{QStringLiteral("s"), 3}}
        << QStringList {QStringLiteral("code"), QStringLiteral("code")};
    // An empty answer is still an answer and is traced as an empty string, whereas the declined
    // prompt in the next row leaves no entry.
    QTest::newRow("empty answer and empty session text")
        << QStringLiteral("%INPUT_code%\n%SESSION_s%")
        << QVariantMap {{QStringLiteral("s"), QString()}}
        << QVariantMap {{QStringLiteral("code"), QString()}}
        << QJsonObject {{QStringLiteral("code"), QString()}}
        << QJsonObject {{QStringLiteral("s"), QString()}} << QStringList {QStringLiteral("code")};
    QTest::newRow("declined prompt, absent and unusable values")
        << QStringLiteral("%INPUT_code%\n%SESSION_missing%\n%SESSION_flag%\n%SESSION_list%\n"
                          "%SESSION_wide%")
        << QVariantMap {{QStringLiteral("flag"), true},
                        {QStringLiteral("list"), QVariantList {1, 2}},
                        {QStringLiteral("wide"), qlonglong(5)}}
        << QVariantMap() << QJsonObject() << QJsonObject() << QStringList {QStringLiteral("code")};
}

void TestTemplate::traceHoldsWhatWasRead()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, session);
    QFETCH(QVariantMap, answers);
    QFETCH(QJsonObject, inputs);
    QFETCH(QJsonObject, sessionRead);
    QFETCH(QStringList, asked);

    const QJsonObject settings {{QStringLiteral("ip"), QStringLiteral("10.1.1.1")}};
    const QMap<QString, QVariant> values(session);
    QStringList seen;
    // No warn function is set, so the expansion has to manage without one, also in the row whose
    // absent and unusable values call for warnings.
    ExpansionContext context;
    context.settings = &settings;
    context.session = &values;
    context.prompt = [&](const QString &key, QString *value) {
        seen << key;
        if (!answers.contains(key))
            return false;
        *value = answers.value(key).toString();
        return true;
    };
    context.clock = [] {
        return LocalClock::Stamp {QStringLiteral("20010101"), QStringLiteral("20010101120000")};
    };
    // The run without a trace comes first and serves as the measure: tracing may change neither
    // the text nor the prompts.
    const QString untraced = TemplateExpansion::expand(text, context);
    QCOMPARE(seen, asked);

    seen.clear();
    ExpansionTrace trace;
    context.trace = &trace;
    QCOMPARE(TemplateExpansion::expand(text, context), untraced);
    QCOMPARE(seen, asked);
    QCOMPARE(trace.inputs, inputs);
    QCOMPARE(trace.session, sessionRead);
    for (const QString &key : sessionRead.keys())
        QCOMPARE(trace.session.value(key).type(), sessionRead.value(key).type());
}

// Through the process's own prompt, the operator's dialog; an expansion
// without a trace leaves an earlier one as it was.
void TestTemplate::traceOfTheOperatorsAnswers_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QJsonObject>("inputs");
    QTest::newRow("answered") << true
                              << QJsonObject {{QStringLiteral("code"), QStringLiteral("42")}};
    QTest::newRow("cancelled") << false << QJsonObject();
}

void TestTemplate::traceOfTheOperatorsAnswers()
{
    QFETCH(bool, accept);
    QFETCH(QJsonObject, inputs);
    setSession({{QStringLiteral("trans_id"), QStringLiteral("T1")}});
    // The line break keeps the two variables apart; on one line they would be read as a single
    // name.
    const QString text
        = QStringLiteral("{\"a\": \"%INPUT_code%\",\n\"t\": \"%SESSION_trans_id%\"}");

    ModalScript script;
    script.then(accept ? ModalScript::acceptInput(QStringLiteral("42")) : ModalScript::reject());
    ExpansionTrace trace;
    Setting::parseTemplate(text, &trace);
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join("; ")));
    QCOMPARE(trace.inputs, inputs);
    const QJsonObject session {{QStringLiteral("trans_id"), QStringLiteral("T1")}};
    QCOMPARE(trace.session, session);

    // Session value and answer both differ from the first time, so anything that this expansion
    // wrote to the earlier trace would show.
    setSession({{QStringLiteral("trans_id"), QStringLiteral("T2")}});
    ModalScript again;
    again.then(ModalScript::acceptInput(QStringLiteral("other")));
    QCOMPARE(Setting::parseTemplate(text), QStringLiteral("{\"a\": \"other\",\n\"t\": \"T2\"}"));
    QVERIFY(again.allAnswered());
    QCOMPARE(trace.inputs, inputs);
    QCOMPARE(trace.session, session);
}

// The test class is defined in this .cpp, so its moc output has to be included here as well.
POS_TEST_MAIN(TestTemplate)
#include "tst_template.moc"
