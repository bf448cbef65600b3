#include "toolkit/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <algorithm>
#include <mutex>

namespace tk {

namespace {

// Japanese whatever the system's language: every other text of the program is Japanese too.
QLocale QtTextsLocale() {
    return QLocale(QLocale::Japanese, QLocale::Japan);
}

// Qt's catalogue, read when Qt first asks for one of its texts. The editing
// screen shows none of them, so a plain start does not read the file.
class OnFirstUseTranslator : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override {
        std::call_once(m_once, [this] {
            m_loaded = m_catalogue.load(QtTextsLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        });
        return m_loaded ? m_catalogue.translate(context, sourceText, disambiguation, n) : QString();
    }

    // Not empty, or it would not be installed; whether it holds the texts
    // is known by then (Found).
    bool isEmpty() const override { return false; }

  private:
    mutable std::once_flag m_once;
    mutable QTranslator m_catalogue;
    mutable bool m_loaded = false;
};

// Whether the catalogue is there, by the names QTranslator::load looks for.
bool CatalogueFound() {
    const QDir folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    for (const QString &language : QtTextsLocale().uiLanguages()) {
        // "ja_JP", then "ja", as the loader shortens a name it does not find.
        for (QString name = QString(language).replace(u'-', u'_'); !name.isEmpty();
             name.truncate(std::max<qsizetype>(name.lastIndexOf(u'_'), 0))) {
            if (folder.exists(QStringLiteral("qtbase_%1.qm").arg(name)))
                return true;
        }
    }
    return false;
}

} // namespace

bool InstallQtTranslation() {
    // Owned by the application, so it goes with it.
    static QPointer<QTranslator> translator;
    if (translator)
        return true;
    if (!CatalogueFound())
        return false;
    translator = new OnFirstUseTranslator(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace tk
