#pragma once

#include <exception>

// Owner of the one global handler for errors that no command handled: it logs the
// error with its class name, shows its message, and the program goes on.
class TExceptClass
{
public:
    void HandleException(const std::exception& e);
};
