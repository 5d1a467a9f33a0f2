#pragma once

#include <QVariant>
#include <QWidget>

class ILicenceHost;
class QLabel;
class QScrollArea;

// The licence page: shows one licence of the current subsoil user and carries the
// operations the main window drives (open, commit, close, validate, caption).
// For now it shows the licence header read-only; a new licence is a pending record that
// is discarded by CommitAll and CloseLicense.
class TEditLicenseFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TEditLicenseFrame(ILicenceHost* host, QWidget* parent = nullptr);
    ~TEditLicenseFrame() override;

    // Opens the licence with id; an empty id starts a new licence of companyId.
    void OpenLicense(const QVariant& id, int companyId, bool ensureRows);
    // Posts pending edits of the open licence; true unless a post failed.
    bool CommitLicense();
    // Before a save or an export: discards an unsaved new licence, posts everything else.
    void CommitAll();
    // Cancels a new licence and closes the open one.
    void CloseLicense();
    // Checks the open licence before an export; shows the first problem when the page is shown.
    bool ValidateLicense();
    // Re-reads the subjects (their editor is a window of its own).
    void ManageSubjects();

    QString LicenceCaption() const { return m_caption; }
    QVariant LicenseID() const { return m_licenseId; }
    // A new licence is open and not stored yet.
    bool Inserting() const { return m_inserting; }
    bool EnsureRows() const { return m_ensureRows; }

    // Set while the licence's key fields are being kept in step, and by the main window
    // while it switches licences.
    bool InSync = false;

signals:
    void OnLicenceCaption(TEditLicenseFrame* sender);

private:
    void SetLicenseID(const QVariant& id);
    void ShowRecord();
    void EnsureLicenseRows();
    bool Visible() const;

    ILicenceHost* m_host = nullptr;
    QVariant m_licenseId;
    int m_companyId = 0;
    bool m_ensureRows = false;
    bool m_inserting = false;
    QString m_caption;

    QScrollArea* sbMain = nullptr;
    QLabel* m_heading = nullptr;
    QList<QLabel*> m_values;
};
