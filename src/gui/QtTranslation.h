#pragma once

#include <memory>
#include <string>

class QTranslator;

namespace inkora {

// Qt's own texts (the Yes, No and Cancel buttons, the file dialog) in the operator's language, from Qt's
// translations installed with Qt: qtbase_zh_CN for "chinese", qtbase_zh_TW for "tchinese", Qt's English
// for any other language file. UI thread only.
class CQtTranslation {
public:
    CQtTranslation();
    ~CQtTranslation();
    CQtTranslation(const CQtTranslation&) = delete;
    CQtTranslation& operator=(const CQtTranslation&) = delete;

    // Installs the translation of the language named as in Language.ini, replacing the one before. False
    // when Qt has no translation for it installed (Qt's English then shows).
    bool Follow(const std::string& language);

private:
    std::unique_ptr<QTranslator> m_translator;
    std::string m_language;
};

} // namespace inkora
