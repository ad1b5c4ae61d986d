#include "qtlocale/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qtlocale {

QString installChineseTranslations() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return {};
    const QString folders[] = {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // Widgets and Network are all the programs use of Qt; both are in qtbase.
    auto* translator = new QTranslator(application);
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) && QCoreApplication::installTranslator(translator))
            return translator->filePath();
    }
    delete translator;
    return {};
}

}  // namespace qtlocale
