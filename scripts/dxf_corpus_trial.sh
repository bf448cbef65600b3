#!/usr/bin/env bash
# Reads every drawing of Debian's librecad-data part library (fetched with
# apt-get download into a scratch folder, never kept) with the program's DXF
# reader (tools/dxf_shapes.cpp): each must be read or refused with a reason,
# never crash or hang; and for every drawing ezdxf reads, the counts of
# circles, arcs, lines and polylines in model space after block expansion
# must agree with ezdxf's. Not part of the tests.
# Usage: ./scripts/dxf_corpus_trial.sh   (BUILD names the build folder, default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/test}
cmake --build "$build" --target dxf-shapes >/dev/null
tool=$PWD/$build/tools/dxf-shapes

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download librecad-data >/dev/null 2>&1) || { echo "apt-get download librecad-data failed"; exit 1; }
dpkg-deb -x "$work"/librecad-data_*.deb "$work/root"
find "$work/root" -type f -iname '*.dxf' | sort >"$work/list"
echo "package: $(basename "$work"/librecad-data_*.deb), $(wc -l <"$work/list") drawings"

# Ours, one process per drawing, so that a crash or a hang names its drawing.
: >"$work/ours"
failed=0
while IFS= read -r file; do
    if ! timeout 30 "$tool" "$file" >>"$work/ours" 2>"$work/stderr"; then
        echo "CRASH OR HANG: $file"
        failed=1
    fi
    if [ -s "$work/stderr" ]; then
        echo "SPOKE ON STDERR: $file: $(head -c 200 "$work/stderr")"
        failed=1
    fi
done <"$work/list"

/usr/bin/python3 - "$work/list" "$work/ours" <<'PY'
import collections, sys
import ezdxf

def centre(linetype):
    return "CENTER" in linetype.upper() or "CENTRE" in linetype.upper()

def counts(path):
    """ezdxf's shapes as our reader keeps them: model space, blocks expanded,
    centre lines left out, uneven circles as ellipses, full ellipses of ratio 1 as circles."""
    doc = ezdxf.readfile(path)
    layer_centre = {l.dxf.name: centre(l.dxf.get("linetype", "")) for l in doc.layers}
    found = collections.Counter()

    def walk(entities, inherited):
        for e in entities:
            layer = e.dxf.get("layer", "0")
            if inherited is not None and layer == "0":
                layer = inherited
            kind = e.dxftype()
            if kind == "INSERT":
                for copy in (e.multi_insert() if e.mcount > 1 else [e]):
                    walk(copy.virtual_entities(), layer)
                continue
            linetype = e.dxf.get("linetype", "")
            own = linetype and linetype.upper() != "BYLAYER"
            if (centre(linetype) if own else layer_centre.get(layer, False)):
                continue
            if kind == "ELLIPSE" and e.dxf.ratio == 1:
                kind = "CIRCLE"
            if kind in ("LWPOLYLINE",) or (kind == "POLYLINE" and (e.is_2d_polyline or e.is_3d_polyline)):
                found["polylines"] += 1
            elif kind in ("CIRCLE", "ARC", "LINE"):
                found[kind.lower() + "s"] += 1

    walk(doc.modelspace(), None)
    return found

ours = {}
for line in open(sys.argv[2], encoding="utf-8"):
    fields = line.rstrip("\n").split("\t")
    ours[fields[0]] = fields[1:]
paths = [p.rstrip("\n") for p in open(sys.argv[1])]
read = [p for p in paths if ours.get(p, ["?"])[0] == "read"]
refused = collections.Counter()
for p in paths:
    if ours.get(p, ["?"])[0] == "refused":
        reason = ours[p][1]
        refused[reason.split("」", 1)[-1]] += 1
print(f"ours: {len(read)} read, {sum(refused.values())} refused")
for reason, n in refused.most_common():
    print(f"  refused {n}: …{reason}")
agree, disagree, ezdxf_failed, only_ezdxf = 0, [], 0, 0
for p in paths:
    try:
        theirs = counts(p)
    except Exception as error:  # ezdxf does not read it
        ezdxf_failed += 1
        continue
    if p not in read:
        only_ezdxf += 1
        print(f"  ezdxf reads, we refuse: {p}: {ours.get(p)}")
        continue
    c, a, l, pl = (int(x) for x in ours[p][1:5])
    mine = {"circles": c, "arcs": a, "lines": l, "polylines": pl}
    if all(mine[k] == theirs[k] for k in mine):
        agree += 1
    else:
        disagree.append((p, mine, dict(theirs)))
print(f"ezdxf: {len(paths) - ezdxf_failed} read, {ezdxf_failed} not read")
print(f"counts agree on {agree} of {agree + len(disagree)} drawings both read; {only_ezdxf} read by ezdxf only")
for p, mine, theirs in disagree[:20]:
    print(f"  differ: {p}: ours {mine}, ezdxf {theirs}")
sys.exit(1 if disagree or only_ezdxf else 0)
PY
status=$?
exit $((failed | status))
