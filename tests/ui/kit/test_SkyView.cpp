// The sky-view control: which records it takes, where satellites are drawn (checked on the rendered
// image), hit tests, tool tips, the owner's mask and right button, and the host factory's services.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <memory>
#include <thread>

#include "messages/FieldId.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/kit/HostObjects.h"
#include "ui/kit/SkyViewCtrl.h"

namespace
{

CFieldRecord Satellite(int prn, double azimuth, double elevation, int usage, int snr = 40)
{
    CFieldRecord record;
    record.GetField(FieldId::SatPrn)->SetWord(static_cast<std::uint16_t>(prn));
    record.GetField(FieldId::SatAzimuthDeg)->SetDouble(azimuth);
    record.GetField(FieldId::SatElevationDeg)->SetDouble(elevation);
    record.GetField(FieldId::SatUsage)->SetWord(static_cast<std::uint16_t>(usage));
    record.GetField(FieldId::SatSnrDbHz)->SetWord(static_cast<std::uint16_t>(snr));
    return record;
}

class COwner : public SkyViewOwner
{
public:
    int GetElevationMask() override { return mask; }
    void OnSkyViewRightButton(unsigned flags, int x, int y) override
    {
        lastFlags = flags;
        lastX = x;
        lastY = y;
        ++clicks;
    }
    int mask = 0;
    unsigned lastFlags = 0;
    int lastX = -1;
    int lastY = -1;
    int clicks = 0;
};

// The control rendered at its size, saved into the build folder for a look.
QImage Render(CSkyViewCtrl& view, const char* name)
{
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.DrawAll(painter, view.width(), view.height());
    painter.end();
    image.save(QString::fromUtf8(SARLO_BUILD_DIR) + QStringLiteral("/") + QString::fromUtf8(name));
    return image;
}

QColor Pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Whether the colour appears within two pixels of (x, y) (lines are rasterised to whole pixels).
bool ColourNear(const QImage& image, int x, int y, const QColor& colour)
{
    for (int dy = -2; dy <= 2; ++dy)
    {
        for (int dx = -2; dx <= 2; ++dx)
        {
            if (image.pixelColor(x + dx, y + dy) == colour)
            {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(SkyView, SatellitesAreDrawnWhereTheirAnglesPutThemInTheirUsageColours)
{
    CSkyViewCtrl view;
    view.resize(300, 300);
    view.ShowLegend(false); // origin (150, 160), R = 150 - 12 = 138
    view.Update(
        {Satellite(1, 0, 90, 3), Satellite(2, 90, 0, 3), Satellite(3, 180, 30, 2), Satellite(4, 270, 60, 5)});
    view.UpdateUsage(
        {Satellite(1, 0, 90, 3), Satellite(2, 90, 0, 2), Satellite(3, 180, 30, 3), Satellite(4, 270, 60, 5)});
    const QImage image = Render(view, "skyview-test.png");

    struct Expected
    {
        int prn;
        int x;
        int y;
        QColor fill;
    };
    const QColor green(0, 255, 0);
    const QColor yellow(255, 255, 0);
    // x = 150 + r cos(az - 90), y = 160 + r sin(az - 90), r = 138 - el * 138 / 90, truncated.
    const Expected expected[] = {
        {1, 150, 160, green},        // zenith: the centre
        {2, 150 + 138, 160, yellow}, // east on the horizon; usage 2 is not used
        {3, 150, 160 + 92, green},   // south at 30 degrees: r = 92
        {4, 150 - 46, 160, yellow},  // west at 60 degrees: r = 46; usage 5 is not used
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.prn);
        const auto marker = view.GetMarker(e.prn);
        ASSERT_TRUE(marker.has_value());
        EXPECT_EQ(marker->left() + marker->width() / 2, e.x);
        EXPECT_EQ(marker->top() + marker->height() / 2, e.y);
        // Inside the marker, below its label: the fill colour.
        const int below = e.y + marker->height() / 2 - 3;
        EXPECT_EQ(Pixel(image, e.x, below), e.fill);
        const std::uint16_t prn = static_cast<std::uint16_t>(e.prn);
        const SkyPoint at{e.x, e.y};
        EXPECT_TRUE(view.HitTest(&prn, &at));
    }
    // Without an owner the mask ring lies on the horizon, in red (checked off the axes, at 45 degrees:
    // 138 / sqrt(2) = 97.6), and the 60-degree ring (R / 3 = 46) is black.
    EXPECT_TRUE(ColourNear(image, 150 + 98, 160 - 98, QColor(255, 0, 0)));
    EXPECT_FALSE(ColourNear(image, 150 + 33, 160 - 33, QColor(255, 0, 0)));
    EXPECT_TRUE(ColourNear(image, 150 + 33, 160 - 33, QColor(0, 0, 0)));
    // Nothing where no satellite is: the inside of the horizon disk.
    EXPECT_EQ(Pixel(image, 150 + 60, 160 - 100), QColor(240, 240, 240));
}

TEST(SkyView, RecordsAreTakenOnlyWithAValidPrnAndEnoughUsage)
{
    CSkyViewCtrl view;
    view.resize(300, 300);
    view.Update({Satellite(5, 45, 45, 1),     // usage below 2: not taken
                 Satellite(0, 45, 45, 3),     // PRN 0
                 Satellite(33, 45, 45, 3),    // PRN 33
                 Satellite(0x105, 45, 45, 3), // flags in the high byte
                 Satellite(6, 0, 0, 3),       // azimuth and elevation 0: not drawn
                 Satellite(7, 0, 1, 3)});     // just inside the top of the horizon
    view.Update({});
    Render(view, "skyview-records.png");
    for (int prn : {5, 6})
    {
        SCOPED_TRACE(prn);
        EXPECT_FALSE(view.GetMarker(prn).has_value());
    }
    ASSERT_TRUE(view.GetMarker(7).has_value());
    const std::uint16_t outside[] = {0, 33, 5};
    const SkyPoint anywhere{150, 150};
    for (std::uint16_t prn : outside)
    {
        EXPECT_FALSE(view.HitTest(&prn, &anywhere));
    }
    EXPECT_FALSE(view.HitTest(nullptr, &anywhere));

    // A satellite missing from a later update stays until Reset.
    view.Update({Satellite(8, 10, 10, 3)});
    Render(view, "skyview-records.png");
    EXPECT_TRUE(view.GetMarker(7).has_value());
    view.Reset();
    EXPECT_FALSE(view.GetMarker(7).has_value());
    Render(view, "skyview-records.png");
    EXPECT_FALSE(view.GetMarker(8).has_value());
}

TEST(SkyView, ToolTipsOwnerMaskAndRightButton)
{
    CSkyViewCtrl view;
    view.resize(300, 300);
    view.ShowLegend(false);
    COwner owner;
    owner.mask = 45;
    view.SetOwner(&owner);
    view.Update({Satellite(12, 0, 30, 3, 38)});
    const QImage image = Render(view, "skyview-mask.png");
    const auto marker = view.GetMarker(12);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(view.ToolTipAt(marker->center()),
              QStringLiteral("PRN: 12, Azimuth: 0.00, Elevation: 30.00, S/N: 38"));
    EXPECT_TRUE(view.ToolTipAt(QPoint(2, 2)).isEmpty());
    // Below the mask: the marker's outline is red (its leftmost column at the centre row).
    EXPECT_EQ(Pixel(image, marker->left(), marker->center().y()), QColor(255, 0, 0));
    // The mask ring: m = 138 * (1 - 45 / 90) = 69, seen at 45 degrees (48.8); none on the horizon.
    EXPECT_TRUE(ColourNear(image, 150 + 49, 160 - 49, QColor(255, 0, 0)));
    EXPECT_FALSE(ColourNear(image, 150 + 98, 160 - 98, QColor(255, 0, 0)));

    QTest::mouseClick(&view, Qt::RightButton, Qt::ShiftModifier, QPoint(40, 50));
    EXPECT_EQ(owner.clicks, 1);
    EXPECT_EQ(owner.lastX, 40);
    EXPECT_EQ(owner.lastY, 50);
    EXPECT_EQ(owner.lastFlags & 4U, 4U);
}

// The legend's two dots below the plot; a flat tile (a crowded workspace) gives the legend's line to the
// plot instead.
TEST(SkyView, LegendShowsBothEntriesBelowThePlotWhereItLeavesThePlotRoom)
{
    const struct
    {
        QSize size;
        bool legend;
    } cases[] = {{{300, 300}, true}, {{400, 110}, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size.height());
        CSkyViewCtrl view;
        view.resize(c.size);
        const QImage image = Render(view, "skyview-legend.png");
        // The two legend dots: yellow in the left half, green in the right half of the bottom band.
        bool yellow = false;
        bool green = false;
        for (int y = c.size.height() * 2 / 3; y < c.size.height(); ++y)
        {
            for (int x = 0; x < c.size.width(); ++x)
            {
                const QColor colour = Pixel(image, x, y);
                yellow = yellow || (x < c.size.width() / 2 && colour == QColor(255, 255, 0));
                green = green || (x >= c.size.width() / 2 && colour == QColor(0, 255, 0));
            }
        }
        EXPECT_EQ(yellow, c.legend);
        EXPECT_EQ(green, c.legend);
    }
}

// The elevation and bearing numbers from a large plot down to a tiled one: all of them at the control's
// font when there is room; smaller with the plot (down to 6.5 pt) and fewer when there is not; never
// cut by the control's edge, hidden under a satellite or over one another.
TEST(SkyView, GridNumbersShrinkWithThePlotAndThoseThatDoNotFitAreLeftOut)
{
    struct Case
    {
        QSize size;
        bool legend;
        int fewest; // numbers drawn
        bool fullFont;
    };
    const Case cases[] = {
        // "90" hides under satellite 7 at every size.
        {{500, 500}, true, 15, true},
        {{400, 300}, false, 14, true}, // "180" would fall below the control's foot
        {{221, 243}, true, 11, true},  // the window's first size: two elevations only
        {{260, 170}, true, 4, false},
        {{150, 120}, true, 0, false},
        {{90, 80}, false, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size.width());
        CSkyViewCtrl view;
        view.resize(c.size);
        view.ShowLegend(c.legend);
        view.Update({Satellite(7, 90, 10, 3), Satellite(8, 200, 5, 2)});
        Render(view, ("skyview-grid-" + std::to_string(c.size.width()) + ".png").c_str());
        const QFont& font = view.GetGridFont();
        const QFontMetrics metrics(font);
        EXPECT_GE(font.pointSizeF(), 6.5);
        EXPECT_LE(font.pointSizeF(), view.font().pointSizeF());
        // No taller than a tenth of the plot's side, unless at the smallest font.
        if (font.pointSizeF() > 6.5)
        {
            EXPECT_LE(metrics.height(), std::min(c.size.width(), c.size.height()) / 10 + 1);
        }
        const auto& labels = view.GetGridLabels();
        EXPECT_GE(static_cast<int>(labels.size()), c.fewest);
        for (std::size_t i = 0; i < labels.size(); ++i)
        {
            SCOPED_TRACE(labels[i].text.toStdString());
            EXPECT_GE(labels[i].rect.width(), metrics.horizontalAdvance(labels[i].text));
            EXPECT_TRUE(view.rect().contains(labels[i].rect));
            for (int prn : {7, 8})
            {
                EXPECT_FALSE(labels[i].rect.intersects(*view.GetMarker(prn))) << prn;
            }
            for (std::size_t j = 0; j < i; ++j)
            {
                EXPECT_FALSE(labels[i].rect.intersects(labels[j].rect)) << labels[j].text.toStdString();
            }
        }
        EXPECT_EQ(font.pointSizeF() == view.font().pointSizeF(), c.fullFont);
    }
    // A large plot: all twelve bearings and the elevations 80, 60, 40 and 20.
    CSkyViewCtrl view;
    view.resize(500, 500);
    Render(view, "skyview-large.png");
    QStringList texts;
    for (const auto& label : view.GetGridLabels())
    {
        texts << label.text;
    }
    texts.sort();
    EXPECT_EQ(texts.join(' '), QStringLiteral("0 120 150 180 20 210 240 270 30 300 330 40 60 60 80 90"));
}

// Markers shrink with the plot, so that neighbours in a tiled window do not cover each other: two
// satellites 10 degrees of azimuth apart near the horizon stand clear of each other on a plot of a
// tile (radius about 100 pixels); their numbers stay inside the markers and no smaller than 6.5 pt; a
// large plot keeps full-size markers.
TEST(SkyView, MarkersShrinkWithThePlotAndKeepTheirNumbersReadable)
{
    struct Case
    {
        QSize size;
        bool apart; // the two neighbours' markers do not touch
    };
    const Case cases[] = {{{500, 500}, false}, {{300, 300}, false}, {{230, 230}, true}, {{150, 150}, false}};
    int previous = 1 << 20;
    int fullWidth = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size.width());
        CSkyViewCtrl view;
        view.resize(c.size);
        view.ShowLegend(false);
        view.Update({Satellite(31, 90, 10, 3), Satellite(32, 100, 10, 2)});
        Render(view, ("skyview-markers-" + std::to_string(c.size.width()) + ".png").c_str());
        const auto first = view.GetMarker(31);
        const auto second = view.GetMarker(32);
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(second.has_value());
        const QFont& font = view.GetMarkerFont();
        const QFontMetrics metrics(font);
        EXPECT_GE(font.pointSizeF(), 6.5);
        EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("32")), first->width() - 2);
        EXPECT_LE(metrics.height(), first->height());
        EXPECT_LE(first->width(), previous);
        previous = first->width();
        if (fullWidth == 0)
        {
            fullWidth = first->width();
        }
        if (c.apart)
        {
            EXPECT_FALSE(first->intersects(*second));
            EXPECT_LT(first->width(), fullWidth);
        }
    }
}

TEST(HostServices, TheFactoryMakesTheTwoServicesAndNothingElse)
{
    std::unique_ptr<VXHostObject> progress(CreateHostObject(kProgressDialogService));
    std::unique_ptr<VXHostObject> sky(CreateHostObject(kSkyViewService));
    EXPECT_NE(dynamic_cast<VXProgressDialog*>(progress.get()), nullptr);
    auto* view = dynamic_cast<VXSkyView*>(sky.get());
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->GetWindow(), nullptr);
    EXPECT_EQ(CreateHostObject(platform::Guid{}), nullptr);
    VXHostObject* offGui = &*progress;
    std::thread plugin([&] { offGui = CreateHostObject(kSkyViewService); });
    plugin.join();
    EXPECT_EQ(offGui, nullptr);
}

TEST(HostServices, ProgressDialogStatesAndTotals)
{
    CVXProgressDialog dialog;
    EXPECT_TRUE(dialog.HasUserCancelled()); // never created: a polling plug-in stops
    dialog.SetProgressTotal(1, 10);
    EXPECT_EQ(dialog.GetTotal(), 0u);

    dialog.Create();
    ASSERT_TRUE(dialog.IsCreated());
    EXPECT_EQ(dialog.GetFlags(), kProgressNoTime | kProgressNoMinimize);
    EXPECT_FALSE(dialog.HasUserCancelled());
    dialog.SetTitle("Reading");
    dialog.SetLine1(nullptr);
    dialog.Start(nullptr);
    EXPECT_FALSE(dialog.IsRunning());

    QWidget parent;
    parent.show();
    dialog.Start(&parent);
    EXPECT_TRUE(dialog.IsRunning());
    dialog.SetProgress(5); // no total yet: nothing
    EXPECT_EQ(dialog.GetDialog()->value(), -1);
    dialog.SetProgressTotal(3, 10);
    dialog.SetProgressTotal(4, 0); // a total of 0 changes nothing
    EXPECT_EQ(dialog.GetTotal(), 10u);
    EXPECT_EQ(dialog.GetDialog()->value(), 3);
    dialog.SetProgress(7);
    EXPECT_EQ(dialog.GetDialog()->value(), 7);
    EXPECT_EQ(dialog.GetDialog()->windowTitle(), QStringLiteral("Reading"));
    dialog.GetDialog()->cancel();
    EXPECT_TRUE(dialog.HasUserCancelled());
    dialog.Stop();
    EXPECT_FALSE(dialog.IsRunning());
    dialog.Close();
    EXPECT_FALSE(dialog.IsCreated());
    EXPECT_TRUE(dialog.HasUserCancelled());
}
