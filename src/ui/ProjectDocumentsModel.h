#pragma once

#include "ProjectDocuments.h"

#include <QAbstractTableModel>

// A read-only list of project documents: the document dialog's list (name, date, approving
// body, protocol) or, with the indicator column in front, the licence's document list.
class TProjectDocumentsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TProjectDocumentsModel(bool withIndicator, QObject* parent = nullptr);

    void SetDocuments(const QList<ProjectDocuments::Document>& documents);
    const ProjectDocuments::Document& At(int row) const { return m_documents.at(row); }
    // The row of the document with this id, or -1.
    int RowOf(const QVariant& documentId) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool m_withIndicator;
    QList<ProjectDocuments::Document> m_documents;
};
