#pragma once

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class TLicenceGrid;

// The cell editor of a licence table: a line edit limited by the column's pattern. The
// entry is handed to the table's model when the user leaves the cell (Tab, Enter, a click
// elsewhere, the focus leaving the table); a refused entry keeps the editor open.
class TLicenceCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TLicenceCellDelegate(TLicenceGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The open cell editor and its cell; null and invalid when none is open.
    QLineEdit* Editor() const { return m_editor; }
    QModelIndex EditorIndex() const { return m_index; }
    // Hands the open editor's text to the model; false (the message shown) when refused.
    bool CommitEditor();
    // Closes the open editor without handing its text over.
    void CloseEditor();
    // The entry was refused as the focus left it, in the event being handled now.
    bool RefusedJustNow() const { return m_refusedJustNow; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    bool FilterEvent(QObject* object, QEvent* event);

    TLicenceGrid* m_grid;
    mutable QPointer<QLineEdit> m_editor;
    mutable QPersistentModelIndex m_index;
    bool m_committing = false;
    bool m_refusedJustNow = false;
};
