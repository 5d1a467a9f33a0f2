#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

// The subjects of the Russian Federation (`sSub`) as the subjects window edits them: every
// row, sorted by series. Delivered rows (ID below 1000) are read-only. One row at a time can
// be pending (edited or appended, not stored yet): its cells live in a buffer until Post
// checks and stores it. Failed checks and refused deletions are shown with ShowError and
// leave the row as it was. Every store and deletion marks the working data as modified.
class TSubjectsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        colSeries,
        colName,
        ColumnCount
    };
    // Rows from this ID on are the user's; below it they came with the program.
    static constexpr int kFirstUserId = 1000;

    explicit TSubjectsModel(QObject* parent = nullptr);

    // Reads the whole table again; a pending row is dropped.
    void Open();
    // Forgets every row (the window is hidden).
    void Close();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Puts the row into editing (posting another pending row first) and changes the buffer.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The ID a new subject gets: the larger of 1000 and one above the largest ID.
    static int NextId();

    // Posts a pending row, then appends a new one with the next ID; its row, or -1 when the
    // pending row could not be posted.
    int Append();
    // Checks and stores the pending row (an appended row that holds no change is dropped);
    // true when nothing is pending afterwards.
    bool Post();
    // Drops the pending row's changes (an appended row disappears).
    void Cancel();
    // Deletes a stored row after the checks that protect delivered and used subjects.
    bool DeleteRow(int row);

    bool IsPending() const { return m_pendingRow >= 0; }
    bool IsInserting() const { return m_pendingRow >= 0 && m_inserting; }
    int PendingRow() const { return m_pendingRow; }
    QVariant IdAt(int row) const;
    QString NameAt(int row) const;
    bool IsUserRow(int row) const;
    // Whether anything was stored or deleted since the table was opened.
    bool Changed() const { return m_changed; }

private:
    bool SetCell(const QModelIndex& index, const QVariant& value, int role);
    struct Row
    {
        int id = 0;
        QString name;
        QString series;
        bool seriesNull = true;
    };
    const Row& Shown(int row) const;
    // Where a row belongs in series order, counted without the row itself.
    int SortedPosition(const Row& row, int except) const;
    bool CheckRow(Row& row) const;
    void StoreRow(const Row& row, bool inserting);

    QList<Row> m_rows;
    Row m_buffer;
    int m_pendingRow = -1;
    bool m_inserting = false;
    bool m_modified = false; // the pending row holds a change
    bool m_changed = false;
};
