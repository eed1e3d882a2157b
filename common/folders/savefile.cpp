/*
 * Writes a byte array through QSaveFile, which touches the old file only at commit(), so each
 * early return leaves it unchanged.
 */
#include "common/folders/savefile.h"

#include <QDebug>
#include <QSaveFile>

bool saveFileContents(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    // Unbuffered, so a short write shows here instead of vanishing in a later flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qDebug() << "saveFileContents: cannot open" << path << file.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < data.size()) {
        // write() may take fewer bytes than offered, so the loop resumes at done; empty data skips
        // it and commits an empty file.
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            qDebug() << "saveFileContents: cannot write" << path << file.errorString();
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    if (!file.commit()) {
        qDebug() << "saveFileContents: cannot replace" << path << file.errorString();
        return false;
    }
    return true;
}
