#ifndef LEDGER_H
#define LEDGER_H

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QVector>

// The service's books, kept in memory for as long as it runs: a few demo
// members with a balance and points, the payments made from them and what was
// refunded of each. Every request gets a reply object; nothing throws. Any
// thread may ask: one request at a time changes the books.
class Ledger
{
public:
    static constexpr int MaxSyntheticMembers = 1000000;

    Ledger();

    // Adds members 1 to count for load tests: member i has the mobile 139
    // and the card number 63, each followed by i in 8 digits, and the yb_id
    // YB2 followed by i in 7 digits, with ample balance and points.
    void addSyntheticMembers(int count);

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

    using Index = QHash<QString, int>;

    void addMember(const Member &member);
    Member *findMember(const Index &index, const QString &value);
    int &funds(Member &member, Account account);
    QString newTransId();
    static QJsonObject memberObject(const Member &member);

    QMutex m_mutex;
    QVector<Member> m_members;
    Index m_byMobile;
    Index m_byCardNo;
    Index m_byYbId;
    QHash<QString, Payment> m_payments;
    int m_sequence = 0;
};

#endif // LEDGER_H
