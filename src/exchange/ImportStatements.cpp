/*
 * Binds SQLite statements through the raw sqlite3 handle behind a Qt connection. Attach takes that
 * handle, Prepare compiles each distinct statement text once and keeps it in m_statements until
 * Clear finalizes it, and Run binds one row's values, steps the statement and resets it for the
 * next row. FromLiteral and FromVariant turn the program's literals and variants into Value items,
 * and Placeholder picks the matching marker for the statement text. Failures come out as
 * EDatabaseError carrying the engine's message.
 */
#include "ImportStatements.h"

#include "data/SqlLiterals.h"
#include "foundation/Errors.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Digits from position i on; returns the position after them.
qsizetype SkipDigits(const QString& text, qsizetype i)
{
    while (i < text.size() && IsAsciiDigit(text.at(i)))
        ++i;
    return i;
}

} // namespace

// Every cached statement is finalized here, so none outlives this object.
TImportStatements::~TImportStatements()
{
    Clear();
}

bool TImportStatements::Attach(const QSqlDatabase& db)
{
    // Statements compiled on the previous connection are finalized before the handle changes, and
    // m_db is cleared so a failed attach leaves no connection behind: Compile then throws.
    Clear();
    m_db = nullptr;
    if (!db.isOpen() || !db.driver())
        return false;
    // The driver hands out its native handle as a QVariant; only a variant typed "sqlite3*" holds
    // a pointer that can be read this way, and any other driver gives false.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    m_db = *static_cast<sqlite3* const*>(handle.constData());
    return m_db != nullptr;
}

void TImportStatements::Clear()
{
    for (sqlite3_stmt* statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
}

bool TImportStatements::FromLiteral(const QString& literal, Value* value)
{
    // The check is case-sensitive: "null" falls through and, being neither quoted nor a number,
    // returns false.
    if (literal == QLatin1String("NULL")) {
        *value = Value();
        return true;
    }
    const qsizetype size = literal.size();
    if (size >= 2 && literal.front() == QLatin1Char('\'') && literal.back() == QLatin1Char('\'')) {
        const QStringView inner = QStringView(literal).mid(1, size - 2);
        // Nothing to undouble, so the inner text is taken as it stands: 'abc' gives abc.
        if (!inner.contains(QLatin1Char('\''))) {
            value->kind = Value::Kind::Text;
            value->text = inner.toUtf8();
            return true;
        }
        // Inside the quotes every quote is doubled.
        QString text;
        text.reserve(size - 2);
        // Keeps one quote of each doubled pair: 'it''s' gives it's. A lone quote inside, or one
        // that is the last inner character, is no literal the program writes and returns false.
        for (qsizetype i = 1; i < size - 1; ++i) {
            const QChar c = literal.at(i);
            if (c == QLatin1Char('\'')) {
                if (i + 1 >= size - 1 || literal.at(i + 1) != QLatin1Char('\''))
                    return false;
                ++i;
            }
            text.append(c);
        }
        value->kind = Value::Kind::Text;
        value->text = text.toUtf8();
        return true;
    }
    // "-12", "12.5", "1.5E-5": the engine reads a whole number that fits as an integer,
    // anything else as a decimal number.
    qsizetype i = literal.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = i;
    i = SkipDigits(literal, i);
    if (i == digits)
        return false;
    bool whole = true;
    if (i < size && literal.at(i) == QLatin1Char('.')) {
        const qsizetype fraction = i + 1;
        i = SkipDigits(literal, fraction);
        // A point needs digits after it: "12." returns false.
        if (i == fraction)
            return false;
        whole = false;
    }
    // An exponent needs digits after an optional sign, so "1E" and "1E+" return false; any
    // exponent makes the number decimal even when its value is whole, so "1E3" is bound as Real.
    if (i < size && (literal.at(i) == QLatin1Char('E') || literal.at(i) == QLatin1Char('e'))) {
        ++i;
        if (i < size && (literal.at(i) == QLatin1Char('-') || literal.at(i) == QLatin1Char('+')))
            ++i;
        const qsizetype exponent = i;
        i = SkipDigits(literal, exponent);
        if (i == exponent)
            return false;
        whole = false;
    }
    // Anything left over, such as "12abc" or "1.5.2", rejects the literal.
    if (i != size)
        return false;
    bool fits = false;
    // A whole literal that overflows qlonglong fails toLongLong and, like every decimal, keeps its
    // digits as text: "99999999999999999999" becomes Real and is converted by the engine through
    // CAST(? AS REAL).
    const qlonglong integer = whole ? literal.toLongLong(&fits) : 0;
    if (fits) {
        value->kind = Value::Kind::Integer;
        value->integer = integer;
    } else {
        value->kind = Value::Kind::Real;
        value->text = literal.toLatin1();
    }
    return true;
}

bool TImportStatements::FromVariant(const QVariant& variant, Value* value)
{
    *value = Value();
    // The value was reset to Null above, so an invalid or null variant gives Null, and a rejected
    // type also leaves Null behind.
    if (!variant.isValid() || variant.isNull())
        return true;
    // Only QString and int are handled; every other type, qlonglong and double among them, returns
    // false.
    switch (variant.metaType().id()) {
    case QMetaType::QString: {
        // SqlValue quotes the trimmed text, and an empty one is NULL.
        const QString text = TrimBlanks(*static_cast<const QString*>(variant.constData()));
        // A string that is all blanks trims to empty and stays Null.
        if (!text.isEmpty()) {
            value->kind = Value::Kind::Text;
            value->text = text.toUtf8();
        }
        return true;
    }
    case QMetaType::Int:
        value->kind = Value::Kind::Integer;
        value->integer = *static_cast<const int*>(variant.constData());
        return true;
    default:
        return false;
    }
}

QString TImportStatements::Placeholder(const Value& value)
{
    // A Real carries its digits as text, so the cast makes the engine store a number rather than
    // that text.
    return value.kind == Value::Kind::Real ? QStringLiteral("CAST(? AS REAL)") : QStringLiteral("?");
}

sqlite3_stmt* TImportStatements::Compile(const QString& sql)
{
    // Compiling without an attached connection throws instead of calling the engine with a null
    // handle.
    if (!m_db)
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    // A text that compiles to no statement, such as whitespace or a comment alone, returns
    // SQLITE_OK with a null statement and is treated as a failure as well.
    if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &statement, nullptr) !=
            SQLITE_OK ||
        !statement) {
        sqlite3_finalize(statement);
        Fail();
    }
    return statement;
}

sqlite3_stmt* TImportStatements::Prepare(const QString& sql)
{
    // The cache is keyed by the full statement text, so rows of one table and column set share one
    // compiled statement; a statement that fails to compile throws before the insert and is never
    // cached.
    const auto found = m_statements.constFind(sql);
    if (found != m_statements.constEnd())
        return *found;
    sqlite3_stmt* statement = Compile(sql);
    m_statements.insert(sql, statement);
    return statement;
}

void TImportStatements::Fail() const
{
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

int TImportStatements::Run(sqlite3_stmt* statement, const QVector<Value>& values)
{
    // A mismatch throws before binding: sqlite3_reset leaves bindings in place, so an unbound
    // parameter would keep the value bound for an earlier row.
    if (sqlite3_bind_parameter_count(statement) != values.size())
        throw EDatabaseError(QStringLiteral("Число значений не совпадает с числом параметров запроса"));
    // The texts stay alive until the statement has been reset below.
    int rc = SQLITE_OK;
    for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
        const Value& value = values.at(i);
        switch (value.kind) {
        case Value::Kind::Null:
            rc = sqlite3_bind_null(statement, i + 1);
            break;
        case Value::Kind::Integer:
            rc = sqlite3_bind_int64(statement, i + 1, value.integer);
            break;
        case Value::Kind::Real:
        case Value::Kind::Text:
            rc = sqlite3_bind_text(statement, i + 1, value.text.constData(),
                                   static_cast<int>(value.text.size()), SQLITE_STATIC);
            break;
        }
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            rc = SQLITE_DONE; // a statement of the import returns no rows
    }
    // The engine's message is read before the reset, and the reset leaves the cached statement
    // ready for the next row.
    if (rc != SQLITE_DONE) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
        throw EDatabaseError(error);
    }
    // Read before the reset; an INSERT of one row gives 1.
    const int rows = sqlite3_changes(m_db);
    sqlite3_reset(statement);
    return rows;
}

int TImportStatements::Execute(const QString& sql, const QVector<Value>& values)
{
    return Run(Prepare(sql), values);
}

int TImportStatements::ExecuteOnce(const QString& sql)
{
    // The one-off statement is never cached and is finalized on both the normal and the throwing
    // path.
    sqlite3_stmt* statement = Compile(sql);
    try {
        const int rows = Run(statement, {});
        sqlite3_finalize(statement);
        return rows;
    } catch (...) {
        sqlite3_finalize(statement);
        throw;
    }
}

qint64 TImportStatements::LastInsertId() const
{
    // Without an attached connection this gives 0.
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}
