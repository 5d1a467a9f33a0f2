#pragma once

#include <QTableView>

// The grid of the subjects window. Moving down past the last row asks for a new row; Ctrl+Del
// asks the grid's own deletion of the current row; Enter in a cell editor only ends the edit
// (it does not reach the window's default button). Cell editors take at most the width of
// their column.
class TSubjectsGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TSubjectsGrid(QWidget* parent = nullptr);

    // Hands an open cell editor's text to the model and closes the editor.
    void CommitEditor();
    // A cell editor is open.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

signals:
    void AppendRequested();
    void DeleteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void HandleKey(QKeyEvent* event);
};
