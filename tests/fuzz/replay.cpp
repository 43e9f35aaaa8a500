#include "fuzzsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QTextStream>

// Runs the harness once over every file below the directories named on the
// command line (the corpus and the saved findings), so that an ordinary
// build keeps every past finding fixed. A crash or a hang fails the test.
int main(int argc, char *argv[])
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        QDirIterator files(QFile::decodeName(argv[i]), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            const QByteArray input = file.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()),
                                   size_t(input.size()));
            ++replayed;
        }
    }
    QTextStream(stdout) << "replayed " << replayed << " inputs\n";
    return replayed > 0 ? 0 : 1;
}
