#ifndef CATALOGUEMODEL_H
#define CATALOGUEMODEL_H

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

// The elements of one catalogue array of settings.json ("products" or
// "payList") as a table, one column per key. Each row is the element itself,
// so keys without a column are written back untouched. Cells show what the
// register reads; a value it cannot use, or a template with no file behind
// it, is marked.
class CatalogueModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Kind { Text, Money, Template };
    struct Column
    {
        QString key;
        QString title;
        Kind kind;
    };
    enum Role { MarkedRole = Qt::UserRole, ChoicesRole };

    explicit CatalogueModel(QObject *parent = nullptr);

    void setColumns(const QVector<Column> &columns);
    const QVector<Column> &columns() const { return m_columns; }
    void setEntries(const QJsonArray &entries);
    QJsonArray entries() const;
    // The request templates the template columns offer and check names against.
    void setTemplates(const QStringList &names);

    // Empty when the rows can be saved; otherwise what is wrong, and where.
    QString problem(const QString &idKey, const QString &nameKey, QModelIndex *where) const;

    // What a price cell takes: yuan with at most two decimals.
    static QRegularExpression priceForm();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override;

private:
    struct Row
    {
        QJsonObject entry;
        bool notObject = false; // the file held something else, read as an empty object
    };

    QString text(int row, int column) const;
    QString markOf(int row, int column) const;
    QJsonValue valueFromEdit(const Column &column, const QVariant &value, bool *ok) const;

    QVector<Column> m_columns;
    QVector<Row> m_rows;
    QStringList m_templates;
};

#endif // CATALOGUEMODEL_H
