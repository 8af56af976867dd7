// One QApplication for the whole user-interface test program, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace
{

class CQtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[8] = "test_ui";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

const ::testing::Environment* const g_qt = ::testing::AddGlobalTestEnvironment(new CQtEnvironment);

} // namespace
