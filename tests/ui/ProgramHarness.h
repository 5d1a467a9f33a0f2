#pragma once

#include "foundation/ExceptClass.h"
#include "shell/ProgramInstance.h"
#include "shell/StatApplication.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

// A whole program instance for a test: started as main() starts it, but with the test's own
// scripted message boxes and dialogs, silent progress, and fatal errors thrown, not exiting.
inline std::unique_ptr<TProgramInstance> StartTestProgram(const QStringList& arguments = {})
{
    // Under the program's own application object its handler; under a plain one (a test that
    // shows that no error needs the application's last net) the global handler.
    auto* app = qobject_cast<TStatApplication*>(QCoreApplication::instance());
    TProgramInstance::Options options;
    options.arguments = QStringList{QStringLiteral("stat3zk")} + arguments;
    options.installFatalExit = false;
    options.installPresenters = false;
    options.installProgress = false;
    options.recoverWorkFolders = false; // the shared temporary folder is not the test's to clean
    return std::make_unique<TProgramInstance>(app ? app->ExceptClass() : GlobalExceptClass(), options);
}
