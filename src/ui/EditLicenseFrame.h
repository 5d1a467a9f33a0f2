#pragma once

#include "EditorFlasher.h"

#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <QWidget>

class ILicenceHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class TDateEdit;
class TDropDownBox;
class TLicenceTables;

// The licence page: section 1 (the licence header) over sections 2 to 6 (the licence's
// tables, pSubTables). It holds the open licence row, stores a new licence the moment its
// key (series, number, type) is complete, and writes the edits of a stored one at the
// commit points the main window calls. It reaches the window only through ILicenceHost.
//
// The record is in one of four states: none (no row), browse, edit (a stored licence with
// unwritten edits) or insert (a new licence that is not stored yet).
class TEditLicenseFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TEditLicenseFrame(ILicenceHost* host, QWidget* parent = nullptr);
    ~TEditLicenseFrame() override;

    // Opens the licence with id; an empty id (or one matching no row) starts a new licence
    // of companyId. ensureRows: the licence's missing fixed table rows are added first.
    void OpenLicense(const QVariant& id, int companyId, bool ensureRows);
    // Writes the open licence row when it has edits (the focused editor's text first); a new
    // licence with a complete key is stored. False when an entry or the write was refused
    // (the reason has been shown).
    bool CommitLicense();
    // Before a save or an export: an unsaved new licence is discarded; otherwise the licence
    // row and every table with edits are written. False when a write failed (shown).
    bool CommitAll();
    // Discards an unsaved new licence and closes the open one and its tables, writing their
    // edits. False when a write failed: its message was shown and the edits were dropped.
    bool CloseLicense();
    // The check before an export; shows the first problem only when the page is shown.
    bool ValidateLicense();
    // The subjects reference: edits it, then reads the subjects and the series lists again.
    void ManageSubjects();
    // Reads the works and reserves tables again (after project documents changed them).
    void RefreshWorks();

    QString LicenceCaption() const { return m_caption; }
    QVariant LicenseID() const { return m_licenseId; }
    // A new licence is open and not stored yet.
    bool Inserting() const { return m_state == TState::Insert; }
    // The open licence row has edits that are not written yet.
    bool Editing() const { return m_state == TState::Edit || m_state == TState::Insert; }
    bool EnsureRows() const { return m_ensureRows; }
    // The value of a column of the open licence row as the page holds it.
    QVariant FieldValue(const QString& field) const { return m_values.value(field); }

    // An empty value shown as "---".
    static QString CommonGetText(const QVariant& value);
    // A text that is not empty and not made of one to three dashes.
    static bool IsFilled(const QString& text);

    // Set while the licence's key fields are being kept in step, and by the main window
    // while it switches licences.
    bool InSync = false;

    // The editors of the header, named as the program names them.
    QScrollArea* sbMain = nullptr;
    QWidget* pLicInfo = nullptr;
    TLicenceTables* pSubTables = nullptr;
    TDropDownBox* mreSeries = nullptr;
    QLineEdit* dbmeNumber = nullptr;
    QComboBox* dbcbType = nullptr;
    QComboBox* dblcbSubject = nullptr;
    TDateEdit* dbdeDateBegin = nullptr;
    TDateEdit* dbdeDateEnd = nullptr;
    QCheckBox* C_unlimited = nullptr;
    QLineEdit* dbteName = nullptr;
    TDropDownBox* dbcbProductType = nullptr;
    QComboBox* dblcbState = nullptr;
    TDateEdit* dbdeDateAnnulation = nullptr;
    TDropDownBox* mreSeriesOrig = nullptr;
    QLineEdit* dbmeNumberOrig = nullptr;
    QComboBox* dbcbTypeOrig = nullptr;
    QLineEdit* dbteNameOrig = nullptr;
    TDateEdit* dbdeDateFirstLicRegDate = nullptr;

signals:
    void OnLicenceCaption(TEditLicenseFrame* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TState
    {
        None,
        Browse,
        Edit,
        Insert
    };
    enum class TKind
    {
        Text,   // free text
        Masked, // digits or dashes
        Series, // series list that also takes typed text
        Free,   // list of proposals that also takes typed text
        Fixed,  // fixed list of texts
        LookUp, // list of reference rows, the field holds the row's ID
        Date
    };
    struct TBoundEditor
    {
        QString field;
        TKind kind = TKind::Text;
        QWidget* widget = nullptr; // what takes the focus
        QLineEdit* edit = nullptr; // what holds typed text; null for fixed lists and look-ups
        bool dirty = false;        // typed since it was last shown
    };
    struct TSubject
    {
        int id = 0;
        QString name;
        QString series;
    };
    struct TLicenceState
    {
        int id = 0;
        QString title;
        bool annulated = false;
    };

    // Building the page (EditLicensePage.cpp).
    void CreatePage();
    QLabel* Caption(const QString& text);
    void Describe(QWidget* editor, const QString& name, const QString& hint, int help);
    TBoundEditor& Bind(QWidget* editor, QLineEdit* edit, const QString& field, TKind kind);
    QLineEdit* MakeLine(const QString& name, const QString& field, TKind kind, const QString& hint, int help,
                        int maxLength);
    TDropDownBox* MakeSeries(const QString& name, const QString& field, const QString& hint);
    QComboBox* MakeList(const QString& name, const QString& field, TKind kind, const QString& hint, int help);
    TDateEdit* MakeDate(const QString& name, const QString& field, const QString& hint, int help);
    void ConnectEditors();

    // The record.
    void SetLicenseID(const QVariant& id);
    void ReadSubjects();
    void ReadStates();
    void LoadSeriesLists();
    bool OpenRecord(const QVariant& id);
    void AfterOpen();
    void Append();
    bool CloseRecord();
    void CancelRecord();
    bool Post();
    bool PostStored();
    bool StoreNewLicence();
    void EnableHeader(bool on);
    void OpenLicenseTables();
    void EnsureLicenseRows();

    // Fields and what their changes set going.
    QString FieldText(const QString& field) const;
    QString DisplayText(const QString& field) const;
    void ShowField(const QString& field);
    void ShowAll();
    void RefreshUnlimited();
    void SetField(const QString& field, const QVariant& value);
    void FieldChanged(const QString& field);
    void SyncKey(const QString& field);
    bool KeyComplete() const;
    void UpdateSaveState();
    void ApplyStateRule();
    void CopyNameToFirstLicence();
    QString SeriesOfSubject(const QVariant& id) const;
    QVariant SubjectOfSeries(const QVariant& series) const;
    bool KeyIsFree(const QString& field, const QVariant& value);

    // Entries.
    TBoundEditor* Bound(const QObject* widget);
    TBoundEditor* BoundOfField(const QString& field);
    bool Enter(TBoundEditor& editor);
    bool EnterDate(TBoundEditor& editor);
    void Choose(TBoundEditor& editor, int index);
    void Refuse(TBoundEditor& editor, const QString& message);
    bool CommitFocusedEntry();
    void UnlimitedClicked(bool checked);
    void Clear(TBoundEditor& editor);

    // The check before an export.
    bool Visible() const;
    bool Fail(QWidget* editor, const QString& message, const QString& caption);

    // The subjects reference editor, shown modally over the window.
    void ShowSubjectsEditor();
    bool FilterEvent(QObject* watched, QEvent* event);

    ILicenceHost* m_host = nullptr;
    TState m_state = TState::None;
    QHash<QString, QVariant> m_values;
    QVariant m_licenseId;
    int m_companyId = 0;
    bool m_ensureRows = false;
    bool m_tablesOpen = false;
    bool m_headerEnabled = false;
    QString m_caption;
    bool m_saving = false;  // a new licence is being stored
    bool m_posting = false; // CommitLicense is writing
    int m_quiet = 0;        // editors are being set by the program, not by the user
    bool m_leaving = false; // an entry is being handled as its editor is left
    bool m_closing = false;

    QVector<TSubject> m_subjects; // in ID order
    QVector<TLicenceState> m_states;
    QList<TBoundEditor> m_editors;
    QLabel* lDateAnnulation = nullptr;

    TEditorFlasher m_flasher;
};
