/*
 * Reads the file whole and cuts it before decoding, so an unreadable file and an empty one look
 * alike to the caller.
 */
#include "vqrc.h"

#include <QFile>

QString VQRC::getQssFromQrcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    file.close();
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}
