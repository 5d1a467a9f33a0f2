#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

struct sqlite3;
struct sqlite3_stmt;
class QSqlDatabase;
class QVariant;

// The import's statements compiled once per shape and run again with the values of each
// row: an import inserts tens of thousands of rows of a few shapes, and compiling a new
// statement text for every row cost more than the insert itself.
//
// Values are given as the SQL literals the program writes (SqlValue) and are bound as the
// very values the engine reads from those literals, so a row comes out the same as from
// the literal statement: a quoted text is bound as that text, a whole number as an integer,
// a decimal number as its text converted by the engine ("CAST(? AS REAL)", the conversion
// the engine applies to a decimal literal).
class TImportStatements
{
public:
    struct Value
    {
        enum class Kind
        {
            Null,
            Integer,
            Real,
            Text
        };
        Kind kind = Kind::Null;
        qint64 integer = 0;
        QByteArray text; // UTF-8: the text, or the digits of a decimal number
    };

    TImportStatements() = default;
    ~TImportStatements();
    TImportStatements(const TImportStatements&) = delete;
    TImportStatements& operator=(const TImportStatements&) = delete;

    // Works on the open connection db from now on; false when it is no SQLite connection.
    bool Attach(const QSqlDatabase& db);
    // Releases every compiled statement; needed before the connection is closed.
    void Clear();

    // The value a literal of SqlValue stands for: NULL, a quoted text, a whole or a
    // decimal number. False for anything else (the caller runs the literal text instead).
    static bool FromLiteral(const QString& literal, Value* value);
    // The value FromLiteral makes of SqlValue(variant), found without writing the literal,
    // for no value, texts and whole numbers of int size; false for the other kinds.
    static bool FromVariant(const QVariant& variant, Value* value);
    // The placeholder of a value in a statement's text.
    static QString Placeholder(const Value& value);

    // Runs sql, whose "?" placeholders take values in order; returns the number of rows
    // the statement changed. EDatabaseError with the engine's text when it fails.
    int Execute(const QString& sql, const QVector<Value>& values);
    // Runs sql, a statement without placeholders that is not kept compiled; returns the number
    // of rows it changed. EDatabaseError with the engine's text when it fails.
    int ExecuteOnce(const QString& sql);
    // The row id of the last row inserted through the connection.
    qint64 LastInsertId() const;

private:
    // A new compiled statement of sql; EDatabaseError when it does not compile.
    sqlite3_stmt* Compile(const QString& sql);
    // The compiled statement of sql, kept for the next rows.
    sqlite3_stmt* Prepare(const QString& sql);
    // Binds the values, runs the statement and resets it; the number of rows changed.
    int Run(sqlite3_stmt* statement, const QVector<Value>& values);
    [[noreturn]] void Fail() const;

    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
};
