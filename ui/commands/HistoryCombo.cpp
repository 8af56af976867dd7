// The history combo box over the per-user profile.
#include "ui/commands/HistoryCombo.h"

#include <QLineEdit>

#include "ui/kit/UserProfile.h"

// Keeps a list of earlier texts that lives in the user profile between sessions. LoadHistory must
// come first, as it sets the section and key prefix that SaveHistory writes to; without a section
// nothing is saved. AddToHistory changes only the list in memory, and the destructor writes it
// out. New entries go on top, but that order lasts only until the next load, which sorts.
CHistoryCombo::CHistoryCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(false);
}

CHistoryCombo::~CHistoryCombo()
{
    SaveHistory();
}

void CHistoryCombo::LoadHistory(const QString& section, const QString& keyPrefix)
{
    section_ = section;
    keyPrefix_ = keyPrefix;
    // Text already in the box is kept aside, because clear() also empties the edit field.
    const QString typed = currentText();
    std::unique_ptr<QSettings> profile = OpenUserProfile();
    profile->beginGroup(section_);
    QStringList entries;
    for (int i = 0; i < kMaxEntries; ++i)
    {
        const QString entry = profile->value(keyPrefix_ + QString::number(i)).toString();
        if (entry.isEmpty())
        {
            break;
        }
        entries.append(entry);
    }
    profile->endGroup();
    entries.sort();
    clear();
    addItems(entries);
    setCurrentIndex(-1);
    setEditText(typed);
}

void CHistoryCombo::AddToHistory(const QString& text)
{
    const QString entry = text.trimmed();
    if (entry.isEmpty())
    {
        return;
    }
    // Case counts, so "Abc" and "abc" are separate entries.
    const int older = findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (older >= 0)
    {
        removeItem(older);
    }
    insertItem(0, entry);
    while (count() > kMaxEntries)
    {
        removeItem(count() - 1);
    }
    setCurrentIndex(0);
}

void CHistoryCombo::SaveHistory()
{
    if (section_.isEmpty())
    {
        return;
    }
    std::unique_ptr<QSettings> profile = OpenUserProfile();
    profile->beginGroup(section_);
    int i = 0;
    for (; i < count(); ++i)
    {
        profile->setValue(keyPrefix_ + QString::number(i), itemText(i));
    }
    // Goes on from the first unused number: with 3 entries, keys 0 to 2 are written and 3 to 999
    // are checked. A leftover key 3 would return as an entry at the next load.
    for (; i <= kMaxStaleKey; ++i)
    {
        const QString key = keyPrefix_ + QString::number(i);
        if (profile->contains(key))
        {
            profile->remove(key);
        }
    }
    profile->endGroup();
}

void CHistoryCombo::SelectAllText()
{
    if (lineEdit() != nullptr)
    {
        lineEdit()->selectAll();
    }
}

QStringList CHistoryCombo::GetEntries() const
{
    QStringList entries;
    for (int i = 0; i < count(); ++i)
    {
        entries.append(itemText(i));
    }
    return entries;
}
