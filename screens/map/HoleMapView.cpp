/*
 * Draws the hole map and lets the operator zoom, pan, select and measure on it. Geometry picks one
 * of three modes on every paint and hit test: the whole work area, a view fitted to the holes, or
 * a free view left by zooming or panning. SetHoles replaces the holes and drops any selection or
 * anchor on a hole no longer placed. Mouse, wheel and key handlers change the mode or the marks,
 * and each change ends in update() and the MarksChanged callback. Listeners learn of changes
 * through HolesChanged, SelectionMoved and AnchorMoved, and a click or Return on a hole goes out
 * through HoleClick.
 */
#include "screens/map/HoleMapView.h"

#include "toolkit/Fonts.h"
#include "toolkit/Program.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {

// Upper bound on zoom in view units per millimetre; the lower bound is computed in ZoomAbout from
// the view's size.
constexpr double LargestScale = 40;
// Plus zooms by 1.5 and minus by 1/1.5, so one press of each returns to the same scale.
constexpr double KeyZoom = 1.5;
// A press that moves less than this is a click, not a drag.
constexpr int DragStart = 4;

QString MapFontFamily() {
    return tk::ResolvedFamily(tk::GothicFixed);
}

} // namespace

HoleMapView::HoleMapView(QWidget *parent) : QWidget(parent) {
    setMinimumSize(300, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Tracking lets the pointer position and cursor shape follow the mouse without a button held.
    setMouseTracking(true);
    // StrongFocus makes the map reachable by both Tab and click, which arrow-key selection depends
    // on.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("穴位置図"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void HoleMapView::SetHoles(const HoleCheckResult &holes) {
    m_holes = holes;
    int placed = 0;
    for (const CheckedHole &hole : m_holes.Holes)
        placed += hole.Placed ? 1 : 0;
    setAccessibleDescription(
        QStringLiteral(
            "作業範囲 2000 × 300 mm に %1 個の穴。矢印キーで穴を順に選び、Enter で編集画面のＸ軸へ")
            .arg(placed));
    // Until the operator picks a mode by button, key, zoom or drag, each new hole set re-chooses
    // between the fitted and the whole view; after that the choice sticks.
    if (!m_modeChosen)
        m_mode = HolesPreferFit(m_holes) ? ViewMode::Holes : ViewMode::Whole;
    // A mark on a hole that is no longer placed is dropped, so Distance and ViewKey only ever use
    // placed holes.
    const auto stillPlaced = [this](std::optional<int> &k) {
        if (k && !m_holes.Holes[std::size_t(*k)].Placed)
            k.reset();
    };
    stillPlaced(m_marks.Selected);
    stillPlaced(m_marks.Anchor);
    emit HolesChanged();
    update();
    if (MarksChanged)
        MarksChanged();
}

// Recomputed from the current size on every call, so a resize needs no stored state; only the free
// view keeps its own centre and scale.
MapGeometry HoleMapView::Geometry() const {
    switch (m_mode) {
    case ViewMode::Holes:
        return HolesView(size(), m_holes);
    case ViewMode::Free:
        return CentredOn(size(), m_centreMm, m_scale);
    case ViewMode::Whole:
    default:
        return MapGeometryFor(size());
    }
}

void HoleMapView::ShowHolesView() {
    m_mode = ViewMode::Holes;
    m_modeChosen = true;
    update();
    if (MarksChanged)
        MarksChanged();
}

void HoleMapView::ShowWholeArea() {
    m_mode = ViewMode::Whole;
    m_modeChosen = true;
    update();
    if (MarksChanged)
        MarksChanged();
}

void HoleMapView::SetFreeView(const MapGeometry &g) {
    m_mode = ViewMode::Free;
    m_modeChosen = true;
    m_scale = g.Scale;
    // The centre is kept in millimetres, so the free view stays on the same spot when the widget
    // is resized.
    m_centreMm = g.ToMm(DrawingRect(size()).center());
    update();
    if (MarksChanged)
        MarksChanged();
}

void HoleMapView::ZoomAbout(const QPointF &point, double factor) {
    // The smallest scale is half that of the whole view, e.g. 0.4 gives 0.2, so zooming out stops
    // once the work area is half its whole-view size.
    const double smallest = MapGeometryFor(size()).Scale / 2;
    SetFreeView(ZoomedAbout(Geometry(), point, factor, smallest, LargestScale));
}

void HoleMapView::SetPathShown(bool shown) {
    m_marks.Path = shown;
    update();
}

// Ignores an out-of-range or unplaced hole. With measure, the previous selection becomes the
// anchor unless it is the same hole, so Distance then runs from it to the new one.
void HoleMapView::Select(int hole, bool measure) {
    if (hole < 0 || hole >= SlotMap::HoleCount || !m_holes.Holes[std::size_t(hole)].Placed)
        return;
    if (measure && m_marks.Selected && *m_marks.Selected != hole)
        m_marks.Anchor = m_marks.Selected;
    m_marks.Selected = hole;
    MarksMoved();
}

QString HoleMapView::Distance() const {
    if (!m_marks.Anchor || !m_marks.Selected || *m_marks.Anchor == *m_marks.Selected)
        return {};
    return DistanceText(m_holes, *m_marks.Anchor, *m_marks.Selected);
}

std::array<std::optional<LabelPlace>, SlotMap::HoleCount> HoleMapView::LabelRects() const {
    return HoleLabelRects(Geometry(), m_holes, MapFontFamily(), NumberRect(DrawingRect(size()), Geometry()));
}

QRectF HoleMapView::Plot() const {
    return PlotRect(DrawingRect(size()), Geometry());
}

QString HoleMapView::DistanceFromAnchor(int hole) const {
    return m_marks.Anchor ? DistanceFromText(m_holes, *m_marks.Anchor, hole) : QString();
}

QString HoleMapView::PointerPlace() const {
    return m_marks.Pointer ? PointerText(*m_marks.Pointer) : QString();
}

// The pointer is kept only while inside the drawing rectangle, and the view repaints only when it
// changes.
void HoleMapView::TrackPointer(const QPointF &at) {
    std::optional<QPointF> mm;
    if (DrawingRect(size()).contains(at))
        mm = Geometry().ToMm(at);
    if (mm == m_marks.Pointer)
        return;
    m_marks.Pointer = mm;
    update();
}

void HoleMapView::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (m_marks.Pointer) {
        m_marks.Pointer.reset();
        update();
    }
}

// Zooms about the selected hole when there is one, otherwise the drawing's centre. Returns whether
// the key was used, so callers pass other keys on.
bool HoleMapView::ViewKey(int key) {
    const QPointF middle = m_marks.Selected
                               ? Geometry().HoleCentre(m_holes.Holes[std::size_t(*m_marks.Selected)])
                               : DrawingRect(size()).center();
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomAbout(middle, KeyZoom);
        return true;
    case Qt::Key_Minus:
        ZoomAbout(middle, 1 / KeyZoom);
        return true;
    case Qt::Key_0:
        ShowHolesView();
        return true;
    case Qt::Key_1:
        ShowWholeArea();
        return true;
    default:
        return false;
    }
}

void HoleMapView::MarksMoved() {
    update();
    // AnchorMoved fires only when the anchor differs from the last one announced; SelectionMoved
    // fires on every call.
    if (m_marks.Anchor != m_toldAnchor) {
        m_toldAnchor = m_marks.Anchor;
        emit AnchorMoved();
    }
    emit SelectionMoved();
    if (MarksChanged)
        MarksChanged();
}

std::optional<int> HoleMapView::PlacedNeighbour(std::optional<int> from, int direction) const {
    // Starts one step past from; with no from it starts at the first or last hole. Example: from
    // 3, direction -1, with holes 0 and 2 placed, gives 2.
    int k = from ? *from + direction : (direction > 0 ? 0 : SlotMap::HoleCount - 1);
    for (; k >= 0 && k < SlotMap::HoleCount; k += direction) {
        if (m_holes.Holes[std::size_t(k)].Placed)
            return k;
    }
    return std::nullopt;
}

void HoleMapView::Step(int direction) {
    // At either end nothing is found and the selection stays put, with no wrapping around.
    if (const std::optional<int> next = PlacedNeighbour(m_marks.Selected, direction)) {
        m_marks.Selected = next;
        MarksMoved();
    }
}

// Tooltips appear only over a hole, with each sentence end turned into a line break. Elsewhere the
// tip is hidden and the event ignored, but true is returned either way so the base class shows
// nothing of its own.
bool HoleMapView::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<int> hole = HoleAt(Geometry(), m_holes, help->pos())) {
            QToolTip::showText(
                help->globalPos(),
                HoleName(m_holes, *hole) + u'\n' +
                    HoleDescription(m_holes, *hole).replace(QStringLiteral("。"), QStringLiteral("\n")),
                this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void HoleMapView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    PaintHoleMap(painter, rect(), Geometry(), m_holes, MapFontFamily(), m_marks);
    // The focus frame is drawn over the map after it is painted.
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void HoleMapView::mousePressEvent(QMouseEvent *event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A press only records where it began; whether it is a click or a drag is decided on move and
    // release.
    m_pressedAt = event->position().toPoint();
    m_dragFrom.reset();
}

void HoleMapView::mouseMoveEvent(QMouseEvent *event) {
    QWidget::mouseMoveEvent(event);
    if (m_pressedAt && (event->buttons() & Qt::LeftButton)) {
        const QPointF at = event->position();
        // Measured as a Manhattan length: moving 2 right and 1 down (3) stays a click, while 3 and
        // 1 (4) starts a drag.
        if (!m_dragFrom && (at.toPoint() - *m_pressedAt).manhattanLength() >= DragStart)
            m_dragFrom = QPointF(*m_pressedAt);
        if (m_dragFrom) {
            // Pans by the move since the last event, then moves the reference point, so each event
            // adds only its own delta.
            SetFreeView(Panned(Geometry(), at - *m_dragFrom));
            m_dragFrom = at;
            setCursor(Qt::ClosedHandCursor);
            TrackPointer(at);
            return;
        }
    }
    TrackPointer(event->position());
    const std::optional<int> hole = HoleAt(Geometry(), m_holes, event->position());
    setCursor(hole ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HoleMapView::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const bool dragged = m_dragFrom.has_value();
    m_pressedAt.reset();
    m_dragFrom.reset();
    // A release that ends a drag neither selects nor reports a hole.
    if (dragged) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    const std::optional<int> hole = HoleAt(Geometry(), m_holes, event->position());
    if (!hole)
        return;
    // Ctrl-click measures: the previous selection becomes the anchor, and nothing is sent to the
    // owner.
    if (event->modifiers() & Qt::ControlModifier) {
        Select(*hole, true);
        return;
    }
    // A plain click clears the anchor, selects the hole and hands it on unless the program is
    // ending.
    m_marks.Anchor.reset();
    Select(*hole);
    if (HoleClick && !tk::ProgramEnded())
        HoleClick(*hole);
}

void HoleMapView::wheelEvent(QWheelEvent *event) {
    // One notch of 120 gives a factor of 1.25 and minus 120 gives 0.8; a purely horizontal scroll
    // has y 0 and is left to the parent.
    const int steps = event->angleDelta().y();
    if (steps == 0) {
        event->ignore();
        return;
    }
    ZoomAbout(event->position(), std::pow(1.25, steps / 120.0));
    event->accept();
}

void HoleMapView::keyPressEvent(QKeyEvent *event) {
    if (ViewKey(event->key())) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        Step(+1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        Step(-1);
        break;
    // Clearing the selection first makes Step start from the first placed hole, or with End from
    // the last.
    case Qt::Key_Home:
        m_marks.Selected.reset();
        Step(+1);
        break;
    case Qt::Key_End:
        m_marks.Selected.reset();
        Step(-1);
        break;
    // Toggles the anchor on the selected hole; MarksMoved runs even when nothing is selected.
    case Qt::Key_Space:
        if (m_marks.Selected)
            m_marks.Anchor = m_marks.Anchor == m_marks.Selected ? std::nullopt : m_marks.Selected;
        MarksMoved();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_marks.Selected && HoleClick && !tk::ProgramEnded())
            HoleClick(*m_marks.Selected);
        break;
    default:
        // Returns here so that keys passed to the base are not accepted below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void HoleMapView::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    // Reached from the keyboard or a screen reader, the map stands on a hole
    // at once, so that there is one to speak; a click chooses its own.
    if (!m_marks.Selected && event->reason() != Qt::MouseFocusReason)
        m_marks.Selected = PlacedNeighbour(std::nullopt, +1);
    // Repaints to show the focus frame.
    update();
    if (MarksChanged)
        MarksChanged();
    // After the map's own focus has been announced, so that the hole is what
    // the screen reader speaks last.
    QMetaObject::invokeMethod(
        this, [this] { emit SelectionMoved(); }, Qt::QueuedConnection);
}

void HoleMapView::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    // Repaints so that the focus frame disappears.
    update();
}
