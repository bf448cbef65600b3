#include "toolkit/DriveSource.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

QStringList Names(const tk::Listing &listing) {
    QStringList names;
    for (const tk::FolderEntry &entry : listing.Entries)
        names << (entry.Hidden ? QStringLiteral("hidden:") : QString()) + entry.Name;
    names.sort();
    return names;
}

void Touch(const QString &path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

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
        const std::vector<tk::MountEntry> mounts = tk::ParseMountInfo(text);
        QCOMPARE(mounts.size(), std::size_t(7));
        QCOMPARE(mounts[2].MountPoint, QStringLiteral("/media/op/MY STICK"));
        QCOMPARE(mounts[2].Device, QStringLiteral("/dev/sdb1"));

        const std::vector<tk::DriveInfo> drives =
            tk::DrivesFromMounts(mounts, {{QStringLiteral("/dev/sdc1"), QStringLiteral("写真")}});
        QStringList shown;
        for (const tk::DriveInfo &drive : drives)
            shown << drive.DisplayText();
        QCOMPARE(shown, (QStringList{QStringLiteral("/"), QStringLiteral("/media/op/MY STICK [MY STICK]"),
                                     QStringLiteral("/run/media/op/CARD [写真]"),
                                     QStringLiteral("/mnt/backup [backup]")}));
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
        QVERIFY(QFile::link(base + QStringLiteral("/A.csv"), base + QStringLiteral("/link.csv")));
        QCOMPARE(mkfifo(QFile::encodeName(base + QStringLiteral("/pipe.csv")).constData(), 0600), 0);

        const auto source = tk::MakeSystemDriveSource();
        const tk::Listing folders = source->SubFolders(base);
        QVERIFY(!folders.Error);
        QCOMPARE(Names(folders), (QStringList{QStringLiteral("hidden:.cache"), QStringLiteral("sub")}));
        const tk::Listing files = source->Files(base);
        QVERIFY(!files.Error);
        QCOMPARE(Names(files), (QStringList{QStringLiteral("A.csv"), QStringLiteral("hidden:.B.csv"),
                                            QStringLiteral("link.csv")}));
    }

    void realSourceErrorNumbers_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("number");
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
        QVERIFY(listing.Error);
        QCOMPARE(listing.Error->Number, number);
        QVERIFY(!listing.Error->Reason.isEmpty());
        QVERIFY(listing.Entries.empty());
    }

    void realSourceStartsWithTheSystemDrive() {
        const auto source = tk::MakeSystemDriveSource();
        QCOMPARE(source->SystemDrive(), QStringLiteral("/"));
        const std::vector<tk::DriveInfo> drives = source->Drives();
        QVERIFY(!drives.empty());
        QCOMPARE(drives.front().Root, QStringLiteral("/"));
    }
};

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestDriveSource test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_drivesource.moc"
