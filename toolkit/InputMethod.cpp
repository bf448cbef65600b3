/*
 * Picks the input method module Qt should load, before the application object exists.
 * InstalledInputMethods collects the keys declared in the metadata of each plug-in file under
 * platforminputcontexts in every plug-in folder. ChooseInputMethod compares the request against
 * those keys. UseInstalledInputMethod reads QT_IM_MODULE, rewrites it when the choice differs, and
 * prints any notice to stderr. No state is kept between calls.
 */
#include "toolkit/InputMethod.h"

#include <QCborValue>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <cstdio>

namespace tk {

namespace {

// Case is ignored, so a request of "IBus" matches an installed key "ibus".
bool Contains(const QStringList &keys, const QString &key) {
    return keys.contains(key, Qt::CaseInsensitive);
}

} // namespace

InputMethodChoice ChooseInputMethod(const QString &requested, const QStringList &installed) {
    // Nothing asked for, or asked for nothing: Qt's own choice stands.
    if (requested.isEmpty() || requested.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ||
        Contains(installed, requested))
        return {requested, {}};
    const QString ibus = QStringLiteral("ibus");
    // fcitx has a module for Qt 6 in its own package; uim has none.
    const QString own =
        requested.startsWith(QLatin1String("fcitx"), Qt::CaseInsensitive)
            ? QStringLiteral("（%1 で入力するには fcitx5-frontend-qt6 を入れて下さい）").arg(requested)
            : QString();
    // For a request such as "fcitx5", the hint about the fcitx package is appended after the
    // sentence about falling back to ibus.
    if (Contains(installed, ibus))
        return {ibus, QStringLiteral("入力メソッド「%1」の Qt 6 用モジュールがないため ibus を使います")
                              .arg(requested) +
                          own};
    return {requested,
            QStringLiteral("入力メソッド「%1」の Qt 6 用モジュールがないため、日本語を入力できません"
                           "（ibus-mozc か fcitx5-frontend-qt6 を入れて下さい）")
                .arg(requested)};
}

QStringList InstalledInputMethods() {
    // Where Qt itself looks: QT_PLUGIN_PATH first, then its own plug-in folder.
    QStringList folders =
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // The library's own plug-in folder is appended last, so folders from QT_PLUGIN_PATH are
    // scanned first; a key found in two folders is simply listed twice.
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    QStringList keys;
    for (const QString &folder : folders) {
        const QDir dir(folder + QStringLiteral("/platforminputcontexts"));
        for (const QString &file : dir.entryList(QDir::Files)) {
            // metaData reads the metadata embedded in the file without loading the library; a file
            // with no MetaData object yields an empty object and adds no keys.
            const QJsonObject meta =
                QPluginLoader(dir.filePath(file)).metaData().value(QStringLiteral("MetaData")).toObject();
            for (const auto &key : meta.value(QStringLiteral("Keys")).toArray())
                keys << key.toString();
        }
    }
    return keys;
}

void UseInstalledInputMethod() {
    const QString requested = qEnvironmentVariable("QT_IM_MODULE");
    if (requested.isEmpty())
        return;
    const InputMethodChoice choice = ChooseInputMethod(requested, InstalledInputMethods());
    // The module differs from the request only when ibus was substituted; in every other branch
    // Module is the request itself.
    if (choice.Module != requested)
        qputenv("QT_IM_MODULE", choice.Module.toLocal8Bit());
    if (!choice.Notice.isEmpty())
        std::fputs((choice.Notice + u'\n').toUtf8().constData(), stderr);
}

} // namespace tk
