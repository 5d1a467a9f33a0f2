#pragma once

#include "Errors.h"
#include "ExceptClass.h"

#include <functional>
#include <type_traits>
#include <utility>

// Qt does not support exceptions that cross its signal and event dispatch. Every slot,
// event handler, event filter and timer callback of the program that can fail runs its body
// through RunGuarded, which hands an escaping error to the global handler (logged with its
// class name and shown; the program goes on).
//
// A fatal error under a test harness (EFatalExit) is the one exception let through: it ends
// the test's run, and outside tests a fatal error ends the process without unwinding.
template <typename Body> bool RunGuarded(Body&& body)
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const EFatalExit&) {
        throw;
    } catch (const std::exception& e) {
        GlobalExceptClass().HandleException(e);
    }
    return false;
}

// The same for a body with a result: the fallback is returned when it failed.
template <typename Result, typename Body> Result RunGuarded(Body&& body, Result fallback)
{
    Result result = std::move(fallback);
    RunGuarded([&] { result = std::forward<Body>(body)(); });
    return result;
}

// A slot for connect() that runs body guarded. The slot takes the signal's arguments when
// body accepts them, and none otherwise.
template <typename Body> auto Guarded(Body body)
{
    return [body = std::move(body)](auto&&... args) mutable {
        RunGuarded([&] {
            if constexpr (std::is_invocable_v<Body&, decltype(args)...>)
                std::invoke(body, std::forward<decltype(args)>(args)...);
            else
                std::invoke(body);
        });
    };
}

// A guarded slot calling a member function of object.
template <typename Object, typename Result, typename... Parameters>
auto Guarded(Object* object, Result (Object::*method)(Parameters...))
{
    return Guarded([object, method](Parameters... parameters) { (object->*method)(parameters...); });
}
