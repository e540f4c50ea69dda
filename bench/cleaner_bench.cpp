// Times the cleaner's walks and the trash count on trees built here; see cleaner_bench.sh.

#include "app/globals.h"
#include "cleaner/tempfiles.h"
#include "cleaner/trash.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A clock two days ahead, so that every file made now is old.
class FutureClock : public platform::Platform
{
public:
    // Shifting by 48 * 3600 = 172,800 seconds makes a file made a second ago look two days old to
    // any code that asks the platform instance for the time.
    QDateTime currentDateTime() override { return Platform::currentDateTime().addSecs(48 * 3600); }
};

void touch(int dirfd, const char *name)
{
    // O_CREAT without O_TRUNC leaves a file that already exists as it is, so building twice over
    // the same folder adds nothing; a failed open is passed over.
    const int fd = ::openat(dirfd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// 50 folders of 19 sub-folders each; every one of the 1,000 folders holds 99 empty files.
void buildTree(const QByteArray &root)
{
    ::mkdir(root.constData(), 0755);
    const int rootfd = ::open(root.constData(), O_RDONLY | O_DIRECTORY);
    char name[32];
    for (int i = 0; i < 50; ++i) {
        std::snprintf(name, sizeof name, "dir%02d", i);
        ::mkdirat(rootfd, name, 0755);
        const int topfd = ::openat(rootfd, name, O_RDONLY | O_DIRECTORY);
        // Each top folder gets 99 files of its own plus 19 sub-folders of 99 files, so 50 × 20 ×
        // 99 = 99,000 files in all.
        for (int f = 0; f < 99; ++f) {
            std::snprintf(name, sizeof name, "file%02d", f);
            touch(topfd, name);
        }
        for (int j = 0; j < 19; ++j) {
            std::snprintf(name, sizeof name, "sub%02d", j);
            ::mkdirat(topfd, name, 0755);
            const int subfd = ::openat(topfd, name, O_RDONLY | O_DIRECTORY);
            for (int f = 0; f < 99; ++f) {
                std::snprintf(name, sizeof name, "file%02d", f);
                touch(subfd, name);
            }
            ::close(subfd);
        }
        ::close(topfd);
    }
    ::close(rootfd);
}

// 10,000 items in the home trash, one of them a folder of 100,000 files.
void buildTrash()
{
    // The home trash keeps each item under files and a matching .trashinfo under info; 9,999 pairs
    // here plus bigfolder make the 10,000 items.
    const QByteArray trash = QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME") + QLatin1String("/Trash"));
    QDir().mkpath(QFile::decodeName(trash + "/files"));
    QDir().mkpath(QFile::decodeName(trash + "/info"));
    const int files = ::open((trash + "/files").constData(), O_RDONLY | O_DIRECTORY);
    const int info = ::open((trash + "/info").constData(), O_RDONLY | O_DIRECTORY);
    char name[48];
    for (int i = 0; i < 9999; ++i) {
        std::snprintf(name, sizeof name, "item%05d", i);
        touch(files, name);
        std::snprintf(name, sizeof name, "item%05d.trashinfo", i);
        touch(info, name);
    }
    ::mkdirat(files, "bigfolder", 0755);
    touch(info, "bigfolder.trashinfo");
    const int big = ::openat(files, "bigfolder", O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(name, sizeof name, "f%06d", i);
        touch(big, name);
    }
    ::close(big);
    ::close(files);
    ::close(info);
}

// Nanoseconds keep the fraction that elapsed() in whole milliseconds would drop.
double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cleaner_bench build DIR | search DIR | delete DIR | trash\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString dir = argc > 2 ? QFile::decodeName(argv[2]) : QString();
    QElapsedTimer timer;

    if (mode == "build") {
        buildTree(QFile::encodeName(dir));
    } else if (mode == "search") {
        // Nothing is old: the search has to visit every entry.
        bootTime = QDateTime::currentDateTime().addSecs(-3600);
        delTempHours = 999;
        double best = 1e9;
        // The best of five runs is kept, as the one least disturbed by other work; finding
        // anything old means the tree or the settings are not what this mode expects.
        for (int i = 0; i < 5; ++i) {
            timer.start();
            const bool found = hasOldFilesIn(dir);
            best = qMin(best, msSince(timer));
            if (found)
                return 1;
        }
        std::printf("%.1f\n", best);
    } else if (mode == "delete") {
        FutureClock clock;
        // The walk's age limit must come from the shifted clock; the pointer is cleared again
        // before the local clock goes out of scope at the end of this block.
        platform::setInstance(&clock);
        bootTime = clock.currentDateTime().addSecs(-3600);
        delTempHours = 1;
        timer.start();
        deleteOldFilesIn(dir);
        std::printf("%.1f\n", msSince(timer));
        platform::setInstance(nullptr);
        // Every file of the built tree must have gone: 50 × (99 + 19 × 99) = 99,000.
        if (sessionTempCount != 99000)
            return 1;
    } else if (mode == "trash") {
        buildTrash();
        RecycleBinInfo info;
        // The first query is left out of the timing, so the average covers only runs with the
        // trash already in the caches.
        queryRecycleBin(info, false);
        const int runs = 200;
        timer.start();
        for (int i = 0; i < runs; ++i)
            queryRecycleBin(info, false);
        const double count = msSince(timer) / runs;
        timer.start();
        // With sizes the query also walks bigfolder's 100,000 files, so it is timed once on its
        // own.
        queryRecycleBin(info, true);
        const double sized = msSince(timer);
        std::printf("items %lld: count %.2f ms per query; with sizes %.1f ms\n", static_cast<long long>(info.numItems),
                    count, sized);
    } else {
        // An unknown mode exits with the same code as a missing one.
        return 2;
    }
    return 0;
}
