// Message boxes shown with QMessageBox.
#include "ui/kit/Prompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "resources/Strings.h"

namespace
{

// Asks the user through modal Qt message boxes and file dialogs, turning UTF-8 strings into Qt
// strings and the answers back. The calls return only once the box is closed, and events go on
// being handled meanwhile, so callers must expect other state to change during a question. A
// cancelled file or folder choice comes back as nullopt, not as an empty path. Opening and saving
// XML share one helper that differs by accept mode.
QString Caption()
{
    return QString::fromUtf8(res::kAppName.data(), static_cast<qsizetype>(res::kAppName.size()));
}

} // namespace

void CPrompts::Show(QWidget* parent, const std::string& text, Icon icon)
{
    // A value outside the enum passes the switch and leaves the box without an icon.
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon)
    {
    case Icon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case Icon::Exclamation:
        boxIcon = QMessageBox::Warning;
        break;
    case Icon::Error:
        boxIcon = QMessageBox::Critical;
        break;
    case Icon::None:
        break;
    }
    QMessageBox box(boxIcon, Caption(), QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

bool CPrompts::AskYesNo(QWidget* parent, const std::string& text)
{
    // Only the Yes button gives true; closing the box in another way counts as a no.
    return QMessageBox::question(parent, Caption(), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool CPrompts::AskOkCancel(QWidget* parent, const std::string& text, const std::string& caption)
{
    return QMessageBox::warning(parent, caption.empty() ? Caption() : QString::fromStdString(caption),
                                QString::fromStdString(text),
                                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<std::string> CPrompts::AskFolder(QWidget* parent, const std::string& title,
                                               const std::string& prompt)
{
    // The folder dialog has one caption and no place for a prompt, so the two are joined: "Backup"
    // and "Choose a folder" become "Backup - Choose a folder".
    const QString caption = QString::fromStdString(prompt.empty() ? title : title + " - " + prompt);
    const QString folder = QFileDialog::getExistingDirectory(parent, caption);
    if (folder.isEmpty())
    {
        return std::nullopt;
    }
    return folder.toStdString();
}

namespace
{

std::optional<std::string> AskXmlFile(QWidget* parent, const std::string& proposed,
                                      QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(
        parent, Caption(), QString::fromStdString(proposed),
        QString::fromUtf8(res::kXmlFileFilter.data(), static_cast<qsizetype>(res::kXmlFileFilter.size())));
    dialog.setAcceptMode(mode);
    // Saving must accept a name that does not exist yet, so only opening insists on an existing
    // file.
    if (mode == QFileDialog::AcceptOpen)
    {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // When saving, a name typed without a suffix gets one: "station" becomes "station.xml".
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    // The list is checked as well because front() on an empty list is undefined.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

std::optional<std::string> CPrompts::AskSaveFile(QWidget* parent, const std::string& proposed)
{
    return AskXmlFile(parent, proposed, QFileDialog::AcceptSave);
}

std::optional<std::string> CPrompts::AskOpenFile(QWidget* parent, const std::string& proposed)
{
    return AskXmlFile(parent, proposed, QFileDialog::AcceptOpen);
}

std::optional<std::string> CPrompts::AskFirmwareFile(QWidget* parent, const std::string& proposed)
{
    // Works like AskXmlFile in open mode, but with its own filter and no default suffix.
    QFileDialog dialog(parent, Caption(), QString::fromStdString(proposed),
                       QStringLiteral("Sarlo Binary Files (*.bin *.cof *.fsh)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}
