#ifndef EXPANSIONTRACE_H
#define EXPANSIONTRACE_H

#include <QJsonObject>

// What one expansion read from outside the template, by key without its
// prefix, each key once: the INPUT_ answers given (a declined prompt gives
// none) and the usable SESSION_ values as the session holds them.
struct ExpansionTrace
{
    QJsonObject inputs; // key -> the answer's text
    QJsonObject session; // key -> string or number
};

#endif // EXPANSIONTRACE_H
