// CSkyViewCtrl: the sky plot the host lends to viewer plug-ins (VXSkyView). Up to 32 GPS satellites on
// a polar plot, north up and the zenith in the centre, coloured by their use in the fix, with
// elevation rings, scales, a red elevation-mask ring, an optional legend and a tool tip per marker.
#pragma once

#include <QRect>
#include <QWidget>

#include <QFont>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "messages/FieldValue.h"
#include "pluginapi/HostServices.h"

class QPainter;

class CSkyViewCtrl : public QWidget, public VXSkyView
{
    Q_OBJECT

public:
    static constexpr int kSlots = 32;

    explicit CSkyViewCtrl(QWidget* parent = nullptr);
    ~CSkyViewCtrl() override;

    // ---- VXSkyView (GUI thread) ----
    WindowHandle GetWindow() override { return static_cast<QWidget*>(this); }
    void SetOwner(SkyViewOwner* owner) override { owner_ = owner; }
    void Reset() override;
    bool HitTest(const std::uint16_t* prn, const SkyPoint* point) override;
    void ShowLegend(bool show) override { legendOn_ = show; }
    void Update(const CFieldRecordArray& satellites) override;
    void UpdateUsage(const CFieldRecordArray& satellites) override;
    void Reserved(std::uint32_t) override {}

    // The marker of a PRN (1..32) in the control's coordinates, when it has been drawn.
    std::optional<QRect> GetMarker(int prn) const;
    // The tool tip at a point: the first drawn marker (in PRN order) that holds it; empty otherwise.
    QString ToolTipAt(const QPoint& point);
    // Draws the whole plot (the paint handler draws through it).
    void DrawAll(QPainter& painter, int w, int h);

    // An elevation or bearing number of the last drawing, in the control's coordinates.
    struct GridLabel
    {
        QString text;
        QRect rect;
    };
    const std::vector<GridLabel>& GetGridLabels() const { return gridLabels_; }
    // The font of those numbers: the control's own, smaller on a small plot.
    const QFont& GetGridFont() const { return gridFont_; }
    // The font of the satellites' numbers in their markers at the last drawing: smaller on a small plot.
    const QFont& GetMarkerFont() const { return markerFont_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Marker
    {
        bool valid = false;
        QRect rect;
    };

    int ElevationMask() const;
    void DrawRings(QPainter& painter, int radius);
    void DrawGrid(QPainter& painter, int radius);
    // The numbers that fit: inside free, off the legend and off the satellites' markers.
    void DrawGridLabels(QPainter& painter, int radius, const QPoint& origin, const QRect& free, const QRect& legend,
                        const std::vector<QRect>& satellites);
    // The markers drawn, in the control's coordinates.
    std::vector<QRect> DrawSatellites(QPainter& painter, int radius, const QPoint& origin);
    void DrawLegend(QPainter& painter, const QRect& area);
    void DrawLegendItem(QPainter& painter, QRect entry, const QString& text, const QColor& colour);
    QFont LabelFont() const;

    SkyViewOwner* owner_ = nullptr;
    // Font size and plot margin, pixels; 2 less on displays above 96 dots per inch.
    int size_ = 12;
    int markerRadius_ = 5;
    bool legendOn_ = true;
    bool dpiMeasured_ = false;
    bool largeFonts_ = false;
    std::array<CFieldRecord, kSlots> slots_;
    std::array<Marker, kSlots> markers_;
    std::vector<GridLabel> gridLabels_;
    QFont gridFont_;
    QFont markerFont_;
};
