// The service objects of the host factory: the progress dialog over QProgressDialog, and the function
// that makes a service by its GUID (the sky view is ui/kit/SkyViewCtrl.h).
#pragma once

#include <QPointer>
#include <QProgressDialog>

#include <cstdint>

#include "pluginapi/HostServices.h"

// A new service object for the GUID (the caller deletes it); null for any other GUID, and when called
// off the GUI thread.
VXHostObject* CreateHostObject(const platform::Guid& kind);

// VXProgressDialog on a QProgressDialog that is made by Create and destroyed by Close. GUI thread.
class CVXProgressDialog : public VXProgressDialog
{
public:
    CVXProgressDialog() = default;
    ~CVXProgressDialog() override;
    CVXProgressDialog(const CVXProgressDialog&) = delete;
    CVXProgressDialog& operator=(const CVXProgressDialog&) = delete;

    void Create() override;
    void SetAnimation(void*, unsigned) override {}
    void SetAnimationRes(unsigned) override {}
    void SetTitle(const char* text) override;
    void SetLine1(const char* text) override;
    void SetLine2(const char* text) override;
    void SetCancelMsg(const char* text) override;
    void ResetTimer() override;
    void Start(WindowHandle parent) override;
    void Stop() override;
    void Close() override;
    void SetProgress(std::uint32_t done) override;
    void SetProgressTotal(std::uint32_t done, std::uint32_t total) override;
    bool HasUserCancelled() override;
    bool IsCreated() override { return created_; }

    bool IsRunning() const { return running_; }
    std::uint32_t GetFlags() const { return flags_; }
    std::uint32_t GetTotal() const { return total_; }
    // The dialog itself while it exists (tests).
    QProgressDialog* GetDialog() const { return dialog_.data(); }

private:
    void ShowLabel();

    QPointer<QProgressDialog> dialog_;
    bool created_ = false;
    bool running_ = false;
    std::uint32_t flags_ = 0;
    std::uint32_t total_ = 0;
    QString line1_;
    QString line2_;
    QString cancelText_;
};
