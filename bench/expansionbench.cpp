/*
 * Times Setting::parseTemplate against a single regular expression scan that makes the same
 * replacements, on generated templates from 10 KiB to 4 MiB. Both rows first publish the keys,
 * because the values are looked up in the shared session, and then read the same cached text for
 * their size. The parseTemplate row compares both outputs once before timing and gives up when
 * they differ.
 */
#include "setting.h"

#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <map>

namespace {

// 5,000 variable lines in 1 MiB over 500 keys; smaller and larger templates
// keep the same density.
constexpr int Mebibyte = 1 << 20;
constexpr int VariablesPerMebibyte = 5000;
constexpr int DistinctKeys = 500;
const QString SessionPrefix = QStringLiteral("SESSION_");

QString keyName(int key)
{
    return QStringLiteral("key_%1").arg(key, 3, 10, QLatin1Char('0'));
}

void publishKeys()
{
    for (int key = 0; key < DistinctKeys; ++key)
        Setting::session()->insert(keyName(key), QStringLiteral("value of %1").arg(keyName(key)));
}

// JSON-like members, each variable line followed by plain members up to its
// share of the size; no comments and no outer blanks, so expansion has only
// variables to do.
QString makeTemplate(int size)
{
    // 10 KiB gives 10240 × 5000 / 1048576 = 48 variables. The product is taken in 64 bits because
    // 4 MiB × 5000 does not fit an int.
    const int variables = qMax(1, int(qint64(size) * VariablesPerMebibyte / Mebibyte));
    QString text;
    text.reserve(size);
    int member = 0;
    for (int v = 0; v < variables; ++v) {
        // The first line comes out as "var_0": "%SESSION_key_000%", and after 500 variables the
        // keys start over.
        text += QStringLiteral("\"var_%1\": \"%%2%3%\",\n")
                    .arg(member++)
                    .arg(SessionPrefix, keyName(v % DistinctKeys));
        // Taken from the whole size each time, so rounding does not add up and the last group ends
        // exactly at size.
        const int groupEnd = int(qint64(size) * (v + 1) / variables);
        for (;;) {
            const QString line
                = QStringLiteral("\"plain_%1\": \"a value with no variable\",\n").arg(member++);
            if (text.size() + line.size() > groupEnd)
                break;
            text += line;
        }
        // Fills the gap that is too short for another plain line.
        text += QString(qMax(0, groupEnd - text.size()), QLatin1Char('x'));
    }
    text[text.size() - 1] = QLatin1Char('x');
    return text;
}

const QString &templateOf(int size)
{
    // The map never moves its elements, so the returned references stay valid as sizes are added.
    static std::map<int, QString> templates;
    auto found = templates.find(size);
    if (found == templates.end())
        found = templates.emplace(size, makeTemplate(size)).first;
    return found->second;
}

// What the expansion amounts to for this template, done the plain way: one
// scan with the variable expression, every value looked up and appended.
QString scanAndAppend(const QString &text)
{
    // The match is greedy but stops at a line end, so this works only with one variable to a line,
    // as makeTemplate writes them.
    static const QRegularExpression variable(QStringLiteral("%(.+)%"));
    QString result;
    result.reserve(text.size());
    int from = 0;
    QRegularExpressionMatchIterator matches = variable.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(from, match.capturedStart() - from);
        result += Setting::session()
                      ->value(match.capturedRef(1).mid(SessionPrefix.size()).toString())
                      .toString();
        from = match.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

bool sameOutput(const QString &text)
{
    return Setting::parseTemplate(text) == scanAndAppend(text);
}

void expansionParseTemplate(benchmark::State &state)
{
    publishKeys();
    const QString &text = templateOf(int(state.range(0)));
    if (!sameOutput(text)) {
        state.SkipWithError("parseTemplate and the plain scan disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Setting::parseTemplate(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void expansionRegexScan(benchmark::State &state)
{
    publishKeys();
    const QString &text = templateOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(scanAndAppend(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void expansionSizes(benchmark::internal::Benchmark *benchmark)
{
    for (int size : {10 << 10, 100 << 10, Mebibyte, 4 * Mebibyte})
        benchmark->Arg(size);
}

} // namespace

BENCHMARK(expansionParseTemplate)
    ->Name("expansion/parseTemplate")
    ->Apply(expansionSizes)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(expansionRegexScan)
    ->Name("expansion/regex")
    ->Apply(expansionSizes)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
