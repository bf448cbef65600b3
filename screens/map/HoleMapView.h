#pragma once

#include "data/HoleChecks.h"
#include "sheet/HoleMapDrawing.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

// The drawn top view of the work area with the holes of the editing screen:
// it zooms and pans, walks the holes from the keyboard and measures from one
// hole to another.
//
// Keys: the arrow keys (and Home, End) move the selection through the placed
// holes in number order; Space makes the selected hole the one distances are
// measured from (again: no longer); Return chooses the selected hole; + and -
// zoom, 0 fits the holes, 1 shows the whole work area. Mouse: a click
// chooses a hole, Ctrl+click selects it and measures from the hole selected
// before, the wheel zooms about the pointer, dragging pans.
class HoleMapView : public QWidget {
    Q_OBJECT
  signals:
    // The placed holes changed, or the selection moved to another hole:
    // what a screen reader is told (the map's accessibility listens).
    void HolesChanged();
    void SelectionMoved();
    // The base hole changed: every hole's description changed with it.
    void AnchorMoved();

  public:
    enum class ViewMode { Holes, Whole, Free };

    explicit HoleMapView(QWidget *parent);

    void SetHoles(const HoleCheckResult &holes);
    const HoleCheckResult &Holes() const { return m_holes; }
    MapGeometry Geometry() const;
    ViewMode Mode() const { return m_mode; }

    // "穴に合わせる" and "全体".
    void ShowHolesView();
    void ShowWholeArea();
    // Zoomed about a point of the view; the scale stays between half the
    // whole area's and 40 view units per millimetre.
    void ZoomAbout(const QPointF &point, double factor);

    bool PathShown() const { return m_marks.Path; }
    void SetPathShown(bool shown);

    std::optional<int> Selected() const { return m_marks.Selected; }
    std::optional<int> Anchor() const { return m_marks.Anchor; }
    // Selects a placed hole; with measure, the hole selected so far becomes
    // the one the distance is measured from.
    void Select(int hole, bool measure = false);
    // ΔX, ΔY and the distance from the anchor to the selected hole; empty
    // unless both are placed and differ.
    QString Distance() const;

    // Where the numbers are drawn.
    std::array<std::optional<LabelPlace>, SlotMap::HoleCount> LabelRects() const;
    // Where holes and their numbers may be drawn.
    QRectF Plot() const;

    // What a hole's description ends with while a base hole is marked: its
    // distance from that hole. Empty without one.
    QString DistanceFromAnchor(int hole) const;

    // The keys that change the view, wherever the focus is in the map's
    // window: + and - zoom, 0 fits the holes, 1 shows the whole area.
    // False for any other key.
    bool ViewKey(int key);

    // The pointer's place in millimetres as shown at the foot of the map;
    // empty while the pointer is not over the work area's plot.
    QString PointerPlace() const;

    // A hole chosen by a click or Return, with its index.
    std::function<void(int)> HoleClick;
    // The selection, the anchor or the view changed.
    std::function<void()> MarksChanged;

    QSize sizeHint() const override { return {1000, 210}; }

  protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    void SetFreeView(const MapGeometry &g);
    void Step(int direction);
    void MarksMoved();
    void TrackPointer(const QPointF &at);
    std::optional<int> PlacedNeighbour(std::optional<int> from, int direction) const;

    HoleCheckResult m_holes;
    ViewMode m_mode = ViewMode::Holes;
    bool m_modeChosen = false; // by the operator; until then the holes decide
    QPointF m_centreMm;        // of a free view
    double m_scale = 0;        // of a free view
    MapMarks m_marks;
    std::optional<int> m_toldAnchor; // the base hole the last MarksMoved() told of
    std::optional<QPoint> m_pressedAt;
    std::optional<QPointF> m_dragFrom;
};
