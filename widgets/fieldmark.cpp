/*
 * Tints a widget and keeps the mark in a dynamic property, so clear resets palette and tool tip
 * just for fields that set has marked.
 */
#include "fieldmark.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {

const char MarkedProperty[] = "marked";

} // namespace

void FieldMark::set(QWidget *field, const QString &reason)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, QColor(255, 215, 215));
    palette.setColor(QPalette::Button, QColor(255, 215, 215));
    field->setPalette(palette);
    field->setToolTip(reason);
    field->setProperty(MarkedProperty, true);
}

void FieldMark::clear(QWidget *field)
{
    if (!isSet(field))
        return;
    field->setPalette(QPalette());
    field->setToolTip(QString());
    field->setProperty(MarkedProperty, false);
}

bool FieldMark::isSet(const QWidget *field)
{
    return field->property(MarkedProperty).toBool();
}

// QJsonDocument holds an array or object at the top, so the value is wrapped and the brackets cut
// off: 5 becomes [5], then 5.
QString FieldMark::spelling(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}
