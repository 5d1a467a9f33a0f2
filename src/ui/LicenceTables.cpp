#include "LicenceTables.h"

// Placeholder bodies: the tables are being built; until then the panel is empty.

TLicenceTables::TLicenceTables(QWidget* parent) : QWidget(parent) {}

TLicenceTables::~TLicenceTables() = default;

void TLicenceTables::OpenTables(const QVariant&) {}

bool TLicenceTables::CloseTables()
{
    return true;
}

bool TLicenceTables::PostAll()
{
    return true;
}

void TLicenceTables::ReloadStages() {}

void TLicenceTables::RefreshWorks() {}

bool TLicenceTables::ValidateStageDates(const QDate&, bool)
{
    return true;
}

void TLicenceTables::SetHeaderEnabled(bool) {}

QWidget* TLicenceTables::FirstFocusWidget() const
{
    return nullptr;
}

QWidget* TLicenceTables::LastFocusWidget() const
{
    return nullptr;
}
