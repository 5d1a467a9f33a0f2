#pragma once

#include "foundation/ExceptClass.h"

#include <QApplication>

// The application object: routes every exception that escapes an event handler to the
// one global handler, which logs and shows it; the program then goes on.
class TStatApplication : public QApplication
{
    Q_OBJECT
public:
    TStatApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    TExceptClass& ExceptClass() { return m_exceptClass; }

private:
    TExceptClass m_exceptClass;
};
