/*
 * Grid behaviour for the subjects window. Key presses go through RunGuarded into HandleKey. Down
 * on the last row and Ctrl+Del first commit any open editor and then become AppendRequested and
 * DeleteRequested. Enter is swallowed while a cell is being edited, and every other key is left to
 * QTableView. The delegate caps the text length of each column's editor.
 */
#include "SubjectsGrid.h"

#include "foundation/Guarded.h"
#include "SubjectsModel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {

// Editors as wide as the table's text columns; the series editor is left longer than three
// characters so that blanks around a series can be typed and a wrong length is reported.
class SubjectsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(index.column() == TSubjectsModel::colName ? 100 : 50);
        return editor;
    }
};

} // namespace

TSubjectsGrid::TSubjectsGrid(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new SubjectsDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing in a selected cell open its editor straight away.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
}

void TSubjectsGrid::CommitEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // indexWidget gives the editor open on the current cell; commitData hands its text to the
    // model's setData before closeEditor discards the editor.
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TSubjectsGrid::keyPressEvent(QKeyEvent* event)
{
    // Leaving a row stores it, which may fail.
    RunGuarded([&] { HandleKey(event); });
}

void TSubjectsGrid::HandleKey(QKeyEvent* event)
{
    // Arrows on the numeric keypad carry KeypadModifier, so they count as plain keys here.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (event->key() == Qt::Key_Down && plain && model() && currentIndex().isValid() &&
        currentIndex().row() == model()->rowCount() - 1) {
        // The editor's text is committed first, so the model holds it before the window posts the
        // row or appends a new one.
        CommitEditor();
        emit AppendRequested();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        CommitEditor();
        emit DeleteRequested();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() == QAbstractItemView::EditingState) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
