#include "Connection.h"

#include "foundation/Errors.h"
#include "RunFormats.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <cstring>

namespace {

QAtomicInt g_connectionCounter;

// SQLite's own NOCASE folds ASCII only; the program compares Cyrillic keys and names
// (licence keys, exchange field names, subjects) without regard to case as well.
int CompareNoCase(void*, int length1, const void* text1, int length2, const void* text2)
{
    // Sorting by a name meets the same name over and over: equal bytes need no conversion.
    if (length1 == length2 && std::memcmp(text1, text2, static_cast<size_t>(length1)) == 0)
        return 0;
    const QString a = QString::fromUtf8(static_cast<const char*>(text1), length1);
    const QString b = QString::fromUtf8(static_cast<const char*>(text2), length2);
    const int result = a.compare(b, Qt::CaseInsensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void UnicodeCase(sqlite3_context* context, int argc, sqlite3_value** argv, bool upper)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString text = QString::fromUtf16(data, bytes / 2);
    const QString folded = upper ? text.toUpper() : text.toLower();
    sqlite3_result_text16(context, folded.utf16(), static_cast<int>(folded.size() * 2), SQLITE_TRANSIENT);
}

void UpperFunction(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    UnicodeCase(c, argc, argv, true);
}
void LowerFunction(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    UnicodeCase(c, argc, argv, false);
}

// Whether text is a plain "yyyy-MM-dd" of the stored years: it is its own ISO text, and the
// statements of the reports meet it for nearly every row.
bool IsPlainStoredDate(const char16_t* text, int length)
{
    return length == 10 && text[4] == u'-' && RunFormats::StoredDay(QStringView(text, length)).isValid();
}

// STOREDDATE(x): a stored date as the program reads it (RunFormats::VariantToDateTime), as
// ISO text, or NULL when it is no date, so that statements and the program agree on which
// values are dates (SQLite's own date functions read numbers as Julian days).
void StoredDateFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    if (IsPlainStoredDate(data, bytes / 2)) {
        sqlite3_result_text16(context, data, bytes, SQLITE_TRANSIENT);
        return;
    }
    // Read as a day where it has no time of day: no local date and time is made for it.
    const QVariant when = RunFormats::VariantToStoredDate(QString::fromUtf16(data, bytes / 2));
    if (when.isNull()) {
        sqlite3_result_null(context);
        return;
    }
    const QString iso = when.metaType().id() == QMetaType::QDate
                            ? when.toDate().toString(Qt::ISODate)
                            : RunFormats::DateTimeToIso(when.toDateTime());
    sqlite3_result_text16(context, iso.utf16(), static_cast<int>(iso.size() * 2), SQLITE_TRANSIENT);
}

void RegisterFunctions(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    if (!sqlite)
        return;
    // Registered for UTF-8, the databases' own encoding, so that it takes the place of the
    // built-in NOCASE rather than standing beside it.
    sqlite3_create_collation(sqlite, "NOCASE", SQLITE_UTF8, nullptr, CompareNoCase);
    sqlite3_create_function(sqlite, "UPPER", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, UpperFunction,
                            nullptr, nullptr);
    sqlite3_create_function(sqlite, "LOWER", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, LowerFunction,
                            nullptr, nullptr);
    sqlite3_create_function(sqlite, "STOREDDATE", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                            StoredDateFunction, nullptr, nullptr);
}

// Files the program only reads or rebuilds wholesale need no durability of their own; the
// working database keeps a write-ahead log, synced at checkpoints, so that a kill at any
// moment leaves it consistent and a checkpoint leaves it complete on disk.
bool ConfigureJournal(QSqlQuery& query, bool writeAheadLog)
{
    if (!writeAheadLog)
        return query.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    // A folder that cannot hold the log's shared memory keeps the rollback journal.
    query.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    return query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
}

} // namespace

TConnection::TConnection()
    : m_name(QStringLiteral("stat3zk_connection_%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

TConnection::~TConnection()
{
    Close();
    QSqlDatabase::removeDatabase(m_name);
}

bool TConnection::Open(const QString& path)
{
    Close();
    m_path = path;
    if (!QFileInfo(path).isFile())
        return false; // SQLite would create a missing file; the program must refuse it
    QSqlDatabase db = QSqlDatabase::contains(m_name)
                          ? QSqlDatabase::database(m_name, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    RegisterFunctions(db);
    QSqlQuery check(db);
    // Opening is lazy in SQLite: reading the schema tells a database from a foreign file.
    if (!check.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) ||
        !ConfigureJournal(check, m_writeAheadLog)) {
        check = QSqlQuery();
        db.close();
        return false;
    }
    return true;
}

void TConnection::Close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isOpen())
        return;
    if (m_writeAheadLog) {
        // Folds the log back into the file; when the engine refuses (a statement still
        // open), closing still copies the log back, only the file's mode stays.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    db.close();
}

bool TConnection::Checkpoint() const
{
    if (!IsConnected())
        return false;
    QSqlQuery query(Database());
    // Passive: it never waits for the program's own open statements, it copies what it can.
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) || !query.next())
        return false;
    return query.value(0).toInt() == 0;
}

bool TConnection::IsConnected() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase TConnection::Database() const
{
    if (!QSqlDatabase::contains(m_name))
        return QSqlDatabase();
    return QSqlDatabase::database(m_name, false);
}

QString TConnection::ErrorText(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

QSqlQuery TConnection::Select(const QString& sql) const
{
    if (!IsConnected())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw EDatabaseError(ErrorText(query));
    return query;
}

int TConnection::Execute(const QString& sql) const
{
    if (!IsConnected())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    QSqlQuery query(Database());
    if (!query.exec(sql))
        throw EDatabaseError(ErrorText(query));
    return query.numRowsAffected();
}
