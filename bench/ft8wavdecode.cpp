// Decodes 16 kHz WAV recordings with the FT8 decode worker's own pass: one
// 15 s window per file, starting with the file. Prints each file's name and
// its decode lines.
//   ft8wavdecode FILE.wav...
#include "ft8wavfile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The worker's own debug lines are not part of the output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: ft8wavdecode FILE.wav...\n");
        return 2;
    }
    int failed = 0;
    for (const QString& path : files) {
        QVector<float> window;
        QString error;
        std::printf("%s\n", qPrintable(path));
        if (!ft8wav::readWav(path, &window, &error)) {
            std::fprintf(stderr, "ft8wavdecode: %s: %s\n", qPrintable(path), qPrintable(error));
            ++failed;
            continue;
        }
        for (const QString& line : ft8wav::decodeWindow(window))
            std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
