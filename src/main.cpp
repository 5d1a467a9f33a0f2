#include "app/ProgramInstance.h"
#include "app/StatApplication.h"

#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    TStatApplication app(argc, argv);
    QTranslator qtTranslator;
    // Qt's own buttons and dialogs speak Russian ("Да", "Нет", "Отмена").
    if (qtTranslator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    TProgramInstance::Options options;
    options.arguments = app.arguments();
    TProgramInstance program(app.ExceptClass(), options);
    if (!program.Started())
        return 0;
    program.ShowMainForm();
    return app.exec();
}
