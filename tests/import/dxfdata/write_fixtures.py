#!/usr/bin/python3
# Writes the DXF fixtures of tst_dxfdrawings with python3-ezdxf, and prints
# the extents ezdxf gives each drawing's model space (x0 y0 x1 y1, y up),
# the figures the test pins. Run from this folder: ./write_fixtures.py
import ezdxf
from ezdxf import bbox, disassemble


def extents(entities):
    box = bbox.extents(entities, flatten=0.001)
    return "%.4f %.4f %.4f %.4f" % (box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y)


def report(name, doc, entities=None):
    if doc.dxfversion > "AC1009":
        doc.units = ezdxf.units.MM  # ezdxf's own default is metres
    doc.saveas(name)
    msp = ezdxf.readfile(name).modelspace()
    print(name, extents(entities(msp) if entities else msp))


def sheet(layout):
    # an A3 frame and a title block, as a drawing's layout carries them
    layout.add_polyline2d([(0, 0), (420, 0), (420, 297), (0, 297)], close=True)
    layout.add_polyline2d([(250, 0), (420, 0), (420, 40), (250, 40)], close=True)
    layout.add_text("TITLE", dxfattribs={"height": 5, "insert": (260, 20)})


# a 20 mm circle in the model, the sheet in paper space
for version, name in (("R2000", "paperspace2000.dxf"), ("R12", "paperspace12.dxf")):
    doc = ezdxf.new(version)
    doc.modelspace().add_circle((50, 50), 10)
    sheet(doc.layout("Layout1"))
    report(name, doc)

# a 3 x 4 array of 5 mm squares, turned by 30 degrees
doc = ezdxf.new("R2000")
square = doc.blocks.new("SQ", base_point=(1, 1))
square.add_lwpolyline([(1, 1), (6, 1), (6, 6), (1, 6)], close=True)
doc.modelspace().add_blockref("SQ", (10, 20), dxfattribs={
    "column_count": 3, "row_count": 4, "column_spacing": 10, "row_spacing": 8, "rotation": 30, "xscale": 0.8,
    "yscale": 0.8})
report("minsert.dxf", doc)

# splines: through fit points with end tangents, through fit points alone,
# and a rational one whose middle weight pulls its peak up
doc = ezdxf.new("R2000")
fit = [(0, 0), (20, 30), (45, 10), (70, 40), (100, 0)]
doc.modelspace().add_spline(fit, dxfattribs={"layer": "FIT"}).dxf.start_tangent = (0, 1)
doc.modelspace().query("SPLINE").first.dxf.end_tangent = (1, -1)
report("splinefittangents.dxf", doc)
doc = ezdxf.new("R2000")
doc.modelspace().add_spline(fit)
report("splinefit.dxf", doc)
doc = ezdxf.new("R2000")
doc.modelspace().add_rational_spline([(0, 0), (50, 100), (100, 0)], [1, 3, 1], degree=2)
report("splinerational.dxf", doc)

# a tag block: a frame, an ATTDEF for the serial, an invisible one for the
# order; its reference carries the values
doc = ezdxf.new("R2000")
tag = doc.blocks.new("TAG")
tag.add_lwpolyline([(0, 0), (60, 0), (60, 20), (0, 20)], close=True)
tag.add_attdef("SERIAL", (5, 8), dxfattribs={"height": 5})
tag.add_attdef("ORDER", (5, 2), dxfattribs={"height": 3, "flags": 1})
ref = doc.modelspace().add_blockref("TAG", (100, 50))
ref.add_auto_attribs({"SERIAL": "A-0042", "ORDER": "PO-7"})
report("attribs.dxf", doc)

# a linear dimension rendered into its block, and a point
doc = ezdxf.new("R2000", setup=True)
msp = doc.modelspace()
msp.add_line((0, 0), (80, 0))
dim = msp.add_linear_dim(base=(0, 15), p1=(0, 0), p2=(80, 0), dimstyle="EZDXF")
dim.render()
msp.add_point((40, -10))
report("dimension.dxf", doc,
       lambda m: [e for e in disassemble.recursive_decompose(m) if e.dxftype() not in ("TEXT", "MTEXT", "POINT")])

# hatches: a polyline boundary with a bulged side, and an edge boundary of a
# line, an arc, an elliptic arc and a spline
doc = ezdxf.new("R2000")
msp = doc.modelspace()
hatch = msp.add_hatch(color=1)
hatch.paths.add_polyline_path([(0, 0, 0), (40, 0, 1), (40, 20, 0), (0, 20, 0)], is_closed=True)
hatch.set_pattern_fill("ANSI31", scale=0.5)
report("hatchpolyline.dxf", doc)
doc = ezdxf.new("R2000")
msp = doc.modelspace()
hatch = msp.add_hatch(color=2)
edges = hatch.paths.add_edge_path()
edges.add_line((0, 0), (50, 0))
edges.add_arc((50, 10), radius=10, start_angle=270, end_angle=90)
edges.add_ellipse((35, 20), major_axis=(15, 0), ratio=0.5, start_angle=0, end_angle=180)
edges.add_spline(control_points=[(20, 20), (10, 35), (0, 10), (0, 0)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1],
                 degree=3)
report("hatchedges.dxf", doc)

# an R2000 drawing in the DOS Chinese page, labelled as other programs label
# it: a layer named in GBK, a dot left as a LINE whose ends are one point,
# and a text one of whose GBK lead bytes lost its trail
doc = ezdxf.new("R2000")
doc.encoding = "gbk"
doc.layers.add("中文")
msp = doc.modelspace()
msp.add_line((0, 0), (40, 20), dxfattribs={"layer": "中文"})
msp.add_line((10, 10), (10, 10), dxfattribs={"layer": "中文"})
msp.add_text("中X", dxfattribs={"height": 5, "insert": (0, 30), "layer": "中文"})
report("dospage.dxf", doc)
raw = open("dospage.dxf", "rb").read()
raw = raw.replace(b"\nANSI_936\n", b"\nDOS936\n", 1).replace("中X".encode("gbk"), b"\xd6 X", 1)
open("dospage.dxf", "wb").write(raw)
