#include "documentscanner.h"
#include "fuzzsupport.h"
#include "jsonparser.h"

#include <cstdlib>

// The first byte sets the size of the pieces a reply arrives in. However it
// is cut, the scanner calls the reply whole exactly when it parses.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray reply = FuzzSupport::bytes(data + 1, size - 1);
    const int piece = 1 + data[0] % 32;
    DocumentScanner scanner;
    DocumentScanner::Verdict verdict = DocumentScanner::Verdict::Unfinished;
    for (int end = 0; end < reply.size();) {
        end = qMin(end + piece, reply.size());
        verdict = scanner.scan(reply.left(end));
    }
    QJsonParseError error;
    JsonParser::parse(reply, &error);
    const bool parses = error.error == QJsonParseError::NoError;
    if (!reply.isEmpty() && (verdict == DocumentScanner::Verdict::Whole) != parses)
        abort();
    return 0;
}
