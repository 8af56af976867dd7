// The command-dialog tests' world: the real main window and core over a program folder whose only
// plug-in is the answering test device, the per-user profile in a temporary folder, a short answer
// wait, and helpers that drive the dialogs as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaMsg.h"
#include "resources/Strings.h"
#include "tests/commands/plugins/AnswerDevice.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "ui/commands/CommandDialog.h"
#include "ui/commands/CommandDialogs.h"
#include "ui/commands/CommandNmeaDlg.h"
#include "ui/commands/CommandTbpDlg.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/UserProfile.h"

namespace cmdtest
{

inline QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs the event loop, deferred deletions included, until the condition holds or 5 s have passed.
inline bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 5000);
}

// How a test receiver is set up.
struct ReceiverSpec
{
    int protocolKind = 1; // the core's protocol kinds: 1 NMEA, 2 TBP
    int variant = 2;      // the TBP frame variant the device speaks (and its NMEA version answer)
    bool silent = false;
    bool errors = false;
    std::string name = "Receiver";
    bool agps = false; // an AGPS 3GPP protocol after the first one
};

class CommandDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("sarlo-commands-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "plugins");
        std::filesystem::copy_file(std::filesystem::path(SARLO_ANSWER_PLUGIN_DIR) / "AnswerDevice.so",
                                   root_ / "plugins" / "AnswerDevice.so");
        SetUserProfilePath(root_ / "profile" / "Sarlo Analyzer.ini");
        ResetCommandValues();
        NmeaLearnedTbpVariant().store(0);
        // Long enough for an answer on a loaded machine; the time-out test shortens it further.
        CCommandBaseDlg::SetAnswerTimeout(std::chrono::milliseconds(4000));
        frame_ = std::make_unique<CMainFrame>(&owner_, &prompts_, root_);
        ASSERT_TRUE(frame_->Create());
        InstallCommandDialogs(*frame_);
        frame_->resize(900, 600);
        frame_->show();
    }

    void TearDown() override
    {
        frame_->close();
        frame_.reset();
        CCommandBaseDlg::SetAnswerTimeout(CCommandBaseDlg::kDefaultAnswerTimeout);
        CCommandBaseDlg::SetAnswerClock({});
        SetUserProfilePath({});
        NmeaLearnedTbpVariant().store(0);
        std::filesystem::remove_all(root_);
    }

    // A receiver on the answering device, opened, its first answers handled: a TBP receiver knows
    // its frame variant, an NMEA receiver has had the version request that every opening sends
    // answered (so no late answer reaches a dialog). Null when a step fails.
    CVXReceiver* OpenReceiver(const ReceiverSpec& spec)
    {
        CVXCore& core = frame_->GetCore();
        CVXPluginDll* dll = core.FindDeviceDll("AnswerDevice.dll");
        if (dll == nullptr)
        {
            ADD_FAILURE() << "the answering device was not loaded";
            return nullptr;
        }
        auto* receiver = new CVXReceiver();
        receiver->SetName(spec.name);
        if (!receiver->Create(dll, 0, false))
        {
            delete receiver;
            return nullptr;
        }
        receiver->AddProtocol(core.GetProtocol(spec.protocolKind, false));
        if (spec.agps)
        {
            receiver->AddProtocol(core.GetProtocol(3, false));
        }
        SetProperty(receiver, CAnswerDevice::kVariantProperty, std::to_string(spec.variant));
        SetProperty(receiver, CAnswerDevice::kSpeakProperty, spec.protocolKind == 2 ? "TBP" : "NMEA");
        if (!receiver->Open())
        {
            receiver->Destroy();
            return nullptr;
        }
        CProtocol* protocol = receiver->GetProtocol(0);
        const bool ready = WaitFor(
            [&]
            {
                return spec.protocolKind == 2 ? protocol->GetVariant() == spec.variant
                                              : Device(receiver).AnswerCount() >= 1;
            });
        EXPECT_TRUE(ready) << "the device did not announce itself";
        SetProperty(receiver, CAnswerDevice::kSilentProperty, spec.silent ? "1" : "0");
        SetProperty(receiver, CAnswerDevice::kErrorsProperty, spec.errors ? "1" : "0");
        Device(receiver).ClearWritten();
        return receiver;
    }

    // What the test device tells through its properties.
    class CDeviceProbe
    {
    public:
        explicit CDeviceProbe(VXDevice* device) : device_(device) {}
        std::vector<std::string> Written() const { return Values(CAnswerDevice::kWrittenProperty); }
        void ClearWritten() const
        {
            std::string name;
            std::vector<std::string> values;
            device_->GetProperty(CAnswerDevice::kWrittenProperty, &name, &values);
            device_->SetProperty(CAnswerDevice::kWrittenProperty, name, {});
        }
        int AnswerCount() const
        {
            const std::vector<std::string> values = Values(CAnswerDevice::kAnswersProperty);
            return values.empty() ? 0 : std::stoi(values.front());
        }

    private:
        std::vector<std::string> Values(int index) const
        {
            std::string name;
            std::vector<std::string> values;
            EXPECT_TRUE(device_->GetProperty(index, &name, &values));
            return values;
        }
        VXDevice* device_;
    };
    static CDeviceProbe Device(CVXReceiver* receiver) { return CDeviceProbe(receiver->GetDevice()); }

    static void SetProperty(CVXReceiver* receiver, int index, const std::string& value)
    {
        std::string name;
        std::vector<std::string> values;
        ASSERT_TRUE(receiver->GetDevice()->GetProperty(index, &name, &values));
        ASSERT_TRUE(receiver->GetDevice()->SetProperty(index, name, {value}));
    }

    // Opens the dialog through its main-window command.
    template <class Dialog> Dialog* OpenDialog()
    {
        const bool tbp = std::is_same_v<Dialog, CCommandTbpDlg>;
        QAction* action = frame_->GetAction(tbp ? res::ID_TBP_COMMAND : res::ID_NMEA_COMMAND);
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        auto* dialog = dynamic_cast<Dialog*>(
            frame_->GetModeless(tbp ? CMainFrame::Modeless::TbpCommand : CMainFrame::Modeless::NmeaCommand));
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr)
        {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }

    // The dialog of the receiver's protocol.
    CCommandBaseDlg* OpenDialogFor(const ReceiverSpec& spec)
    {
        if (spec.protocolKind == 2)
        {
            return OpenDialog<CCommandTbpDlg>();
        }
        return OpenDialog<CCommandNmeaDlg>();
    }

    // Closes the dialog and ends the receiver; both commands are free again.
    void CloseBoth(CCommandBaseDlg* dialog, CVXReceiver* receiver)
    {
        dialog->close();
        receiver->Destroy();
        EXPECT_TRUE(WaitFor([&] { return frame_->GetAction(res::ID_NMEA_COMMAND)->isEnabled() &&
                                         frame_->GetAction(res::ID_TBP_COMMAND)->isEnabled(); }));
    }

    // The dialog's button or radio with that caption.
    static QAbstractButton* Button(QWidget* dialog, const QString& caption)
    {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        {
            if (button->text() == caption)
            {
                return button;
            }
        }
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }

    static void Click(QWidget* dialog, const QString& caption)
    {
        QAbstractButton* button = Button(dialog, caption);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << caption.toStdString() << " is disabled";
        // Near the left edge: a radio button takes clicks on its mark and caption only.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // Picks the row of the combo box with one arrow key, as a user would (the row before it is made
    // current first, without a signal).
    static void PickRow(QComboBox* combo, int row)
    {
        combo->setFocus();
        const bool fromAbove = row > 0;
        {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(fromAbove ? row - 1 : row + 1);
        }
        QTest::keyClick(combo, fromAbove ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(combo->currentIndex(), row);
    }

    // Waits until the device has been written that many blocks; all of them.
    static std::vector<std::string> WaitWritten(CVXReceiver* receiver, std::size_t count)
    {
        EXPECT_TRUE(WaitFor([&] { return Device(receiver).Written().size() >= count; }))
            << "written blocks: " << Device(receiver).Written().size();
        return Device(receiver).Written();
    }

    static bool WaitStatus(CCommandBaseDlg* dialog, const QString& part)
    {
        return WaitFor([&] { return dialog->GetStatusFieldText().contains(part); });
    }

    std::filesystem::path root_;
    uitest::CFakeOwner owner_;
    uitest::CRecordingPrompts prompts_;
    std::unique_ptr<CMainFrame> frame_;
};

} // namespace cmdtest
