#include "DM_ImpExp.h"

#include "data/DM.h"
#include "data/FileNames.h"
#include "data/KeyValCollection.h"
#include "data/SqlLiterals.h"
#include "ExchangeSettings.h"
#include "files/BusyScope.h"
#include "files/Conversion.h"
#include "files/DataArchive.h"
#include "files/DataFiles.h"
#include "foundation/Errors.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <future>
#include <limits>
#include <system_error>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("Преобразование файла");
const QString kFinished = QStringLiteral("Операция завершена");
const QString kUnpackError =
    QStringLiteral("Во время распаковки файла произошла ошибка! Чтение данных не произведено!");
const QString kNoInformation = QStringLiteral("В указанном файле не обнаружено необходимой информации!");
const QString kTemplateError =
    QStringLiteral("Не удалось создать временную базу данных из шаблона! Чтение данных не произведено!");
const QString kRecordNotImported =
    QStringLiteral("Одна из записей не была импортирована! Операция прервана.");
const QString kReportEntry = QStringLiteral("report.xml");

enum TableIndex
{
    tiOrganization = 0,
    tiMainLic = 1,
    tiProjInfo = 2,
    tiVolKindJob = 3,
    tiDigInfo = 4,
    tiTechInfo = 5,
    tiProjInfoDocs = 6,
    tiMetaDate = 7
};

const QString kCompanys = QStringLiteral("Companys");
const QString kLicenseInfo = QStringLiteral("LicenseInfo");
const QString kDepositInfo = QStringLiteral("DepositInfo");
const QString kProjectsInfo = QStringLiteral("ProjectsInfo");
const QString kGeolJob = QStringLiteral("GeolJob");
const QString kDocuments = QStringLiteral("Documents");

// The log's entry after a statement that changed rows rows.
void LogSucceeded(int rows)
{
    // Nearly every statement changes one row: its entry is written once.
    static int lastRows = -1;
    static QString lastEntry;
    if (rows != lastRows) {
        lastEntry = QStringLiteral(" * Запрос выполнен успешно (") + QString::number(rows) +
                    QStringLiteral(" (записей) добавлено/изменено/удалено)");
        lastRows = rows;
    }
    WriteLogRaw(lastEntry);
}

// Runs one statement of the import and logs its outcome, as every import statement is logged.
template <typename Run> int LogOutcome(Run run)
{
    try {
        const int rows = run();
        LogSucceeded(rows);
        return rows;
    } catch (const Exception&) {
        WriteLogRaw(
            QStringLiteral("!!! Модуль импорта WPZ/XML: Во время выполнения запроса произошла ошибка !!!"));
        throw;
    }
}

// parts[0] + values[0] + parts[1] + ... + parts[n], written once into a buffer of its size.
QString Interleave(const QStringList& parts, const QStringList& values)
{
    qsizetype size = 0;
    for (const QString& part : parts)
        size += part.size();
    for (const QString& value : values)
        size += value.size();
    QString text;
    text.reserve(size);
    text += parts.at(0);
    for (int i = 0; i < values.size(); ++i) {
        text += values.at(i);
        text += parts.at(i + 1);
    }
    return text;
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The template copied to the import's own database. Unlike QFile::copy it does not wait for
// the disk to have the copy: nobody but the import opens the file, which is removed after it,
// and a crash leaves a stray file in the working folder, nothing else.
bool CopyTemplate(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    const QByteArray data = in.readAll(); // a few hundred kilobytes
    if (in.error() != QFileDevice::NoError) {
        *error = in.errorString();
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = out.errorString();
        return false;
    }
    if (out.write(data) != data.size() || !out.flush()) {
        *error = out.errorString();
        out.close();
        QFile::remove(target);
        return false;
    }
    return true;
}

bool IsEmpty(const QVariant& value)
{
    return value.isNull() || value.toString().isEmpty();
}

} // namespace

TDM_ImpExp::TDM_ImpExp(IDataFileHost& host) : m_host(host) {}

TDM_ImpExp::~TDM_ImpExp()
{
    m_writer.reset();
    m_statements.Clear();
    cnDB.Close();
}

const QStringList& TDM_ImpExp::TableMapping()
{
    static const QStringList names = {QStringLiteral("Organization"), QStringLiteral("MainLic"),
                                      QStringLiteral("ProjInfo"),     QStringLiteral("VolKindJob"),
                                      QStringLiteral("DigInfo"),      QStringLiteral("TechInfo"),
                                      QStringLiteral("ProjInfoDocs"), QStringLiteral("MetaDate")};
    return names;
}

QString TDM_ImpExp::TransformationFile(const QString& name)
{
    return ProgramFolder() + QStringLiteral("trans/import/") + name + QStringLiteral(".xtr");
}

bool TDM_ImpExp::ImportWpz(const QString& fileName)
{
    BusyScope busy(m_host);
    IProgress& progress = ProgressFactory().SharedProgress();
    progress.Start(kCaption, 9, false);
    progress.SetOperation(QStringLiteral("Распаковка..."));

    // Only "report.xml" is taken from the archive, under that bare name: no entry can
    // leave the working folder or replace the working database, and a copy left by an
    // earlier import cannot stand in for an entry the archive lacks.
    const QString report = DM->WorkFolder + kReportEntry;
    QFile::remove(report);
    QString error;
    const bool extracted = DataArchive::ExtractEntry(fileName, kReportEntry, DM->WorkFolder, &error,
                                                     ExchangeSettings::ArchivePassword());
    progress.Step();
    bool result = false;
    if (!extracted) {
        WriteLog(QStringLiteral("Ошибка распаковки файла ") + Quoted(fileName) + QStringLiteral(": ") +
                 error);
        progress.FinishWithError(kUnpackError);
    } else {
        result = ImportXmlFile(report, progress, false);
    }
    QFile::remove(report);
    busy.End();
    progress.Finish(kFinished);
    return result;
}

bool TDM_ImpExp::ImportXml(const QString& fileName)
{
    return ImportXmlFile(fileName, ProgressFactory().SharedProgress(), true);
}

bool TDM_ImpExp::ImportXmlFile(const QString& fileName, IProgress& progress, bool ownProgress)
{
    BusyScope busy(m_host);
    if (ownProgress)
        progress.Start(kCaption, 8, false);
    progress.SetOperation(QStringLiteral("Подготовка временной БД..."));

    bool result = false;
    if (!QFileInfo(fileName).isFile()) {
        progress.FinishWithError(kNoInformation);
    } else {
        const QString database = NewTempFileName(QStringLiteral(".mdb"));
        QString error;
        if (!CopyTemplate(ProgramFolder() + QStringLiteral("templates/data_tpl.dat"), database, &error)) {
            WriteLog(QStringLiteral("Не удалось скопировать шаблон базы данных в ") + Quoted(database) +
                     QStringLiteral(": ") + error);
            progress.FinishWithError(kTemplateError);
        } else {
            QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (BuildDatabase(fileName, database, progress)) {
                progress.SetOperation(QStringLiteral("Открытие БД..."));
                result = DataFiles::OpenPlainDataFile(m_host, database, true);
                m_host.SetCurrentFile(QString());
                progress.SetOperation(QStringLiteral("Удаление временных файлов..."));
            }
            QFile::remove(database);
        }
    }
    busy.End();
    if (ownProgress)
        progress.Finish(kFinished);
    return result;
}

// Reads every record set into the new database and tidies it. False when a record set
// stopped the import or the file could not be read; the working data are not touched.
bool TDM_ImpExp::BuildDatabase(const QString& fileName, const QString& databasePath, IProgress& progress)
{
    bool ok = true;
    try {
        // The record sets are made of the XML file on a second thread, each while the one
        // before it is written: reading them is a tenth of the import's work. The reading
        // writes to nothing the import uses until it is handed over; an error of a record
        // set comes out when that record set is taken, as if it were read then.
        m_provider.SetXmlDataFile(fileName);
        const QStringList& tables = TableMapping();
        // The thread also frees the record set written before: tens of thousands of texts.
        const auto readAhead = [this, &tables](int index, TExchangeRecordSet done) {
            auto read = [this, file = TransformationFile(tables.at(index)),
                         done = std::make_shared<TExchangeRecordSet>(std::move(done))]() mutable {
                done.reset();
                return m_provider.Read(file);
            };
            try {
                return std::async(std::launch::async, read);
            } catch (const std::system_error&) {
                return std::async(std::launch::deferred, read); // no thread to be had: read when taken
            }
        };
        std::future<TExchangeRecordSet> next = readAhead(0, {});
        TExchangeRecordSet written;
        if (!cnDB.Open(databasePath))
            throw EDatabaseError(QStringLiteral("Не удалось открыть временную базу данных ") + databasePath);
        if (!m_statements.Attach(cnDB.Database()))
            throw EDatabaseError(QStringLiteral("Не удалось открыть временную базу данных ") + databasePath);
        m_writer = std::make_unique<TImportRowWriter>(
            [this](const TImportRowWriter::Rows& rows, int first, QString* error) {
                return WriteRows(rows, first, error);
            },
            [](const QString& error) { ReportRecordError(error); });
        // The database is private to the import until it is complete and closed: it is
        // built in memory as far as it fits (the default cache of 2 MB held a third of the
        // database of 1,000 licences, and pages were written out and read back), a
        // transaction that fails leaves a file nobody opens, and its end does not wait for
        // the disk: the file is moved into place as the working database and opened as any
        // data file is.
        cnDB.Execute(QStringLiteral("PRAGMA cache_size = -65536"));
        cnDB.Execute(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        cnDB.Execute(QStringLiteral("PRAGMA synchronous = OFF"));
        // One transaction for the whole import: a row costs one statement, not one sync.
        if (!cnDB.Database().transaction())
            throw EDatabaseError(cnDB.Database().lastError().text());
        LoadReferences();
        // The tidy-up looks lines up by licence and job type, in self-joins and NOT EXISTS; the
        // data files index them by licence only. An index of both keys, kept up by the row
        // writer as the rows come, makes each look-up one search. It is no part of a data file
        // and goes again after the tidy-up; its pages stay in the file as free pages, which
        // the next rows written take.
        cnDB.Execute(
            QStringLiteral("CREATE INDEX IX_ImportTidyUp_GeolJob ON GeolJob (ID_Deposit, ID_JobType)"));
        cnDB.Execute(QStringLiteral(
            "CREATE INDEX IX_ImportTidyUp_ProjectsInfo ON ProjectsInfo (ID_Deposit, ID_JobType)"));
        for (int i = 0; i < tables.size() && ok; ++i) {
            progress.SetOperation(QStringLiteral("Чтение таблицы ") + Quoted(tables.at(i)) +
                                  QStringLiteral("..."));
            // A missing or wrong transformation, or an exchange file that cannot be read, is
            // no error of a record: it goes on from here and ends the import.
            TExchangeRecordSet records = next.get();
            if (i + 1 < tables.size())
                next = readAhead(i + 1, std::move(written));
            // A step logs every row it writes: the entries go to disk together when the step
            // ends (and before any message box within it).
            Log::Batch batch;
            ok = ReadTable(i, records);
            batch.End();
            progress.Step();
            written = std::move(records);
        }
        CompanyMap.Clear();
        LicenseMap.Clear();
        Log::Batch batch;
        TidyUp();
        batch.End();
        if (!cnDB.Database().commit())
            throw EDatabaseError(cnDB.Database().lastError().text());
    } catch (const std::exception& e) {
        m_writer.reset(); // the rows still waiting go with the transaction
        m_rows.clear();
        const QString message = ExceptionMessage(e);
        WriteLog(QStringLiteral("Ошибка импорта файла ") + Quoted(fileName) + QStringLiteral(": ") + message);
        m_statements.Clear();
        if (cnDB.IsConnected())
            cnDB.Database().rollback();
        progress.FinishWithError(message);
        ok = false;
    }
    CompanyMap.Clear();
    LicenseMap.Clear();
    m_writer.reset();
    m_statements.Clear();
    cnDB.Close();
    return ok;
}

void TDM_ImpExp::LoadReferences()
{
    m_columns.clear();
    m_jobTypes.clear();
    m_licenceKeys.clear();
    m_licenceTypes.clear();
    m_leftOut.clear();
    m_references.clear();
    m_dateLiterals.clear();
    m_insertShapes.clear();
    m_boundShapes.clear();
    m_jobTypeSpellings.clear();
    m_writerDateLiterals.clear();
    m_rows.clear();
    for (const QString& table :
         {kCompanys, kLicenseInfo, kDepositInfo, kProjectsInfo, kGeolJob, kDocuments}) {
        QSet<QString>& columns = m_columns[table];
        QSqlQuery info = cnDB.Select(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
        while (info.next())
            columns.insert(info.value(1).toString().toUpper());
    }
    // The works lines are tens of thousands of rows of one shape: its text is made once.
    TKeyValCollection job;
    for (const char* column : {"ID_Deposit", "ID_JobType", "Title", "LineNum", "Unit", "JobPlan", "JobFakt"})
        job.SetValue(QLatin1String(column), QVariant());
    m_jobParts = MakeInsertParts(kGeolJob, job);
    // The job types are looked up once per stage and works record: read them once.
    QSqlQuery types = cnDB.Select(
        QStringLiteral("SELECT [ID], [Title], [LineNum], [Unit], [FieldName] FROM JobTypes ORDER BY [ID]"));
    while (types.next()) {
        const QString key = types.value(4).toString().toCaseFolded();
        if (key.isEmpty() || m_jobTypes.contains(key))
            continue;
        m_jobTypes.insert(key, {types.value(0).toInt(), types.value(1).toString(), types.value(2).toString(),
                                types.value(3)});
    }
}

const TDM_ImpExp::JobType* TDM_ImpExp::FindJobType(const QString& fieldName)
{
    // Every stage and works record names its job type: each spelling is folded once. The
    // names come from the file, so the memory of spellings is bounded.
    const auto known = m_jobTypeSpellings.constFind(fieldName);
    if (known != m_jobTypeSpellings.constEnd())
        return *known;
    const auto found = m_jobTypes.constFind(fieldName.toCaseFolded());
    const JobType* jobType = found == m_jobTypes.constEnd() ? nullptr : &*found;
    if (m_jobTypeSpellings.size() >= 1024)
        m_jobTypeSpellings.clear();
    m_jobTypeSpellings.insert(fieldName, jobType);
    return jobType;
}

void TDM_ImpExp::SetColumn(TKeyValCollection& values, const QString& table, const QString& name,
                           const QVariant& value)
{
    const QString upper = TKeyValCollection::Key(name);
    if (upper != QLatin1String("ID") && m_columns.value(table).contains(upper)) {
        values.SetValue(name, value);
        return;
    }
    const QString key = table + QLatin1Char('.') + name;
    if (!m_leftOut.contains(key)) {
        m_leftOut.insert(key);
        WritePendingRows(); // their entries come before this one
        WriteLog(QStringLiteral("Импорт: поле ") + Quoted(name) +
                 QStringLiteral(" не является столбцом таблицы ") + table +
                 QStringLiteral(" и не переносится"));
    }
}

bool TDM_ImpExp::ReadTable(int index, TExchangeRecordSet& records)
{
    m_projInfoShape = ProjInfoShape();
    bool ok = true;
    for (int r = 0; r < records.RecordCount() && ok; ++r) {
        records.SetRecord(r);
        try {
            if (!HandleRecord(index, records)) {
                ok = false;
                throw EProgramError(kRecordNotImported);
            }
        } catch (const EImportWriteFailed&) {
            throw; // rows of the records before are lost: no record's error, the import's end
        } catch (const std::exception& e) {
            // The rows of the records before come first, in the database and in the log.
            WritePendingRows();
            ReportRecordError(ExceptionMessage(e));
        }
    }
    WritePendingRows();
    return ok;
}

void TDM_ImpExp::ReportRecordError(const QString& error)
{
    ShowError(QStringLiteral("Во время импорта записи произошла ошибка:\r\rОшибка:\r") + error);
}

bool TDM_ImpExp::HandleRecord(int index, const TExchangeRecordSet& record)
{
    switch (index) {
    case tiOrganization:
        return HandleOrganization(record);
    case tiMainLic:
        return HandleMainLic(record);
    case tiProjInfo:
        return HandleProjInfo(record);
    case tiVolKindJob:
    case tiDigInfo:
    case tiTechInfo:
        return HandleJob(record);
    case tiProjInfoDocs:
        return HandleProjInfoDocs(record);
    default:
        return true; // the metadata are read, not used
    }
}

bool TDM_ImpExp::HandleOrganization(const TExchangeRecordSet& record)
{
    const QString guid = record.Text(QStringLiteral("GUID"));
    TKeyValCollection values;
    for (int f = 0; f < record.FieldCount(); ++f) {
        const QString name = record.FieldAt(f).name;
        const qsizetype fio = name.indexOf(QLatin1String("FIO"));
        if (fio > 0) {
            const QString prefix = name.left(fio);
            const Conversion::FullName parts = Conversion::SplitFullName(record.Text(f));
            SetColumn(values, kCompanys, prefix + QStringLiteral("Surname"), parts.surname);
            SetColumn(values, kCompanys, prefix + QStringLiteral("Name"), parts.name);
            SetColumn(values, kCompanys, prefix + QStringLiteral("Middle"), parts.middle);
        } else {
            SetColumn(values, kCompanys, name, record.Value(f));
        }
    }
    const int id = ImportInsertRecord(kCompanys, values);
    CompanyMap.Add(id, guid);
    return true;
}

bool TDM_ImpExp::HandleMainLic(const TExchangeRecordSet& record)
{
    const QString guid = record.Text(QStringLiteral("GUID"));
    const QString subject = record.Text(QStringLiteral("SubjRF"));
    const QVariant series = TextToVariant(record.Text(QStringLiteral("Series")));
    const QVariant number = TextToVariant(record.Text(QStringLiteral("Number")));
    const QVariant type = TextToVariant(record.Text(QStringLiteral("Type")));
    const QVariant name = TextToVariant(record.Text(QStringLiteral("Name")));

    TKeyValCollection values;
    for (int f = 0; f < record.FieldCount(); ++f) {
        const QString field = record.FieldAt(f).name;
        if (field.compare(QLatin1String("GUID"), Qt::CaseInsensitive) == 0 ||
            field.compare(QLatin1String("SubjRF"), Qt::CaseInsensitive) == 0)
            continue;
        // Texts as trimmed texts ("---" is no value); dates and numbers as their values.
        const QVariant value = record.FieldAt(f).type == TExchangeRecordSet::FieldType::Text
                                   ? TextToVariant(record.Text(f))
                                   : record.Value(f);
        SetColumn(values, kLicenseInfo, field, value);
    }
    // Most licences of a file share a few subjects: each is looked up once.
    QVariant subjectId =
        ImportQueryReference(QStringLiteral("SELECT ID FROM sSub WHERE Name = ") + SqlValue(subject));
    if (subjectId.isNull())
        subjectId =
            ImportQueryReference(QStringLiteral("SELECT ID FROM sSub WHERE Series = ") + SqlValue(series));
    values.SetValue(QStringLiteral("ID_Subject"), subjectId);
    values.SetValue(QStringLiteral("ID_Company"), CompanyMap.Find(guid));
    const QString luid = series.toString() + number.toString() + type.toString();
    if (luid.isEmpty() || IsEmpty(series) || IsEmpty(number) || IsEmpty(type))
        return true; // not a licence: skipped without a message, and its dependants with it

    values.SetValue(QStringLiteral("LUID"), luid);
    // The licence and its deposit are written by the row writer, which fills the licences'
    // map on the way: nothing on this thread needs them before the record set is written.
    TKeyValCollection deposit;
    deposit.SetValue(QStringLiteral("ID"), 0);
    deposit.SetValue(QStringLiteral("ID_License"), 0);
    deposit.SetValue(QStringLiteral("Name"), name);
    TImportRow work;
    work.action = [this, luid, type = type.toString(), licence = InsertParts(kLicenseInfo, values),
                   licenceValues = ValuesOf(values), depositParts = InsertParts(kDepositInfo, deposit),
                   name]() {
        // The licence editor refuses a key that another licence has (without regard to case);
        // a second licence with the same key would be refused on every edit.
        const QString folded = luid.toCaseFolded();
        if (m_licenceKeys.contains(folded))
            throw EExchangeError(
                QStringLiteral("Лицензия %1 встречается в файле повторно и не импортирована").arg(luid));
        const int licenceId = InsertRowHere(licence, licenceValues, m_writerDateLiterals);
        LicenseMap.Add(licenceId, luid);
        m_licenceKeys.insert(folded);
        m_licenceTypes.insert(licenceId, type);
        InsertRowHere(depositParts, {licenceId, licenceId, name}, m_writerDateLiterals);
    };
    PostWork(std::move(work));
    return true;
}

bool TDM_ImpExp::HandleProjInfo(const TExchangeRecordSet& record)
{
    const QString luid = record.Text(QStringLiteral("LUID"));
    const QString fieldName = record.Text(QStringLiteral("FieldName"));
    // Every record of the set has the same fields: which of them are columns is found once,
    // field by field as the first record is read (a field left out is logged then).
    ProjInfoShape& shape = m_projInfoShape;
    if (shape.fields.size() != record.FieldCount())
        shape = ProjInfoShape{QVector<FieldUse>(record.FieldCount(), FieldUse::Unknown), {}, {}};
    QVector<QVariant> fieldValues(record.FieldCount());
    for (int f = 0; f < record.FieldCount(); ++f) {
        FieldUse& use = shape.fields[f];
        if (use == FieldUse::Unknown) {
            const QString& field = record.FieldAt(f).name;
            if (field.compare(QLatin1String("GUID"), Qt::CaseInsensitive) == 0 ||
                field.compare(QLatin1String("LUID"), Qt::CaseInsensitive) == 0 ||
                field.compare(QLatin1String("FieldName"), Qt::CaseInsensitive) == 0)
                use = FieldUse::Skipped;
        }
        if (use == FieldUse::Skipped)
            continue;
        QVariant value = record.Value(f);
        if (use == FieldUse::Unknown) {
            TKeyValCollection probe;
            SetColumn(probe, kProjectsInfo, record.FieldAt(f).name, QVariant());
            use = probe.Count() > 0 ? FieldUse::Column : FieldUse::LeftOut;
        }
        if (use == FieldUse::Column)
            fieldValues[f] = std::move(value);
    }
    if (shape.parts.isEmpty()) {
        // The columns in the order the collection of the record has them: the fields, each
        // at the place of its first field of that name, then the job type's.
        TKeyValCollection columns;
        for (int f = 0; f < record.FieldCount(); ++f)
            if (shape.fields.at(f) == FieldUse::Column)
                columns.SetValue(record.FieldAt(f).name, f);
        columns.SetValue(QStringLiteral("ID_Deposit"), kDepositSource);
        columns.SetValue(QStringLiteral("ID_JobType"), kJobTypeSource);
        columns.SetValue(QStringLiteral("Title"), kTitleSource);
        columns.SetValue(QStringLiteral("LineNum"), kLineNumSource);
        shape.parts = MakeInsertParts(kProjectsInfo, columns);
        for (int i = 0; i < columns.Count(); ++i)
            shape.sources.append(columns.Value(i).toInt());
    }

    // The geological study line comes once per licence type; all three are one job type.
    const bool geoLrnNP = fieldName == QLatin1String("GeoLrnNP");
    const bool geoLrnNA = fieldName == QLatin1String("GeoLrnNA");
    const bool geoLrnNR = fieldName == QLatin1String("GeoLrnNR");
    const JobType* jobType =
        FindJobType(geoLrnNP || geoLrnNA || geoLrnNR ? QStringLiteral("GeoLrn") : fieldName);
    if (!jobType)
        return false;
    const QVariant deposit = LicenseMap.Find(luid);
    bool skip = false;
    if (jobType->id == 90) {
        const QString licenceType = deposit.isNull() ? QString() : m_licenceTypes.value(deposit.toInt());
        skip = (geoLrnNP && licenceType != QStringLiteral("НП")) ||
               (geoLrnNA && licenceType != QStringLiteral("НЭ")) ||
               (geoLrnNR && licenceType != QStringLiteral("НР"));
    }
    if (skip || deposit.isNull())
        return true;
    QVector<QVariant> values;
    values.reserve(shape.sources.size());
    for (const int source : std::as_const(shape.sources)) {
        switch (source) {
        case kDepositSource:
            values.append(deposit);
            break;
        case kJobTypeSource:
            values.append(jobType->id);
            break;
        case kTitleSource:
            values.append(jobType->title);
            break;
        case kLineNumSource:
            values.append(jobType->lineNum);
            break;
        default:
            values.append(fieldValues.at(source));
        }
    }
    AppendRow(shape.parts, values);
    return true;
}

bool TDM_ImpExp::HandleJob(const TExchangeRecordSet& record)
{
    const QString luid = record.Text(QStringLiteral("LUID"));
    const QString fieldName = record.Text(QStringLiteral("FieldName"));
    const QString plan = record.Text(QStringLiteral("JobPlan"));
    const QString fakt = record.Text(QStringLiteral("JobFakt"));
    const JobType* jobType = FindJobType(TrimBlanks(fieldName));
    if (!jobType)
        return false;
    const QVariant deposit = LicenseMap.Find(luid);
    // The columns of m_jobParts, in their order.
    if (!deposit.isNull())
        AppendRow(m_jobParts, {deposit, jobType->id, jobType->title, jobType->lineNum, jobType->unit,
                               TextToFloatVariant(plan), TextToFloatVariant(fakt)});
    return true;
}

bool TDM_ImpExp::HandleProjInfoDocs(const TExchangeRecordSet& record)
{
    const QString luid = record.Text(QStringLiteral("LUID"));
    const QVariant name = record.Value(QStringLiteral("Name"));
    const QVariant date = record.Value(QStringLiteral("DateDocument"));
    const QVariant organ = record.Value(QStringLiteral("Organ"));
    const QVariant protocol = record.Value(QStringLiteral("ProtocolNumber"));
    const QString lineText = TrimBlanks(record.Text(QStringLiteral("ProjInfoLine")));
    const QVariant deposit = LicenseMap.Find(luid);
    if (deposit.isNull())
        return true;

    // The works line of the document is the stage line plus 10; the sum must stay a number.
    bool isNumber = false;
    const qlonglong line = lineText.toLongLong(&isNumber);
    if (!isNumber)
        throw EExchangeError(
            QStringLiteral("Номер строки этапа \"%1\" не является целым числом").arg(lineText.left(100)));
    if (line < 0 || line > std::numeric_limits<int>::max() - 10)
        throw EExchangeError(QStringLiteral("Номер строки этапа %1 вне допустимых пределов").arg(line));

    TKeyValCollection values;
    values.SetValue(QStringLiteral("ID_Deposit"), deposit);
    values.SetValue(QStringLiteral("Name"), name);
    values.SetValue(QStringLiteral("DateDocument"), date);
    values.SetValue(QStringLiteral("Organ"), organ);
    values.SetValue(QStringLiteral("ProtocolNumber"), protocol);
    // The document and its link are written by the row writer: the link needs the document's id.
    // The document's values and its log entry are made here, as those of the other rows.
    TImportRow work;
    work.action = [this,
                   document = MakeRow(InsertParts(kDocuments, values), ValuesOf(values), m_dateLiterals),
                   depositLiteral = SqlValue(deposit), line]() {
        RunRow(document);
        const int documentId = static_cast<int>(m_statements.LastInsertId());
        ExecBoundHere({QStringLiteral("UPDATE GeolJob SET ID_IshodDocument = "),
                       QStringLiteral(" WHERE [ID_Deposit] = "), QStringLiteral(" AND [LineNum] = "),
                       QString()},
                      {QString::number(documentId), depositLiteral,
                       QLatin1Char('\'') + QString::number(line + 10) + QLatin1Char('\'')});
    };
    PostWork(std::move(work));
    return true;
}

void TDM_ImpExp::TidyUp()
{
    CleanUpImport();
    CompleteLines();
    // Zeros in the freed pages, not stale keys: they cost nothing in a packed data file.
    cnDB.Execute(QStringLiteral("PRAGMA secure_delete = ON"));
    cnDB.Execute(QStringLiteral("DROP INDEX IX_ImportTidyUp_GeolJob"));
    cnDB.Execute(QStringLiteral("DROP INDEX IX_ImportTidyUp_ProjectsInfo"));
}

void TDM_ImpExp::CleanUpImport()
{
    ImportDeleteRecords(kDocuments,
                        QStringLiteral("NOT ([ID] IN (SELECT DISTINCT ID_IshodDocument FROM [GeolJob] "
                                       "WHERE NOT (ID_IshodDocument IS NULL)))"));
    ImportDeleteRecords(
        kProjectsInfo,
        QStringLiteral("[ID] IN (SELECT l1.[ID] FROM [ProjectsInfo] l1, [ProjectsInfo] l2 WHERE "
                       "l1.[ID_Deposit] = l2.[ID_Deposit] AND l1.[ID_JobType] = l2.[ID_JobType] "
                       "AND l1.[ID] < l2.[ID])"));
    const QString duplicateJobs =
        QStringLiteral("[ID] IN (SELECT l1.[ID] FROM [GeolJob] l1, [GeolJob] l2 WHERE l1.[ID_Deposit] = "
                       "l2.[ID_Deposit] AND l1.[ID_JobType] = l2.[ID_JobType] AND l1.[ID] < l2.[ID])");
    ImportExecSQL(QStringLiteral("UPDATE [GeolJob] SET [ID_IshodDocument] = NULL WHERE ") + duplicateJobs);
    ImportDeleteRecords(kGeolJob, duplicateJobs);
}

void TDM_ImpExp::CompleteLines()
{
    ImportExecSQL(QStringLiteral(
        "INSERT INTO ProjectsInfo ([ID_Deposit], [ID_JobType], [Title], [LineNum]) SELECT di.[ID], jt.[ID], "
        "jt.[Title], jt.[LineNum] FROM [DepositInfo] di, [JobTypes] jt WHERE jt.ID_JobCategory = 5 AND NOT "
        "EXISTS (SELECT [ID] FROM ProjectsInfo pi WHERE pi.ID_Deposit = di.[ID] AND pi.[ID_JobType] = "
        "jt.[ID])"));
    ImportExecSQL(QStringLiteral(
        "INSERT INTO GeolJob ([ID_Deposit], [ID_JobType], [Title], [LineNum]) SELECT di.[ID], jt.[ID], "
        "jt.[Title], jt.[LineNum] FROM JobTypes jt, DepositInfo di WHERE NOT EXISTS (SELECT ID FROM GeolJob "
        "gj WHERE gj.ID_Deposit = di.[ID] AND gj.ID_JobType = jt.ID) AND jt.ID_JobCategory IN (6, 7, 8)"));
}

int TDM_ImpExp::ImportExecSQL(const QString& statement)
{
    WritePendingRows();
    LogQuery(statement);
    return LogOutcome([&] { return cnDB.Execute(statement); });
}

int TDM_ImpExp::ImportExecBound(const QStringList& parts, const QStringList& literals)
{
    WritePendingRows();
    return ExecBoundHere(parts, literals);
}

int TDM_ImpExp::RunBound(const QStringList& parts, const QStringList& literals,
                         const QVector<TImportStatements::Value>& values)
{
    // The text that is run is what the log shows; without a log it is not even written.
    if (Log::IsOpen())
        LogQuery(parts, literals);
    return ExecuteBound(parts, values);
}

int TDM_ImpExp::RunEntry(const QStringList& parts, const QByteArray& entry,
                         const QVector<TImportStatements::Value>& values)
{
    if (Log::IsOpen())
        WriteQueryEntry(entry);
    return ExecuteBound(parts, values);
}

int TDM_ImpExp::ExecuteBound(const QStringList& parts, const QVector<TImportStatements::Value>& values)
{
    // Rows of one shape have the same statement text with placeholders: it is written once.
    BoundShape& shape = m_boundShapes[parts.at(0)];
    bool same = shape.parts == parts && shape.kinds.size() == values.size();
    for (int i = 0; i < values.size() && same; ++i)
        same = shape.kinds.at(i) == values.at(i).kind;
    if (!same) {
        QStringList placeholders;
        placeholders.reserve(values.size());
        shape.kinds.clear();
        for (const TImportStatements::Value& value : values) {
            placeholders.append(TImportStatements::Placeholder(value));
            shape.kinds.append(value.kind);
        }
        shape.parts = parts;
        shape.sql = Interleave(parts, placeholders);
    }
    return LogOutcome([&] { return m_statements.Execute(shape.sql, values); });
}

bool TDM_ImpExp::MakeValues(const QVector<QVariant>& values, QStringList& literals,
                            QVector<TImportStatements::Value>& bound, QHash<qint64, QString>& dates)
{
    // Texts and whole numbers are bound as they are; their literals are written for the log
    // only. The other values are bound from their literals, as any statement of the import.
    const int count = values.size();
    const bool logged = Log::IsOpen();
    literals.clear();
    if (logged)
        literals.reserve(count);
    bound.resize(count);
    bool bindable = true;
    for (int i = 0; i < count; ++i) {
        const QVariant& value = values.at(i);
        if (TImportStatements::FromVariant(value, &bound[i])) {
            if (logged)
                literals.append(Literal(value, dates));
            continue;
        }
        const QString literal = Literal(value, dates);
        bindable = TImportStatements::FromLiteral(literal, &bound[i]) && bindable;
        if (logged)
            literals.append(literal);
    }
    if (!bindable) {
        literals.clear();
        for (const QVariant& value : values)
            literals.append(Literal(value, dates));
    }
    return bindable;
}

QVector<QVariant> TDM_ImpExp::ValuesOf(const TKeyValCollection& values)
{
    QVector<QVariant> list;
    list.reserve(values.Count());
    for (int i = 0; i < values.Count(); ++i)
        list.append(values.Value(i));
    return list;
}

int TDM_ImpExp::ImportInsertRecord(const QString& table, const TKeyValCollection& values)
{
    WritePendingRows();
    // The new row's id comes from the insert itself: one statement per row.
    return InsertRowHere(InsertParts(table, values), ValuesOf(values), m_dateLiterals);
}

void TDM_ImpExp::AppendRow(const QStringList& parts, const QVector<QVariant>& values)
{
    // The values to bind and the log's entry are made here; the writer's thread runs the
    // statements and writes the entries: the two threads then have about the same to do.
    PostWork(MakeRow(parts, values, m_dateLiterals));
}

TImportRow TDM_ImpExp::MakeRow(const QStringList& parts, const QVector<QVariant>& values,
                               QHash<qint64, QString>& dates)
{
    TImportRow row;
    row.parts = parts;
    QStringList literals;
    if (MakeValues(values, literals, row.values, dates)) {
        if (Log::IsOpen())
            row.entry = QueryEntry(parts, literals);
    } else {
        row.literals = std::move(literals);
    }
    return row;
}

int TDM_ImpExp::RunRow(const TImportRow& row)
{
    if (row.literals.isEmpty())
        return RunEntry(row.parts, row.entry, row.values);
    return RunText(Interleave(row.parts, row.literals));
}

void TDM_ImpExp::PostWork(TImportRow work)
{
    m_rows.push_back(std::move(work));
    if (m_rows.size() >= kRowsPerJob)
        m_writer->Post(std::exchange(m_rows, {}));
}

int TDM_ImpExp::InsertRowHere(const QStringList& parts, const QVector<QVariant>& values,
                              QHash<qint64, QString>& dates)
{
    RunRow(MakeRow(parts, values, dates));
    return static_cast<int>(m_statements.LastInsertId());
}

int TDM_ImpExp::ExecBoundHere(const QStringList& parts, const QStringList& literals)
{
    QVector<TImportStatements::Value> values(literals.size());
    bool bindable = true;
    for (int i = 0; i < literals.size() && bindable; ++i)
        bindable = TImportStatements::FromLiteral(literals.at(i), &values[i]);
    if (!bindable)
        return RunText(Interleave(parts, literals));
    return RunBound(parts, literals, values);
}

void TDM_ImpExp::WritePendingRows()
{
    if (!m_writer)
        return;
    m_writer->Post(std::exchange(m_rows, {}));
    m_writer->Finish();
}

int TDM_ImpExp::WriteRows(const TImportRowWriter::Rows& rows, int first, QString* error)
{
    // Rows of the same statement go into one statement together, as many as the batch takes;
    // a row or work that cannot join the batch has it written first.
    TImportRowBatch batch;
    int batchStart = first;
    const auto writeBatch = [&]() {
        const int failed = WriteBatch(batch, error);
        batch.Clear();
        return failed < 0 ? -1 : batchStart + failed;
    };
    for (int r = first; r < static_cast<int>(rows.size()); ++r) {
        const TImportRow& row = rows[size_t(r)];
        const bool batchable = !row.action && row.literals.isEmpty();
        if (!batch.IsEmpty() && !(batchable && batch.Accepts(row.parts, row.values))) {
            const int failed = writeBatch();
            if (failed >= 0)
                return failed;
        }
        if (batchable && batch.Accepts(row.parts, row.values)) {
            if (batch.IsEmpty())
                batchStart = r;
            batch.Add(row.parts, row.entry, row.values);
            if (batch.IsFull()) {
                const int failed = writeBatch();
                if (failed >= 0)
                    return failed;
            }
            continue;
        }
        // Work, or a row no batch takes (as its text when a value cannot be bound), runs alone.
        try {
            if (row.action)
                row.action();
            else
                RunRow(row);
        } catch (const std::exception& e) {
            *error = ExceptionMessage(e);
            return r;
        }
    }
    return batch.IsEmpty() ? -1 : writeBatch();
}

int TDM_ImpExp::WriteBatch(const TImportRowBatch& rows, QString* error)
{
    const bool logged = Log::IsOpen();
    for (int first = 0; first < rows.Size();) {
        const int count = TImportRowBatch::ChunkSize(rows.Size() - first);
        bool written = false;
        if (count > 1) {
            // A statement that fails changes nothing: its rows are then run one by one, each
            // with the outcome the row alone has (an error of that record, the others written).
            try {
                m_statements.Execute(rows.Statement(count), rows.Values(first, count));
                written = true;
            } catch (const std::exception&) {
                written = false;
            }
        }
        for (int r = first; r < first + count; ++r) {
            if (written) {
                if (logged) {
                    WriteQueryEntry(rows.Entry(r));
                    LogSucceeded(1);
                }
                continue;
            }
            try {
                RunEntry(rows.Parts(), rows.Entry(r), rows.RowValues(r));
            } catch (const std::exception& e) {
                *error = ExceptionMessage(e);
                return r;
            }
        }
        first += count;
    }
    return -1;
}

int TDM_ImpExp::RunText(const QString& statement)
{
    LogQuery(statement);
    return LogOutcome([&] { return m_statements.ExecuteOnce(statement); });
}

QVariant TDM_ImpExp::ImportQueryValue(const QString& query)
{
    WritePendingRows();
    return TDM::FirstValue(cnDB, query);
}

const QStringList& TDM_ImpExp::InsertParts(const QString& table, const TKeyValCollection& values)
{
    // The rows of a record set have the same columns: the text is written again only
    // when they change.
    InsertShape& shape = m_insertShapes[table];
    bool same = shape.names.size() == values.Count();
    for (int i = 0; i < values.Count() && same; ++i)
        same = shape.names.at(i) == values.Name(i);
    if (!same) {
        shape.names.clear();
        for (int i = 0; i < values.Count(); ++i)
            shape.names.append(values.Name(i));
        shape.parts = MakeInsertParts(table, values);
    }
    return shape.parts;
}

QStringList TDM_ImpExp::MakeInsertParts(const QString& table, const TKeyValCollection& values)
{
    const int count = values.Count();
    QStringList parts;
    parts.append(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + values.FieldList() +
                 QStringLiteral(") VALUES ("));
    const QString separator = QStringLiteral(", ");
    for (int i = 1; i < count; ++i)
        parts.append(separator);
    if (count > 0)
        parts.append(QStringLiteral(")"));
    else
        parts.last() += QLatin1Char(')');
    return parts;
}

QString TDM_ImpExp::Literal(const QVariant& value, QHash<qint64, QString>& dates)
{
    // A file holds thousands of the same few dates, and writing one is slow.
    if (value.metaType().id() != QMetaType::QDate || !value.toDate().isValid())
        return SqlValue(value);
    const qint64 day = value.toDate().toJulianDay();
    const auto found = dates.constFind(day);
    if (found != dates.constEnd())
        return *found;
    const QString literal = SqlValue(value);
    dates.insert(day, literal);
    return literal;
}

QVariant TDM_ImpExp::ImportQueryReference(const QString& query)
{
    const auto found = m_references.constFind(query);
    if (found != m_references.constEnd())
        return *found;
    const QVariant value = ImportQueryValue(query);
    m_references.insert(query, value);
    return value;
}

int TDM_ImpExp::ImportDeleteRecords(const QString& table, const QString& condition)
{
    QString statement = QStringLiteral("DELETE FROM ") + table;
    if (!condition.isEmpty())
        statement += QStringLiteral(" WHERE ") + condition;
    return ImportExecSQL(statement);
}
