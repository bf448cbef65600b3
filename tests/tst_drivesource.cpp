/*
 * Checks the drive layer in two ways. Literal mountinfo text is parsed into mount entries, reduced
 * to the drives a user is offered, and matched against paths, so the real machine's mounts play no
 * part. The system drive source lists real folders and files that each test builds under its own
 * QTemporaryDir, which is removed when the test ends. Tables of rows then tie each failure, on
 * this platform or from Windows' error codes, to the program's own error numbers.
 */
#include "toolkit/DriveSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sorted so comparisons do not depend on the order the source lists entries in; a hidden entry is
// prefixed "hidden:", so its flag is compared along with its name, e.g. a hidden .cache becomes
// "hidden:.cache".
QStringList Names(const tk::Listing &listing) {
    QStringList names;
    for (const tk::FolderEntry &entry : listing.Entries)
        names << (entry.Hidden ? QStringLiteral("hidden:") : QString()) + entry.Name;
    names.sort();
    return names;
}

// Creates an empty file, or empties an existing one, and closes it when the QFile goes out of
// scope.
void Touch(const QString &path) {
    // QVERIFY returns only from this helper, so a failed open is recorded but the calling test
    // carries on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// Each slot ending in _data feeds its rows to the slot of the same name without that suffix.
class TestDriveSource : public QObject {
    Q_OBJECT
  private slots:
    void mountInfoGivesSystemDriveAndVolumes() {
        // Stacked mounts, optional fields and escaped blanks as the kernel writes them.
        const QString text =
            QStringLiteral("22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                           "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                           "40 28 8:17 / /media/op/MY\\040STICK rw,nosuid shared:9 - vfat /dev/sdb1 rw\n"
                           "41 28 8:33 / /run/media/op/CARD rw - vfat /dev/sdc1 rw\n"
                           "42 28 8:3 / /mnt/backup rw - ext4 /dev/sda3 rw\n"
                           "43 28 8:4 / /home rw - ext4 /dev/sda4 rw\n"
                           "44 40 8:17 / /media/op/MY\\040STICK rw - vfat /dev/sdb1 rw\n");
        // Seven lines give seven entries: the second mount of the stick on top of the first (44
        // under parent 40) is still kept here, and the kernel's \040 is read back as a blank.
        const std::vector<tk::MountEntry> mounts = tk::ParseMountInfo(text);
        QCOMPARE(mounts.size(), std::size_t(7));
        QCOMPARE(mounts[2].MountPoint, QStringLiteral("/media/op/MY STICK"));
        QCOMPARE(mounts[2].Device, QStringLiteral("/dev/sdb1"));

        // The second argument maps a device to a label, so /dev/sdc1 is shown as 写真 instead of its
        // folder's last name.
        const std::vector<tk::DriveInfo> drives =
            tk::DrivesFromMounts(mounts, {{QStringLiteral("/dev/sdc1"), QStringLiteral("写真")}});
        QStringList shown;
        for (const tk::DriveInfo &drive : drives)
            shown << drive.DisplayText();
        // The expected list leaves out /proc and /home, shows the stacked stick once, and keeps
        // the order of the mount lines, with the root first.
        QCOMPARE(shown, (QStringList{QStringLiteral("/"), QStringLiteral("/media/op/MY STICK [MY STICK]"),
                                     QStringLiteral("/run/media/op/CARD [写真]"),
                                     QStringLiteral("/mnt/backup [backup]")}));
    }

    // One mount beside the system volume: whether it is offered as a drive.
    void mountsOfferedAsDrives_data() {
        // Each row's text may hold more than one line, separated by \n.
        QTest::addColumn<QString>("line"); // a line of /proc/self/mountinfo
        QTest::addColumn<QStringList>("drives");
        const QString root = QStringLiteral("/");
        // clang-format off
        QTest::newRow("stick under /media")
            << "50 28 8:17 / /media/op/USB rw - vfat /dev/sdb1 rw" << QStringList{root, "/media/op/USB [USB]"};
        QTest::newRow("volume mounted at /mnt itself")
            << "50 28 8:17 / /mnt rw - vfat /dev/sdb1 rw" << QStringList{root, "/mnt [mnt]"};
        QTest::newRow("volume mounted at /media itself")
            << "50 28 8:17 / /media rw - exfat /dev/sdb1 rw" << QStringList{root, "/media [media]"};
        QTest::newRow("card under /run/media")
            << "50 28 8:33 / /run/media/op/CARD rw - vfat /dev/sdc1 rw" << QStringList{root, "/run/media/op/CARD [CARD]"};
        // The fourth field, the folder of the volume that is mounted, is /home/op/tool and not /,
        // which marks this as a bind mount; only the root is expected.
        QTest::newRow("a tool's bind mount of a folder under /mnt")
            << "50 28 254:0 /home/op/tool /mnt/tool rw - ext4 /dev/sda2 rw" << QStringList{root};
        QTest::newRow("bind mount of a folder of a stick")
            << "50 28 8:17 /data /media/op/data rw - vfat /dev/sdb1 rw" << QStringList{root};
        QTest::newRow("bind mount of the system volume's root")
            << "50 28 254:0 / /mnt/system rw - ext4 /dev/sda2 rw" << QStringList{root};
        // The same device under /media and again under /mnt: only its first mount is expected to
        // be offered.
        QTest::newRow("same stick mounted twice")
            << "50 28 8:17 / /media/op/USB rw - vfat /dev/sdb1 rw\n51 28 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw"
            << QStringList{root, "/media/op/USB [USB]"};
        QTest::newRow("home is no drive")
            << "50 28 8:4 / /home rw - ext4 /dev/sda4 rw" << QStringList{root};
        QTest::newRow("a name that only starts like /mnt")
            << "50 28 8:17 / /mnt2/usb rw - vfat /dev/sdb1 rw" << QStringList{root};
        QTest::newRow("memory file system under /mnt")
            << "50 28 0:26 / /mnt/tools/env ro - tmpfs tools ro,size=4k" << QStringList{root};
        // The disc's entry has the autofs entry as its parent (50), and the expected list names
        // /media/cdrom once.
        QTest::newRow("automounter's stand-in, then the disc on it")
            << "50 28 0:40 / /media/cdrom rw - autofs systemd-1 rw\n51 50 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro"
            << QStringList{root, "/media/cdrom [cdrom]"};
        // A network share has no /dev device yet is expected to be offered, unlike the tmpfs row
        // above it.
        QTest::newRow("network share under /mnt")
            << "50 28 0:55 / /mnt/share rw - cifs //server/share rw" << QStringList{root, "/mnt/share [share]"};
        // clang-format on
    }
    void mountsOfferedAsDrives() {
        QFETCH(QString, line);
        QFETCH(QStringList, drives);
        // Every row sits after the same /proc and root mounts, so /dev/sda2 on 254:0 is the system
        // volume that the bind-mount rows refer to.
        const QString text = QStringLiteral("22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                                            "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n") +
                             line + u'\n';
        QStringList shown;
        // No labels are given, so each drive is expected to show its folder's last name in
        // brackets, and the root shows none.
        for (const tk::DriveInfo &drive : tk::DrivesFromMounts(tk::ParseMountInfo(text), {}))
            shown << drive.DisplayText();
        QCOMPARE(shown, drives);
    }

    void driveOfPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drive");
        QTest::newRow("system folder") << "/home/op/data"
                                       << "/";
        QTest::newRow("stick root") << "/media/op/USB"
                                    << "/media/op/USB";
        QTest::newRow("folder on a stick") << "/media/op/USB/data"
                                           << "/media/op/USB";
        QTest::newRow("same prefix, other volume") << "/media/op/USB2/data"
                                                   << "/";
    }
    void driveOfPath() {
        QFETCH(QString, path);
        QFETCH(QString, drive);
        // The second root is a plain-string prefix of /media/op/USB2, so the "same prefix" row
        // expects / and not the stick.
        const std::vector<tk::DriveInfo> drives{{QStringLiteral("/"), {}},
                                                {QStringLiteral("/media/op/USB"), {}}};
        QCOMPARE(tk::DriveOfPath(drives, path), drive);
    }

    void realSourceSplitsFoldersAndFiles() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString base = dir.path();
        QVERIFY(QDir(base).mkpath(QStringLiteral("sub")));
        QVERIFY(QDir(base).mkpath(QStringLiteral(".cache")));
        Touch(base + QStringLiteral("/A.csv"));
        Touch(base + QStringLiteral("/.B.csv"));
        // A link to A.csv beside it is expected to be listed as a file.
        QVERIFY(QFile::link(base + QStringLiteral("/A.csv"), base + QStringLiteral("/link.csv")));
        // A named pipe with a .csv name is expected in neither list; opening a FIFO for reading
        // waits for a writer.
        QCOMPARE(mkfifo(QFile::encodeName(base + QStringLiteral("/pipe.csv")).constData(), 0600), 0);

        const auto source = tk::MakeSystemDriveSource();
        const tk::Listing folders = source->SubFolders(base);
        QVERIFY(!folders.Error);
        // Hidden folders are listed with their flag, not dropped, and no file appears among the
        // folders.
        QCOMPARE(Names(folders), (QStringList{QStringLiteral("hidden:.cache"), QStringLiteral("sub")}));
        const tk::Listing files = source->Files(base);
        QVERIFY(!files.Error);
        QCOMPARE(Names(files), (QStringList{QStringLiteral("A.csv"), QStringLiteral("hidden:.B.csv"),
                                            QStringLiteral("link.csv")}));
    }

    void realSourceListsOnlyFilesOfThisMedium_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("linkTo"); // empty: a plain file
        QTest::addColumn<bool>("listed");
        QTest::newRow("Japanese name") << QByteArray("運転データ.csv") << QByteArray() << true;
        QTest::newRow("link to a file beside it") << QByteArray("link.csv") << QByteArray("target") << true;
        // Links to /dev and /proc are expected to be dropped although they are links like the one
        // above, because their targets are not files of this medium.
        QTest::newRow("link to a device") << QByteArray("zero.csv") << QByteArray("/dev/zero") << false;
        QTest::newRow("link to a blocking kernel file")
            << QByteArray("kmsg.csv") << QByteArray("/proc/kmsg") << false;
        QTest::newRow("link to a file of another medium")
            << QByteArray("version.csv") << QByteArray("/proc/version") << false;
        // Shift-JIS bytes of 運転 from a stick written elsewhere: no UTF-8.
        QTest::newRow("name in Shift-JIS bytes")
            << QByteArray("\x89\x5E\x93\x5D.csv") << QByteArray() << false;
        // A lone 0x80 byte is not valid UTF-8, so the name cannot be shown as it is and the file
        // is expected to be left out.
        QTest::newRow("lone continuation byte") << QByteArray("a\x80.csv") << QByteArray() << false;
    }
    // What is listed opens as that very file; anything else is left out.
    void realSourceListsOnlyFilesOfThisMedium() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, linkTo);
        QFETCH(bool, listed);
        QTemporaryDir dir;
        // Paths are kept as raw bytes so that names that are not UTF-8 can be created at all;
        // encodeName gives the folder's bytes.
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        Touch(dir.filePath(QStringLiteral("target")));
        if (linkTo.isEmpty()) {
            // Plain ::open rather than QFile, so the row's name bytes reach the file system
            // unchanged.
            const int fd = ::open((base + name).constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        } else {
            QCOMPARE(::symlink(linkTo.constData(), (base + name).constData()), 0);
        }
        const tk::Listing files = tk::MakeSystemDriveSource()->Files(dir.path());
        QVERIFY(!files.Error);
        // The target file is always listed; the row's own file is added only when it is expected,
        // decoded as UTF-8, since only valid UTF-8 names can be listed.
        QStringList expected{QStringLiteral("target")};
        if (listed)
            expected << QString::fromUtf8(name);
        expected.sort();
        QCOMPARE(Names(files), expected);
    }

    void realSourceErrorNumbers_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("number");
        // A path that exists as a file is expected to give the same number as a missing folder.
        QTest::newRow("missing folder") << "gone" << tk::ErrPathNotFound;
        QTest::newRow("a file, not a folder") << "file.csv" << tk::ErrPathNotFound;
    }
    void realSourceErrorNumbers() {
        QFETCH(QString, relative);
        QFETCH(int, number);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Touch(dir.filePath(QStringLiteral("file.csv")));
        const tk::Listing listing = tk::MakeSystemDriveSource()->SubFolders(dir.filePath(relative));
        // A failing listing must carry a number, a reason that is not empty, and no entries.
        QVERIFY(listing.Error);
        QCOMPARE(listing.Error->Number, number);
        QVERIFY(!listing.Error->Reason.isEmpty());
        QVERIFY(listing.Entries.empty());
    }

    // Windows' reasons for a folder that cannot be read, as the screens read
    // them: a drive without a medium must ask for the medium.
    void windowsErrorNumbers_data() {
        QTest::addColumn<qulonglong>("error");
        QTest::addColumn<bool>("atRoot");
        QTest::addColumn<int>("number");
        // The same Windows code maps by place: not found at a drive's root means no medium, while
        // inside a folder it means the folder is gone.
        QTest::newRow("not ready at a root") << 21ull << true << tk::ErrDiskNotReady;
        QTest::newRow("no medium at a root") << 1112ull << true << tk::ErrDiskNotReady;
        QTest::newRow("root not found: no medium") << 3ull << true << tk::ErrDiskNotReady;
        QTest::newRow("root file not found: no medium") << 2ull << true << tk::ErrDiskNotReady;
        QTest::newRow("folder not found") << 3ull << false << tk::ErrPathNotFound;
        QTest::newRow("not ready inside a folder") << 21ull << false << tk::ErrDiskNotReady;
        QTest::newRow("invalid drive") << 15ull << true << tk::ErrDeviceUnavailable;
        QTest::newRow("access denied") << 5ull << true << tk::ErrPathFileAccess;
    }
    void windowsErrorNumbers() {
        QFETCH(qulonglong, error);
        QFETCH(bool, atRoot);
        QFETCH(int, number);
        // The column is qulonglong for QTest and is cast back to unsigned long for the mapping.
        QCOMPARE(tk::NumberForWindowsError((unsigned long)error, atRoot), number);
    }

    void realSourceStartsWithTheSystemDrive() {
        const auto source = tk::MakeSystemDriveSource();
        // On this platform the system drive is /, and it is expected first among the drives.
        QCOMPARE(source->SystemDrive(), QStringLiteral("/"));
        const std::vector<tk::DriveInfo> drives = source->Drives();
        QVERIFY(!drives.empty());
        QCOMPARE(drives.front().Root, QStringLiteral("/"));
    }
};

// Creates a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestDriveSource)

#include "tst_drivesource.moc"
