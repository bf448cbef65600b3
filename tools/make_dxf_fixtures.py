#!/usr/bin/python3
"""Writes the DXF drawings of tests/data/dxf with ezdxf, a DXF writer of its
own, so that the reader is tested against drawings it did not make.

    tools/make_dxf_fixtures.py tests/data/dxf          # the small test drawings
    tools/make_dxf_fixtures.py --large OUT.dxf         # the benchmark's large drawing
    tools/make_dxf_fixtures.py --differential FOLDER  # drawings and the shapes ezdxf reads back

The differential drawings (a table of versions, units, extrusions and blocks,
and a few hundred random plates) are written at test time into the build
folder, each beside a JSON file of the shapes ezdxf reads back from it: model
space in world coordinates and millimetres after every block reference is
expanded through ezdxf's own Insert.virtual_entities().

Each drawing's holes, and what taking them gives, are written out in
tests/tst_dxf.cpp; the comments here say where each hole lies.
"""

import json
import math
import os
import random
import sys

# Same bytes on every run: ezdxf orders some objects by hash, so string
# hashing is fixed before anything else runs.
if os.environ.get("PYTHONHASHSEED") != "0":
    os.execve(sys.executable, [sys.executable] + sys.argv, dict(os.environ, PYTHONHASHSEED="0"))

import ezdxf  # noqa: E402

# No time stamps or random GUIDs in the header.
ezdxf.options.write_fixed_meta_data_for_testing = True


def new(version, units=4, codepage=None, setup=True):
    doc = ezdxf.new(version, setup=setup)
    if version != "R12":
        doc.header["$INSUNITS"] = units
    if codepage:
        doc.encoding = codepage
    return doc


def rectangle_lines(msp, x0, y0, x1, y1, layer="0"):
    corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    for i in range(4):
        msp.add_line(corners[i], corners[(i + 1) % 4], dxfattribs={"layer": layer})


def thread(space, x, y, size, drill, layer="0"):
    """A tapped hole as Japanese drawings show it: the tap drill as a full
    circle and the thread's outer diameter as a three-quarter arc."""
    space.add_circle((x, y), drill / 2, dxfattribs={"layer": layer})
    space.add_arc((x, y), size / 2, 0, 270, dxfattribs={"layer": layer})


def slot_points(cx, cy, length, width, degrees):
    """The four corners of a slot, each straight side followed by a half circle."""
    a = math.radians(degrees)
    ux, uy = math.cos(a), math.sin(a)
    vx, vy = -uy, ux
    half = (length - width) / 2
    r = width / 2
    return [
        (cx - half * ux - r * vx, cy - half * uy - r * vy),
        (cx + half * ux - r * vx, cy + half * uy - r * vy),
        (cx + half * ux + r * vx, cy + half * uy + r * vy),
        (cx - half * ux + r * vx, cy - half * uy + r * vy),
    ]


def polyline_slot(space, cx, cy, length, width, degrees, r12=False, layer="0"):
    p = slot_points(cx, cy, length, width, degrees)
    # straight, half circle (bulge 1), straight, half circle
    points = [(p[0][0], p[0][1], 0), (p[1][0], p[1][1], 1), (p[2][0], p[2][1], 0), (p[3][0], p[3][1], 1)]
    if r12:
        space.add_polyline2d([(x, y, 0, 0, b) for x, y, b in points], format="xyseb", close=True,
                             dxfattribs={"layer": layer})
    else:
        space.add_lwpolyline(points, format="xyb", close=True, dxfattribs={"layer": layer})


def arc_and_line_slot(space, cx, cy, straight, radius):
    """A horizontal slot drawn as two half circles and two lines."""
    left, right = cx - straight / 2, cx + straight / 2
    space.add_arc((right, cy), radius, -90, 90)
    space.add_arc((left, cy), radius, 90, 270)
    space.add_line((right, cy + radius), (left, cy + radius))
    space.add_line((left, cy - radius), (right, cy - radius))


def plate_r2018(path):
    doc = new("R2018")
    msp = doc.modelspace()
    hidden = doc.layers.add("HIDDEN")
    hidden.off()
    frozen = doc.layers.add("FROZEN")
    frozen.freeze()
    # Outline of four lines, lower left at (50, 30): every hole is taken from there.
    rectangle_lines(msp, 50, 30, 250, 180)
    thread(msp, 70, 50, 6, 5.0)  # hole 1: M6 at (20, 20)
    msp.add_circle((70, 100), 2.1)  # hole 2: Φ4.2 at (20, 70)
    msp.add_circle((100, 50), 3.3)  # hole 3: Φ6.6 at (50, 20), drawn twice
    msp.add_circle((100, 50), 3.3)
    polyline_slot(msp, 150, 80, 20, 6, 30)  # hole 4: slot 20 x 6 at 30 degrees, (100, 50)
    msp.add_circle((150, 140), 16)  # hole 5: large Φ32 at (100, 110)
    arc_and_line_slot(msp, 200, 120, 10, 4)  # hole 6: slot 18 x 8 at 0 degrees, (150, 90)
    msp.add_circle((300, 50), 3.3)  # beyond the outline: not taken
    msp.add_circle((120, 160), 3.3, dxfattribs={"layer": "HIDDEN"})  # off layer
    msp.add_circle((130, 160), 1.65, dxfattribs={"layer": "FROZEN"})  # frozen layer
    msp.add_line((60, 50), (80, 50), dxfattribs={"linetype": "CENTER"})  # centre line
    msp.add_text("取付板", dxfattribs={"height": 5}).set_placement((60, 170))
    msp.add_mtext("SUS304 t6")
    dim = msp.add_linear_dim(base=(50, 20), p1=(50, 30), p2=(250, 30))
    dim.render()
    hatch = msp.add_hatch()
    hatch.paths.add_polyline_path([(210, 40), (240, 40), (240, 60), (210, 60)])
    doc.saveas(path)


def plate_r12_cp932(path):
    doc = new("R12", codepage="cp932")
    msp = doc.modelspace()
    doc.layers.add("外形")
    doc.layers.add("穴")
    # A closed polyline outline, lower left at (10, 10).
    msp.add_polyline2d([(10, 10), (130, 10), (130, 90), (10, 90)], close=True, dxfattribs={"layer": "外形"})
    thread(msp, 30, 30, 3, 2.5, layer="穴")  # hole 1: M3 at (20, 20)
    msp.add_circle((50, 30), 1.65, dxfattribs={"layer": "穴"})  # hole 2: Φ3.3 at (40, 20)
    polyline_slot(msp, 90, 50, 15, 5, 90, r12=True, layer="穴")  # hole 3: slot 15 x 5 at 90 degrees, (80, 40)
    # Japanese CAD writes its names in Shift-JIS, not as \U+ escapes.
    doc.saveas(path)


def rotated_block(path):
    doc = new("R2000")
    msp = doc.modelspace()
    holes = doc.blocks.new("HOLES")
    thread(holes, 10, 0, 4, 3.3)
    holes.add_circle((20, 0), 2.5)
    polyline_slot(holes, 30, 0, 12, 4, 0)
    nest = doc.blocks.new("NEST")
    nest.add_blockref("HOLES", (0, 0), dxfattribs={"rotation": 90})
    # No outline: the drawing's origin. Turned a quarter: M4 at (100, 60),
    # Φ5.0 at (100, 70), a slot 12 x 4 at 90 degrees at (100, 80).
    msp.add_blockref("NEST", (100, 50))
    small = doc.blocks.new("SMALL")
    small.add_circle((5, 0), 1.65)
    msp.add_blockref("SMALL", (150, 20), dxfattribs={"xscale": 2, "yscale": 2})  # Φ6.6 at (160, 20)
    pin = doc.blocks.new("PIN")
    pin.add_circle((0, 0), 1.3)
    # Φ2.6 in 2 rows of 3: x 10, 25, 40 and y 10, 30.
    msp.add_blockref("PIN", (10, 10), dxfattribs={"row_count": 2, "column_count": 3, "row_spacing": 20,
                                                  "column_spacing": 15})
    doc.saveas(path)


def inches(path):
    doc = new("R2000", units=1)
    msp = doc.modelspace()
    msp.add_lwpolyline([(1, 1), (5, 1), (5, 4), (1, 4)], close=True)  # lower left 1 in, 1 in
    msp.add_circle((2, 2), 8.5 / 25.4 / 2)  # hole 1: Φ8.5 at (25.4, 25.4)
    thread(msp, 3, 3, 10 / 25.4, 8.5 / 25.4)  # hole 2: M10 at (50.8, 50.8)
    doc.saveas(path)


def too_many(path):
    doc = new("R2018")
    msp = doc.modelspace()
    rectangle_lines(msp, 0, 0, 300, 100)
    for i in range(21):
        msp.add_circle((10 + 12 * i, 50), 1.65)
    doc.saveas(path)


def unknown_size(path):
    doc = new("R2018")
    msp = doc.modelspace()
    rectangle_lines(msp, 0, 0, 100, 50)
    msp.add_circle((20, 20), 3.3)  # hole 1: Φ6.6
    msp.add_circle((40, 20), 1.5)  # hole 2: Φ3.0, no such drill
    doc.saveas(path)


# Drawings shaped the way CAD programs and draughtsmen draw them. Each plate
# is 200 x 100 with its lower left at (50, 30) unless said, and holds a plain
# Φ6.6 at (20, 20) from there.
def plate(msp, x0=50, y0=30, width=200, height=100):
    rectangle_lines(msp, x0, y0, x0 + width, y0 + height)
    msp.add_circle((x0 + 20, y0 + 20), 3.3)


def thread_pieces(path):
    doc = new("R2018")
    msp = doc.modelspace()
    plate(msp)
    # M6 at (50, 30): its three-quarter arc as two arcs.
    msp.add_circle((100, 60), 2.5)
    msp.add_arc((100, 60), 3, 0, 135)
    msp.add_arc((100, 60), 3, 135, 270)
    # M10 at (80, 30): its arc in three quarter pieces.
    msp.add_circle((130, 60), 4.25)
    for start in (0, 90, 180):
        msp.add_arc((130, 60), 5, start, start + 90)
    # M6 at (110, 30): its arc an open polyline of two vertices with a bulge.
    msp.add_circle((160, 60), 2.5)
    msp.add_lwpolyline([(163, 60, math.tan(math.radians(270) / 4)), (160, 57, 0)], format="xyb")
    doc.saveas(path)


def outline_gapped(path):
    doc = new("R2018")
    msp = doc.modelspace()
    msp.add_circle((70, 50), 3.3)
    # Four lines, the last stopping 0.02 short of the first corner.
    msp.add_line((50, 30), (250, 30))
    msp.add_line((250, 30), (250, 130))
    msp.add_line((250, 130), (50, 130))
    msp.add_line((50, 130), (50, 30.02))
    doc.saveas(path)


def outline_overshooting(path):
    doc = new("R2018")
    msp = doc.modelspace()
    msp.add_circle((70, 50), 3.3)
    # Each line runs 1 mm past both of its corners.
    msp.add_line((49, 30), (251, 30))
    msp.add_line((250, 29), (250, 131))
    msp.add_line((251, 130), (49, 130))
    msp.add_line((50, 131), (50, 29))
    doc.saveas(path)


def outline_framed(path):
    doc = new("R2018")
    msp = doc.modelspace()
    # An A4 frame with a title block in its lower right corner, holding a
    # circle that is no hole of the plate.
    msp.add_lwpolyline([(0, 0), (297, 0), (297, 210), (0, 210)], close=True)
    msp.add_line((197, 0), (197, 25))
    msp.add_line((197, 25), (297, 25))
    msp.add_circle((285, 12), 3.3)
    plate(msp, 50, 30, 200, 100)
    doc.saveas(path)


def vanishing(path):
    """Holes the drawing shows in ways a plain reader loses. A plate 300 x 150
    at (50, 30)."""
    doc = new("R2018")
    msp = doc.modelspace()
    plate(msp, 50, 30, 300, 150)
    # Φ20 as two half arcs at (30, 60).
    msp.add_arc((80, 90), 10, 0, 180)
    msp.add_arc((80, 90), 10, 180, 360)
    # Φ20 as a 72-sided polygon at (80, 60).
    msp.add_lwpolyline([(130 + 10 * math.cos(math.radians(5 * k)), 90 + 10 * math.sin(math.radians(5 * k)))
                        for k in range(72)], close=True)
    # Φ20 as one arc of 0 to 360 at (130, 60), and of 45 to 45 at (180, 60).
    msp.add_arc((180, 90), 10, 0, 360)
    msp.add_arc((230, 90), 10, 45, 45)
    # A slot 20 x 6 at (30, 110): a closed polyline with a middle vertex on each side.
    msp.add_lwpolyline([(73, 137, 0), (80, 137, 0), (87, 137, 1), (87, 143, 0), (80, 143, 0), (73, 143, 1)],
                       format="xyb", close=True)
    # A slot 20 x 6 at (80, 110) as a filleted rectangle: two lines and four quarter arcs.
    msp.add_line((123, 137), (137, 137))
    msp.add_arc((137, 140), 3, 270, 360)
    msp.add_arc((137, 140), 3, 0, 90)
    msp.add_line((137, 143), (123, 143))
    msp.add_arc((123, 140), 3, 90, 180)
    msp.add_arc((123, 140), 3, 180, 270)
    # A parallelogram at (130, 110): no slot, unknown.
    msp.add_lwpolyline([(170, 137), (190, 137), (193, 143), (173, 143)], close=True)
    # A window 120 x 20 at (150, 5)..(270, 25): a cut-out, not taken.
    msp.add_lwpolyline([(200, 35), (320, 35), (320, 55), (200, 55)], close=True)
    doc.saveas(path)


def near_circles(path):
    doc = new("R2018")
    msp = doc.modelspace()
    plate(msp)
    msp.add_circle((70.02, 50), 3.3)  # the same hole drawn again 0.02 mm off
    doc.saveas(path)


def out_of_reach(path):
    doc = new("R2018")
    msp = doc.modelspace()
    plate(msp, 0, 0, 2900, 500)
    msp.add_circle((2400, 20), 3.3)  # beyond the 2000 mm the head reaches
    doc.saveas(path)


def no_outline_negative(path):
    doc = new("R2018")
    msp = doc.modelspace()
    # No outline: from the drawing's origin these lie at X -50 and Y -30.
    msp.add_circle((-50, 20), 3.3)
    msp.add_circle((20, -30), 3.3)
    doc.saveas(path)


def array_990(path):
    """A few hundred bytes that expand into 990 x 990 circles of Φ3.0, a size
    no drill has."""
    doc = new("R12")
    msp = doc.modelspace()
    pin = doc.blocks.new("P")
    pin.add_circle((0, 0), 1.5)
    msp.add_blockref("P", (0, 0), dxfattribs={"row_count": 990, "column_count": 990, "row_spacing": 5,
                                              "column_spacing": 5})
    doc.saveas(path)


def blank_plate_beside(path):
    doc = new("R2018")
    msp = doc.modelspace()
    plate(msp)
    rectangle_lines(msp, 400, 0, 800, 300)  # a larger plate with no holes
    doc.saveas(path)


def small_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    join = lambda name: os.path.join(folder, name)
    plate_r2018(join("plate_r2018.dxf"))
    plate_r12_cp932(join("plate_r12_cp932.dxf"))
    rotated_block(join("rotated_block.dxf"))
    inches(join("inches.dxf"))
    too_many(join("too_many.dxf"))
    unknown_size(join("unknown_size.dxf"))
    for name, make in [("thread_pieces", thread_pieces), ("outline_gapped", outline_gapped),
                       ("outline_overshooting", outline_overshooting), ("outline_framed", outline_framed),
                       ("vanishing", vanishing), ("near_circles", near_circles), ("out_of_reach", out_of_reach),
                       ("no_outline_negative", no_outline_negative), ("array_990", array_990),
                       ("blank_plate_beside", blank_plate_beside)]:
        make(join(name + ".dxf"))
    with open(join("plate_r2018.dxf"), "rb") as f:
        whole = f.read()
    with open(join("cut.dxf"), "wb") as f:
        f.write(whole[: len(whole) * 3 // 5])
    rng = random.Random(24)
    with open(join("junk.dxf"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(2000)))


def large(path):
    """The plate of plate_r2018 and 50,000 lines, arcs, texts and polylines
    around it, as a drawing of a whole machine would carry."""
    plate_r2018(path)
    doc = ezdxf.readfile(path)
    msp = doc.modelspace()
    doc.layers.add("PARTS")
    rng = random.Random(50000)
    attribs = {"layer": "PARTS"}
    for i in range(50000):
        x, y = rng.uniform(400, 4000), rng.uniform(-2000, 2000)
        kind = i % 4
        if kind == 0:
            msp.add_line((x, y), (x + rng.uniform(1, 80), y + rng.uniform(-80, 80)), dxfattribs=attribs)
        elif kind == 1:
            msp.add_arc((x, y), rng.uniform(1, 40), rng.uniform(0, 180), rng.uniform(180, 360), dxfattribs=attribs)
        elif kind == 2:
            msp.add_text("部品 %d" % i, dxfattribs=dict(attribs, height=2.5)).set_placement((x, y))
        else:
            msp.add_lwpolyline([(x + rng.uniform(0, 50), y + rng.uniform(0, 50)) for _ in range(6)],
                               dxfattribs=attribs)
    doc.saveas(path)


# Millimetres per drawing unit, as $INSUNITS gives them (only the codes used here).
UNIT_MM = {0: 1.0, 1: 25.4, 4: 1.0, 5: 10.0, 6: 1000.0}


def world_shapes(doc):
    """What ezdxf reads back from a drawing: model space with every block
    reference expanded, in world coordinates and millimetres. Arcs and
    ellipses run anticlockwise as seen from above; bulges likewise."""
    mm = UNIT_MM[doc.header.get("$INSUNITS", 0)] if doc.dxfversion > "AC1009" else 1.0
    out = {"circles": [], "arcs": [], "lines": [], "polylines": [], "ellipses": []}

    def xy(v):
        v = ezdxf.math.Vec3(v)
        return [v.x * mm, v.y * mm]

    def emit(e):
        kind = e.dxftype()
        if kind in ("CIRCLE", "ARC"):
            ocs = e.ocs()
            centre = ocs.to_wcs(e.dxf.center)
            if kind == "CIRCLE":
                out["circles"].append(xy(centre) + [e.dxf.radius * mm])
                return
            r = e.dxf.radius
            ends = []
            for a in (e.dxf.start_angle, e.dxf.end_angle):
                p = ocs.to_wcs(e.dxf.center + ezdxf.math.Vec3.from_deg_angle(a, r))
                p, c = ezdxf.math.Vec3(p), ezdxf.math.Vec3(centre)
                ends.append(math.degrees(math.atan2(p.y - c.y, p.x - c.x)))
            if e.dxf.extrusion.z < 0:
                ends.reverse()
            out["arcs"].append(xy(centre) + [r * mm] + ends)
        elif kind == "LINE":
            out["lines"].append(xy(e.dxf.start) + xy(e.dxf.end))
        elif kind == "LWPOLYLINE":
            ocs = e.ocs()
            sign = 1 if e.dxf.extrusion.z > 0 else -1
            points = [ocs.to_wcs((x, y, e.dxf.elevation)) for x, y, _, _, _ in e.get_points()]
            bulges = [b * sign for _, _, _, _, b in e.get_points()]
            out["polylines"].append({"points": [xy(p) for p in points], "bulges": bulges, "closed": e.closed})
        elif kind == "POLYLINE":
            if e.is_2d_polyline:
                ocs = e.ocs()
                sign = 1 if e.dxf.extrusion.z > 0 else -1
                z = e.dxf.elevation.z
                points = [ocs.to_wcs((v.dxf.location.x, v.dxf.location.y, z)) for v in e.vertices]
                bulges = [v.dxf.bulge * sign for v in e.vertices]
            elif e.is_3d_polyline:
                points = [v.dxf.location for v in e.vertices]
                bulges = [0.0] * len(points)
            else:
                return
            out["polylines"].append({"points": [xy(p) for p in points], "bulges": bulges, "closed": e.is_closed})
        elif kind == "ELLIPSE":
            centre = e.dxf.center
            major = e.dxf.major_axis
            full = abs(math.remainder(e.dxf.end_param - e.dxf.start_param, math.tau)) < 1e-12
            if full and abs(e.dxf.ratio - 1) <= 1e-12:
                out["circles"].append(xy(centre) + [major.magnitude * mm])
                return
            ends = [xy(e.start_point), xy(e.end_point)]
            if e.dxf.extrusion.z < 0:
                ends.reverse()
            out["ellipses"].append({"centre": xy(centre), "major": [major.x * mm, major.y * mm],
                                    "ratio": e.dxf.ratio, "full": full, "ends": ends})

    def walk(entities):
        for e in entities:
            if e.dxftype() == "INSERT":
                for copy in (e.multi_insert() if e.mcount > 1 else [e]):
                    walk(copy.virtual_entities())
            else:
                emit(e)

    walk(doc.modelspace())
    return out


def save_with_shapes(doc, path):
    doc.saveas(path)
    # Read back from the file, not from the document in memory.
    with open(os.path.splitext(path)[0] + ".json", "w") as f:
        json.dump(world_shapes(ezdxf.readfile(path)), f)


def shapes_of_every_kind(space, r12, down=False):
    """A circle, an arc, a line and polylines with bulges; down draws them
    with the extrusion pointing down, as mirrored entities are written."""
    attribs = {"extrusion": (0, 0, -1)} if down else {}
    space.add_circle((3, 4), 1.65, dxfattribs=attribs)
    space.add_arc((10, 4), 2.5, 30, 250, dxfattribs=attribs)
    space.add_line((0, 0), (7, 3))
    points = [(20, 0, 0), (26, 0, 0.5), (26, 5, 0), (20, 5, -1)]
    space.add_polyline2d([(x, y, 0, 0, b) for x, y, b in points], format="xyseb", close=True, dxfattribs=attribs)
    if not r12:
        space.add_lwpolyline([(30, 0, 0), (36, 1, 1), (36, 6, 0)], format="xyb", dxfattribs=attribs)
        space.add_ellipse((50, 5), major_axis=(4, 1), ratio=0.5, start_param=0.3, end_param=4.0)
        space.add_ellipse((60, 5), major_axis=(3, 0), ratio=1)


def table_drawing(path, version, units, case):
    r12 = version == "R12"
    doc = new(version, units=units, setup=False)
    msp = doc.modelspace()
    if case == "plain":
        shapes_of_every_kind(msp, r12)
    elif case == "extrusion down":
        shapes_of_every_kind(msp, r12, down=True)
    else:
        part = doc.blocks.new("PART", base_point=(1, 2))
        shapes_of_every_kind(part, r12)
        inner = doc.blocks.new("INNER")
        inner.add_blockref("PART", (5, 5), dxfattribs={"rotation": 30, "xscale": 1.5, "yscale": 1.5})
        inner.add_circle((-3, -3), 1)
        if case == "nested, rotated, scaled":
            msp.add_blockref("INNER", (100, 50), dxfattribs={"rotation": 90})
            msp.add_blockref("PART", (300, 50), dxfattribs={"rotation": 17.5, "xscale": 0.5, "yscale": 0.5})
        elif case == "mirrored":
            msp.add_blockref("INNER", (100, 50), dxfattribs={"xscale": -1})
            msp.add_blockref("PART", (200, 50), dxfattribs={"yscale": -2, "xscale": 2, "rotation": 45})
            msp.add_blockref("PART", (300, 50), dxfattribs={"extrusion": (0, 0, -1)})
        elif case == "arrays":
            msp.add_blockref("INNER", (100, 50), dxfattribs={"row_count": 2, "column_count": 3, "row_spacing": 60,
                                                             "column_spacing": 80, "rotation": 30})
        elif case == "non-uniform scale":
            # Circles and arcs become ellipses; polylines with bulges are kept out,
            # since ezdxf breaks them into pieces there.
            ring = doc.blocks.new("RING")
            ring.add_circle((1, 1), 2)
            ring.add_arc((8, 1), 2, 10, 200)
            ring.add_arc((16, 1), 2, 10, 200, dxfattribs={"extrusion": (0, 0, -1)})
            ring.add_line((0, 0), (5, 5))
            msp.add_blockref("RING", (100, 50), dxfattribs={"xscale": 2, "yscale": 0.5, "rotation": 20})
            msp.add_blockref("RING", (200, 50), dxfattribs={"xscale": -3, "yscale": 1})
    save_with_shapes(doc, path)


def random_plate(path, version, rng):
    r12 = version == "R12"
    units = rng.choice([1, 4, 5]) if not r12 else 4
    doc = new(version, units=units, setup=False)
    msp = doc.modelspace()
    # Anywhere within a kilometre of the origin, to the third decimal of a unit.
    far = int(999000000 / UNIT_MM[units])
    ox, oy = rng.randint(-far, far) / 1000, rng.randint(-far, far) / 1000
    for _ in range(rng.randint(1, 20)):
        x, y = ox + rng.randint(0, 1000000) / 1000, oy + rng.randint(0, 1000000) / 1000
        kind = rng.randrange(5 if not r12 else 4)
        down = {"extrusion": (0, 0, -1)} if rng.random() < 0.2 else {}
        if down:
            x = -x  # written in the entity's own mirrored X
        r = rng.randint(500, 20000) / 1000
        if kind == 0:
            msp.add_circle((x, y), r, dxfattribs=down)
        elif kind == 1:
            msp.add_arc((x, y), r, rng.randint(0, 359999) / 1000, rng.randint(0, 359999) / 1000, dxfattribs=down)
        elif kind == 2:
            msp.add_line((x, y), (x + rng.randint(-50000, 50000) / 1000, y + rng.randint(-50000, 50000) / 1000))
        elif kind == 3:
            points = [(x + rng.randint(0, 30000) / 1000, y + rng.randint(0, 30000) / 1000, 0, 0,
                       rng.choice([0, 0, 1, -1, 0.414])) for _ in range(rng.randint(2, 8))]
            msp.add_polyline2d(points, format="xyseb", close=rng.random() < 0.5, dxfattribs=down)
        else:
            points = [(x + rng.randint(0, 30000) / 1000, y + rng.randint(0, 30000) / 1000,
                       rng.choice([0, 0, 1, -1, 0.414])) for _ in range(rng.randint(2, 8))]
            msp.add_lwpolyline(points, format="xyb", close=rng.random() < 0.5, dxfattribs=down)
    save_with_shapes(doc, path)


TABLE_CASES = ["plain", "extrusion down", "nested, rotated, scaled", "mirrored", "arrays", "non-uniform scale"]


def differential(folder, plates=300):
    os.makedirs(folder, exist_ok=True)
    rows = []
    for version in ("R12", "R2000", "R2018"):
        for units in ((4,) if version == "R12" else (4, 1, 5)):
            for case in TABLE_CASES:
                name = f"{version} units {units}, {case}"
                file = f"table_{len(rows):03d}.dxf"
                table_drawing(os.path.join(folder, file), version, units, case)
                rows.append([name, file])
    rng = random.Random(27)
    for i in range(plates):
        version = ("R12", "R2000", "R2018")[i % 3]
        file = f"plate_{i:03d}.dxf"
        random_plate(os.path.join(folder, file), version, rng)
        rows.append([f"random plate {i} ({version})", file])
    with open(os.path.join(folder, "rows.json"), "w") as f:
        json.dump(rows, f)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--large":
        large(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--differential":
        differential(sys.argv[2])
    elif len(sys.argv) == 2:
        small_fixtures(sys.argv[1])
    else:
        sys.exit(__doc__)
