#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantHash>

// What the tables of the licence sheet share: rows read for one licence with bound values,
// "---" for empty values, entry through the program's conversions with its messages,
// rounding by job type, per-cell editability and the silver cells. Edits stay in memory
// until Post, which writes each changed row by its own primary key with bound values.
// Every change of a value sets the data module's Modified flag.
class TLicenceTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class TKind
    {
        Title,  // the row's title: read-only, takes no focus
        Text,   // free text
        Date,   // dd.MM.yyyy, years 1950 to 2999
        Number, // floating-point value entered through the table's pattern
    };
    struct TColumn
    {
        QString field; // the row's value shown in the column
        TKind kind = TKind::Number;
        QString heading; // the column's own heading (tables that show plain headings)
        int weight = 1;  // share of the table's width
    };

    explicit TLicenceTableModel(QList<TColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The name the table goes by in messages.
    virtual QString Caption() const = 0;

    // Reading. Open with a null id leaves the table empty.
    void Open(const QVariant& licenceId);
    bool IsOpen() const { return m_open; }
    QVariant LicenceId() const { return m_licenceId; }
    // Re-reads the rows; rows that are still there keep their place in views.
    void Reload();
    // Forgets the rows (pending edits included).
    void Close();

    // Writing. IsEditing: a row was changed or added and not written yet.
    bool IsEditing() const;
    // Writes every changed row in one transaction. On failure nothing is written, the edits
    // stay, and (when showError) the error is shown; false then.
    bool Post(bool showError = true);
    // Drops the pending edits and re-reads the rows.
    void CancelEdits();
    // Posts when editing; a failed post shows its error and cancels the edits. Then closes.
    bool CloseTable();

    // Entry of a cell's text, as the cell editor hands it over.
    QString EditText(const QModelIndex& index) const;
    // The value the text stands for; false with the message when the entry is refused.
    bool CheckEntry(const QModelIndex& index, const QString& text, QVariant* value, QString* message) const;
    // Checks and stores the entry; a refused one is announced and changes nothing.
    bool SetEntry(const QModelIndex& index, const QString& text);
    // The pattern that limits typing in the column's editor (empty: none) and its length.
    virtual QString EntryPattern(int column) const;
    virtual int MaxLength(int column) const;

    // Cells that cannot be edited (by the row's job type) and cells painted silver (by position).
    virtual bool IsReadOnly(int row, int column) const;
    virtual bool IsSilver(int row, int column) const;
    // Decimal places a value of the row is rounded to; -1: not rounded.
    virtual int Decimals(int row) const;

    const QList<TColumn>& Columns() const { return m_columns; }
    int ColumnOf(const QString& field) const;
    QVariant Value(int row, const QString& field) const;
    // The text a cell shows.
    QString DisplayText(int row, int column) const;

    // value rounded to decimals places, halves going to the even neighbour.
    static double RoundHalfEven(double value, int decimals);

    static QColor TitleBackground();
    static QColor SilverBackground();

    static const QString kRefusedNumber;
    static const QString kBadDate;
    static const QString kDateOutOfRange;

signals:
    // The rows were written to the database.
    void Posted();

protected:
    struct TRow
    {
        QVariantHash values;
        QSet<QString> changed; // fields to write
        bool inserted = false; // a new row not yet in the database
    };

    // The statement that reads the rows, with the parameter :ID_License. Its column "ID" is
    // the row's own key (null when the row does not exist yet).
    virtual QString SelectStatement() const = 0;
    virtual QString TableName() const = 0;
    virtual QString TitleOf(const TRow& row) const;
    // Checks text entered into a Text column; the value to store is set when accepted.
    virtual bool CheckText(int column, const QString& text, QVariant* value, QString* message) const;
    // Runs after a value of the row changed through entry.
    virtual void ValueChanged(int row, const QString& field);
    // The fields and values a row without key is created with (the changed values follow).
    virtual void InsertValues(const TRow& row, QStringList* fields, QVariantList* values) const;
    // Last look at a row before it is written; false with the message stops the post.
    virtual bool PrepareRow(TRow& row, QString* message) const;

    // Stores a value in memory: the row starts editing and the data counts as modified.
    void SetValue(int row, const QString& field, const QVariant& value);
    void AppendRow(const TRow& row);
    void RemoveRow(int row);
    const TRow& Row(int row) const { return m_rows.at(row); }
    int JobType(int row) const;
    // "title, unit" when both are filled, else the title.
    static QString TitleWithUnit(const QVariant& title, const QVariant& unit);

private:
    bool IsCell(const QModelIndex& index) const;
    QList<TRow> ReadRows() const;
    bool WriteRow(TRow& row, QString* message, QString* details) const;
    static bool SameValue(const QVariant& a, const QVariant& b);
    static QVariant StoredForm(const QVariant& value);

    QList<TColumn> m_columns;
    QList<TRow> m_rows;
    QVariant m_licenceId;
    bool m_open = false;
};
