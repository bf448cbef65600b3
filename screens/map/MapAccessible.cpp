/*
 * Exposes the hole map to Qt's accessibility as a list whose children are the placed holes in
 * number order. The factory builds one HoleMapAccessible for a map and wires the map's three
 * signals to the notifier functions at the end of the file. The list creates a HoleAccessible for
 * each hole index when one is first asked for, registers it, keeps it and deletes it with itself.
 * Child indices are recomputed from the current placement on every call, so they shift whenever
 * holes are placed or removed, which is why that change is sent as a reorder.
 */
#include "screens/map/MapAccessible.h"

#include "screens/map/HoleMapView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <array>
#include <vector>

namespace {

class HoleMapAccessible;

// One placed hole. It has no QObject of its own: it reads the map each time.
class HoleAccessible : public QAccessibleInterface {
  public:
    HoleAccessible(HoleMapView *view, int hole) : m_view(view), m_hole(hole) {}

    // Invalid once the map is gone, through the QPointer, or while this index has no placed hole;
    // every other method checks this first.
    bool isValid() const override { return m_view && m_view->Holes().Holes[std::size_t(m_hole)].Placed; }
    QObject *object() const override { return nullptr; }
    // The handle of the map's top-level window, not of the map widget itself.
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override {
        // Qt returns the HoleMapAccessible the factory made for this map.
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return HoleName(m_view->Holes(), m_hole);
        case QAccessible::Description: {
            // While a base hole is marked, every hole tells how far it is from it.
            const QString distance = m_view->DistanceFromAnchor(m_hole);
            const QString description = HoleDescription(m_view->Holes(), m_hole);
            // The distance is appended after a full stop only while a base hole is marked, so the
            // description changes whenever the anchor moves.
            return distance.isEmpty() ? description : description + QStringLiteral("。") + distance;
        }
        default:
            return {};
        }
    }

    // The box of the drawn circle, in screen coordinates. Example: centre (100, 50) and radius 4.5
    // give the box 95.5 to 104.5, which widens to the whole pixels (95, 45, 10, 10).
    QRect rect() const override {
        if (!isValid())
            return {};
        const MapGeometry g = m_view->Geometry();
        const CheckedHole &hole = m_view->Holes().Holes[std::size_t(m_hole)];
        const QPointF centre = g.HoleCentre(hole);
        const double r = DrawnRadius(g, hole);
        const QRect drawn = QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r).toAlignedRect();
        return QRect(m_view->mapToGlobal(drawn.topLeft()), drawn.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // An optional compared with an int: true only when a hole is selected and it is this one.
        const bool selected = m_view->Selected() == m_hole;
        s.focusable = true;
        s.selectable = true;
        s.selected = selected;
        // Focused only while the map itself has the keyboard focus, matching what focusChild()
        // reports.
        s.focused = selected && m_view->hasFocus();
        s.active = s.focused;
        // The screen rectangle is mapped back into the map, so a hole zoomed or panned out of
        // sight reports as offscreen.
        const QRect inView(m_view->mapFromGlobal(rect().topLeft()), rect().size());
        s.offscreen = !m_view->rect().intersects(inView);
        s.invisible = !m_view->isVisible();
        return s;
    }

  private:
    QPointer<HoleMapView> m_view;
    int m_hole;
};

class HoleMapAccessible : public QAccessibleWidget {
  public:
    explicit HoleMapAccessible(HoleMapView *view) : QAccessibleWidget(view, QAccessible::List) {}
    // The cached items were registered with Qt, so they are removed through their unique ids.
    ~HoleMapAccessible() override {
        for (QAccessibleInterface *hole : m_holes) {
            if (hole)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(hole));
        }
    }

    // The widget given to the constructor, always a HoleMapView.
    HoleMapView *View() const { return static_cast<HoleMapView *>(widget()); }

    std::vector<int> PlacedHoles() const {
        std::vector<int> placed;
        for (int k = 0; k < SlotMap::HoleCount; ++k) {
            if (View()->Holes().Holes[std::size_t(k)].Placed)
                placed.push_back(k);
        }
        return placed;
    }

    // One item per hole index, made on first use and kept even while the hole is unplaced, so the
    // same hole keeps the same interface and id. The array is mutable so that const queries can
    // fill it.
    QAccessibleInterface *Hole(int k) const {
        QAccessibleInterface *&hole = m_holes[std::size_t(k)];
        if (!hole) {
            hole = new HoleAccessible(View(), k);
            QAccessible::registerAccessibleInterface(hole);
        }
        return hole;
    }

    int childCount() const override { return int(PlacedHoles().size()); }
    QAccessibleInterface *child(int index) const override {
        const std::vector<int> placed = PlacedHoles();
        return index >= 0 && index < int(placed.size()) ? Hole(placed[std::size_t(index)]) : nullptr;
    }
    // Looks only at placed holes, so an item of a hole that is no longer placed gets -1.
    int indexOfChild(const QAccessibleInterface *child) const override {
        const std::vector<int> placed = PlacedHoles();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (m_holes[std::size_t(placed[i])] == child)
                return int(i);
        }
        return -1;
    }
    // HoleAt picks the nearest placed hole whose reach contains the point, in map coordinates.
    QAccessibleInterface *childAt(int x, int y) const override {
        const QPoint local = View()->mapFromGlobal(QPoint(x, y));
        const std::optional<int> hole = HoleAt(View()->Geometry(), View()->Holes(), local);
        return hole ? Hole(*hole) : nullptr;
    }
    QAccessibleInterface *focusChild() const override {
        if (View()->hasFocus() && View()->Selected())
            return Hole(*View()->Selected());
        return nullptr;
    }

  private:
    mutable std::array<QAccessibleInterface *, SlotMap::HoleCount> m_holes{};
};

QAccessibleInterface *Factory(const QString &className, QObject *object) {
    // Qt asks with class names; anything that is not a HoleMapView widget is left to other
    // factories.
    if (className != QLatin1String("HoleMapView") || !object || !object->isWidgetType())
        return nullptr;
    auto *view = static_cast<HoleMapView *>(object);
    // Made once per map, when a screen reader first asks for it: from then
    // on the map's changes are passed on to it.
    QObject::connect(view, &HoleMapView::HolesChanged, view, [view] { HoleMapHolesChanged(view); });
    QObject::connect(view, &HoleMapView::SelectionMoved, view, [view] { HoleMapSelectionMoved(view); });
    QObject::connect(view, &HoleMapView::AnchorMoved, view, [view] { HoleMapAnchorMoved(view); });
    return new HoleMapAccessible(view);
}

} // namespace

void InstallHoleMapAccessibility() {
    // A function-local static is initialised exactly once, so repeated calls install the factory
    // only once.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void HoleMapHolesChanged(HoleMapView *view) {
    // Nothing is sent while no accessibility client is listening.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent reorder(view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
}

void HoleMapAnchorMoved(HoleMapView *view) {
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *map = QAccessible::queryAccessibleInterface(view);
    if (!map)
        return;
    // Every placed hole's description ends with its distance from the base hole, so each one is
    // told it changed.
    for (int i = 0; i < map->childCount(); ++i) {
        QAccessibleEvent changed(map->child(i), QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void HoleMapSelectionMoved(HoleMapView *view) {
    // A selection is announced only while the map has the focus, as the item's focused state
    // requires.
    if (!QAccessible::isActive() || !view->hasFocus() || !view->Selected())
        return;
    QAccessibleInterface *map = QAccessible::queryAccessibleInterface(view);
    if (!map)
        return;
    QAccessibleInterface *hole = map->focusChild();
    if (!hole)
        return;
    QAccessibleEvent focus(hole, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}
