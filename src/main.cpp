#include "cli/CommandLine.h"
#include "shell/ProgramInstance.h"
#include "shell/StatApplication.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    if (CommandLine::IsInfoCommand(rawArguments))
        return CommandLine::PrintInfo(rawArguments); // before any application object: no display needed
    if (CommandLine::IsExportCommand(rawArguments)) {
        // The export commands run without windows, so that no display is needed.
        QCoreApplication core(argc, argv);
        return CommandLine::Run(core.arguments());
    }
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
