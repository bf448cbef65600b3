#pragma once

class HoleMapView;

// What a screen reader receives of the hole map: the map is a list whose
// items are the placed holes in number order, each named "穴3 M5(SUS)" with
// its values and findings as description and its drawn circle as extents;
// the selected hole is the focused item while the map has the focus.

// Makes the map's interface known to Qt's accessibility; safe to call more than once.
void InstallHoleMapAccessibility();
// The placed holes changed: the items are made anew.
void HoleMapHolesChanged(HoleMapView *view);
// The base hole changed: every hole's description ends otherwise now.
void HoleMapAnchorMoved(HoleMapView *view);
// The selection moved: the selected hole is announced as focused.
void HoleMapSelectionMoved(HoleMapView *view);
