#pragma once

#include <QDialog>

class QAction;
class QPushButton;
class QToolBar;
class TSubjectsGrid;
class TSubjectsModel;

// "Субъекты РФ": the reference table of subjects and their licence series. The user adds
// subjects and edits or deletes the ones added; the delivered rows stay read-only. Closing
// first stores a pending row; when that fails the window stays open with the row in editing.
class TSubjectsManagerForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSubjectsManagerForm(QWidget* parent = nullptr);
    ~TSubjectsManagerForm() override;

    // Shows the window modally, centred on parent's window; true when a subject was stored
    // or deleted (the caller then reads its subject and series lists again).
    static bool Execute(QWidget* parent);

    // "Новый субъект РФ": a new row at the end, with the next free ID, in editing.
    void aNewSubjectExecute();
    // "Удалить субъект РФ": drops a row being added, refuses delivered rows, asks, deletes.
    void aDelSubjectExecute();
    // The grid's own deletion (Ctrl+Del): asks, then the same checks as every deletion.
    void GridDelete();
    bool Changed() const;

    QToolBar* ToolBar = nullptr;
    QAction* aNewSubject = nullptr;
    QAction* aDelSubject = nullptr;
    TSubjectsGrid* Grid = nullptr;
    TSubjectsModel* Model = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void AppendRow();
    bool ConfirmDelete(int row) const;
    int CurrentRow() const;

    bool m_restoring = false;
};
