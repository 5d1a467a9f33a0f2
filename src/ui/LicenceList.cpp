/*
 * Provides a non-editable combo box of licences. Each item stores a pointer to a TTreeItem owned
 * by m_items, and that item's Value is the licence id. A shown text can replace the painted label
 * of the current item until the selection changes. SameLicence compares ids and treats null and
 * empty as the same "no licence" value.
 */
#include "LicenceList.h"

#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

TLicenceList::TLicenceList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // Any change of selection drops the shown text.
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { m_shownText.clear(); });
}

TLicenceList::~TLicenceList() = default;

void TLicenceList::AddEntry(const QString& text, const QVariant& id)
{
    // Signals are blocked so adding does not emit currentIndexChanged, and the earlier selection,
    // including -1 for none, is put back after addItem.
    const QSignalBlocker blocker(this);
    const int selected = currentIndex();
    m_items.push_back(std::make_unique<TTreeItem>(id));
    addItem(text, QVariant::fromValue(static_cast<void*>(m_items.back().get())));
    setCurrentIndex(selected);
}

void TLicenceList::ClearEntries()
{
    // Done before blocking, so listeners see the move to -1 and the shown-text slot runs.
    setCurrentIndex(-1);
    const QSignalBlocker blocker(this);
    for (int i = count() - 1; i >= 0; --i) {
        // m_items and the combo items are in the same order, so popping the last item pairs with
        // removing the last index.
        m_items.pop_back();
        removeItem(i);
    }
    m_shownText.clear();
}

QVariant TLicenceList::IdAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return QVariant();
    return static_cast<const TTreeItem*>(itemData(index).value<void*>())->Value;
}

int TLicenceList::IndexOfId(const QVariant& id) const
{
    for (int i = 0; i < count(); ++i)
        if (SameLicence(IdAt(i), id))
            return i;
    return -1;
}

void TLicenceList::SetShownText(const QString& text)
{
    m_shownText = text;
    update();
}

QString TLicenceList::ShownText() const
{
    return m_shownText.isEmpty() ? currentText() : m_shownText;
}

void TLicenceList::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (!m_shownText.isEmpty())
        option.currentText = m_shownText;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool SameLicence(const QVariant& a, const QVariant& b)
{
    // Null and "" are both empty, so they match; "12" and 12 compare as numbers and match; ""
    // against 5 does not match.
    const bool aEmpty = a.isNull() || a.toString().isEmpty();
    const bool bEmpty = b.isNull() || b.toString().isEmpty();
    if (aEmpty || bEmpty)
        return aEmpty && bEmpty;
    return a.toLongLong() == b.toLongLong();
}
