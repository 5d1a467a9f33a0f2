#pragma once

#include <QPalette>
#include <QTableView>
#include <QTimer>

class TBandHeaderView;
class TLicenceCellDelegate;
class TLicenceTableModel;

// One table of the licence sheet: as tall as its rows (cells grow to show their whole
// text, the page scrolls, never the table), columns sharing the width, the title column
// out of the focus. Tab and Shift+Tab move from cell to cell and, at the table's ends,
// hand the focus on (LeaveForward, LeaveBackward); Enter moves to the next cell.
class TLicenceGrid : public QTableView
{
    Q_OBJECT
public:
    TLicenceGrid(TLicenceTableModel* model, TBandHeaderView* header, QWidget* parent = nullptr);

    TLicenceTableModel* Model() const { return m_model; }
    TLicenceCellDelegate* Delegate() const { return m_delegate; }
    TBandHeaderView* BandHeader() const { return m_header; }

    // The first and last cells that take the focus (invalid in an empty table).
    QModelIndex FirstCell() const;
    QModelIndex LastCell() const;
    // Moves to the next or previous cell that takes the focus; at an end, with leaveAtEnds,
    // signals that the focus should go on to the next control instead.
    void MoveCell(bool forward, bool leaveAtEnds);
    // Takes the focus on the first cell of the first row, or the last cell of the last row.
    void EnterFirst();
    void EnterLast();

    // A cell editor is open.
    bool IsCellEditing() const;
    // Hands an open cell editor's text to the model and closes it; false when refused.
    bool CommitCellEditor();
    // Closes an open cell editor without handing its text over.
    void DiscardCellEditor();

    bool HasFocusWithin() const;
    // Shows the selection twice in the alarm colour (a failed check).
    void Flash();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void LeaveForward();
    void LeaveBackward();

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    QList<QModelIndex> FocusCells() const;
    void FitToContents();
    void FitRows(int first, int last);
    int ContentHeight() const;
    void ShowCurrentOnPage();
    void FlashStep();

    TLicenceTableModel* m_model;
    TBandHeaderView* m_header;
    TLicenceCellDelegate* m_delegate;
    QTimer m_flashTimer;
    QPalette m_ownPalette;
    int m_flashStep = 0;
    bool m_flashing = false;
    bool m_pressRefused = false; // the release of a press that was refused is dropped too
};
