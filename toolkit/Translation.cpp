#include "toolkit/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace tk {

bool InstallQtTranslation() {
    // Owned by the application, so it goes with it.
    static QPointer<QTranslator> translator;
    if (translator)
        return true;
    auto *candidate = new QTranslator(QCoreApplication::instance());
    // Japanese whatever the system's language: every other text of the program is Japanese too.
    if (!candidate->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}

} // namespace tk
