/*
 * Provides TEditCompanyFrame for the company page: from ui/EditCompanyFrame.h when that header can
 * be included, otherwise the class below. That class is a form of read-only labels for four
 * columns of a Companys row. Each label's object name is the column it shows; OpenCompany fills
 * the labels by those names, and SuggestedFileName builds a file name from three of them.
 */
#pragma once

// The company page's editor. Until the editor of the subsoil user's details is part of the
// program, a read-only view of the row stands in its place with the same operations.
#if __has_include("ui/EditCompanyFrame.h")
#include "ui/EditCompanyFrame.h"
#else
#include "data/DM.h"
#include "data/FileNames.h"
#include "data/KeyValCollection.h"
#include "data/SqlLiterals.h"

#include <QFormLayout>
#include <QLabel>
#include <QWidget>

#include <utility>

class TEditCompanyFrame : public QWidget
{
public:
    explicit TEditCompanyFrame(QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* layout = new QFormLayout(this);
        // Each pair is a column name, which becomes the value label's object name, and the caption
        // shown beside it.
        const std::pair<const char*, const char*> rows[] = {{"LegalForm", "Правовая форма"},
                                                            {"Name", "Наименование организации"},
                                                            {"HoldingTitle", "ВИНК"},
                                                            {"YearInfo", "Сведения за год"}};
        for (const auto& row : rows) {
            auto* value = new QLabel(this);
            value->setObjectName(QString::fromLatin1(row.first));
            layout->addRow(QString::fromUtf8(row.second) + QLatin1Char(':'), value);
        }
    }
    // An id of 0 or a failed query blanks every value label. The caption labels that addRow
    // creates have no object name and are skipped.
    void OpenCompany(int id)
    {
        TKeyValCollection row;
        const bool found =
            id != 0 && DM->QueryRecord(QStringLiteral("SELECT * FROM Companys WHERE [ID] = ") + SqlValue(id), row);
        for (QLabel* value : findChildren<QLabel*>()) {
            if (value->objectName().isEmpty())
                continue;
            value->setText(found ? row.GetValue(value->objectName()).toString() : QString());
        }
    }
    void CommitCompany() {}
    bool ValidateCompany() { return true; }
    // Looks up the labels by column name, joins legal form, name and year with spaces, then passes
    // the result through SanitizeFileName.
    QString SuggestedFileName() const
    {
        QStringList parts;
        for (const char* column : {"LegalForm", "Name", "YearInfo"})
            parts.append(findChild<QLabel*>(QString::fromLatin1(column))->text());
        return SanitizeFileName(parts.join(QLatin1Char(' ')));
    }
};
#endif
