/*
 * Both functions act on the running application: they set its font and install Qt's own Chinese
 * translations, so a QApplication must exist first.
 */
#include "InterfaceFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

void useInterfaceFont()
{
    QFont font = QApplication::font();
    // The first listed family found in the font database is used. If none is installed, the
    // current family stays and only the size changes.
    for (const char *family : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"}) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            font.setFamily(QString::fromLatin1(family));
            break;
        }
    }
    font.setPointSize(9);
    QApplication::setFont(font);
}

} // namespace app

namespace app {

void useChineseToolkitTexts()
{
    auto *translator = new QTranslator(qApp);
    // This looks for a qtbase translation for the Chinese (China) locale in Qt's translations
    // folder. If loading fails, the translator is deleted, so nothing is installed.
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace app
