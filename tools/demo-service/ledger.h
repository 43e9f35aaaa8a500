#ifndef LEDGER_H
#define LEDGER_H

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVector>

// The service's books, kept in memory for as long as it runs: a few demo
// members with a balance and points, the payments made from them and what was
// refunded of each. Every request gets a reply object; nothing throws.
class Ledger
{
public:
    Ledger();

    // The reply to one request, chosen by its "action" member.
    QJsonObject answer(const QJsonObject &request);

private:
    enum class Account { Balance, Points };

    struct Member
    {
        QString ybId;
        QString openId;
        QString name;
        QString mobile;
        QString cardNo;
        QString level;
        int balance = 0;
        int points = 0;
    };

    struct Payment
    {
        QString ybId;
        Account account = Account::Balance;
        int amount = 0;
        int refunded = 0;
    };

    QJsonObject queryMember(const QJsonObject &request);
    QJsonObject pay(const QJsonObject &request);
    QJsonObject refund(const QJsonObject &request);

    Member *findMember(QString Member::*field, const QString &value);
    int &funds(Member &member, Account account);
    QString newTransId();
    static QJsonObject memberObject(const Member &member);

    QVector<Member> m_members;
    QHash<QString, Payment> m_payments;
    int m_sequence = 0;
};

#endif // LEDGER_H
