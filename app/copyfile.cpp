#include "app/copyfile.h"

#include <QDir>
#include <QFile>

int copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    // Unbuffered, so that a refused write (a full disk) shows in the count of that write
    // instead of failing unseen when the buffer is flushed at close.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        in.close();
        return 2;
    }

    char buffer[4096];
    quint64 total = 0;
    while (!in.atEnd()) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        if (out.write(buffer, got) != got) {
            in.close();
            out.close();
            return 3;
        }
        total += quint64(got);
    }
    in.close();
    out.close();
    return total != quint64(in.size()) ? 4 : 0;
}

void writeDocuments(const QString &folder)
{
    const QStringList patterns{QStringLiteral("licence*.rtf"), QStringLiteral("documentation*.html")};
    for (const QString &pattern : patterns) {
        const QStringList names = QDir(QStringLiteral(":/")).entryList({pattern}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            const QString source = QStringLiteral(":/") + name;
            const QString target = folder + QLatin1Char('/') + name;
            QFile existing(target);
            if (existing.exists() && existing.size() != QFile(source).size()) {
                existing.setPermissions(existing.permissions() | QFile::WriteOwner | QFile::WriteUser |
                                        QFile::WriteGroup | QFile::WriteOther);
                existing.remove();
            }
            if (!QFile(target).exists())
                copyFile(source, target);
        }
    }
}
