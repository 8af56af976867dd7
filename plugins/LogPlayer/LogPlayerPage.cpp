// The log player's settings page: the recorded log to play and the pace in bytes per second.
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>
#include <string>

#include "platform/Numbers.h"
#include "plugins/LogPlayer/LogPlayerPage.h"
#include "ui/kit/PluginWindow.h"

namespace
{

// The fastest pace the spin box offers, in bytes per second.
constexpr int kMaxPace = 10000000;

// Edits the player's two properties in a small Qt form. Fill loads the stored values into the
// widgets, edits mark the page modified, IsValid checks that the name leads to a regular file, and
// Save writes both values back as text. The indices shared with the device decide which property
// each widget belongs to.
class CLogPlayerPage final : public CQtSettingsPage
{
public:
    CLogPlayerPage(VXDeviceBase& device, WindowHandle parent) : CQtSettingsPage(device, parent)
    {
        QWidget* page = Widget();
        page->setObjectName(QStringLiteral("LogPlayerPage"));
        auto* form = new QFormLayout(page);
        form->setContentsMargins(0, 0, 0, 0);
        auto* fileRow = new QHBoxLayout();
        file_ = new QLineEdit(page);
        file_->setObjectName(QStringLiteral("FileName"));
        // Narrow enough that the label, the name and Browse fit the New connection dialog's frame.
        file_->setMinimumWidth(file_->fontMetrics().averageCharWidth() * 16);
        auto* browse = new QPushButton(QStringLiteral("Browse..."), page);
        browse->setObjectName(QStringLiteral("Browse"));
        fileRow->addWidget(file_, 1);
        fileRow->addWidget(browse);
        form->addRow(QStringLiteral("Log file"), fileRow);
        pace_ = new QSpinBox(page);
        pace_->setObjectName(QStringLiteral("BytesPerSecond"));
        // The spin box clamps what Fill sets: a stored 20000000 shows as 10000000, and Save would
        // then write the smaller number.
        pace_->setRange(0, kMaxPace);
        pace_->setSingleStep(100);
        pace_->setSuffix(QStringLiteral(" bytes/s"));
        // Qt shows this text in place of the number at the minimum, here 0.
        pace_->setSpecialValueText(QStringLiteral("As fast as possible"));
        form->addRow(QStringLiteral("Pace"), pace_);
        // These signals also fire when Fill changes a value, not just on the user's edits.
        QObject::connect(file_, &QLineEdit::textChanged, page, [this] { MarkModified(); });
        QObject::connect(pace_, &QSpinBox::valueChanged, page, [this] { MarkModified(); });
        QObject::connect(browse, &QPushButton::clicked, page,
                         [this]
                         {
                             const QString chosen =
                                 QFileDialog::getOpenFileName(Widget(), QStringLiteral("Recorded log"), file_->text());
                             // A cancelled dialog returns an empty string, and the present name is
                             // kept.
                             if (!chosen.isEmpty())
                             {
                                 file_->setText(chosen);
                             }
                         });
    }

    // Only a regular file is played.
    bool IsValid() override
    {
        // The widget is tested first because file_ is its child and must not be touched without
        // it.
        if (Widget() == nullptr || file_->text().isEmpty())
        {
            return false;
        }
        // With an error code, a missing or unreachable file gives false instead of throwing.
        std::error_code ec;
        return std::filesystem::is_regular_file(file_->text().toStdString(), ec);
    }

protected:
    void Fill() override
    {
        file_->setText(QString::fromStdString(PropertyValue(logplayer::kFileName)));
        std::int32_t pace = 0;
        // The same fallback as in the device's Open, so the page shows the pace that would be
        // played.
        if (!platform::ParseIntExact(PropertyValue(logplayer::kBytesPerSecond), pace) || pace < 0)
        {
            pace = 0;
        }
        pace_->setValue(pace);
    }

    bool Save() override
    {
        // The file name goes first; if setting it fails, the pace is not written.
        return SetPropertyValue(logplayer::kFileName, file_->text().toStdString()) &&
               SetPropertyValue(logplayer::kBytesPerSecond, platform::FormatC("%d", {pace_->value()}));
    }

private:
    // Both widgets belong to the page through Qt's parent links, so they are not deleted here.
    QLineEdit* file_ = nullptr;
    QSpinBox* pace_ = nullptr;
};

} // namespace

std::unique_ptr<IPluginSettingsPage> logplayer::MakeSettingsPage(VXDeviceBase& device, WindowHandle parent)
{
    return MakeQtSettingsPage<CLogPlayerPage>(device, parent);
}
