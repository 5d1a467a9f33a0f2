#pragma once

#include "DataFiles.h"

// The window's hourglass for the length of a file command or an import; it also comes back
// when an error leaves the command early.
class BusyScope
{
public:
    explicit BusyScope(IDataFileHost& host) : m_host(host) { m_host.SetBusy(true); }
    ~BusyScope() { End(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    void End()
    {
        if (m_active)
            m_host.SetBusy(false);
        m_active = false;
    }

private:
    IDataFileHost& m_host;
    bool m_active = true;
};
