#include "DM.h"

#include "FileNames.h"
#include "foundation/Clock.h"
#include "foundation/Errors.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"
#include "KeyValCollection.h"
#include "RunFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTimer>

TDM* DM = nullptr;

TDM::TDM(TRunState::Kind kind)
{
    m_state.kind = kind;
    DB.SetWriteAheadLog(true);
    Modified.SetWatcher([this](bool previous, bool now) { ModifiedChanged(previous, now); });
    // Reachable by its name from the start, so that a fatal error during creation can
    // still remove the working folder on the way out.
    DM = this;
    try {
        DataModuleCreate();
    } catch (...) {
        DataModuleDestroy();
        DM = nullptr;
        throw;
    }
}

TDM::~TDM()
{
    DataModuleDestroy();
    if (DM == this)
        DM = nullptr;
}

void TDM::DataModuleCreate()
{
    RunFormats::Install();
    QDir::setCurrent(ProgramFolder());
    WorkFolder = CreateWorkFolder() + QLatin1Char('/');
    // Without the lock the folder only looks unknown to other starts, which leave it alone.
    if (!m_lock.Acquire(WorkFolder))
        WriteLog(QStringLiteral("Не удалось заблокировать рабочую папку ") + WorkFolder);
    ResetWorkingDatabase();
    WriteRunState();
    if (DB.IsConnected())
        FatalError(QStringLiteral("Перед запуском программы установите DM.DB.Connected в False!"));
    if (cnSystem.IsConnected())
        FatalError(QStringLiteral("Перед запуском программы установите DM.cnSystem.Connected в False!"));
    bool opened = OpenDatabaseFile(DB, WorkingDatabasePath());
    if (opened)
        opened = OpenDatabaseFile(cnSystem, ProgramFolder() + QStringLiteral("sys.mdb"));
    if (!opened)
        FatalError(
            QStringLiteral("Не удалось подключиться к базе данных программы! Программа завершена аварийно."));
}

void TDM::DataModuleDestroy()
{
    m_autosave.reset();
    DB.Close();
    cnSystem.Close();
    const QString folder = WorkFolder;
    // The state goes first: a start that looks in while the folder is being removed sees
    // nothing to restore (the user has already answered about unsaved data).
    if (!folder.isEmpty())
        QFile::remove(folder + TRunState::FileName());
    RemoveWorkFolder();
    m_lock.Release();
    // Where an open lock file cannot be removed, the folder goes once the lock is released.
    if (!folder.isEmpty() && QFileInfo::exists(folder))
        RemoveFolderTree(folder);
}

void TDM::ModifiedChanged(bool previous, bool now)
{
    if (now) {
        // The folder's state shows the time of the last change to the minute; rewriting it
        // at most once a minute keeps statements that follow each other cheap.
        const QDateTime time = Clock::Now();
        const bool newMinute = !m_state.lastChange.isValid() ||
                               time.toSecsSinceEpoch() / 60 != m_state.lastChange.toSecsSinceEpoch() / 60;
        m_state.lastChange = time;
        if (!previous || newMinute)
            WriteRunState();
    } else if (previous) {
        WriteRunState();
    }
}

void TDM::WriteRunState()
{
    if (WorkFolder.isEmpty())
        return;
    m_state.modified = Modified;
    m_state.Write(WorkFolder);
}

void TDM::SetSourceFile(const QString& path)
{
    m_state.sourceFile = path;
    WriteRunState();
}

bool TDM::Checkpoint()
{
    if (!DB.IsConnected())
        return false;
    const bool done = DB.Checkpoint();
    WriteRunState();
    return done;
}

void TDM::StartAutosave(int intervalMs)
{
    m_autosave = std::make_unique<QTimer>();
    QObject::connect(m_autosave.get(), &QTimer::timeout, [this] {
        if (Modified)
            Checkpoint();
    });
    m_autosave->start(intervalMs);
}

QString TDM::CreateWorkFolder()
{
    // mkdir either makes a new folder or fails: no other process can slip in between
    // a check and the creation, and the folder is private to the user from the start.
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString base = TempFolder();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = base + QStringLiteral("~form3zk_") + QString::number(RandomFileNumber());
        if (QDir().mkdir(path, ownerOnly))
            return path;
        if (!QFileInfo::exists(path))
            break;
    }
    throw EInOutError(QStringLiteral(
        "Ошибка создания временной директории! Убедитесь, что вы имеете доступ к временной директории!"));
}

void TDM::ResetWorkingDatabase()
{
    const QString target = WorkingDatabasePath();
    if (QFileInfo::exists(target))
        QFile::remove(target);
    if (QFile::copy(ProgramFolder() + QStringLiteral("templates/data_tpl.dat"), target))
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Modified = false;
}

int TDM::ExecSQL(const QString& statement)
{
    LogQuery(statement);
    try {
        const int rows = DB.Execute(statement);
        Modified = true;
        WriteLogRaw(QStringLiteral(" * Запрос выполнен успешно (") + QString::number(rows) +
                    QStringLiteral(" (записей) добавлено/изменено/удалено)"));
        return rows;
    } catch (const Exception&) {
        WriteLogRaw(QStringLiteral("!!! Во время выполнения запроса произошла ошибка !!!"));
        throw;
    }
}

int TDM::InsertRecord(const QString& table, const TKeyValCollection& values)
{
    ExecSQL(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + values.FieldList() +
            QStringLiteral(") VALUES (") + values.ValueList() + QLatin1Char(')'));
    return QueryValue(QStringLiteral("SELECT MAX([ID]) FROM ") + table).toInt();
}

int TDM::DeleteRecords(const QString& table, const QString& condition)
{
    QString statement = QStringLiteral("DELETE FROM ") + table;
    if (!condition.isEmpty())
        statement += QStringLiteral(" WHERE ") + condition;
    return ExecSQL(statement);
}

QVariant TDM::FirstValue(const TConnection& connection, const QString& query)
{
    QSqlQuery result = connection.Select(query);
    if (result.next() && result.record().count() > 0)
        return result.value(0);
    return QVariant();
}

QVariant TDM::QueryValue(const QString& query) const
{
    return FirstValue(DB, query);
}

QVariant TDM::QuerySystemValue(const QString& query) const
{
    return FirstValue(cnSystem, query);
}

bool TDM::QueryRecord(const QString& query, TKeyValCollection& values) const
{
    values.Clear();
    QSqlQuery result = DB.Select(query);
    if (!result.next())
        return false;
    const QSqlRecord record = result.record();
    for (int i = 0; i < record.count(); ++i)
        values.SetValue(record.fieldName(i), result.value(i));
    return true;
}

bool TDM::OpenDatabaseFile(TConnection& connection, const QString& path)
{
    return connection.Open(path);
}

void TDM::RemoveWorkFolder()
{
    if (!WorkFolder.isEmpty())
        RemoveFolderTree(WorkFolder);
    WorkFolder.clear();
}

void TDM::RemoveFolderTree(const QString& path)
{
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            RemoveFolderTree(entry.absoluteFilePath() + QLatin1Char('/'));
        else
            QFile::remove(entry.absoluteFilePath());
    }
    QDir().rmdir(path);
}
