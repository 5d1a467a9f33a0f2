/*
 * Drives a licence table view that is as tall as its rows and is navigated cell by cell.
 * FocusCells lists the enabled cells in Tab order, and MoveCell steps through that list, emitting
 * LeaveForward or LeaveBackward past either end. Moving away from an open editor goes through the
 * delegate, which hands the entry to the model first. A refused press sets m_pressRefused so its
 * release is dropped too. FitToContents shares the viewport width by column weight and refits the
 * rows, and sizeHint reports the whole content height so the enclosing scroll area does the
 * scrolling. Flash blinks the selection red on a timer.
 */
#include "LicenceGrid.h"

#include "BandHeaderView.h"
#include "foundation/Guarded.h"
#include "LicenceCellDelegate.h"
#include "LicenceTableModel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>

TLicenceGrid::TLicenceGrid(TLicenceTableModel* model, TBandHeaderView* header, QWidget* parent)
    : QTableView(parent), m_model(model), m_header(header), m_delegate(new TLicenceCellDelegate(this))
{
    setHorizontalHeader(header);
    setModel(model);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are at least one text line plus 6 pixels tall; resizeRowsToContents can make wrapped
    // rows taller but not shorter than this.
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 6);
    // No scroll bars: the table asks for its full height and the page around it scrolls.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets typing in a selected cell open its editor with that key.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setSortingEnabled(false);
    setDragEnabled(false);
    setAcceptDrops(false);
    setCornerButtonEnabled(false);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // 100 ms per step; the four steps give two red blinks in about 400 ms.
    m_flashTimer.setInterval(100);
    connect(&m_flashTimer, &QTimer::timeout, this, Guarded(this, &TLicenceGrid::FlashStep));

    connect(model, &QAbstractItemModel::modelReset, this, Guarded(this, &TLicenceGrid::FitToContents));
    connect(model, &QAbstractItemModel::rowsInserted, this, Guarded(this, &TLicenceGrid::FitToContents));
    connect(model, &QAbstractItemModel::rowsRemoved, this, Guarded(this, &TLicenceGrid::FitToContents));
    // Only the rows a change touched are refitted; the roles are ignored.
    connect(model, &QAbstractItemModel::dataChanged, this,
            Guarded([this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&) {
                FitRows(topLeft.row(), bottomRight.row());
            }));
}

QList<QModelIndex> TLicenceGrid::FocusCells() const
{
    QList<QModelIndex> cells;
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = m_model->index(r, c);
            // A cell takes the focus only when the model marks it enabled; the loop order, row by
            // row and left to right, is the Tab order.
            if (m_model->flags(index) & Qt::ItemIsEnabled)
                cells.append(index);
        }
    return cells;
}

QModelIndex TLicenceGrid::FirstCell() const
{
    const int columns = m_model->columnCount();
    // Checking rowCount in the loop condition returns an invalid index for an empty table.
    for (int c = 0; m_model->rowCount() > 0 && c < columns; ++c) {
        const QModelIndex index = m_model->index(0, c);
        if (m_model->flags(index) & Qt::ItemIsEnabled)
            return index;
    }
    return {};
}

QModelIndex TLicenceGrid::LastCell() const
{
    const int last = m_model->rowCount() - 1;
    for (int c = m_model->columnCount() - 1; last >= 0 && c >= 0; --c) {
        const QModelIndex index = m_model->index(last, c);
        if (m_model->flags(index) & Qt::ItemIsEnabled)
            return index;
    }
    return {};
}

void TLicenceGrid::MoveCell(bool forward, bool leaveAtEnds)
{
    const QList<QModelIndex> cells = FocusCells();
    // A current cell that is invalid or disabled is not in the list and gives -1.
    const int at = static_cast<int>(cells.indexOf(currentIndex()));
    // With 5 cells and no current one, forward picks 0 and backward picks 4; from 4, forward gives
    // 5, which is past the end.
    const int next = at < 0 ? (forward ? 0 : static_cast<int>(cells.size()) - 1) : at + (forward ? 1 : -1);
    // Enter passes leaveAtEnds false, so at the last cell it stays put.
    if (next < 0 || next >= cells.size()) {
        if (leaveAtEnds) {
            if (forward)
                emit LeaveForward();
            else
                emit LeaveBackward();
        }
        return;
    }
    setCurrentIndex(cells.at(next));
}

void TLicenceGrid::EnterFirst()
{
    setCurrentIndex(FirstCell());
    setFocus(Qt::OtherFocusReason);
    // currentChanged ran before the table had the focus and skipped scrolling, so the page is
    // scrolled here.
    ShowCurrentOnPage();
}

void TLicenceGrid::EnterLast()
{
    setCurrentIndex(LastCell());
    setFocus(Qt::OtherFocusReason);
    ShowCurrentOnPage();
}

bool TLicenceGrid::IsCellEditing() const
{
    // The delegate's pointer turns null once the editor widget is deleted.
    return m_delegate->Editor() != nullptr;
}

bool TLicenceGrid::CommitCellEditor()
{
    if (!IsCellEditing())
        return true;
    // A refused entry leaves the editor open and the cell current.
    if (!m_delegate->CommitEditor())
        return false;
    m_delegate->CloseEditor();
    return true;
}

void TLicenceGrid::DiscardCellEditor()
{
    m_delegate->CloseEditor();
}

bool TLicenceGrid::HasFocusWithin() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

// Always returns true, so Qt's own focus chain is never used from here; leaving the table happens
// only through the Leave signals.
bool TLicenceGrid::focusNextPrevChild(bool next)
{
    RunGuarded([&] { MoveCell(next, true); });
    return true;
}

void TLicenceGrid::keyPressEvent(QKeyEvent* event)
{
    // Moving to another cell hands an open entry over, which may fail.
    RunGuarded([&] {
        // Ctrl and Alt combinations go to QTableView untouched.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            switch (event->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                // Only Tab without Shift moves forward; Shift+Tab and Backtab move back.
                MoveCell(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier), true);
                event->accept();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // While an editor is open, Enter is left to QTableView.
                if (state() != QAbstractItemView::EditingState) {
                    MoveCell(true, false);
                    event->accept();
                    return;
                }
                break;
            default:
                break;
            }
        }
        QTableView::keyPressEvent(event);
    });
}

void TLicenceGrid::mousePressEvent(QMouseEvent* event)
{
    RunGuarded([&] {
        // A click on another cell hands the open entry over first; a refused entry keeps its cell.
        if (IsCellEditing() && indexAt(event->position().toPoint()) != m_delegate->EditorIndex()) {
            // When the focus-out has already refused this entry, it is not handed over a second
            // time for the same click.
            if (m_delegate->RefusedJustNow() || !m_delegate->CommitEditor()) {
                if (QLineEdit* editor = m_delegate->Editor())
                    editor->setFocus(Qt::OtherFocusReason);
                // The matching release is dropped as well, so the base view never sees half a
                // click.
                m_pressRefused = true;
                event->accept();
                return;
            }
            m_delegate->CloseEditor();
        }
        QTableView::mousePressEvent(event);
    });
}

void TLicenceGrid::mouseReleaseEvent(QMouseEvent* event)
{
    RunGuarded([&] {
        if (m_pressRefused) {
            m_pressRefused = false;
            event->accept();
            return;
        }
        QTableView::mouseReleaseEvent(event);
    });
}

void TLicenceGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Column widths and wrapped row heights depend on the viewport width, so every resize refits.
    FitToContents();
}

void TLicenceGrid::focusInEvent(QFocusEvent* event)
{
    RunGuarded([&] {
        QTableView::focusInEvent(event);
        // Entering by Tab lands on the first focus cell and by Shift+Tab on the last; other
        // reasons keep the current cell.
        if (event->reason() == Qt::TabFocusReason)
            setCurrentIndex(FirstCell());
        else if (event->reason() == Qt::BacktabFocusReason)
            setCurrentIndex(LastCell());
        // Repaints because the delegate shows the selection only while the table has the focus.
        viewport()->update();
    });
}

void TLicenceGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TLicenceGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    RunGuarded([&] {
        QTableView::currentChanged(current, previous);
        // Scrolls only while focused, so model resets and programmatic moves leave the page where
        // it is.
        if (HasFocusWithin())
            ShowCurrentOnPage();
    });
}

void TLicenceGrid::ShowCurrentOnPage()
{
    // The table never scrolls itself: the page it lies on shows the current cell.
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* page = qobject_cast<QScrollArea*>(w);
        // An ancestor scroll area counts only when the table lies inside its content widget.
        if (!page || !page->widget() || !page->widget()->isAncestorOf(this))
            continue;
        const QRect cell = visualRect(current);
        const QPoint center = viewport()->mapTo(page->widget(), cell.center());
        // The vertical margin of half the cell height plus 4 keeps the whole cell visible: a
        // 30-pixel cell gets a 19-pixel margin around its centre.
        page->ensureVisible(center.x(), center.y(), 0, cell.height() / 2 + 4);
        return;
    }
}

void TLicenceGrid::FitToContents()
{
    const int width = viewport()->width();
    const int columns = m_model->columnCount();
    if (width > 0 && columns > 0) {
        int weights = 0;
        for (const auto& column : m_model->Columns())
            weights += column.weight;
        int used = 0;
        for (int c = 0; c < columns; ++c) {
            const int size =
                c == columns - 1 ? width - used : width * m_model->Columns().at(c).weight / qMax(1, weights);
            // Only changed sections are resized, which avoids needless header updates.
            if (horizontalHeader()->sectionSize(c) != size)
                horizontalHeader()->resizeSection(c, size);
            used += size;
        }
    }
    // Wrapping depends on the new widths, so rows are refitted after them, and the layout is told
    // that sizeHint changed.
    resizeRowsToContents();
    updateGeometries();
    updateGeometry();
}

void TLicenceGrid::FitRows(int first, int last)
{
    // The range is clamped to the existing rows; a first row below 0 starts at 0.
    for (int r = qMax(0, first); r <= last && r < m_model->rowCount(); ++r)
        resizeRowToContents(r);
    updateGeometry();
}

int TLicenceGrid::ContentHeight() const
{
    int height = 2 * frameWidth();
    if (!horizontalHeader()->isHidden())
        height += horizontalHeader()->sizeHint().height();
    const int rows = m_model->rowCount();
    for (int r = 0; r < rows; ++r)
        height += rowHeight(r);
    // Reserves one default-height line for an empty table.
    if (rows == 0)
        height += verticalHeader()->defaultSectionSize(); // an empty table still shows a line
    return height;
}

QSize TLicenceGrid::sizeHint() const
{
    // The height comes from the content, so the layout gives the table all its rows; the width
    // stays QTableView's.
    return QSize(QTableView::sizeHint().width(), ContentHeight());
}

QSize TLicenceGrid::minimumSizeHint() const
{
    return QSize(QTableView::minimumSizeHint().width(), ContentHeight());
}

void TLicenceGrid::Flash()
{
    // The palette is saved only when no flash is running; otherwise a restart mid-flash would save
    // the red palette as the table's own.
    if (!m_flashing)
        m_ownPalette = palette();
    m_flashing = true;
    m_flashStep = 0;
    // The first step runs at once, so red appears without waiting for the timer.
    FlashStep();
    m_flashTimer.start();
}

void TLicenceGrid::FlashStep()
{
    // Steps 0 and 2 show red and steps 1 and 3 restore; after step 3 the counter reaches 4 and the
    // timer stops on the table's own palette.
    if (m_flashStep % 2 == 0) {
        QPalette alarm = m_ownPalette;
        alarm.setColor(QPalette::Highlight, QColor(Qt::red));
        alarm.setColor(QPalette::HighlightedText, QColor(Qt::white));
        setPalette(alarm);
    } else {
        setPalette(m_ownPalette);
    }
    // Paints at once instead of scheduling an update.
    viewport()->repaint();
    if (++m_flashStep > 3) {
        m_flashTimer.stop();
        m_flashing = false;
    }
}
