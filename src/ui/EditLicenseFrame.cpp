#include "EditLicenseFrame.h"
#include "LicenceHost.h"

#include "ContextHelp.h"
#include "data/DM.h"
#include "data/KeyValCollection.h"
#include "data/RunFormats.h"
#include "data/SqlLiterals.h"
#include "foundation/Messages.h"

#include <QDate>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Header rows of the page: caption and the statement's column that fills it.
struct HeaderRow
{
    const char* caption;
    const char* column;
};

const HeaderRow kRows[] = {
    {"Лицензия (серия, номер, вид)", "_Key"},
    {"Субъект Российской Федерации", "_Subject"},
    {"Наименование участка недр", "Name"},
    {"Дата регистрации", "DateBegin"},
    {"Дата окончания", "DateEnd"},
    {"Полезное ископаемое", "ProductType"},
    {"Состояние лицензии на конец отчетного года", "_State"},
    {"Дата аннулирования", "DateAnnulation"},
    {"Первоначальная лицензия (серия, номер, вид)", "_FirstKey"},
    {"Наименование участка недр в первоначальной лицензии", "FirstLicName"},
    {"Дата регистрации первоначальной лицензии", "FirstLicRegDate"},
};

const QString kNoValue = QStringLiteral("---");

QString Shown(const QVariant& value)
{
    if (value.isNull())
        return kNoValue;
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? kNoValue : text;
}

QString ShownDate(const QVariant& value)
{
    const QDate date = RunFormats::VariantToDate(value);
    return date.isValid() ? RunFormats::FormatDate(date) : kNoValue;
}

bool IsDateColumn(const QString& column)
{
    return column.startsWith(QLatin1String("Date")) || column == QLatin1String("FirstLicRegDate");
}

} // namespace

TEditLicenseFrame::TEditLicenseFrame(ILicenceHost* host, QWidget* parent) : QWidget(parent), m_host(host)
{
    ContextHelp::SetHelpContext(this, 609);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    sbMain = new QScrollArea(this);
    sbMain->setWidgetResizable(true);
    outer->addWidget(sbMain);
    auto* page = new QWidget(sbMain);
    auto* layout = new QVBoxLayout(page);
    m_heading =
        new QLabel(QStringLiteral("Раздел 1. Сведения о лицензии на право пользования недрами"), page);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    layout->addWidget(m_heading);
    auto* form = new QFormLayout;
    for (const HeaderRow& row : kRows) {
        auto* value = new QLabel(kNoValue, page);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        value->setObjectName(QString::fromLatin1(row.column));
        form->addRow(QString::fromUtf8(row.caption) + QLatin1Char(':'), value);
        m_values.append(value);
    }
    layout->addLayout(form);
    layout->addStretch(1);
    sbMain->setWidget(page);
    ContextHelp::AssignContextHelp(this);
}

TEditLicenseFrame::~TEditLicenseFrame() = default;

void TEditLicenseFrame::SetLicenseID(const QVariant& id)
{
    m_licenseId = id;
    if (m_host)
        m_host->SetCurrentLicence(id);
}

void TEditLicenseFrame::OpenLicense(const QVariant& id, int companyId, bool ensureRows)
{
    m_ensureRows = ensureRows;
    m_companyId = companyId;
    SetLicenseID(id);
    CommitLicense();
    const bool stored =
        !id.isNull() &&
        !DM->QueryValue(QStringLiteral("SELECT [ID] FROM LicenseInfo WHERE [ID] = ") + SqlValue(id)).isNull();
    m_inserting = !stored;
    if (stored && m_ensureRows)
        EnsureLicenseRows();
    ShowRecord();
}

void TEditLicenseFrame::EnsureLicenseRows()
{
    // The fixed lines of the licence's tables: only the job types it lacks are added, and
    // adding them alone does not count as a change of the data.
    const QString id = SqlValue(m_licenseId);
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
    DM->Modified = modified;
}

void TEditLicenseFrame::ShowRecord()
{
    TKeyValCollection record;
    bool found = false;
    if (!m_inserting) {
        found = DM->QueryRecord(
            QStringLiteral("SELECT li.*, "
                           "COALESCE(li.[Series], '') || ' ' || COALESCE(li.[Number], '') || ' ' || "
                           "COALESCE(li.[Type], '') AS _Key, "
                           "s.[Name] AS _Subject, st.[Title] AS _State, "
                           "CASE WHEN li.[FirstLicSeries] IS NULL AND li.[FirstLicNumber] IS NULL AND "
                           "li.[FirstLicType] IS NULL "
                           "THEN NULL ELSE COALESCE(li.[FirstLicSeries], '') || ' ' || "
                           "COALESCE(li.[FirstLicNumber], '') || ' ' || "
                           "COALESCE(li.[FirstLicType], '') END AS _FirstKey "
                           "FROM LicenseInfo li LEFT JOIN sSub s ON s.[ID] = li.[ID_Subject] "
                           "LEFT JOIN sStates st ON st.[ID] = li.[ID_State] WHERE li.[ID] = ") +
                SqlValue(m_licenseId),
            record);
    }
    for (QLabel* label : m_values) {
        const QString column = label->objectName();
        if (!found) {
            label->setText(kNoValue);
            continue;
        }
        const QVariant value = record.GetValue(column);
        QString text = IsDateColumn(column) ? ShownDate(value) : Shown(value);
        if (column == QLatin1String("DateEnd") && value.isNull())
            text = QStringLiteral("Бессрочная");
        label->setText(text);
    }
    m_heading->setText(m_inserting
                           ? QStringLiteral("Раздел 1. Сведения о лицензии на право пользования недрами "
                                            "(новая лицензия)")
                           : QStringLiteral("Раздел 1. Сведения о лицензии на право пользования недрами"));
    const QString caption = found ? record.GetValue(QStringLiteral("Series")).toString() + QLatin1Char(' ') +
                                        record.GetValue(QStringLiteral("Number")).toString() +
                                        QLatin1Char(' ') + record.GetValue(QStringLiteral("Type")).toString()
                                  : QString();
    // Opening announces nothing: the caption is announced when the licence's key is edited.
    m_caption = caption;
}

bool TEditLicenseFrame::CommitLicense()
{
    // The page holds no edits of its own yet: every stored value is already in the database.
    return true;
}

void TEditLicenseFrame::CommitAll()
{
    if (m_inserting && m_licenseId.isNull() && m_host && m_host->IsAddingLicence()) {
        m_inserting = false;
        ShowRecord();
        m_host->RebuildLicenceList(QVariant());
    }
}

void TEditLicenseFrame::CloseLicense()
{
    m_inserting = false;
    m_caption.clear();
    for (QLabel* label : m_values)
        label->setText(kNoValue);
}

bool TEditLicenseFrame::Visible() const
{
    return m_host && m_host->LicencePageShown();
}

bool TEditLicenseFrame::ValidateLicense()
{
    TKeyValCollection record;
    if (m_licenseId.isNull() ||
        !DM->QueryRecord(QStringLiteral("SELECT * FROM LicenseInfo WHERE [ID] = ") + SqlValue(m_licenseId),
                         record))
        return false;
    auto empty = [&record](const char* column) {
        return TextToVariant(record.GetValue(QString::fromLatin1(column)).toString()).isNull();
    };
    const int state = VariantToIntDef(record.GetValue(QStringLiteral("ID_State")), 0);
    QStringList required = {QStringLiteral("Number"),     QStringLiteral("Type"),
                            QStringLiteral("ID_Subject"), QStringLiteral("DateBegin"),
                            QStringLiteral("Name"),       QStringLiteral("ProductType"),
                            QStringLiteral("ID_State")};
    if (state >= 2 && state <= 7)
        required.append(QStringLiteral("DateAnnulation"));
    for (const QString& column : required) {
        if (empty(column.toLatin1().constData())) {
            if (Visible())
                ShowMsg(QStringLiteral("Не все обязательные поля заполнены!"),
                        QStringLiteral("Данные лицензии заполнена не полностью"), mkWarning, mbOK);
            return false;
        }
    }
    const QString wrongField = QStringLiteral("Одно из полей лицензии заполнено неверно!");
    const QDate begin = RunFormats::VariantToDate(record.GetValue(QStringLiteral("DateBegin")));
    const QDate end = RunFormats::VariantToDate(record.GetValue(QStringLiteral("DateEnd")));
    QString problem;
    if (begin.isValid() && begin > QDate::currentDate())
        problem = QStringLiteral("Дата регистрации лицензии не может быть позже сегодняшнего дня!");
    else if (begin.isValid() && end.isValid() && end < begin)
        problem = QStringLiteral("Дата окончания лицензии не может быть меньше даты регистрации лицензии!");
    else {
        const int filled = !empty("FirstLicRegDate") + !empty("FirstLicSeries") + !empty("FirstLicNumber") +
                           !empty("FirstLicType");
        if ((filled > 0 || !empty("FirstLicName")) && filled < 4)
            problem = QStringLiteral("Не заполнены сведения о первоначальной лицензии!");
    }
    if (problem.isEmpty())
        return true;
    if (Visible())
        ShowMsg(problem, wrongField, mkWarning, mbOK);
    return false;
}

void TEditLicenseFrame::ManageSubjects()
{
    if (m_licenseId.isValid() && !m_inserting)
        ShowRecord();
}
