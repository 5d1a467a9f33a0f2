#pragma once

#include "ReportCommon.h"
#include "ReportDataset.h"

#include <QString>
#include <QVariant>

#include <memory>

class TExcelReport;

// The statistical form "3-ЖК" as a workbook: a title sheet with the subsoil user's details
// and one sheet per licence, each a copy of the licence sheet of the template
// "Форма № 3-ЖК" (sheet 2, made very hidden in the result).
class TDM_Form3ZK
{
public:
    TDM_Form3ZK();
    ~TDM_Form3ZK();

    // Builds the form for one licence (licenseId not null; companyId may be null and is then
    // looked up) or for all licences of a company (licenseId null). Returns true when the
    // workbook was built and opened; with an output path it is saved there and not opened.
    // Messages go to the user; a template that cannot be loaded raises its error after
    // showing it.
    bool ExportForm(const QVariant& companyId, const QVariant& licenseId,
                    const QString& outputPath = QString());

    // The lowest id of a licence (any company, any year) whose data are not complete
    // enough for the form of all licences; null when every licence passes. Only licences
    // with a deposit that has a stage row are examined.
    QVariant FirstIncompleteLicence() const;

    // "dd.MM.yyyy" when the value reads as a date, else "---".
    static QString DateOrDash(const QVariant& value);
    // The long Russian date ("12 декабря 2026 г."); empty for an empty value.
    static QString LongDateText(const QVariant& value);
    // Index, region, district, city, street and house joined with ", ", empty inner parts dropped.
    static QString PostalAddress(const TReportDataset& company);

    TReportDataset qCompany;
    TReportDataset qLicenseInfo;
    TReportDataset qProjInfo;
    TReportDataset qProjInfo2;
    TReportDataset qGeolJob2;
    TReportDataset qGeolJob3;
    TReportDataset qGeolJob4;
    TReportDataset qZapases;
    TReportDataset qDeposites;
    TReportDataset qDepositeFiveString;

private:
    // Reads the per-licence queries for every licence of the export at once (scope: a
    // condition on LicenseInfo li with the parameter :ID).
    void ReadLicenseQueries(const QString& scope, const QVariant& scopeId);
    void OpenLicenseQueries(const QVariant& licenseId);
    void CloseQueries();
    void FillCompanySheet(TExcelReport& report);
    void AddLicenseSheet(TExcelReport& report);
    void FillLicenseSheet(TExcelReport& report);
    void FillReserves(TExcelReport& report);
    void FillDeposits(TExcelReport& report);
    static void CheckTemplate(TExcelReport& report);

    // The rows of the queries qProjInfo..qDepositeFiveString for all licences of the export.
    struct LicenceRows;
    std::unique_ptr<LicenceRows> m_licenceRows;
    ReportCommon::SheetNames m_sheetNames; // of the workbook being built
    QString m_signedOn;                    // the day under the signatures, for every sheet
};

// The one instance of the running program (created at start-up).
extern TDM_Form3ZK* DM_Form3ZK;
