#ifndef QTCOMPAT_H
#define QTCOMPAT_H

#include <QJsonDocument>
#include <QLibraryInfo>
#include <QString>

// What Qt 5.15 and Qt 6 spell or do differently, with no spelling both accept.
namespace QtCompat {

// Qt 6.4's QJsonDocument::fromJson keeps the last value of a repeated key and
// loses no memory on one (measured); Qt 5.15's does neither. The Qt 6 releases
// before 6.4 were not measured.
constexpr bool fromJsonKeepsLastOfRepeatedKey = QT_VERSION >= QT_VERSION_CHECK(6, 4, 0);

// Qt 6 holds a JSON integer of up to 64 bits exactly and writes a whole double
// beyond 2^53 in exponent form; Qt 5 holds every number as a double and writes
// a whole one in plain digits.
constexpr bool jsonHoldsInt64 = QT_VERSION_MAJOR >= 6;

// The document with every whole number beyond 2^53 as Qt 5 holds it, for
// text written the same on both; on Qt 5 the document itself.
QJsonDocument withQt5Numbers(const QJsonDocument &document);

inline QString translationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace QtCompat

#endif // QTCOMPAT_H
