/*
 * Edits one row of the LicenseInfo table: the row's columns are read into m_values, shown through
 * the bound editors in m_editors, and user entries come back through Enter, EnterDate or Choose
 * into SetField. SetField keeps a state (None, Browse, Edit, Insert), and FieldChanged reacts to
 * the change: series and subject follow each other, LUID is rebuilt, and a new licence is inserted
 * as soon as its series, number and two-character type are complete. Writes go out through Post,
 * which is reached from CommitLicense, CommitAll and CloseRecord. The flags m_quiet, m_posting,
 * m_saving, InSync, m_leaving and m_closing stop these paths from re-entering each other while
 * widgets are refilled or a write is running. The host is told the current licence id and has its
 * licence list rebuilt after an insert, and pSubTables holds the licence's dependent tables, which
 * are opened only for a stored licence.
 */
#include "EditLicenseFrame.h"

#include "ContextHelp.h"
#include "data/DM.h"
#include "data/RunFormats.h"
#include "data/SqlLiterals.h"
#include "DateEdit.h"
#include "DropDownBox.h"
#include "EditorStyles.h"
#include "foundation/Clock.h"
#include "foundation/Errors.h"
#include "foundation/Guarded.h"
#include "foundation/Messages.h"
#include "LicenceHost.h"
#include "LicenceTables.h"
#include "SubjectsManagerForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QWheelEvent>

#include <algorithm>

namespace {

// These names are used both as keys of m_values and as column names in the SQL, so each must match
// the table column exactly.
const QString kSeries = QStringLiteral("Series");
const QString kNumber = QStringLiteral("Number");
const QString kType = QStringLiteral("Type");
const QString kSubject = QStringLiteral("ID_Subject");
const QString kState = QStringLiteral("ID_State");
const QString kName = QStringLiteral("Name");
const QString kDateBegin = QStringLiteral("DateBegin");
const QString kDateEnd = QStringLiteral("DateEnd");
const QString kDateAnnulation = QStringLiteral("DateAnnulation");
const QString kFirstName = QStringLiteral("FirstLicName");
const QString kLUID = QStringLiteral("LUID");

// The columns of the licence row the page reads and writes, named one by one.
const QStringList& Columns()
{
    // The order of this list is relied on: OpenRecord reads query values by position and
    // PostStored and StoreNewLicence bind values in the same order, so SELECT, UPDATE and INSERT
    // stay aligned as long as this one list drives them. "ID" comes first and is left out of both
    // writes.
    static const QStringList columns = {QStringLiteral("ID"),
                                        QStringLiteral("ID_Company"),
                                        kSubject,
                                        kLUID,
                                        kName,
                                        kSeries,
                                        kNumber,
                                        kType,
                                        kDateBegin,
                                        kDateEnd,
                                        QStringLiteral("ProductType"),
                                        kState,
                                        kDateAnnulation,
                                        QStringLiteral("FirstLicRegDate"),
                                        QStringLiteral("FirstLicSeries"),
                                        QStringLiteral("FirstLicNumber"),
                                        QStringLiteral("FirstLicType"),
                                        kFirstName};
    return columns;
}

bool IsDateField(const QString& field)
{
    // Every column whose name starts with "Date", plus FirstLicRegDate; DisplayText formats these
    // as dates rather than raw text.
    return field.startsWith(QLatin1String("Date")) || field == QLatin1String("FirstLicRegDate");
}

bool IsKeyField(const QString& field)
{
    // Subject is counted as a key field because choosing a subject sets the series. Entries to
    // these fields are checked with KeyIsFree first and then trigger SyncKey.
    return field == kSeries || field == kNumber || field == kType || field == kSubject;
}

bool IsFirstLicenceField(const QString& field)
{
    // A non-empty entry to any of these fields also fills FirstLicName from the licence name
    // through CopyNameToFirstLicence.
    return field == QLatin1String("FirstLicRegDate") || field == QLatin1String("FirstLicSeries") ||
           field == QLatin1String("FirstLicNumber") || field == QLatin1String("FirstLicType");
}

QString Text(const QVariant& value)
{
    // A null value reads as empty text, so callers can trim, compare and concatenate without
    // checking for null.
    return value.isNull() ? QString() : value.toString();
}

// Caption shared by the date and initial-licence failures in ValidateLicense.
const QString kWrongField = QStringLiteral("Одно из полей лицензии заполнено неверно!");

} // namespace

// Widgets must exist before ConnectEditors. States and subjects are read before ShowAll so the
// combos can find the values to select, and the header starts disabled because no licence is open
// yet.
TEditLicenseFrame::TEditLicenseFrame(ILicenceHost* host, QWidget* parent) : QWidget(parent), m_host(host)
{
    CreatePage();
    ConnectEditors();
    ContextHelp::AssignContextHelp(this);
    ReadStates();
    ReadSubjects();
    LoadSeriesLists();
    ShowAll();
    EnableHeader(false);
}

TEditLicenseFrame::~TEditLicenseFrame()
{
    // Set first so that Refuse stops moving focus and FocusOut entry handling is skipped while the
    // last write runs during teardown.
    m_closing = true;
    if (DM && DM->DB.IsConnected()) {
        // Nothing may escape a destructor: a failed last write is reported here.
        try {
            // Attempted only while the database is connected, since the close may post pending
            // edits.
            CloseLicense();
        } catch (const std::exception& e) {
            ShowError(ExceptionMessage(e));
        }
    }
}

void TEditLicenseFrame::ConnectEditors()
{
    // Each lambda captures the index and looks up m_editors[i] only when it fires.
    for (int i = 0; i < m_editors.size(); ++i) {
        const TBoundEditor& bound = m_editors.at(i);
        if (bound.edit) {
            connect(bound.edit, &QLineEdit::textEdited, this, [this, i] {
                // textEdited comes only from user typing. The dirty flag marks text that has not
                // yet been entered into m_values.
                if (!m_quiet)
                    m_editors[i].dirty = true;
            });
        }
        // Picking an item goes through Choose, which handles editable series boxes and lookup or
        // fixed lists differently.
        if (auto* box = qobject_cast<QComboBox*>(bound.widget)) {
            connect(box, qOverload<int>(&QComboBox::activated), this,
                    Guarded([this, i](int index) { Choose(m_editors[i], index); }));
        }
        // A date picked from the calendar is entered at once, without waiting for the editor to
        // lose focus.
        if (auto* date = qobject_cast<TDateEdit*>(bound.widget)) {
            connect(date, &TDateEdit::DatePicked, this, Guarded([this, i] {
                        m_editors[i].dirty = true;
                        Enter(m_editors[i]);
                    }));
        }
    }
    connect(C_unlimited, &QCheckBox::clicked, this, Guarded(this, &TEditLicenseFrame::UnlimitedClicked));
    for (TDropDownBox* box : {mreSeries, mreSeriesOrig}) {
        // The series list is kept sorted, also after the user browsed it.
        connect(box, &TDropDownBox::PopupRequested, this, Guarded(this, &TEditLicenseFrame::LoadSeriesLists));
    }
    // Tabbing out of the dependent tables goes forward to the series box and backward to
    // dbteNameOrig, which closes the tab loop of the page.
    connect(pSubTables, &TLicenceTables::TabOutForward, this,
            [this] { mreSeries->setFocus(Qt::TabFocusReason); });
    connect(pSubTables, &TLicenceTables::TabOutBackward, this,
            [this] { dbteNameOrig->setFocus(Qt::BacktabFocusReason); });
}

// ---------------------------------------------------------------------------------------------
// Display and entry of values

QString TEditLicenseFrame::CommonGetText(const QVariant& value)
{
    // Null and blank values both show as "---". IsFilled treats dashes as empty, so this
    // placeholder never counts as part of a key.
    if (value.isNull())
        return QStringLiteral("---");
    const QString text = value.toString();
    return text.trimmed().isEmpty() ? QStringLiteral("---") : text;
}

bool TEditLicenseFrame::IsFilled(const QString& text)
{
    // Example: "  -- " trims to "--" and gives false; " AB" gives true.
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String("-") && trimmed != QLatin1String("--") &&
           trimmed != QLatin1String("---");
}

QString TEditLicenseFrame::FieldText(const QString& field) const
{
    return Text(m_values.value(field));
}

// A date column that RunFormats cannot turn into a valid date falls back to its raw text, or to
// "---" when it is blank.
QString TEditLicenseFrame::DisplayText(const QString& field) const
{
    const QVariant value = m_values.value(field);
    if (IsDateField(field)) {
        const QDate date = RunFormats::VariantToDate(value);
        return date.isValid() ? RunFormats::FormatDate(date) : CommonGetText(value);
    }
    return CommonGetText(value);
}

void TEditLicenseFrame::ShowField(const QString& field)
{
    // Raised so that Choose and the textEdited handler ignore the changes made by setCurrentIndex
    // and setText below. Clearing dirty means the editor now shows the stored value.
    ++m_quiet;
    for (TBoundEditor& bound : m_editors) {
        if (bound.field != field)
            continue;
        bound.dirty = false;
        switch (bound.kind) {
        case TKind::Fixed: {
            auto* box = static_cast<QComboBox*>(bound.widget);
            // With no record open, index -1 leaves the combo empty.
            const int index = m_state == TState::None ? -1 : box->findText(FieldText(field));
            box->setCurrentIndex(index);
            // A value outside the list (an older file) is shown as it is.
            box->setPlaceholderText(index < 0 ? DisplayText(field) : QString());
            break;
        }
        case TKind::LookUp: {
            auto* box = static_cast<QComboBox*>(bound.widget);
            const QVariant value = m_values.value(field);
            // Lookup combos carry ids as item data, so an id missing from the list leaves no item
            // selected.
            box->setCurrentIndex(value.isNull() ? -1 : box->findData(VariantToIntDef(value, -1)));
            break;
        }
        default:
            bound.edit->setText(DisplayText(field));
            bound.edit->setCursorPosition(0);
            break;
        }
    }
    --m_quiet;
    // DateEnd also decides the state of the unlimited checkbox.
    if (field == kDateEnd)
        RefreshUnlimited();
}

void TEditLicenseFrame::ShowAll()
{
    for (const QString& field : Columns())
        ShowField(field);
    RefreshUnlimited();
}

void TEditLicenseFrame::RefreshUnlimited()
{
    // "Бессрочная" is not stored: it shows whether the licence has an end date.
    const bool unlimited = m_state != TState::None && m_values.value(kDateEnd).isNull();
    C_unlimited->setChecked(unlimited);
    // The end date can be edited only while the header is enabled and the licence has an end.
    dbdeDateEnd->setEnabled(m_headerEnabled && !unlimited);
}

void TEditLicenseFrame::UnlimitedClicked(bool checked)
{
    dbdeDateEnd->setEnabled(m_headerEnabled && !checked);
    // Checking the box clears the stored end date through SetField, so it counts as an edit.
    // Unchecking only moves focus: the end stays null until a date is entered, and the next
    // RefreshUnlimited would check the box again.
    if (checked && !m_values.value(kDateEnd).isNull())
        SetField(kDateEnd, QVariant());
    else if (!checked)
        dbdeDateEnd->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Reference lists

void TEditLicenseFrame::ReadSubjects()
{
    // m_subjects stays in ID order for the series lookups, while the combo lists names
    // alphabetically. The stable sort keeps equal names in ID order.
    m_subjects.clear();
    QSqlQuery rows = DM->DB.Select(QStringLiteral("SELECT [ID], [Name], [Series] FROM sSub ORDER BY [ID]"));
    while (rows.next())
        m_subjects.append({rows.value(0).toInt(), Text(rows.value(1)), Text(rows.value(2))});
    QVector<TSubject> byName = m_subjects;
    std::stable_sort(byName.begin(), byName.end(), [](const TSubject& a, const TSubject& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    // The combo is refilled quietly. ShowField then selects the licence's subject again, because
    // clear() dropped the selection.
    ++m_quiet;
    dblcbSubject->clear();
    for (const TSubject& subject : byName)
        dblcbSubject->addItem(subject.name, subject.id);
    --m_quiet;
    ShowField(kSubject);
}

// States are listed by title. The annulated flag of each state is kept for ApplyStateRule.
void TEditLicenseFrame::ReadStates()
{
    m_states.clear();
    QSqlQuery rows =
        DM->DB.Select(QStringLiteral("SELECT [ID], [Title], [IsAnnulated] FROM sStates ORDER BY [Title]"));
    ++m_quiet;
    dblcbState->clear();
    while (rows.next()) {
        m_states.append({rows.value(0).toInt(), Text(rows.value(1)), rows.value(2).toInt() != 0});
        dblcbState->addItem(m_states.last().title, m_states.last().id);
    }
    --m_quiet;
}

// Both series boxes get the distinct non-empty series of all subjects.
void TEditLicenseFrame::LoadSeriesLists()
{
    QStringList series;
    // Subjects whose series is not known give no entry.
    QSqlQuery rows = DM->DB.Select(QStringLiteral(
        "SELECT DISTINCT Series FROM sSub WHERE Series IS NOT NULL AND Series <> '' ORDER BY 1"));
    while (rows.next())
        series.append(rows.value(0).toString());
    ++m_quiet;
    for (TDropDownBox* box : {mreSeries, mreSeriesOrig}) {
        // clear() wipes the edit text of an editable box, so the shown text is saved and put back.
        // Index -1 keeps that text from being tied to a list item.
        const QString shown = box->currentText();
        box->clear();
        box->addItems(series);
        box->setCurrentIndex(-1);
        box->setEditText(shown);
    }
    --m_quiet;
}

// Linear search by id. A null or unknown id gives empty text.
QString TEditLicenseFrame::SeriesOfSubject(const QVariant& id) const
{
    if (id.isNull())
        return QString();
    const int wanted = VariantToIntDef(id, -1);
    for (const TSubject& subject : m_subjects)
        if (subject.id == wanted)
            return subject.series;
    return QString();
}

// The comparison ignores case, and when several subjects share a series the first in ID order
// wins. An empty or blank series gives null, so the subject is cleared.
QVariant TEditLicenseFrame::SubjectOfSeries(const QVariant& series) const
{
    const QString wanted = Text(series).trimmed();
    if (wanted.isEmpty())
        return QVariant();
    for (const TSubject& subject : m_subjects)
        if (subject.series.compare(wanted, Qt::CaseInsensitive) == 0)
            return subject.id;
    return QVariant();
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TEditLicenseFrame::SetLicenseID(const QVariant& id)
{
    // An empty id string counts as no licence. The host is told of every change, including a
    // change to none.
    m_licenseId = (id.isNull() || id.toString().isEmpty()) ? QVariant() : id;
    if (m_host)
        m_host->SetCurrentLicence(m_licenseId);
}

void TEditLicenseFrame::OpenLicense(const QVariant& id, int companyId, bool ensureRows)
{
    // The page starts at its top-left corner for each licence.
    sbMain->horizontalScrollBar()->setValue(0);
    sbMain->verticalScrollBar()->setValue(0);
    m_ensureRows = ensureRows;
    m_companyId = companyId;
    SetLicenseID(id);
    ReadSubjects();
    // Pending edits of the previous licence are written before CloseRecord, which would otherwise
    // try to post them itself. The subject list was refreshed first so the new licence finds its
    // subject.
    CommitLicense();
    // A licence whose last edits could not be written has shown why and dropped them; the
    // chosen licence opens all the same.
    CloseRecord();
    // A null id, or an id with no row, starts a new licence for companyId instead.
    if (!OpenRecord(m_licenseId))
        Append();
}

// Loads one row by ID into m_values, keyed by column name. The state becomes Browse only when the
// row was found. A failed query throws, leaving the state None and the values empty.
bool TEditLicenseFrame::OpenRecord(const QVariant& id)
{
    m_values.clear();
    m_state = TState::None;
    if (!id.isNull()) {
        QSqlQuery query(DM->DB.Database());
        query.prepare(QStringLiteral("SELECT [") + Columns().join(QStringLiteral("], [")) +
                      QStringLiteral("] FROM LicenseInfo WHERE [ID] = ?"));
        query.addBindValue(id);
        if (!query.exec())
            throw EDatabaseError(TConnection::ErrorText(query));
        if (query.next()) {
            for (int i = 0; i < Columns().size(); ++i)
                m_values.insert(Columns().at(i), query.value(i));
            m_state = TState::Browse;
        }
    }
    ShowAll();
    AfterOpen();
    return m_state == TState::Browse;
}

// A null ID means no stored licence, either none or a new one not yet written: the tables stay
// hidden and the header stays disabled. So a new licence is edited through its key fields alone
// until StoreNewLicence enables the header.
void TEditLicenseFrame::AfterOpen()
{
    LoadSeriesLists();
    if (m_values.value(QStringLiteral("ID")).isNull()) {
        pSubTables->hide();
        EnableHeader(false);
    } else {
        OpenLicenseTables();
        EnableHeader(true);
    }
    // Shown again after LoadSeriesLists, which put back the boxes' old edit text.
    ShowField(kSeries);
    ShowField(QStringLiteral("FirstLicSeries"));
}

// A new licence starts with the page's company and state 1. ApplyStateRule then enables or
// disables the annulation date for that state.
void TEditLicenseFrame::Append()
{
    m_values.clear();
    m_values.insert(QStringLiteral("ID_Company"), m_companyId);
    m_values.insert(kState, 1);
    m_state = TState::Insert;
    m_caption.clear();
    ShowAll();
    ApplyStateRule();
}

void TEditLicenseFrame::OpenLicenseTables()
{
    // Only when the caller asked for it, because it may write rows.
    if (m_ensureRows)
        EnsureLicenseRows();
    pSubTables->OpenTables(m_licenseId);
    m_tablesOpen = true;
    pSubTables->show();
    // Links the last header editor to the tables' first editor in the tab order.
    if (QWidget* first = pSubTables->FirstFocusWidget())
        setTabOrder(dbteNameOrig, first);
}

void TEditLicenseFrame::EnsureLicenseRows()
{
    // The fixed lines of the licence's tables: only the job types it lacks are added, and
    // adding them alone does not count as a change of the data.
    const QString id = SqlValue(m_licenseId);
    // Most licences lack nothing: one read spares the three writing statements.
    const QString missing =
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM JobTypes jt WHERE (jt.ID_JobCategory IN (9, 10) AND NOT "
                       "EXISTS (SELECT 1 FROM ProjectsInfo WHERE ID_LicenseInfo = ") +
        id +
        QStringLiteral(
            " AND ID_JobType = jt.ID)) OR (jt.ID_JobCategory IN (11, 13, 15) AND NOT EXISTS (SELECT 1 "
            "FROM GeolJob WHERE ID_LicenseInfo = ") +
        id +
        QStringLiteral(" AND ID_JobType = jt.ID)) OR (jt.ID_JobCategory = 17 AND NOT EXISTS (SELECT 1 FROM "
                       "ZapasJob WHERE ID_LicenseInfo = ") +
        id + QStringLiteral(" AND ID_JobType = jt.ID)))");
    // A result of 0 means no job type of the listed categories is missing from any of the three
    // tables.
    if (DM->QueryValue(missing).toInt() == 0)
        return;
    const bool modified = DM->Modified;
    DM->ExecSQL(QStringLiteral(
                    "INSERT INTO ProjectsInfo ([ID_LicenseInfo], [ID_JobType], [Title], [LineNum]) SELECT ") +
                id +
                QStringLiteral(", [ID], [Title], [LineNum] FROM JobTypes jt WHERE NOT EXISTS (SELECT ID FROM "
                               "ProjectsInfo WHERE ID_LicenseInfo = ") +
                id + QStringLiteral(" AND ID_JobType = jt.ID) AND ID_JobCategory IN (9, 10)"));
    DM->ExecSQL(
        QStringLiteral(
            "INSERT INTO GeolJob ([ID_LicenseInfo], [ID_JobType], [Title], [LineNum], [Unit]) SELECT ") +
        id +
        QStringLiteral(", [ID], [Title], [LineNum], [Unit] FROM JobTypes jt WHERE NOT EXISTS (SELECT ID "
                       "FROM GeolJob WHERE ID_LicenseInfo = ") +
        id + QStringLiteral(" AND ID_JobType = jt.ID) AND ID_JobCategory IN (11, 13, 15)"));
    DM->ExecSQL(
        QStringLiteral(
            "INSERT INTO ZapasJob ([ID_LicenseInfo], [ID_JobType], [Title], [LineNum], [Unit]) SELECT ") +
        id +
        QStringLiteral(", [ID], [Title], [LineNum], [Unit] FROM JobTypes jt WHERE NOT EXISTS (SELECT ID "
                       "FROM ZapasJob WHERE ID_LicenseInfo = ") +
        id + QStringLiteral(" AND ID_JobType = jt.ID) AND ID_JobCategory = 17"));
    // DM->Modified is restored, so the added lines alone do not mark the data as changed.
    DM->Modified = modified;
}

void TEditLicenseFrame::EnableHeader(bool on)
{
    // Key fields are not in this list and stay editable while the header is off.
    m_headerEnabled = on;
    for (QWidget* editor :
         std::initializer_list<QWidget*>{dbcbProductType, dbteName, dbdeDateBegin, C_unlimited, dblcbState})
        editor->setEnabled(on);
    pSubTables->SetHeaderEnabled(on);
    dbdeDateEnd->setEnabled(on && !C_unlimited->isChecked());
    ApplyStateRule();
}

// Closes the current record and returns false when the tables refused to close or the header could
// not be written. The record ends closed, with state None and empty values, either way.
bool TEditLicenseFrame::CloseRecord()
{
    bool closed = true;
    if (m_tablesOpen) {
        m_tablesOpen = false;
        closed = pSubTables->CloseTables();
    }
    // A new licence still here has an incomplete key: it is dropped without a word.
    if (m_state == TState::Insert)
        CancelRecord();
    if (Editing()) {
        // Set so that CommitLicense and UpdateSaveState do not start another post while this one
        // runs.
        m_posting = true;
        bool posted = false;
        try {
            posted = Post();
        } catch (const std::exception& e) {
            ShowError(ExceptionMessage(e));
        }
        m_posting = false;
        if (!posted) {
            // A missing number gets its own message because it is the usual reason a write fails.
            if (m_values.value(kNumber).isNull())
                ShowError(QStringLiteral("Заполните поле 'номер'"));
            else
                ShowMsg(QStringLiteral("По какой-то причине не удалось сохранить общие данные лицензии. "
                                       "Пожалуйста, проверьте, правильно ли введены данные!"),
                        QStringLiteral("Во время записи данных произошла ошибка"), mkWarning, mbOK);
            CancelRecord();
            closed = false;
        }
    }
    m_state = TState::None;
    m_values.clear();
    ShowAll();
    return closed;
}

void TEditLicenseFrame::CancelRecord()
{
    // The unwritten edits (or the new licence) are dropped; the record is closed.
    m_state = TState::None;
    m_values.clear();
    ShowAll();
}

// Stops any flashing editor, drops an unfinished new licence, closes the record, hides the tables
// and clears the caption.
bool TEditLicenseFrame::CloseLicense()
{
    m_flasher.Stop();
    if (m_state == TState::Insert)
        CancelRecord();
    const bool closed = CloseRecord();
    pSubTables->hide();
    m_caption.clear();
    return closed;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool TEditLicenseFrame::KeyIsFree(const QString& field, const QVariant& value)
{
    // The key the entry would give the licence: a subject brings its series with it.
    QString series = FieldText(kSeries);
    QString number = FieldText(kNumber);
    QString type = FieldText(kType);
    if (field == kSeries)
        series = Text(value);
    else if (field == kSubject)
        series = SeriesOfSubject(value);
    else if (field == kNumber)
        number = Text(value);
    else if (field == kType)
        type = Text(value);
    // Example: type "N" is incomplete, so the check passes without a query and the key is judged
    // only once it is complete.
    if (!IsFilled(series) || !IsFilled(number) || !IsFilled(type) || type.trimmed().size() != 2)
        return true; // an incomplete key is no licence's key
    QSqlQuery query(DM->DB.Database());
    QString sql = QStringLiteral("SELECT COUNT(1) FROM LicenseInfo WHERE LUID = ?");
    if (!m_licenseId.isNull())
        sql += QStringLiteral(" AND ID <> ?");
    query.prepare(sql);
    // Example: series " AB", number "123 " and type "NE" are looked up as "AB123NE". A licence
    // without an id, that is a new one, is compared with every row.
    query.addBindValue(series.trimmed() + number.trimmed() + type.trimmed());
    if (!m_licenseId.isNull())
        query.addBindValue(m_licenseId);
    if (!query.exec())
        throw EDatabaseError(TConnection::ErrorText(query));
    if (query.next() && query.value(0).toInt() > 0) {
        ShowMsg(QStringLiteral("Такая лицензия (") + series + QLatin1Char(' ') + number + QLatin1Char(' ') +
                    type + QStringLiteral(") уже существует! Введите другие серию, номер или тип."),
                QString(), mkWarning, mbOK);
        return false;
    }
    return true;
}

// Returns true when nothing needed writing or the write succeeded, and false when it failed or the
// key is taken.
bool TEditLicenseFrame::Post()
{
    // A new licence is written only once its key is complete; until then there is nothing
    // to write.
    if (m_state == TState::Insert)
        return !KeyComplete() || StoreNewLicence();
    if (m_state == TState::Edit)
        return PostStored();
    return true;
}

// Checks the whole current key, then updates every column except ID by position. On failure the
// error is shown and the state stays Edit, so the edits are not lost here.
bool TEditLicenseFrame::PostStored()
{
    if (!KeyIsFree(QString(), QVariant()))
        return false;
    QStringList assignments;
    for (const QString& column : Columns())
        if (column != QLatin1String("ID"))
            assignments.append(QLatin1Char('[') + column + QStringLiteral("] = ?"));
    QSqlQuery query(DM->DB.Database());
    query.prepare(QStringLiteral("UPDATE LicenseInfo SET ") + assignments.join(QStringLiteral(", ")) +
                  QStringLiteral(" WHERE [ID] = ?"));
    for (const QString& column : Columns())
        if (column != QLatin1String("ID"))
            query.addBindValue(m_values.value(column));
    query.addBindValue(m_licenseId);
    if (!query.exec()) {
        ShowError(TConnection::ErrorText(query));
        return false;
    }
    // Only a successful update marks the data as modified and returns the record to Browse.
    DM->Modified = true;
    m_state = TState::Browse;
    // A written licence is shown again as stored, with its tables read anew.
    AfterOpen();
    return true;
}

// m_saving stops a nested call, for example from the host rebuilding its list, from inserting the
// same licence twice: while it is set, calls return true at once.
bool TEditLicenseFrame::StoreNewLicence()
{
    if (m_saving)
        return true;
    if (!KeyComplete() || !KeyIsFree(QString(), QVariant()))
        return false;
    m_saving = true;
    // The wait cursor is restored on every path, including when the insert throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool stored = false;
    try {
        QStringList columns, marks;
        for (const QString& column : Columns()) {
            if (column == QLatin1String("ID"))
                continue;
            columns.append(QLatin1Char('[') + column + QLatin1Char(']'));
            marks.append(QStringLiteral("?"));
        }
        QSqlQuery query(DM->DB.Database());
        query.prepare(QStringLiteral("INSERT INTO LicenseInfo (") + columns.join(QStringLiteral(", ")) +
                      QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
        for (const QString& column : Columns())
            if (column != QLatin1String("ID"))
                query.addBindValue(m_values.value(column));
        stored = query.exec();
        if (!stored)
            ShowError(TConnection::ErrorText(query));
    } catch (...) {
        QApplication::restoreOverrideCursor();
        m_saving = false;
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (!stored) {
        m_saving = false;
        return false;
    }
    DM->Modified = true;
    // The new row is taken to be the one with the largest ID. A null result means nothing is
    // found, and an exception is raised.
    const QVariant id = DM->QueryValue(QStringLiteral("SELECT MAX([ID]) FROM LicenseInfo"));
    if (id.isNull()) {
        m_saving = false;
        throw EProgramError(QStringLiteral("Новая лицензия не найдена после записи"));
    }
    SetLicenseID(id);
    // OpenRecord then reloads the stored row, which puts the record into Browse and opens its
    // tables.
    m_state = TState::None;
    OpenRecord(id);
    if (m_host) {
        // Once the licence is stored, the host may let the user switch licences again, and its
        // list is rebuilt with the new licence selected.
        m_host->LockLicenceSelection(false);
        m_host->RebuildLicenceList(id);
    }
    EnableHeader(true);
    m_saving = false;
    return true;
}

// Finds the editor that holds focus, or contains it, as an editable combo contains its line edit,
// and enters its pending text. Returns false only when that entry was refused.
bool TEditLicenseFrame::CommitFocusedEntry()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return true;
    for (TBoundEditor& bound : m_editors) {
        if (bound.widget != focused && !bound.widget->isAncestorOf(focused))
            continue;
        if (bound.dirty)
            return Enter(bound);
    }
    return true;
}

bool TEditLicenseFrame::CommitLicense()
{
    // Skipped while SyncKey runs, because it commits once InSync is cleared. Also skipped while a
    // post is already running or no record is open.
    if (InSync || m_posting || m_state == TState::None)
        return true;
    if (!CommitFocusedEntry())
        return false;
    if (!Editing())
        return true;
    m_posting = true;
    bool posted = false;
    try {
        // m_posting is cleared on every path; an exception is passed on to the caller.
        posted = Post();
    } catch (...) {
        m_posting = false;
        throw;
    }
    m_posting = false;
    return posted;
}

// Writes everything before the page is left. An unfinished new licence is dropped, and the host
// list is rebuilt with nothing selected. An edited licence is posted only when it has a LUID, and
// then the tables post their own rows.
bool TEditLicenseFrame::CommitAll()
{
    if (m_state == TState::Insert) {
        CancelRecord();
        if (m_host)
            m_host->RebuildLicenceList(QVariant());
        return true;
    }
    if (!CommitFocusedEntry())
        return false;
    if (m_state == TState::Edit && !FieldText(kLUID).isEmpty()) {
        m_posting = true;
        bool posted = false;
        try {
            posted = Post();
        } catch (...) {
            m_posting = false;
            throw;
        }
        m_posting = false;
        if (!posted)
            return false;
    }
    return !m_tablesOpen || pSubTables->PostAll();
}

// ---------------------------------------------------------------------------------------------
// Field changes

void TEditLicenseFrame::SetField(const QString& field, const QVariant& value)
{
    // Ignored while no record is open. The first change to a browsed record turns it into an edit.
    if (m_state == TState::None)
        return;
    const bool starting = m_state == TState::Browse;
    if (starting)
        m_state = TState::Edit;
    // Any field change marks the data as modified before the change handling below runs.
    DM->Modified = true;
    m_values.insert(field, value);
    ShowField(field);
    FieldChanged(field);
    if (starting)
        UpdateSaveState();
}

void TEditLicenseFrame::FieldChanged(const QString& field)
{
    // Key fields keep series, subject and LUID in step. A state change re-applies the annulation
    // rule, and name and begin date may complete a new licence.
    if (IsKeyField(field))
        SyncKey(field);
    if (field == kState)
        ApplyStateRule();
    if (field == kName || field == kDateBegin)
        UpdateSaveState();
}

// InSync stops the recursion: the SetField of subject or series below reaches FieldChanged and
// SyncKey again, which then returns at once. Example: entering series "AB" sets the subject to the
// first subject with series AB, and the nested SyncKey call does nothing.
void TEditLicenseFrame::SyncKey(const QString& field)
{
    if (InSync)
        return;
    InSync = true;
    try {
        if (field == kSeries)
            SetField(kSubject, SubjectOfSeries(m_values.value(kSeries)));
        if (field == kSubject) {
            const QString series = SeriesOfSubject(m_values.value(kSubject));
            SetField(kSeries, series.isEmpty() ? QVariant() : QVariant(series));
        }
        const QString key = FieldText(kSeries) + FieldText(kNumber) + FieldText(kType);
        // LUID is the untrimmed concatenation of series, number and type. It is written straight
        // into m_values, without SetField, so no further change handling runs. It is null when all
        // three are empty.
        m_values.insert(kLUID, key.isEmpty() ? QVariant() : QVariant(key));
    } catch (...) {
        InSync = false;
        throw;
    }
    InSync = false;
    // With a complete key the licence is written at once (for a new one, StoreNewLicence), and
    // only a successful write updates the caption and emits OnLicenceCaption.
    if (KeyComplete() && CommitLicense()) {
        m_caption =
            FieldText(kSeries) + QLatin1Char(' ') + FieldText(kNumber) + QLatin1Char(' ') + FieldText(kType);
        emit OnLicenceCaption(this);
    }
    UpdateSaveState();
    // The dependent tables reload their stages after any key change.
    if (m_tablesOpen)
        pSubTables->ReloadStages();
}

// The type must have exactly two characters after trimming: "NE" passes, while "N" and "NEW" do
// not.
bool TEditLicenseFrame::KeyComplete() const
{
    const QString type = FieldText(kType).trimmed();
    return IsFilled(FieldText(kSeries)) && IsFilled(FieldText(kNumber)) && IsFilled(type) && type.size() == 2;
}

void TEditLicenseFrame::UpdateSaveState()
{
    // Acts only for an unwritten new licence, and never while a save or post is running.
    if (m_state != TState::Insert || m_saving || m_posting)
        return;
    bool complete = false;
    try {
        complete = KeyComplete();
    } catch (...) {
        complete = false;
    }
    if (complete) {
        // m_posting is set so that CommitLicense, reached from inside the store, returns without
        // posting again.
        m_posting = true;
        try {
            StoreNewLicence();
        } catch (...) {
            m_posting = false;
            throw;
        }
        m_posting = false;
    }
}

void TEditLicenseFrame::ApplyStateRule()
{
    // Scans the states for the licence's state id. With a null or unknown id the licence counts as
    // not annulled.
    bool annulled = false;
    const QVariant state = m_values.value(kState);
    if (!state.isNull()) {
        const int id = VariantToIntDef(state, -1);
        for (const TLicenceState& row : m_states)
            if (row.id == id)
                annulled = row.annulated;
    }
    lDateAnnulation->setEnabled(annulled);
    dbdeDateAnnulation->setEnabled(annulled);
    // Leaving an annulling state clears the annulation date through SetField, so the clearing is
    // written with the licence.
    if (!annulled && !m_values.value(kDateAnnulation).isNull())
        SetField(kDateAnnulation, QVariant());
}

void TEditLicenseFrame::CopyNameToFirstLicence()
{
    // Copies only into an empty FirstLicName, so a name the user typed there is kept.
    if (m_state == TState::None || !m_values.value(kFirstName).isNull())
        return;
    const QVariant name = m_values.value(kName);
    // The initial licence's name holds 100 characters, the licence's 255.
    SetField(kFirstName, name.isNull() ? QVariant() : QVariant(name.toString().left(100)));
}

// ---------------------------------------------------------------------------------------------
// Entries

TEditLicenseFrame::TBoundEditor* TEditLicenseFrame::Bound(const QObject* widget)
{
    // Returns the first binding whose widget is the given object, or null for widgets that are not
    // bound.
    for (TBoundEditor& bound : m_editors)
        if (bound.widget == widget)
            return &bound;
    return nullptr;
}

TEditLicenseFrame::TBoundEditor* TEditLicenseFrame::BoundOfField(const QString& field)
{
    for (TBoundEditor& bound : m_editors)
        if (bound.field == field)
            return &bound;
    return nullptr;
}

void TEditLicenseFrame::Refuse(TBoundEditor& editor, const QString& message)
{
    if (!message.isEmpty())
        ShowMsg(message, QString(), mkWarning, mbOK);
    // The entry stays in its editor for correcting.
    if (!m_closing) {
        editor.widget->setFocus(Qt::OtherFocusReason);
        if (editor.edit)
            editor.edit->selectAll();
    }
}

// Only dirty editors with a line edit are handled. A refused entry keeps its dirty flag, so the
// next FocusOut or commit tries it again.
bool TEditLicenseFrame::Enter(TBoundEditor& editor)
{
    if (!editor.dirty || m_state == TState::None || !editor.edit)
        return true;
    if (editor.kind == TKind::Date)
        return EnterDate(editor);
    const QString text = editor.edit->text();
    const QVariant value = TextToVariant(text);
    // A key field is checked against other licences before anything is stored.
    if (IsKeyField(editor.field) && !KeyIsFree(editor.field, value)) {
        Refuse(editor, QString());
        return false;
    }
    editor.dirty = false;
    SetField(editor.field, value);
    if (IsFirstLicenceField(editor.field) && !value.isNull())
        CopyNameToFirstLicence();
    return true;
}

// Empty text clears the date. Otherwise the text is parsed by RunFormats first and then as
// "d.M.yyyy", so "5.3.2010" is accepted. The year must lie in 1950–2999, and a begin date may be
// neither in the future nor after the end date.
bool TEditLicenseFrame::EnterDate(TBoundEditor& editor)
{
    const QString text = editor.edit->text().trimmed();
    QVariant value;
    if (!TextToVariant(text).isNull()) {
        QDate date = RunFormats::ParseDate(text);
        if (!date.isValid())
            date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
        if (!date.isValid()) {
            Refuse(editor, QStringLiteral("Введена неверная дата! Пожалуйста, исправьте!"));
            return false;
        }
        if (date.year() < 1950 || date.year() > 2999) {
            Refuse(editor, QStringLiteral("Дата не должна выходить за пределы 1950-2999 годов!"));
            return false;
        }
        // Only the begin date is compared with the end here. An end date entered before the begin
        // date is caught by ValidateLicense.
        if (editor.field == kDateBegin) {
            if (date > Clock::Today()) {
                Refuse(editor,
                       QStringLiteral("Дата регистрации лицензии не может быть позже сегодняшнего дня!"));
                return false;
            }
            // A licence without end date has no end to compare with.
            const QDate end = RunFormats::VariantToDate(m_values.value(kDateEnd));
            if (end.isValid() && end < date) {
                Refuse(editor,
                       QStringLiteral("Дата окончания лицензии не может быть раньше даты регистрации!"));
                return false;
            }
        }
        // Stored as ISO text of midnight on that day.
        value = RunFormats::DateTimeToIso(QDateTime(date, QTime(0, 0)));
    }
    editor.dirty = false;
    SetField(editor.field, value);
    if (IsFirstLicenceField(editor.field) && !value.isNull())
        CopyNameToFirstLicence();
    return true;
}

// Series and free-text boxes are editable: the chosen item's text goes into the edit field and is
// entered like typing. Lookup boxes store the item's id, and fixed lists store its text.
void TEditLicenseFrame::Choose(TBoundEditor& editor, int index)
{
    if (m_quiet || m_state == TState::None || index < 0)
        return;
    auto* box = static_cast<QComboBox*>(editor.widget);
    if (editor.kind == TKind::Series || editor.kind == TKind::Free) {
        ++m_quiet;
        box->setEditText(box->itemText(index));
        --m_quiet;
        editor.dirty = true;
        // The series list is reloaded afterwards whether the choice was taken or refused.
        if (!Enter(editor))
            ShowField(editor.field); // a refused choice leaves the field as it was
        if (editor.kind == TKind::Series)
            LoadSeriesLists();
        return;
    }
    const QVariant value =
        editor.kind == TKind::LookUp ? box->itemData(index) : QVariant(box->itemText(index));
    // Choosing the value already stored changes nothing.
    if (value == m_values.value(editor.field))
        return;
    if (IsKeyField(editor.field) && !KeyIsFree(editor.field, value)) {
        ShowField(editor.field); // the field keeps its value
        return;
    }
    SetField(editor.field, value);
    if (IsFirstLicenceField(editor.field))
        CopyNameToFirstLicence();
}

// Stores null for the field. The key check is not applied, because clearing can never duplicate
// another licence's key.
void TEditLicenseFrame::Clear(TBoundEditor& editor)
{
    if (m_state == TState::None)
        return;
    editor.dirty = false;
    SetField(editor.field, QVariant());
}

// ---------------------------------------------------------------------------------------------
// The check before an export

bool TEditLicenseFrame::Visible() const
{
    // False without a host, so no message can appear then.
    return m_host && m_host->LicencePageShown();
}

// On a page that is not shown, validation fails silently, without moving focus or showing a
// message. The flasher marks the editor at fault.
bool TEditLicenseFrame::Fail(QWidget* editor, const QString& message, const QString& caption)
{
    if (!Visible())
        return false;
    editor->setFocus(Qt::OtherFocusReason);
    ShowMsg(message, caption, mkWarning, mbOK);
    m_flasher.Flash(editor);
    return false;
}

// Checks run in this order: pending entry, required fields, writing the licence, dates,
// initial-licence data, then the stage dates of the tables. The first failure returns false.
bool TEditLicenseFrame::ValidateLicense()
{
    if (m_state == TState::None)
        return false;
    if (!CommitFocusedEntry())
        return false;
    const int state = VariantToIntDef(m_values.value(kState), 0);
    QList<QPair<QWidget*, QString>> required = {
        {dbmeNumber, kNumber},       {dbcbType, kType}, {dblcbSubject, kSubject},
        {dbdeDateBegin, kDateBegin}, {dbteName, kName}, {dbcbProductType, QStringLiteral("ProductType")},
        {dblcbState, kState}};
    // For state ids 2 to 7 the annulation date is required as well.
    if (state >= 2 && state <= 7)
        required.append({dbdeDateAnnulation, kDateAnnulation});
    for (const auto& [editor, field] : required) {
        // The name is taken from its editor text rather than from m_values.
        const QString text = editor == dbteName ? dbteName->text() : FieldText(field);
        if (TextToVariant(text).isNull())
            return Fail(editor, QStringLiteral("Не все обязательные поля заполнены!"),
                        QStringLiteral("Данные лицензии заполнена не полностью"));
    }
    if (Editing() && !CommitLicense())
        return false; // a licence that cannot be written cannot be exported
    const QDate today = Clock::Today();
    const QDate begin = RunFormats::VariantToDate(m_values.value(kDateBegin));
    const QDate end = RunFormats::VariantToDate(m_values.value(kDateEnd));
    if (begin.isValid() && begin > today)
        return Fail(dbdeDateBegin,
                    QStringLiteral("Дата регистрации лицензии не может быть позже сегодняшнего дня!"),
                    kWrongField);
    if (begin.isValid() && end.isValid() && end < begin)
        return Fail(dbdeDateEnd,
                    QStringLiteral("Дата окончания лицензии не может быть меньше даты регистрации лицензии!"),
                    kWrongField);
    const QList<QPair<QWidget*, QString>> first = {
        {mreSeriesOrig, QStringLiteral("FirstLicSeries")},
        {dbmeNumberOrig, QStringLiteral("FirstLicNumber")},
        {dbcbTypeOrig, QStringLiteral("FirstLicType")},
        {dbdeDateFirstLicRegDate, QStringLiteral("FirstLicRegDate")}};
    QWidget* firstEmpty = nullptr;
    // The initial-licence data is all or nothing. Example: with only FirstLicSeries filled, the
    // number editor is the first empty one and gets focus with the warning. FirstLicName alone
    // also demands the other four.
    bool anyFilled = !TextToVariant(FieldText(kFirstName)).isNull();
    for (const auto& [editor, field] : first) {
        if (TextToVariant(FieldText(field)).isNull()) {
            if (!firstEmpty)
                firstEmpty = editor;
        } else {
            anyFilled = true;
        }
    }
    if (anyFilled && firstEmpty)
        return Fail(firstEmpty, QStringLiteral("Не заполнены сведения о первоначальной лицензии!"),
                    kWrongField);
    // Stage dates are checked against the licence end, which is invalid for a licence without an
    // end.
    return !m_tablesOpen || pSubTables->ValidateStageDates(end, Visible());
}

// ---------------------------------------------------------------------------------------------
// Subjects and works

void TEditLicenseFrame::ShowSubjectsEditor()
{
    // Opens the subjects manager as a modal dialog over this window.
    TSubjectsManagerForm::Execute(window());
}

void TEditLicenseFrame::ManageSubjects()
{
    // The licence is written first: a subject it uses then counts as used and cannot be
    // deleted. A licence that cannot be written has said why; the window stays shut.
    if (!CommitLicense())
        return;
    ShowSubjectsEditor();
    ReadSubjects();
    LoadSeriesLists();
    // A new licence is not stored yet, so nothing kept its subject from being deleted: it
    // then has no subject (and no series) any more.
    const QVariant subject = m_values.value(kSubject);
    if (m_state == TState::Insert && !subject.isNull() &&
        std::none_of(m_subjects.cbegin(), m_subjects.cend(),
                     [id = VariantToIntDef(subject, -1)](const TSubject& s) { return s.id == id; }))
        SetField(kSubject, QVariant());
}

// Passed on only when the tables are open.
void TEditLicenseFrame::RefreshWorks()
{
    if (m_tablesOpen)
        pSubTables->RefreshWorks();
}

// ---------------------------------------------------------------------------------------------
// Events

bool TEditLicenseFrame::eventFilter(QObject* watched, QEvent* event)
{
    // An entry handled as its editor is left may fail: the failure is shown, the event goes on.
    return RunGuarded([&] { return FilterEvent(watched, event); }, false);
}

bool TEditLicenseFrame::FilterEvent(QObject* watched, QEvent* event)
{
    // Installed on the bound editors; events that are not handled here go on to
    // QWidget::eventFilter.
    switch (event->type()) {
    case QEvent::Wheel: {
        // A notch scrolls the page by 30 pixels; the wheel never changes a value.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = sbMain->verticalScrollBar();
        // One notch is 120 units, so 120 × 30 / 120 moves the bar 30 pixels. Returning true keeps
        // combos and date editors under the cursor from seeing the wheel.
        bar->setValue(bar->value() - wheel->angleDelta().y() * 30 / 120);
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        TBoundEditor* bound = Bound(watched);
        if (!bound)
            break;
        // Ctrl+Delete clears only the three initial-licence editors listed here.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier &&
            (watched == mreSeriesOrig || watched == dbcbTypeOrig || watched == dbdeDateFirstLicRegDate)) {
            Clear(*bound);
            return true;
        }
        // Return or Enter enters pending text and is consumed. Without pending text the key goes
        // on to the editor.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && bound->dirty) {
            Enter(*bound);
            return true;
        }
        break;
    }
    case QEvent::FocusIn: {
        // An editor showing "---" (no value) takes typing in place of the dashes.
        TBoundEditor* bound = Bound(watched);
        if (bound && bound->edit && bound->edit->text() == QLatin1String("---")) {
            QLineEdit* edit = bound->edit;
            // The selection is deferred until the editor's own focus handling has run. The text is
            // checked again because it may have changed by then.
            QTimer::singleShot(0, edit, [edit] {
                if (edit->text() == QLatin1String("---"))
                    edit->selectAll();
            });
        }
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Popups and window switches are not counted as leaving. m_leaving stops a nested
        // FocusOut, for example one caused by Refuse's message box, from entering the same text
        // again.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || m_leaving || m_quiet ||
            m_closing)
            break;
        TBoundEditor* bound = Bound(watched);
        if (!bound || !bound->dirty)
            break;
        QWidget* now = QApplication::focusWidget();
        // Focus that moved within the same editor, as from a combo into its line edit, is not
        // counted as leaving.
        if (now && (now == bound->widget || bound->widget->isAncestorOf(now)))
            break;
        m_leaving = true;
        try {
            Enter(*bound);
        } catch (...) {
            m_leaving = false;
            throw;
        }
        m_leaving = false;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
