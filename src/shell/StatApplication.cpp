#include "StatApplication.h"

#include "foundation/Errors.h"

TStatApplication::TStatApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TStatApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EFatalExit&) {
        throw; // a fatal error under a test harness ends the test's run, not the event
    } catch (const std::exception& e) {
        m_exceptClass.HandleException(e);
    }
    return false;
}
