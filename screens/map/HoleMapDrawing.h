#pragma once

#include "data/HoleChecks.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <array>
#include <optional>

class QPainter;

// Where the work area lies in a view, and how millimetres map onto it. The
// origin is the bottom-left corner of the work area, X to the right, Y up,
// one scale for both axes so that the drawing keeps its proportions.
struct MapGeometry {
    QRectF Area;      // the 2000 × 300 mm work area in view units
    double Scale = 0; // view units per millimetre

    QPointF ToView(double xMm, double yMm) const {
        return {Area.left() + xMm * Scale, Area.bottom() - yMm * Scale};
    }
    // The centre of a placed hole; one outside the work area is pinned to a
    // band just outside its edge, so that it stays in sight and clickable.
    QPointF HoleCentre(const CheckedHole &hole) const;
};

// The largest work area that fits into a view of this size with room for
// the scale labels around it, centred.
MapGeometry MapGeometryFor(const QSizeF &view);

// The placed hole drawn at a point of the view (the nearest one when they
// overlap), if any.
std::optional<int> HoleAt(const MapGeometry &geometry, const HoleCheckResult &holes, const QPointF &point);

// Draws the work area, its grid and scale, the axes and every placed hole.
void PaintHoleMap(QPainter &painter, const MapGeometry &geometry, const HoleCheckResult &holes,
                  const QString &fontFamily);

// The lines shown under the map: holes that are not drawn, then every finding.
QStringList MapNotes(const HoleCheckResult &holes);

// One page for the machine operator: the title, the file, the 20 holes as
// stored in the record, and the map of them with its notes.
struct SetupSheet {
    QString Title;
    QString Path;
    HoleTableTexts Rows;
    HoleCheckResult Holes;
};

// Paints the sheet into page (in the painter's coordinates), whatever the
// device's resolution.
void PaintSetupSheet(QPainter &painter, const QRectF &page, const SetupSheet &sheet,
                     const QString &fontFamily);
