#pragma once

#include <QVariant>

// What the licence page needs of the window it sits in: the window keeps which licence is
// current and owns the licence list. The main window implements it, so the page never
// reaches for the main window itself.
class ILicenceHost
{
public:
    virtual ~ILicenceHost() = default;

    // The page opened or stored a licence: it becomes the window's current licence.
    virtual void SetCurrentLicence(const QVariant& id) = 0;
    // The window's add command is running (a new licence is being entered).
    virtual bool IsAddingLicence() const = 0;
    // Locks (while a new licence is entered) or unlocks the licence list and the add command.
    virtual void LockLicenceSelection(bool on) = 0;
    // The licence list is read again and id selected (null: the first licence).
    virtual void RebuildLicenceList(const QVariant& id) = 0;
    // The licence page is the tab the user sees.
    virtual bool LicencePageShown() const = 0;
};
