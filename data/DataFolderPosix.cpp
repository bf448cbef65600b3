/*
 * Lists a folder on POSIX systems through readdir, working with each name as the raw bytes the
 * file system holds. Each name ending in .csv becomes an entry in readdir order. A name that does
 * not survive a decode and re-encode through the locale gets escaped bytes and a problem. A
 * symbolic link whose target cannot be reached gets the errno reason.
 */
#include "data/DataFolderPlatform.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace DataFolder {
namespace {

bool IsDataFileName(const QByteArray &name) {
    // Hidden names are skipped, and the .csv ending matches in any case: "a.CSV" passes, and
    // ".csv" alone does not.
    return !name.startsWith('.') && name.size() > 4 && name.right(4).toLower() == ".csv";
}

// The name with every byte that is no text shown as \xNN.
QString Shown(const QByteArray &name) {
    QString shown;
    for (qsizetype i = 0; i < name.size();) {
        // The longest run from i that decodes back to its own bytes.
        qsizetype end = name.size();
        // Shrinks the run from the right until it round-trips. A byte that begins no such run is
        // written as \x and two hex digits, so a byte of 255 would show as \xff.
        while (end > i && QFile::encodeName(QFile::decodeName(name.mid(i, end - i))) != name.mid(i, end - i))
            --end;
        if (end > i) {
            shown += QFile::decodeName(name.mid(i, end - i));
            i = end;
        } else {
            shown += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(name[i]), 2, 16, QChar(u'0'));
            ++i;
        }
    }
    return shown;
}

QString LinkProblem(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("リンク先がありません");
    case ELOOP:
        return QStringLiteral("リンクが循環しています");
    default:
        return QStringLiteral("リンク先を調べられません（%1）").arg(qt_error_string(error));
    }
}

} // namespace

Listing ListNow(const QString &path) {
    Listing listing;
    const QByteArray folder = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder; anything else leaves IsFolder
    // false with no entries.
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return listing; // the reader says what is wrong with it
    listing.IsFolder = true;
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        listing.Failure = QStringLiteral("フォルダを読めません（%1）").arg(qt_error_string(errno));
        return listing;
    }
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!IsDataFileName(name))
            continue;
        if (QFile::encodeName(QFile::decodeName(name)) != name) {
            listing.Entries.push_back(
                {prefix + Shown(name),
                 QStringLiteral("ファイル名に文字として読めないバイトがあるため、調べられません。"
                                "ファイル名を変えて下さい")});
            continue;
        }
        const QByteArray full = folder + '/' + name;
        struct stat link {};
        // lstat spots a link. stat on the same path then fails only when its target cannot be
        // reached, and the errno of that stat picks the reason.
        if (::lstat(full.constData(), &link) == 0 && S_ISLNK(link.st_mode) &&
            ::stat(full.constData(), &st) != 0) {
            listing.Entries.push_back({prefix + QFile::decodeName(name), LinkProblem(errno)});
            continue;
        }
        listing.Entries.push_back({prefix + QFile::decodeName(name), QString()});
    }
    ::closedir(dir);
    return listing;
}

} // namespace DataFolder
