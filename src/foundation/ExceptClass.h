#pragma once

#include <exception>

// Owner of the one global handler for errors that no command handled: it logs the
// error with its class name, shows its message, and the program goes on.
class TExceptClass
{
public:
    void HandleException(const std::exception& e);
};

// The program's global handler, reachable from every place where Qt calls into the program
// (slots, event handlers and filters, timers): errors are caught there and handed to it, so
// that none unwinds through Qt's own code.
TExceptClass& GlobalExceptClass();
