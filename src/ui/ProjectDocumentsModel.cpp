/*
 * A read-only table model over a list of Document values, replaced as a whole by SetDocuments with
 * a model reset. With the indicator option, every column shifts right by one. Data and headerData
 * subtract that offset, so -1 means the indicator column and 0 to 3 map to the Column values.
 */
#include "ProjectDocumentsModel.h"

namespace {

// DocumentColumns is the count of document columns, not a column of its own.
enum Column
{
    colName,
    colDate,
    colOrgan,
    colProtocol,
    DocumentColumns
};

} // namespace

TProjectDocumentsModel::TProjectDocumentsModel(bool withIndicator, QObject* parent)
    : QAbstractTableModel(parent), m_withIndicator(withIndicator)
{
}

void TProjectDocumentsModel::SetDocuments(const QList<ProjectDocuments::Document>& documents)
{
    beginResetModel();
    m_documents = documents;
    endResetModel();
}

// Linear scan comparing ids with QVariant equality; the list and the searched id both come from
// database ids.
int TProjectDocumentsModel::RowOf(const QVariant& documentId) const
{
    if (documentId.isNull())
        return -1;
    for (int row = 0; row < m_documents.size(); ++row)
        if (m_documents.at(row).id == documentId)
            return row;
    return -1;
}

int TProjectDocumentsModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_documents.size());
}

int TProjectDocumentsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : DocumentColumns + (m_withIndicator ? 1 : 0);
}

QVariant TProjectDocumentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_documents.size() || index.column() >= columnCount())
        return QVariant();
    // Tooltips return the same text, so a cell cut off by its width can still be read in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const ProjectDocuments::Document& document = m_documents.at(index.row());
    // With the indicator, view column 0 maps to -1 (the indicator) and column 1 to colName;
    // without it, column 0 is colName.
    const int column = index.column() - (m_withIndicator ? 1 : 0);
    switch (column) {
    case -1:
        return document.indicator;
    case colName:
        return document.name;
    case colDate:
        return ProjectDocuments::ShownDate(document.date);
    case colOrgan:
        return document.organ;
    case colProtocol:
        return document.protocolNumber;
    default:
        return QVariant();
    }
}

QVariant TProjectDocumentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section - (m_withIndicator ? 1 : 0)) {
    case -1:
        return QStringLiteral("Наименование показателя");
    case colName:
        return QStringLiteral("Наименование документа");
    case colDate:
        return QStringLiteral("Дата утверждения");
    case colOrgan:
        return QStringLiteral("Орган, утвердивший документ");
    case colProtocol:
        return QStringLiteral("№ протокола");
    default:
        return QVariant();
    }
}

Qt::ItemFlags TProjectDocumentsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows can be selected but not edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
