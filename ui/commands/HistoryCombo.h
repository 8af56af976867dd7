// CHistoryCombo: an editable combo box whose list is a history of texts kept in the per-user profile.
#pragma once

#include <QComboBox>
#include <QString>

class CHistoryCombo : public QComboBox
{
    Q_OBJECT

public:
    static constexpr int kMaxEntries = 25;
    // Keys beyond the list that saving still removes.
    static constexpr int kMaxStaleKey = 999;

    explicit CHistoryCombo(QWidget* parent = nullptr);
    // Saves the history when it was loaded.
    ~CHistoryCombo() override;
    CHistoryCombo(const CHistoryCombo&) = delete;
    CHistoryCombo& operator=(const CHistoryCombo&) = delete;

    // Reads keys <key>0, <key>1, ... of the profile section up to the first empty one or 25 entries;
    // the list shows them in alphabetical order.
    void LoadHistory(const QString& section, const QString& keyPrefix);
    // The trimmed text goes to the top (an older equal entry leaves), the list keeps 25 entries and
    // the new entry is selected.
    void AddToHistory(const QString& text);
    // Writes the entries in list order and removes the keys after them that still exist (the text
    // standing in the box is not added).
    void SaveHistory();
    void SelectAllText();
    QStringList GetEntries() const;

private:
    QString section_;
    QString keyPrefix_;
};
