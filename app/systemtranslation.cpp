#include "systemtranslation.h"

#include "qtcompat.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QSet>
#include <QTranslator>

namespace {

// The engine's messages are English and carry Qt's socket, file and JSON
// error texts inside them, so those contexts keep Qt's English while its
// dialogs are translated.
class DialogTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        static const QSet<QByteArray> engineContexts {
            "QAbstractSocket", "QNativeSocketEngine", "QHostInfo", "QHostInfoAgent", "QIODevice",
            "QFile",           "QFileDevice",         "QSaveFile", "QJsonParseError"};
        if (engineContexts.contains(QByteArray::fromRawData(context, int(qstrlen(context)))))
            return QString();
        return QTranslator::translate(context, sourceText, disambiguation, n);
    }
};

} // namespace

bool SystemTranslation::install(const QLocale &locale)
{
    auto *translator = new DialogTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QtCompat::translationsPath())) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
