#include "app/globals.h"
#include "app/settings.h"
#include "platform/memorystatus.h"
#include "platform/mountinfo.h"
#include "platform/platform.h"
#include "support/fakeplatform.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(platform::MemoryStatus)

namespace {

// A /proc/meminfo as the kernel writes it, shortened; MemFree is not MemAvailable on purpose.
const QByteArray fixedMeminfo = "MemTotal:       16303428 kB\n"
                                "MemFree:         2097152 kB\n"
                                "MemAvailable:   11250000 kB\n"
                                "Buffers:          220772 kB\n"
                                "Cached:          2389660 kB\n"
                                "SwapTotal:             0 kB\n"
                                "CommitLimit:     8151712 kB\n"
                                "Committed_AS:    5123456 kB\n"
                                "VmallocTotal:   34359738367 kB\n"
                                "HugePages_Total:       0\n";
const QByteArray fixedStatm = "765 423 394 5 0 123 0\n";

// The fixed text with the named field's value replaced, or its line left out when value is empty.
QByteArray meminfoWith(const QByteArray &name, const QByteArray &value)
{
    QByteArray text;
    for (const QByteArray &line : fixedMeminfo.split('\n')) {
        if (line.isEmpty())
            continue;
        if (!line.startsWith(name + ':'))
            text += line + '\n';
        else if (!value.isEmpty())
            text += name + ": " + value + '\n';
    }
    return text;
}

platform::MemoryStatus memoryStatus(quint32 load, quint64 total, quint64 avail, quint64 pageFile, quint64 virt)
{
    platform::MemoryStatus status;
    status.memoryLoad = load;
    status.totalPhys = total;
    status.availPhys = avail;
    status.availPageFile = pageFile;
    status.availVirtual = virt;
    return status;
}

// Every field in one list, so that one comparison names the field that differs by its index:
// load, total, available, page file, address space.
QList<quint64> fields(const platform::MemoryStatus &status)
{
    return {status.memoryLoad, status.totalPhys, status.availPhys, status.availPageFile, status.availVirtual};
}

// Set in a child run in a time namespace: how far its boot-time clock runs ahead, in seconds.
const char suspendedVariable[] = "QUILLMERE_TEST_SUSPENDED_SECONDS";

// The time since the system started, from /proc/uptime (seconds, to the hundredth); 0 when unreadable.
qint64 kernelUptimeMs()
{
    QFile file(QStringLiteral("/proc/uptime"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return qRound64(file.readAll().split(' ').value(0).toDouble() * 1000);
}

// The moment the system started, in seconds since the epoch: btime of /proc/stat; 0 when unreadable.
qint64 kernelBootTime()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testenv::root(); }

    void memoryStatusOfThisMachineIsSane()
    {
        platform::MemoryStatus status;
        QVERIFY(platform::instance().memoryStatus(status));
        QVERIFY(status.totalPhys > 0);
        QVERIFY(status.availPhys <= status.totalPhys);
        QVERIFY(status.memoryLoad <= 100);
        QCOMPARE(quint64(status.memoryLoad), (status.totalPhys - status.availPhys) * 100 / status.totalPhys);
        QVERIFY(status.availVirtual > 0);
        QVERIFY(status.availVirtual < (quint64(1) << 47));

        // A second sample re-reads the kept files from their start.
        platform::MemoryStatus again;
        QVERIFY(platform::instance().memoryStatus(again));
        QCOMPARE(again.totalPhys, status.totalPhys);
    }

    void memoryStatusFromTheKernelTexts_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<QByteArray>("statm");
        QTest::addColumn<quint64>("pageSize");
        QTest::addColumn<quint64>("limit");
        QTest::addColumn<platform::MemoryStatus>("expected");

        // Load 30.99 is 30; the address space is 2^47 - 4096 less 765 pages.
        QTest::newRow("no limit") << fixedMeminfo << fixedStatm << quint64(4096) << quint64(RLIM_INFINITY)
                                  << memoryStatus(30, 16694710272, 11520000000, 3100934144, 140737485217792);
        QTest::newRow("commit limit exceeded")
            << meminfoWith("Committed_AS", "9000000 kB") << fixedStatm << quint64(4096) << quint64(RLIM_INFINITY)
            << memoryStatus(30, 16694710272, 11520000000, 0, 140737485217792);
        QTest::newRow("8 GiB limit, 4 GiB in 16 KiB pages")
            << fixedMeminfo << QByteArray("262144 100 90 5 0 50 0\n") << quint64(16384)
            << quint64(8) * 1024 * 1024 * 1024 << memoryStatus(30, 16694710272, 11520000000, 3100934144, 4294967296);
        QTest::newRow("limit used up") << fixedMeminfo << QByteArray("262144 100 90 5 0 50 0\n") << quint64(16384)
                                       << quint64(4294967295)
                                       << memoryStatus(30, 16694710272, 11520000000, 3100934144, 0);
        QTest::newRow("available above total")
            << meminfoWith("MemAvailable", "16303429 kB") << fixedStatm << quint64(4096) << quint64(RLIM_INFINITY)
            << memoryStatus(0, 16694710272, 16694710272, 3100934144, 140737485217792);
    }

    void memoryStatusFromTheKernelTexts()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(QByteArray, statm);
        QFETCH(quint64, pageSize);
        QFETCH(quint64, limit);
        QFETCH(platform::MemoryStatus, expected);
        platform::MemoryStatus status;
        QVERIFY(platform::parseMemoryStatus(meminfo.constData(), statm.constData(), pageSize, limit, status));
        QCOMPARE(fields(status), fields(expected));
    }

    void memoryStatusFailsOnAMissingOrBadField_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<QByteArray>("statm");
        QTest::newRow("no MemTotal") << meminfoWith("MemTotal", {}) << fixedStatm;
        QTest::newRow("no MemAvailable") << meminfoWith("MemAvailable", {}) << fixedStatm;
        QTest::newRow("no CommitLimit") << meminfoWith("CommitLimit", {}) << fixedStatm;
        QTest::newRow("no Committed_AS") << meminfoWith("Committed_AS", {}) << fixedStatm;
        QTest::newRow("MemTotal 0") << meminfoWith("MemTotal", "0 kB") << fixedStatm;
        QTest::newRow("MemAvailable not a number") << meminfoWith("MemAvailable", "n/a") << fixedStatm;
        QTest::newRow("MemTotal beyond 64 bits") << meminfoWith("MemTotal", "18446744073709551616 kB") << fixedStatm;
        QTest::newRow("empty statm") << fixedMeminfo << QByteArray();
        QTest::newRow("statm not a number") << fixedMeminfo << QByteArray("x 1 2\n");
    }

    void memoryStatusFailsOnAMissingOrBadField()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(QByteArray, statm);
        const platform::MemoryStatus before = memoryStatus(1, 2, 3, 4, 5);
        platform::MemoryStatus status = before;
        QVERIFY(!platform::parseMemoryStatus(meminfo.constData(), statm.constData(), 4096, RLIM_INFINITY, status));
        QCOMPARE(fields(status), fields(before));
    }

    void bootTimeFromUptime_data()
    {
        QTest::addColumn<quint64>("uptimeMs");
        QTest::addColumn<qint64>("secondsBack");
        const quint64 day = 86400000;
        QTest::newRow("just started") << quint64(999) << qint64(0);
        QTest::newRow("25 days: beyond 2^31 ms") << 25 * day + 999 << qint64(25 * 86400);
        QTest::newRow("60 days: beyond 2^32 ms") << 60 * day << qint64(60 * 86400);
        QTest::newRow("a year") << 365 * day + 1500 << qint64(365 * 86400 + 1);
    }

    void bootTimeFromUptime()
    {
        QFETCH(quint64, uptimeMs);
        QFETCH(qint64, secondsBack);
        const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
        QCOMPARE(bootTimeFrom(now, uptimeMs), now.addSecs(-secondsBack));
    }

    // Checked against the kernel's own figures, read apart from the platform layer: an uptime
    // in the wrong unit would put the boot moment at about now, and the age limit of the
    // temporary-file cleaner would then spare nothing that was used since the system started.
    void uptimeAndBootTimeMatchTheKernel()
    {
        const qint64 before = kernelUptimeMs();
        const qint64 uptime = qint64(platform::instance().uptimeMs());
        const qint64 after = kernelUptimeMs();
        QVERIFY(before > 0);
        // Run again in a time namespace by uptimeCountsTheTimeSpentSuspended: its offset must show.
        QVERIFY2(before >= qEnvironmentVariableIntValue(suspendedVariable) * qint64(1000),
                 "the time namespace's boot-time offset did not take");
        QVERIFY2(uptime >= before - 1000 && uptime <= after + 1000,
                 qPrintable(QStringLiteral("uptime %1 ms, kernel %2 ms").arg(uptime).arg(before)));

        // bootTime, as the start-up code set it, is cut to the second, and so is the kernel's boot moment.
        const qint64 kernelBoot = kernelBootTime();
        QVERIFY(kernelBoot > 0);
        QVERIFY2(qAbs(bootTime.toSecsSinceEpoch() - kernelBoot) <= 2,
                 qPrintable(QStringLiteral("bootTime %1, kernel %2")
                                .arg(bootTime.toString(Qt::ISODate),
                                     QDateTime::fromSecsSinceEpoch(kernelBoot).toString(Qt::ISODate))));
    }

    // The uptime counts the time spent suspended, as /proc/uptime does: with a clock that stops
    // during suspend, a laptop that was suspended would take its boot as later than it was, and
    // files used since then would count as old. On a machine never suspended the two clocks
    // agree; in a time namespace whose boot-time clock runs ten days ahead, as after ten days
    // suspended, they do not, and the test above runs again there.
    void uptimeCountsTheTimeSpentSuspended()
    {
        if (!QFileInfo::exists(QStringLiteral("/proc/self/ns/time")))
            QSKIP("this kernel has no time namespaces");
        const QString suspended = QString::number(10 * 86400);
        QStringList arguments{QStringLiteral("--time"), QStringLiteral("--boottime"), suspended};
        // Only root may set a time namespace's offsets, or root in a user namespace of its own.
        if (::geteuid() != 0)
            arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
        arguments << QCoreApplication::applicationFilePath() << QStringLiteral("-silent")
                  << QStringLiteral("uptimeAndBootTimeMatchTheKernel");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(suspendedVariable), suspended);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("unshare"), arguments);
        QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, "the uptime or the boot moment differs from the kernel's in a time namespace "
                                        "whose boot-time clock runs ahead (see above)");
    }

    // The trash judges its descriptions' times by this clock: a file written between two of its
    // readings carries a time between them. A status-change time may be stamped by the kernel's
    // fine clock, which runs ahead of the coarse one: by a tick, and on a busy virtual machine,
    // whose timekeeping tick runs late, by several hundred milliseconds. Clocks other than the
    // wall clock lie seconds away or more.
    void fileClockIsTheOneThatStampsFiles()
    {
        platform::Platform real;
        QTemporaryFile file(QDir::tempPath() + QLatin1String("/stampXXXXXX"));
        const qint64 before = real.fileClockMs();
        QVERIFY(file.open());
        QCOMPARE(file.write("x"), qint64(1));
        QVERIFY(file.flush());
        const qint64 after = real.fileClockMs();

        struct statx st;
        QVERIFY(::statx(AT_FDCWD, QFile::encodeName(file.fileName()).constData(), 0, STATX_CTIME | STATX_MTIME, &st) ==
                0);
        for (const statx_timestamp &t : {st.stx_ctime, st.stx_mtime}) {
            const qint64 stamp = qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
            QVERIFY2(before <= stamp && stamp <= after + 2000,
                     qPrintable(QStringLiteral("%1 <= %2 <= %3").arg(before).arg(stamp).arg(after)));
        }
    }

    void readSystemInfoTakesTheSampleAndTheFolders()
    {
        FakePlatform fake;
        fake.fakeMemory = true;
        fake.memory.memoryLoad = 30;
        fake.memory.totalPhys = 8000;
        fake.memory.availPhys = 5600;
        fake.windowsFolder = QStringLiteral("/private/var");
        fake.systemFolder = QStringLiteral("/private/usr");
        readSystemInfo();
        QCOMPARE(freeMemoryPercent, 70);
        QCOMPARE(totalPhysMemory, quint64(8000));
        QCOMPARE(availPhysMemory, quint64(5600));
        QCOMPARE(windowsDirectory, QStringLiteral("/private/var"));
        QCOMPARE(systemDirectory, QStringLiteral("/private/usr"));

        // A failed sample keeps the last good figures rather than a zero total.
        fake.memoryFails = true;
        readSystemInfo();
        QCOMPARE(totalPhysMemory, quint64(8000));
        QCOMPARE(freeMemoryPercent, 70);
    }

    void mountInfo()
    {
        const QByteArray text = "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                                "27 1 253:1 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                                "30 27 0:23 / /dev/shm rw - tmpfs tmpfs rw\n"
                                "31 27 8:17 / /media/My\\040Disk\\134x rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
                                "32 27 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                                "33 27 0:31 / /merged rw - overlay overlay rw,lowerdir=/a\n"
                                "34 27 253:1 /x / rw - ext4 /dev/vda rw\n"
                                "garbage line\n";
        QCOMPARE(platform::localMountPoints(text), QStringList({"/", "/dev/shm", "/media/My Disk\\x", "/merged"}));
    }

    // Only local file systems are looked at for a trash: a network share or a FUSE mount without a
    // disk may stop answering and freeze whoever asks it. The device number alone cannot tell
    // (btrfs, overlay and tmpfs all have major 0).
    void localMountPoints_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ext4") << QByteArray("8:1") << QByteArray("ext4") << QByteArray("/dev/sda1") << true;
        QTest::newRow("btrfs") << QByteArray("0:33") << QByteArray("btrfs") << QByteArray("/dev/nvme0n1p2") << true;
        QTest::newRow("xfs") << QByteArray("253:2") << QByteArray("xfs") << QByteArray("/dev/mapper/vg-home") << true;
        QTest::newRow("vfat") << QByteArray("8:17") << QByteArray("vfat") << QByteArray("/dev/sdb1") << true;
        QTest::newRow("fuseblk (NTFS disk)")
            << QByteArray("8:33") << QByteArray("fuseblk") << QByteArray("/dev/sdc1") << true;
        QTest::newRow("tmpfs") << QByteArray("0:23") << QByteArray("tmpfs") << QByteArray("tmpfs") << true;
        QTest::newRow("overlay") << QByteArray("0:31") << QByteArray("overlay") << QByteArray("overlay") << true;
        QTest::newRow("disk type not listed, on a block device")
            << QByteArray("8:49") << QByteArray("nilfs2") << QByteArray("/dev/sdd1") << true;
        // The source is only the name that was given to mount: a device node made outside /dev (in
        // a chroot, an image tool's own folder), a pool's dataset, a folder, a backing file. Each
        // local type must be kept by its type alone.
        for (const char *type : {"ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "vfat", "msdos", "exfat", "ntfs",
                                 "ntfs3", "bcachefs", "jfs", "udf", "hfsplus", "iso9660", "squashfs"})
            QTest::addRow("%s, device node outside /dev", type)
                << QByteArray("8:81") << QByteArray(type) << QByteArray("/srv/chroot/dev/sdf1") << true;
        QTest::newRow("zfs dataset") << QByteArray("0:44") << QByteArray("zfs") << QByteArray("rpool/USERDATA/home")
                                     << true;
        QTest::newRow("ecryptfs over a private folder")
            << QByteArray("0:45") << QByteArray("ecryptfs") << QByteArray("/home/.ecryptfs/u/.Private") << true;
        QTest::newRow("erofs backed by a file")
            << QByteArray("0:46") << QByteArray("erofs") << QByteArray("/var/lib/images/base.erofs") << true;
        QTest::newRow("nfs") << QByteArray("0:50") << QByteArray("nfs") << QByteArray("server:/export") << false;
        QTest::newRow("nfs4") << QByteArray("0:51") << QByteArray("nfs4") << QByteArray("server:/") << false;
        QTest::newRow("cifs") << QByteArray("0:52") << QByteArray("cifs") << QByteArray("//server/share") << false;
        QTest::newRow("smb3") << QByteArray("0:53") << QByteArray("smb3") << QByteArray("//server/share") << false;
        QTest::newRow("9p") << QByteArray("0:54") << QByteArray("9p") << QByteArray("hostshare") << false;
        QTest::newRow("ceph") << QByteArray("0:55") << QByteArray("ceph") << QByteArray("10.0.0.1:6789:/") << false;
        // Cluster file systems sit on a shared disk, yet wait for ever when the cluster's lock manager stalls.
        QTest::newRow("gfs2 on a shared disk")
            << QByteArray("253:7") << QByteArray("gfs2") << QByteArray("/dev/mapper/cluster-gfs") << false;
        QTest::newRow("ocfs2 on a shared disk")
            << QByteArray("8:65") << QByteArray("ocfs2") << QByteArray("/dev/sde1") << false;
        QTest::newRow("sshfs") << QByteArray("0:56") << QByteArray("fuse.sshfs") << QByteArray("user@host:/home")
                               << false;
        QTest::newRow("rclone") << QByteArray("0:57") << QByteArray("fuse.rclone") << QByteArray("remote:") << false;
        QTest::newRow("gvfs") << QByteArray("0:58") << QByteArray("fuse.gvfsd-fuse") << QByteArray("gvfsd-fuse")
                              << false;
        QTest::newRow("document portal") << QByteArray("0:59") << QByteArray("fuse.portal") << QByteArray("portal")
                                         << false;
        QTest::newRow("AppImage") << QByteArray("0:60") << QByteArray("fuse.Tool.AppImage")
                                  << QByteArray("/home/u/Tool.AppImage") << false;
        QTest::newRow("plain fuse, named after /dev/fuse")
            << QByteArray("0:61") << QByteArray("fuse") << QByteArray("/dev/fuse") << false;
        QTest::newRow("autofs") << QByteArray("0:62") << QByteArray("autofs") << QByteArray("systemd-1") << false;
    }

    void localMountPoints()
    {
        QFETCH(QByteArray, device);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, source);
        QFETCH(bool, kept);
        const QByteArray line =
            "40 27 " + device + " / /mnt/volume rw,relatime shared:9 - " + type + ' ' + source + " rw\n";
        QCOMPARE(platform::localMountPoints(line), kept ? QStringList{"/mnt/volume"} : QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
