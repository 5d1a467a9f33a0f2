/*
 * A modal dialog listing a licence's project documents: a heading, the licence name, a read-only
 * table backed by TProjectDocumentsModel, and a close button. Execute creates the form on the
 * stack, Open fills the label and model from ProjectDocuments::DocumentsOfLicence, and exec shows
 * it. Hiding the dialog empties the model.
 */
#include "DocumentListForm.h"

#include "ContextHelp.h"
#include "ProjectDocuments.h"
#include "ProjectDocumentsModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TDocumentListForm::TDocumentListForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DocumentListForm"));
    setWindowTitle(QStringLiteral("Сведения о проектных документах"));
    // The number is nonzero, so AssignContextHelp gives the dialog itself the help pop-up.
    ContextHelp::SetHelpContext(this, 289);
    auto* layout = new QVBoxLayout(this);

    lHeading = new QLabel(QStringLiteral("Сведения о проектных документах по лицензии"), this);
    lHeading->setObjectName(QStringLiteral("lHeading"));
    lHeading->setAlignment(Qt::AlignHCenter);
    QFont heading = lHeading->font();
    heading.setBold(true);
    // The heading is bold and 1.2 times the default size.
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    lHeading->setFont(heading);
    lLicence = new QLabel(this);
    lLicence->setObjectName(QStringLiteral("lLicence"));
    lLicence->setAlignment(Qt::AlignHCenter);
    // Plain text, so a licence name is never read as rich text.
    lLicence->setTextFormat(Qt::PlainText);
    QFont bold = lLicence->font();
    bold.setBold(true);
    lLicence->setFont(bold);
    layout->addWidget(lHeading);
    layout->addWidget(lLicence);

    Documents = new TProjectDocumentsModel(true, this);
    gridDocuments = new QTableView(this);
    gridDocuments->setObjectName(QStringLiteral("gridDocuments"));
    gridDocuments->setModel(Documents);
    gridDocuments->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridDocuments->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are selected whole, one at a time, and cannot be edited.
    gridDocuments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridDocuments->setWordWrap(true);
    gridDocuments->verticalHeader()->hide();
    // The indicator and the document share the width the date, the body and the protocol leave.
    gridDocuments->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    gridDocuments->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gridDocuments->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Rows grow to fit wrapped text.
    gridDocuments->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(gridDocuments, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    resize(860, 420);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Runs last so that every child already exists when the tree is walked.
    ContextHelp::AssignContextHelp(this);
}

TDocumentListForm::~TDocumentListForm() = default;

void TDocumentListForm::Execute(QWidget* parent, const QVariant& licenceId, const QString& licenceName)
{
    // Parented to the caller's window so the dialog is centred on it.
    TDocumentListForm form(parent ? parent->window() : nullptr);
    form.Open(licenceId, licenceName);
    form.exec();
}

void TDocumentListForm::Open(const QVariant& licenceId, const QString& licenceName)
{
    lLicence->setText(licenceName);
    Documents->SetDocuments(ProjectDocuments::DocumentsOfLicence(licenceId));
    // The first row is selected when the list is not empty.
    if (Documents->rowCount() > 0)
        gridDocuments->setCurrentIndex(Documents->index(0, 0));
}

void TDocumentListForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Emptying the model on hide frees the list once the dialog closes; a later Open fills it
    // again.
    Documents->SetDocuments({});
}
