#include "fuzzsupport.h"
#include "jsonparser.h"
#include "ledger.h"

#include <QJsonObject>
#include <cstdlib>

// Requests, one a field, to one ledger: each gets a reply with a status code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUp();
    Ledger ledger;
    for (const QByteArray &field : FuzzSupport::fields(FuzzSupport::bytes(data, size), 8)) {
        const QJsonObject reply = ledger.answer(JsonParser::parse(field).object());
        if (!reply.value(QStringLiteral("statusCode")).isDouble())
            abort();
    }
    return 0;
}
