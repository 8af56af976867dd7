// A test fixture: a started core over a temporary program folder holding the chosen test plug-ins,
// with the test user interface, and receivers on the fake device.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/PluginDll.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/plugins/FakeDevice.h"

namespace coretest
{

class CCoreFixture : public ::testing::Test
{
protected:
    // plugins: file names in the test plug-in folder; "AlphaDevice.so" is always among them.
    explicit CCoreFixture(std::vector<std::string> plugins) : plugins_(std::move(plugins)) {}

    void SetUp() override
    {
        std::vector<std::filesystem::path> files{kFakePlugins / "AlphaDevice.so"};
        for (const std::string& plugin : plugins_)
        {
            files.push_back(kFakePlugins / plugin);
        }
        folder_ = std::make_unique<CTempProgramFolder>(files);
        core_ = std::make_unique<CVXCore>(folder_->Root());
        ASSERT_TRUE(core_->Init(&ui_));
        alpha_ = core_->FindDeviceDll("AlphaDevice.so");
        ASSERT_NE(alpha_, nullptr);
        CVXReceiver::SetOpenRetryDelay(std::chrono::milliseconds(1));
        GetLoggingSettings()->SetMaxMsgAmount(800);
    }
    void TearDown() override
    {
        core_->Shutdown();
        core_.reset();
        CVXReceiver::SetOpenRetryDelay(std::chrono::milliseconds(200));
        GetLoggingSettings()->SetMaxMsgAmount(800);
    }

    // An opened receiver on the fake device; protocolKinds 1 NMEA, 2 TBP.
    CVXReceiver* MakeReceiver(const std::string& name, std::vector<int> protocolKinds = {1})
    {
        auto* receiver = new CVXReceiver();
        receiver->SetName(name);
        EXPECT_TRUE(receiver->Create(alpha_, 0, false));
        for (int kind : protocolKinds)
        {
            receiver->AddProtocol(core_->GetProtocol(kind, false));
        }
        EXPECT_TRUE(receiver->Open());
        return receiver;
    }
    static CFakeDevice* Fake(CVXReceiver* receiver)
    {
        return static_cast<CFakeDevice*>(receiver->GetDevice());
    }

    std::vector<std::string> plugins_;
    std::unique_ptr<CTempProgramFolder> folder_;
    CTestUi ui_;
    std::unique_ptr<CVXCore> core_;
    CVXPluginDll* alpha_ = nullptr;
};

} // namespace coretest
