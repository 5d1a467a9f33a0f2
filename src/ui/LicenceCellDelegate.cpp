#include "LicenceCellDelegate.h"

#include "foundation/Guarded.h"
#include "LicenceGrid.h"
#include "LicenceTableModel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>

TLicenceCellDelegate::TLicenceCellDelegate(TLicenceGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget* TLicenceCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setAutoFillBackground(true);
    const TLicenceTableModel* model = m_grid->Model();
    const QString pattern = model->EntryPattern(index.column());
    if (!pattern.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    edit->setMaxLength(model->MaxLength(index.column()));
    edit->setAlignment(model->data(index, Qt::TextAlignmentRole).value<Qt::Alignment>());
    m_editor = edit;
    m_index = index;
    return edit;
}

void TLicenceCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setText(m_grid->Model()->EditText(index));
}

void TLicenceCellDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    // Reached only when the view closes an editor on its own; the usual ways out of a cell
    // hand the entry over in eventFilter.
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        RunGuarded([&] { m_grid->Model()->SetEntry(index, edit->text()); });
}

void TLicenceCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (editor == m_editor) {
        m_editor = nullptr;
        m_index = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool TLicenceCellDelegate::CommitEditor()
{
    if (!m_editor || !m_index.isValid())
        return true;
    m_committing = true;
    bool accepted = false;
    try {
        accepted = m_grid->Model()->SetEntry(m_index, m_editor->text());
    } catch (...) {
        m_committing = false;
        throw;
    }
    m_committing = false;
    return accepted;
}

void TLicenceCellDelegate::CloseEditor()
{
    if (m_editor)
        emit closeEditor(m_editor, QAbstractItemDelegate::NoHint);
}

bool TLicenceCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Handing an entry over may fail: the failure is shown and the event goes on.
    return RunGuarded([&] { return FilterEvent(object, event); }, false);
}

bool TLicenceCellDelegate::FilterEvent(QObject* object, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(object);
    if (!edit || edit != m_editor)
        return QStyledItemDelegate::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            if (CommitEditor()) {
                CloseEditor();
                m_grid->MoveCell(forward, true);
            }
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (CommitEditor()) {
                CloseEditor();
                m_grid->MoveCell(true, false);
            }
            return true;
        case Qt::Key_Escape:
            emit closeEditor(edit, QAbstractItemDelegate::RevertModelCache);
            return true;
        default:
            return false;
        }
    }
    case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::FocusOut: {
        // A message box or another window taking the focus leaves the edit alone; a click
        // inside the table is handled by the table; the focus going to another control
        // of the page hands the entry over, and a refused one takes the focus back.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (m_committing || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
            reason == Qt::MenuBarFocusReason)
            return false;
        QWidget* now = QApplication::focusWidget();
        if (now && (now == m_grid || m_grid->isAncestorOf(now)))
            return false;
        if (CommitEditor()) {
            CloseEditor();
        } else {
            // A click that moved the focus away reaches the table next: it is refused already.
            m_refusedJustNow = true;
            QTimer::singleShot(0, this, [this] { m_refusedJustNow = false; });
            QPointer<QLineEdit> guard(edit);
            QTimer::singleShot(0, edit, [guard] {
                if (guard)
                    guard->setFocus(Qt::OtherFocusReason);
            });
        }
        return false;
    }
    default:
        return false;
    }
}

void TLicenceCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    // The view has already filled a selected cell's panel with the selection colour.
    if ((option.state & QStyle::State_Selected) && !m_grid->HasFocusWithin())
        painter->fillRect(option.rect, option.palette.brush(QPalette::Active, QPalette::Base));
    QStyledItemDelegate::paint(painter, option, index);
}

void TLicenceCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The selection shows only while the table has the focus.
    if (!m_grid->HasFocusWithin())
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
}
