/*
 * Turns any std::exception into the texts the log shows: the program's own Exception gives its
 * QString message, any other its what() decoded as local 8-bit text, and the class name comes from
 * the demangled typeid name.
 */
#include "Errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

QString ExceptionMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->message();
    return QString::fromLocal8Bit(e.what());
}

QString ExceptionClassName(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so std::free releases it; when demangling
    // fails, the mangled name is shown.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}
