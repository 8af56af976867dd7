// "SatDome.so": the sky plot of the satellites in view, drawn by the host's sky-view control.
#include <QVBoxLayout>

#include <atomic>
#include <new>
#include <optional>
#include <vector>

#include "messages/FieldId.h"
#include "messages/MsgBase.h"
#include "pluginapi/HostServices.h"
#include "pluginapi/Receiver.h"
#include "pluginapi/ViewerHost.h"
#include "plugins/ViewerKit/ViewerKit.h"

namespace
{

using viewerkit::CNavigationState;
using viewerkit::Satellite;

constexpr int kElevationMask = 0; // whole degrees; satellites below it are outlined red

// Usage states the sky view reads: 3 used in the fix, 2 in view.
constexpr std::uint16_t kUsageUsed = 3;
constexpr std::uint16_t kUsageInView = 2;

// The view: the host's sky-view control filling it. Owns the control (a host object) and answers the
// control's questions as its owner. GUI thread.
class CDomeView final : public QWidget, public SkyViewOwner
{
public:
    // sky: a new control from the host factory; the view takes it over.
    explicit CDomeView(VXSkyView* sky) : sky_(sky)
    {
        setObjectName(QStringLiteral("SatDomeView"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* window = static_cast<QWidget*>(sky_->GetWindow());
        layout->addWidget(window);
        sky_->SetOwner(this);
        sky_->ShowLegend(true);
        resize(233, 255);
    }

    ~CDomeView() override
    {
        // The control goes before the widgets under this one, so Qt never deletes it a second time.
        sky_->SetOwner(nullptr);
        delete static_cast<VXHostObject*>(sky_);
    }

    CDomeView(const CDomeView&) = delete;
    CDomeView& operator=(const CDomeView&) = delete;

    int GetElevationMask() override { return mask_; }
    void OnSkyViewRightButton(unsigned, int, int) override {}

    // A new mask: the next Show draws again, whatever it shows.
    void SetMask(int mask)
    {
        if (mask != mask_)
        {
            mask_ = mask;
            shown_.reset();
        }
    }

    // Shows exactly these satellites (those gone since the last call leave the plot).
    void Show(const std::vector<Satellite>& satellites)
    {
        // A receiver repeats the same satellites many times a second: redraw only what changed.
        if (shown_ && *shown_ == satellites)
        {
            return;
        }
        shown_ = satellites;
        CFieldRecordArray records(satellites.size());
        int used = 0;
        for (std::size_t i = 0; i < satellites.size(); ++i)
        {
            const Satellite& satellite = satellites[i];
            CFieldRecord& record = records[i];
            record.GetField(FieldId::SatPrn)->SetWord(static_cast<std::uint16_t>(satellite.prn));
            record.GetField(FieldId::SatAzimuthDeg)->SetDouble(satellite.azimuthDeg);
            record.GetField(FieldId::SatElevationDeg)->SetDouble(satellite.elevationDeg);
            record.GetField(FieldId::SatSnrDbHz)->SetWord(static_cast<std::uint16_t>(satellite.snrDbHz));
            // A satellite without a position in the sky is not placed on the plot.
            record.GetField(FieldId::SatUsage)
                ->SetWord(satellite.noPosition ? std::uint16_t{1}
                          : satellite.used     ? kUsageUsed
                                               : kUsageInView);
            used += satellite.used ? 1 : 0;
        }
        sky_->Reset();
        sky_->Update(records);
        sky_->UpdateUsage(records);
        setProperty("inView", static_cast<int>(satellites.size()));
        setProperty("used", used);
        static_cast<QWidget*>(sky_->GetWindow())->update();
    }

private:
    VXSkyView* sky_;
    int mask_ = 5;
    std::optional<std::vector<Satellite>> shown_;
};

class CSatDome final : public viewerkit::CTimedViewer
{
public:
    CSatDome()
    {
        name_ = "Sky View";
        versionText_ = "1.0";
        AddProperty("ElevationMask", {"5"}, viewerkit::IntegersIn(1, 0, 90));
    }

protected:
    void OnPropertyChanged(int index) override
    {
        if (index == kElevationMask && view_)
        {
            view_->SetMask(viewerkit::ToInt(Values(kElevationMask)[0]));
        }
    }

    QWidget* MakeView() override
    {
        VXHostFactory* factory = GetHostFactory();
        VXHostObject* object = factory != nullptr ? factory->CreateObject(kSkyViewService) : nullptr;
        if (object == nullptr)
        {
            if (VXViewerHost* host = GetHost())
            {
                host->Log("Sky View: the host has no sky-view control.");
            }
            return nullptr;
        }
        // The factory makes a sky view for this GUID.
        view_ = new CDomeView(static_cast<VXSkyView*>(object));
        view_->SetMask(viewerkit::ToInt(Values(kElevationMask)[0]));
        return view_;
    }

    bool Take(CMsgBase& message) override { return state_.Take(message); }
    void Forget() override { state_.Clear(); }

    void Refresh() override
    {
        std::vector<Satellite> satellites;
        {
            std::lock_guard<std::mutex> lock(DataLock());
            satellites = state_.SatellitesInView();
        }
        if (view_)
        {
            view_->Show(satellites);
        }
    }

private:
    CNavigationState state_; // guarded by DataLock
    QPointer<CDomeView> view_;
};

} // namespace

SARLO_VIEWER_EXPORTS(CSatDome, "Sky plot of the satellites in view")
