/*
 * Loads Qt's own translation for the operator's language and keeps it installed in the application
 * until another language replaces it or the object is destroyed. Only "chinese" and "tchinese" map
 * to a Qt locale; any other language leaves Qt's English.
 */
#include "gui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace inkora {

namespace {

QString QtLocaleOf(const std::string& language) {
    if (language == "chinese")
        return QStringLiteral("zh_CN");
    if (language == "tchinese")
        return QStringLiteral("zh_TW");
    // An empty locale tells Follow to install nothing.
    return QString();
}

} // namespace

CQtTranslation::CQtTranslation() = default;

CQtTranslation::~CQtTranslation() {
    // Removed before the unique_ptr deletes it, so the application never holds a deleted
    // translator.
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

bool CQtTranslation::Follow(const std::string& language) {
    // The early return needs an installed translator, so a language whose load failed is retried
    // on the next call.
    if (m_translator && language == m_language)
        return true;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    m_language = language;
    const QString locale = QtLocaleOf(language);
    // The old translator is already removed and the name recorded, so Qt falls back to English.
    if (locale.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + locale,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    return true;
}

} // namespace inkora
