#pragma once

#include <QComboBox>
#include <QVariant>

#include <memory>
#include <vector>

// The object each licence entry owns: the licence's ID.
class TTreeItem
{
public:
    explicit TTreeItem(const QVariant& value) : Value(value) {}
    QVariant Value;
};

// The licence list of the tool bar: a fixed list whose entries each own a TTreeItem.
// Adding entries never changes the selection by itself (a plain combo box would select its
// first entry); only explicit selections raise the change notification.
class TLicenceList : public QComboBox
{
    Q_OBJECT
public:
    explicit TLicenceList(QWidget* parent = nullptr);
    ~TLicenceList() override;

    void AddEntry(const QString& text, const QVariant& id);
    // Clears the selection, then frees and removes the entries from the last to the first.
    void ClearEntries();
    QVariant IdAt(int index) const;
    int IndexOfId(const QVariant& id) const;
    // Text shown in the closed list instead of the selected entry's (empty: the entry's text).
    void SetShownText(const QString& text);
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<TTreeItem>> m_items;
    QString m_shownText;
};

// Whether two licence IDs name the same licence; an empty ID equals no ID.
bool SameLicence(const QVariant& a, const QVariant& b);
