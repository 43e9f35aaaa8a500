#ifndef CONSOLEEXCERPT_H
#define CONSOLEEXCERPT_H

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

// What the log console shows of a text: the whole of it when the console lays
// it out quickly, otherwise its beginning and one line saying how many bytes
// were left out. The history keeps every byte of an exchange.
class ConsoleExcerpt
{
    Q_DECLARE_TR_FUNCTIONS(ConsoleExcerpt)

public:
    // Measured on a 300 pixel console: 64 Ki characters of indented JSON lay
    // out in about 60 ms, and layout grows with the square of a run without a
    // break point, 2 Ki characters taking 4 ms and 64 Ki more than a second.
    static constexpr int WholeChars = 65536;
    static constexpr int UnbrokenChars = 2048;

    // The text as the console shows it; at most WholeChars characters.
    static QString of(const QString &text);
    // The heading and bytes decoded as UTF-8; only what is shown is decoded.
    static QString ofUtf8(const QString &heading, const QByteArray &bytes);
    // The heading and the indented JSON of object, as jsonToString writes it;
    // what is not shown is counted, never written.
    static QString ofIndented(const QString &heading, const QJsonObject &object);
    // The line that ends a cut text.
    static QString note(qint64 omittedBytes);

private:
    static QString cut(const QString &candidate, qint64 bytesBeyond);
};

#endif // CONSOLEEXCERPT_H
