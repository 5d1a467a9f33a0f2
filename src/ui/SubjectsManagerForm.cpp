/*
 * Dialog over the subjects model and grid: showEvent opens the model and hideEvent closes it. The
 * model keeps at most one pending row, either being added or being edited. Each way of leaving
 * that row first posts it: a change of current row, appending, or closing through done. When
 * posting fails, the cursor is put back on the row. The actions, context menu and grid signals all
 * reach their handlers through Guarded. m_restoring keeps CurrentRowChanged from reacting to the
 * form's own cursor moves.
 */
#include "SubjectsManagerForm.h"

#include "foundation/Guarded.h"
#include "foundation/Messages.h"
#include "SubjectsGrid.h"
#include "SubjectsModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Fixed pixel width of the series column; the name column stretches over the rest.
constexpr int kSeriesWidth = 64;
} // namespace

TSubjectsManagerForm::TSubjectsManagerForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SubjectsManagerForm"));
    setWindowTitle(QStringLiteral("Субъекты РФ"));
    auto* layout = new QVBoxLayout(this);

    aNewSubject =
        new QAction(QIcon(QStringLiteral(":/images/add.png")), QStringLiteral("Новый субъект РФ"), this);
    aNewSubject->setShortcut(QKeySequence(Qt::Key_Insert));
    aNewSubject->setObjectName(QStringLiteral("aNewSubject"));
    aDelSubject =
        new QAction(QIcon(QStringLiteral(":/images/delete.png")), QStringLiteral("Удалить субъект РФ"), this);
    aDelSubject->setShortcut(QKeySequence(Qt::Key_Delete));
    aDelSubject->setObjectName(QStringLiteral("aDelSubject"));
    for (QAction* action : {aNewSubject, aDelSubject}) {
        // WindowShortcut makes Insert and Delete work anywhere in the dialog, not only when the
        // toolbar has focus.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(action->text());
        action->setStatusTip(action->text());
    }

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->addAction(aNewSubject);
    ToolBar->addAction(aDelSubject);
    layout->addWidget(ToolBar);

    Model = new TSubjectsModel(this);
    Grid = new TSubjectsGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(Model);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 8);
    QHeaderView* header = Grid->horizontalHeader();
    header->setSectionResizeMode(TSubjectsModel::colSeries, QHeaderView::Fixed);
    header->resizeSection(TSubjectsModel::colSeries, kSeriesWidth);
    header->setSectionResizeMode(TSubjectsModel::colName, QHeaderView::Stretch);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    Grid->addAction(aNewSubject);
    Grid->addAction(aDelSubject);
    // The same two actions make up the grid's right-click menu.
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(Grid, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Close is the default button and so takes Enter; the grid swallows Enter while a cell is
    // being edited, so finishing an edit does not close the window.
    btnClose->setDefault(true);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    resize(480, 520);

    connect(aNewSubject, &QAction::triggered, this, Guarded(this, &TSubjectsManagerForm::aNewSubjectExecute));
    connect(aDelSubject, &QAction::triggered, this, Guarded(this, &TSubjectsManagerForm::aDelSubjectExecute));
    connect(Grid, &TSubjectsGrid::AppendRequested, this, Guarded(this, &TSubjectsManagerForm::AppendRow));
    connect(Grid, &TSubjectsGrid::DeleteRequested, this, Guarded(this, &TSubjectsManagerForm::GridDelete));
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            Guarded(this, &TSubjectsManagerForm::CurrentRowChanged));
    connect(btnClose, &QPushButton::clicked, this, Guarded([this] { accept(); }));
}

TSubjectsManagerForm::~TSubjectsManagerForm() = default;

bool TSubjectsManagerForm::Execute(QWidget* parent)
{
    TSubjectsManagerForm form(parent ? parent->window() : nullptr);
    form.exec();
    // Read after exec: hideEvent has closed the model by then, but Close leaves the changed flag
    // as it was.
    return form.Changed();
}

bool TSubjectsManagerForm::Changed() const
{
    return Model->Changed();
}

void TSubjectsManagerForm::showEvent(QShowEvent* event)
{
    // A table that cannot be read is shown as an error over an empty window.
    RunGuarded([this] {
        // Setting the first row current raises CurrentRowChanged, which returns at once because
        // nothing is pending yet.
        Model->Open();
        if (Model->rowCount() > 0)
            Grid->setCurrentIndex(Model->index(0, TSubjectsModel::colSeries));
    });
    Grid->setFocus();
    QDialog::showEvent(event);
}

void TSubjectsManagerForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // The base hide runs first; closing the model drops the rows and any pending row without
    // storing it.
    RunGuarded([this] { Model->Close(); });
}

void TSubjectsManagerForm::done(int result)
{
    // Closing stores a pending row first; a row that cannot be stored (or fails to) keeps the
    // window open.
    const bool posted = RunGuarded(
        [this] {
            // Both accept and reject end here, so Esc or the title bar's close button also tries
            // to store the row; an exception counts as a failed post.
            Grid->CommitEditor();
            return Model->Post();
        },
        false);
    if (!posted) {
        if (Model->IsPending())
            Grid->setCurrentIndex(Model->index(Model->PendingRow(), Grid->currentIndex().column()));
        Grid->setFocus();
        return;
    }
    QDialog::done(result);
}

int TSubjectsManagerForm::CurrentRow() const
{
    const QModelIndex current = Grid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TSubjectsManagerForm::CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Moves made by the form itself (m_restoring), moves while nothing is pending and moves onto
    // the pending row are all left alone.
    if (m_restoring || !Model->IsPending() || (current.isValid() && current.row() == Model->PendingRow()))
        return;
    // Leaving the pending row stores it; success may also move that row to its sorted place.
    if (Model->Post())
        return;
    // The row that could not be stored stays current, in editing, for correction.
    m_restoring = true;
    Grid->setCurrentIndex(Model->index(Model->PendingRow(), previous.isValid() ? previous.column() : 0));
    m_restoring = false;
}

void TSubjectsManagerForm::AppendRow()
{
    // Append first posts any pending row; -1 means that post failed, so the row that failed
    // becomes current again.
    const int row = Model->Append();
    if (row < 0) {
        Grid->setCurrentIndex(Model->index(Model->PendingRow(), Grid->currentIndex().column()));
        return;
    }
    const QModelIndex series = Model->index(row, TSubjectsModel::colSeries);
    // The new row is already the pending one, so the guard only stops CurrentRowChanged from
    // acting on this move.
    m_restoring = true;
    Grid->setCurrentIndex(series);
    m_restoring = false;
    Grid->scrollTo(series);
    Grid->setFocus();
    // The series cell opens for editing at once, since series is the first column.
    Grid->edit(series);
}

void TSubjectsManagerForm::aNewSubjectExecute()
{
    // Committing first lets text typed in an open editor reach the pending row before Append posts
    // it.
    Grid->CommitEditor();
    AppendRow();
}

bool TSubjectsManagerForm::ConfirmDelete(int row) const
{
    return ShowMsg(QStringLiteral("Удалить субъект \"") + Model->NameAt(row) + QStringLiteral("\"?"),
                   QStringLiteral("Удаление субъекта РФ"), mkConfirmation, mbYesNo, 1) == mrYes;
}

void TSubjectsManagerForm::aDelSubjectExecute()
{
    Grid->CommitEditor();
    // A row being added is dropped without asking, whichever row is current.
    if (Model->IsInserting()) {
        Model->Cancel();
        return;
    }
    if (Model->rowCount() == 0)
        return;
    const int row = CurrentRow();
    if (row < 0)
        return;
    // Delivered rows are refused here, before the question; DeleteRow then also checks that no
    // licence uses the subject.
    if (!Model->IsUserRow(row)) {
        ShowError(QStringLiteral(
            "Вы можете удалять только те субъекты РФ, которые добавляли в базу данных вы сами!"));
        return;
    }
    if (ConfirmDelete(row))
        Model->DeleteRow(row);
}

void TSubjectsManagerForm::GridDelete()
{
    if (Model->IsInserting()) {
        Model->Cancel();
        return;
    }
    const int row = CurrentRow();
    if (row < 0)
        return;
    // The question comes before any check; DeleteRow itself refuses a delivered row, or one used
    // by licences, with its own message.
    if (ConfirmDelete(row))
        Model->DeleteRow(row);
}
