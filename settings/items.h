#ifndef ITEMS_H
#define ITEMS_H

#include <QString>

// One product of the catalogue; prices are in hundredths of the currency unit.
struct ProductItem
{
    QString pro_id;
    QString pro_name;
    int pro_price = 0;
};

// One payment method of the catalogue.
struct PayItem
{
    QString pay_id;
    QString pay_name;
    QString req_pay;
    QString req_refund;
    QString pay_transId; // set by the last successful service payment with this method
};

#endif // ITEMS_H
