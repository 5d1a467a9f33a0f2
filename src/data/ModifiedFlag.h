#pragma once

#include <functional>

// The data module's "working database differs from the last saved file" flag. It reads and
// assigns like a plain bool; the data module watches it so that the working folder always
// tells whether it holds unsaved work (what a later start may offer to restore).
class TModifiedFlag
{
public:
    TModifiedFlag() = default;
    // A copy is a plain value: nobody watches it.
    TModifiedFlag(const TModifiedFlag& other) : m_value(other.m_value) {}

    operator bool() const { return m_value; }
    TModifiedFlag& operator=(bool value)
    {
        const bool previous = m_value;
        m_value = value;
        if (m_watcher)
            m_watcher(previous, value);
        return *this;
    }
    TModifiedFlag& operator=(const TModifiedFlag& other) { return *this = static_cast<bool>(other); }

    // Called after every assignment with the previous and the new value.
    void SetWatcher(std::function<void(bool previous, bool now)> watcher) { m_watcher = std::move(watcher); }

private:
    bool m_value = false;
    std::function<void(bool, bool)> m_watcher;
};
