// The ComLink settings page: a port list by the ports' friendly names, and the baud rate.
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Numbers.h"
#include "platform/SerialPorts.h"
#include "plugins/ComLink/ComLinkPage.h"
#include "ui/kit/LongNames.h"
#include "ui/kit/PluginWindow.h"
#include "ui/kit/QtText.h"

namespace
{

class CComLinkPage final : public CQtSettingsPage
{
public:
    CComLinkPage(VXDeviceBase& device, WindowHandle parent) : CQtSettingsPage(device, parent), device_(device)
    {
        QWidget* page = Widget();
        page->setObjectName(QStringLiteral("ComLinkPage"));
        auto* form = new QFormLayout(page);
        form->setContentsMargins(0, 0, 0, 0);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        // A port's label may name the receiver holding it: elided in the middle, whole in the tool tip.
        ports_ = new CNameComboBox(page);
        ports_->setObjectName(QStringLiteral("Port"));
        baud_ = new QComboBox(page);
        baud_->setObjectName(QStringLiteral("Baudrate"));
        for (int rate : comlink::SupportedBaudRates())
        {
            baud_->addItem(QString::number(rate), rate);
        }
        form->addRow(QStringLiteral("Port"), ports_);
        form->addRow(QStringLiteral("Baud rate"), baud_);
        note_ = new QLabel(page);
        note_->setWordWrap(true);
        form->addRow(note_);
        QObject::connect(ports_, &QComboBox::currentIndexChanged, page, [this] { MarkModified(); });
        QObject::connect(baud_, &QComboBox::currentIndexChanged, page, [this] { MarkModified(); });
    }

    bool IsValid() override { return Widget() != nullptr && !ports_->currentData().toString().isEmpty(); }

protected:
    void Fill() override
    {
        std::vector<PortInfo> ports;
        QString problem;
        try
        {
            platform::EnumSerialPorts(ports, false);
        }
        catch (const std::string& message)
        {
            problem = ToQString(message);
        }
        ports_->clear();
        // The port this device holds itself is not marked.
        const std::string own = comlink::HeldPort(device_);
        std::vector<bool> usable;
        for (const PortInfo& port : ports)
        {
            QString name = ToQString(port.friendlyName.empty() ? port.portName : port.friendlyName);
            const std::string portProblem =
                comlink::CanonicalPortPath(port.devicePath) != own ? comlink::PortProblem(port.devicePath) : std::string();
            if (!portProblem.empty())
            {
                name += QStringLiteral(" (") + ToQString(portProblem) + QStringLiteral(")");
            }
            usable.push_back(portProblem.empty());
            ports_->addItem(name, ToQString(port.devicePath));
            if (!name.contains(ToQString(port.devicePath)))
            {
                ports_->setItemData(ports_->count() - 1,
                                    name + QLatin1Char('\n') + ToQString(port.devicePath), Qt::ToolTipRole);
            }
        }
        note_->setText(ports.empty() ? (problem.isEmpty() ? QStringLiteral("No serial port found.") : problem)
                                     : QString());
        note_->setVisible(ports.empty());

        // The saved path when it names a listed port, else the saved position in the list.
        int row = -1;
        const std::string path = PropertyValue(comlink::kDevicePath);
        if (!path.empty())
        {
            const std::string wanted = comlink::CanonicalPortPath(path);
            for (int i = 0; i < static_cast<int>(ports.size()) && row < 0; ++i)
            {
                if (comlink::CanonicalPortPath(ports[static_cast<std::size_t>(i)].devicePath) == wanted)
                {
                    row = i;
                }
            }
        }
        std::int32_t number = 0;
        if (row < 0 && platform::ParseIntExact(PropertyValue(comlink::kDeviceNumber), number) && number >= 1 &&
            number <= static_cast<std::int32_t>(ports.size()))
        {
            row = number - 1;
        }
        // A device that is not open proposes a port it can open: the saved one when it can, else the
        // first that can be opened.
        if (!device_.IsOpen() && (row < 0 || !usable[static_cast<std::size_t>(row)]))
        {
            const auto first = std::find(usable.begin(), usable.end(), true);
            if (first != usable.end())
            {
                row = static_cast<int>(first - usable.begin());
            }
        }
        ports_->setCurrentIndex(row < 0 && !ports.empty() ? 0 : row);

        std::int32_t rate = 0;
        platform::ParseIntExact(PropertyValue(comlink::kBaudrate), rate);
        const int rateRow = baud_->findData(rate);
        baud_->setCurrentIndex(rateRow);
    }

    bool Save() override
    {
        bool ok = true;
        const QString path = ports_->currentData().toString();
        if (!path.isEmpty())
        {
            // A port the open device may not move to is refused before anything else changes.
            if (!SetPropertyValue(comlink::kDevicePath, path.toStdString()))
            {
                return false;
            }
            ok = SetPropertyValue(comlink::kDeviceNumber, platform::FormatC("%d", {ports_->currentIndex() + 1}));
        }
        // Stored only: an open port takes it when it opens again, so that applying the page never
        // depends on the port it is about to leave.
        if (baud_->currentIndex() >= 0)
        {
            ok = SetPropertyValue(comlink::kBaudrate, platform::FormatC("%d", {baud_->currentData().toInt()})) && ok;
        }
        return ok;
    }

private:
    VXDeviceBase& device_;
    CNameComboBox* ports_ = nullptr;
    QComboBox* baud_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace

std::unique_ptr<IPluginSettingsPage> comlink::MakeSettingsPage(VXDeviceBase& device, WindowHandle parent)
{
    return MakeQtSettingsPage<CComLinkPage>(device, parent);
}
