#!/usr/bin/env python3
"""Writes the sample scenes under samples/scenes/ as glTF 2.0 (JSON + .bin) with TGA textures,
and the car also as ASCII FBX 7.4.

Deterministic and offline: the same bytes every run. Usage: make-samples.py [OUTDIR]

  car.gltf          a small car: textured body with vertex colours and a property text, four
                    wheels, a LOD set (lod13_hull, lod23_hull, lod33_hull), an empty helper
                    and a collision box with a [CollisionData] block
  car.fbx           the same car as FBX (quads where the glTF car has pairs of triangles,
                    shared control points, the property texts as user-defined properties); its
                    glass is one-sided, as the importer reads no two-sided flag from FBX materials
  cube.gltf         one cube at the origin
  moved_cube.gltf   one cube moved, turned and parented under a moved node
  duplicates.gltf   nodes "Door Left", "Door-Left" and "Door.Left" under one root
  no_uvs.gltf       a mesh without texture coordinates
  png_texture.gltf  a cube whose texture is a PNG file, not a TGA
  scaled.gltf       a cube scaled by 1.0005 on x (passes) with a child scaled by 1.002 (fails)
  two_roots.gltf    two top-level nodes
"""
import json
import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------------
# Geometry

def box(sx, sy, sz, cx=0.0, cy=0.0, cz=0.0):
    """A box as glTF keeps it: 24 vertices (4 per side, split for their normals), 12 triangles,
    counter-clockwise from outside. Returns positions, uvs, triangles."""
    hx, hy, hz = sx / 2, sy / 2, sz / 2
    sides = [  # (normal axis, sign, u axis, v axis)
        ((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
        ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
        ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0)),
    ]
    positions, uvs, triangles = [], [], []
    for n, u, v in sides:
        base = len(positions)
        for (a, b) in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [n[i] + a * u[i] + b * v[i] for i in range(3)]
            positions.append((cx + p[0] * hx, cy + p[1] * hy, cz + p[2] * hz))
            uvs.append(((a + 1) / 2, (1 - b) / 2))
        triangles += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    return positions, uvs, triangles


def cylinder(radius, width, segments=12):
    """A wheel: a cylinder along x with capped sides."""
    positions, uvs, triangles = [], [], []
    hw = width / 2
    for i in range(segments):
        a = 2 * math.pi * i / segments
        y, z = round(radius * math.cos(a), 6), round(radius * math.sin(a), 6)
        positions += [(-hw, y, z), (hw, y, z)]
        uvs += [(i / segments, 0.0), (i / segments, 1.0)]
    for i in range(segments):
        j = (i + 1) % segments
        a0, a1, b0, b1 = 2 * i, 2 * i + 1, 2 * j, 2 * j + 1
        triangles += [(a0, b0, b1), (a0, b1, a1)]
    left, right = len(positions), len(positions) + 1
    positions += [(-hw, 0.0, 0.0), (hw, 0.0, 0.0)]
    uvs += [(0.5, 0.5), (0.5, 0.5)]
    for i in range(segments):
        j = (i + 1) % segments
        triangles += [(left, 2 * j, 2 * i), (right, 2 * i + 1, 2 * j + 1)]
    return positions, uvs, triangles

# ---------------------------------------------------------------------------------------------
# glTF writer

class Gltf:
    def __init__(self):
        self.doc = {"asset": {"version": "2.0", "generator": "velmar make-samples"},
                    "scene": 0, "scenes": [{"nodes": []}], "nodes": [], "meshes": [],
                    "materials": [], "buffers": [], "bufferViews": [], "accessors": []}
        self.bin = bytearray()

    def _view(self, data, target):
        while len(self.bin) % 4:
            self.bin.append(0)
        self.doc["bufferViews"].append({"buffer": 0, "byteOffset": len(self.bin),
                                        "byteLength": len(data), "target": target})
        self.bin += data
        return len(self.doc["bufferViews"]) - 1

    def _accessor(self, values, kind, component, count, extra=None):
        accessor = {"bufferView": self._view(values, 34962 if component == 5126 else 34963),
                    "componentType": component, "count": count, "type": kind}
        accessor.update(extra or {})
        self.doc["accessors"].append(accessor)
        return len(self.doc["accessors"]) - 1

    def material(self, name, colour=(1, 1, 1, 1), texture=None, double_sided=False):
        m = {"name": name, "pbrMetallicRoughness": {"baseColorFactor": list(colour),
                                                    "metallicFactor": 0.0}}
        if double_sided:
            m["doubleSided"] = True
        if texture:
            self.doc.setdefault("images", []).append({"uri": texture})
            self.doc.setdefault("textures", []).append({"source": len(self.doc["images"]) - 1})
            m["pbrMetallicRoughness"]["baseColorTexture"] = {"index": len(self.doc["textures"]) - 1}
        self.doc["materials"].append(m)
        return len(self.doc["materials"]) - 1

    def mesh(self, name, positions, triangles, material, uvs=None, colours=None):
        flat = [c for p in positions for c in p]
        lo = [min(p[i] for p in positions) for i in range(3)]
        hi = [max(p[i] for p in positions) for i in range(3)]
        attributes = {"POSITION": self._accessor(struct.pack("<%df" % len(flat), *flat), "VEC3",
                                                 5126, len(positions), {"min": lo, "max": hi})}
        if uvs:
            flat_uv = [c for uv in uvs for c in uv]
            attributes["TEXCOORD_0"] = self._accessor(struct.pack("<%df" % len(flat_uv), *flat_uv),
                                                      "VEC2", 5126, len(uvs))
        if colours:
            flat_c = [c for col in colours for c in col]
            attributes["COLOR_0"] = self._accessor(struct.pack("<%df" % len(flat_c), *flat_c),
                                                   "VEC4", 5126, len(colours))
        flat_i = [i for t in triangles for i in t]
        indices = self._accessor(struct.pack("<%dH" % len(flat_i), *flat_i), "SCALAR", 5123, len(flat_i))
        primitive = {"attributes": attributes, "indices": indices, "mode": 4}
        if material is not None:
            primitive["material"] = material
        self.doc["meshes"].append({"name": name, "primitives": [primitive]})
        return len(self.doc["meshes"]) - 1

    def node(self, name, mesh=None, translation=None, rotation=None, scale=None, children=None,
             properties=None, root=False):
        n = {"name": name}
        for key, value in (("mesh", mesh), ("translation", translation), ("rotation", rotation),
                           ("scale", scale), ("children", children)):
            if value is not None:
                n[key] = value
        if properties is not None:
            n["extras"] = {"UserProperties": properties}
        self.doc["nodes"].append(n)
        index = len(self.doc["nodes"]) - 1
        if root:
            self.doc["scenes"][0]["nodes"].append(index)
        return index

    def write(self, folder, stem):
        self.doc["buffers"] = [{"uri": stem + ".bin", "byteLength": len(self.bin)}]
        with open(os.path.join(folder, stem + ".bin"), "wb") as f:
            f.write(self.bin)
        with open(os.path.join(folder, stem + ".gltf"), "w", newline="\n") as f:
            json.dump({k: v for k, v in self.doc.items() if v != []}, f, indent=1, sort_keys=True)
            f.write("\n")

# ---------------------------------------------------------------------------------------------
# FBX writer (ASCII 7.4), with the same operations as the glTF writer

def fbx_number(value):
    """The shortest text that reads back as the same single-precision number."""
    single = struct.unpack("<f", struct.pack("<f", value))[0]
    for digits in range(1, 10):
        text = "%.*g" % (digits, single)
        if struct.unpack("<f", struct.pack("<f", float(text)))[0] == single:
            return text
    return repr(single)


def fbx_text(text):
    """A string property's text with line breaks and quotes escaped as FBX files keep them."""
    return text.replace("\r", "&cr;").replace("\n", "&lf;").replace('"', "&quot;")


def fbx_array(key, values, indent):
    body = ",".join(values)
    return ["%s%s: *%d {" % (indent, key, len(values)), "%s\ta: %s" % (indent, body), "%s}" % indent]


def fbx_polygons(triangles):
    """Pairs of triangles (a, b, c), (a, c, d) become the quad (a, b, c, d), as a modelling
    application keeps a box's sides; the others stay triangles."""
    polygons, i = [], 0
    while i < len(triangles):
        a, b, c = triangles[i]
        if i + 1 < len(triangles) and triangles[i + 1][0] == a and triangles[i + 1][1] == c:
            polygons.append((a, b, c, triangles[i + 1][2]))
            i += 2
        else:
            polygons.append((a, b, c))
            i += 1
    return polygons


class Fbx:
    """Writes a scene as ASCII FBX 7.4: control points shared by the polygons, texture
    coordinates and colours by polygon corner through index lists, texture file names relative
    with backslashes, a node's property text as its user-defined properties."""

    def __init__(self):
        self.next_id = 1000
        self.materials, self.meshes, self.nodes, self.roots = [], [], [], []

    def _id(self):
        self.next_id += 1
        return self.next_id

    def material(self, name, colour=(1, 1, 1, 1), texture=None, double_sided=False):
        # The importer reads no two-sided flag from FBX materials: the flag is left out.
        self.materials.append({"id": self._id(), "name": name, "colour": colour[:3],
                               "opacity": colour[3], "texture": texture,
                               "texture_id": self._id() if texture else None})
        return len(self.materials) - 1

    def mesh(self, name, positions, triangles, material, uvs=None, colours=None):
        self.meshes.append({"id": self._id(), "name": name, "positions": positions,
                            "triangles": triangles, "material": material, "uvs": uvs,
                            "colours": colours})
        return len(self.meshes) - 1

    def node(self, name, mesh=None, translation=None, rotation=None, scale=None, children=None,
             properties=None, root=False):
        assert rotation is None, "the FBX writer keeps translations and scales only"
        self.nodes.append({"id": self._id(), "name": name, "mesh": mesh,
                           "translation": translation, "scale": scale,
                           "children": children or [], "properties": properties,
                           "attribute": None if mesh is not None else self._id()})
        index = len(self.nodes) - 1
        if root:
            self.roots.append(index)
        return index

    def _geometry(self, mesh):
        # Control points welded, as a modelling application shares a point between its faces.
        points, point_of = [], {}
        for p in mesh["positions"]:
            point_of.setdefault(p, len(points))
            if point_of[p] == len(points):
                points.append(p)
        polygons = fbx_polygons(mesh["triangles"])
        corners = [v for polygon in polygons for v in polygon]
        indices = []
        for polygon in polygons:
            vertex = [point_of[mesh["positions"][v]] for v in polygon]
            indices += vertex[:-1] + [-vertex[-1] - 1]  # the last corner of a polygon is negated
        out = ['\tGeometry: %d, "Geometry::%s", "Mesh" {' % (mesh["id"], mesh["name"])]
        out += fbx_array("Vertices", [fbx_number(c) for p in points for c in p], "\t\t")
        out += fbx_array("PolygonVertexIndex", [str(i) for i in indices], "\t\t")
        out.append("\t\tGeometryVersion: 124")
        layers = []
        if mesh["colours"]:
            out += self._layer("LayerElementColor", "Colors", "ColorIndex",
                               [mesh["colours"][v] for v in corners])
            layers.append("LayerElementColor")
        if mesh["uvs"]:
            # FBX counts v from the bottom of the picture, glTF from the top.
            out += self._layer("LayerElementUV", "UV", "UVIndex",
                               [(mesh["uvs"][v][0], 1 - mesh["uvs"][v][1]) for v in corners])
            layers.append("LayerElementUV")
        out += ["\t\tLayerElementMaterial: 0 {", "\t\t\tVersion: 101", '\t\t\tName: ""',
                '\t\t\tMappingInformationType: "AllSame"',
                '\t\t\tReferenceInformationType: "IndexToDirect"']
        out += fbx_array("Materials", ["0"], "\t\t\t") + ["\t\t}"]
        layers.append("LayerElementMaterial")
        out += ["\t\tLayer: 0 {", "\t\t\tVersion: 100"]
        for layer in layers:
            out += ["\t\t\tLayerElement:  {", '\t\t\t\tType: "%s"' % layer, "\t\t\t\tTypedIndex: 0",
                    "\t\t\t}"]
        return out + ["\t\t}", "\t}"]

    @staticmethod
    def _layer(element, values_key, index_key, by_corner):
        values, value_of = [], {}
        for value in by_corner:
            if value not in value_of:
                value_of[value] = len(values)
                values.append(value)
        out = ["\t\t%s: 0 {" % element, "\t\t\tVersion: 101", '\t\t\tName: ""',
               '\t\t\tMappingInformationType: "ByPolygonVertex"',
               '\t\t\tReferenceInformationType: "IndexToDirect"']
        out += fbx_array(values_key, [fbx_number(c) for v in values for c in v], "\t\t\t")
        out += fbx_array(index_key, [str(value_of[v]) for v in by_corner], "\t\t\t")
        return out + ["\t\t}"]

    def _material(self, m):
        out = ['\tMaterial: %d, "Material::%s", "" {' % (m["id"], m["name"]), "\t\tVersion: 102",
               '\t\tShadingModel: "phong"', "\t\tMultiLayer: 0", "\t\tProperties70:  {",
               '\t\t\tP: "DiffuseColor", "Color", "", "A", %s' % ", ".join(fbx_number(c) for c in m["colour"]),
               '\t\t\tP: "Opacity", "double", "Number", "", %s' % fbx_number(m["opacity"]),
               "\t\t}", "\t}"]
        if m["texture"]:
            name = m["texture"].replace("/", "\\")
            out += ['\tTexture: %d, "Texture::%s", "" {' % (m["texture_id"], m["name"]),
                    '\t\tType: "TextureVideoClip"', "\t\tVersion: 202",
                    '\t\tTextureName: "Texture::%s"' % m["name"],
                    '\t\tFileName: "%s"' % name, '\t\tRelativeFilename: "%s"' % name, "\t}"]
        return out

    def _model(self, n):
        kind = "Mesh" if n["mesh"] is not None else "Null"
        out = ['\tModel: %d, "Model::%s", "%s" {' % (n["id"], n["name"], kind), "\t\tVersion: 232",
               "\t\tProperties70:  {"]
        if n["translation"]:
            out.append('\t\t\tP: "Lcl Translation", "Lcl Translation", "", "A", %s'
                       % ", ".join(fbx_number(c) for c in n["translation"]))
        if n["scale"]:
            out.append('\t\t\tP: "Lcl Scaling", "Lcl Scaling", "", "A", %s'
                       % ", ".join(fbx_number(c) for c in n["scale"]))
        if n["properties"] is not None:
            out.append('\t\t\tP: "UserProperties", "KString", "", "U", "%s"' % fbx_text(n["properties"]))
        out += ["\t\t}", "\t\tShading: T", '\t\tCulling: "CullingOff"', "\t}"]
        if n["attribute"]:
            out += ['\tNodeAttribute: %d, "NodeAttribute::", "Null" {' % n["attribute"],
                    '\t\tTypeFlags: "Null"', "\t}"]
        return out

    def _connections(self):
        out = []
        parent_of = {c: i for i, n in enumerate(self.nodes) for c in n["children"]}
        for i, n in enumerate(self.nodes):
            parent = self.nodes[parent_of[i]]["id"] if i in parent_of else 0
            if i not in parent_of and i not in self.roots:
                continue
            out.append('\tC: "OO",%d,%d' % (n["id"], parent))
            if n["attribute"]:
                out.append('\tC: "OO",%d,%d' % (n["attribute"], n["id"]))
            if n["mesh"] is not None:
                mesh = self.meshes[n["mesh"]]
                out.append('\tC: "OO",%d,%d' % (mesh["id"], n["id"]))
                if mesh["material"] is not None:
                    out.append('\tC: "OO",%d,%d' % (self.materials[mesh["material"]]["id"], n["id"]))
        for m in self.materials:
            if m["texture"]:
                out.append('\tC: "OP",%d,%d, "DiffuseColor"' % (m["texture_id"], m["id"]))
        return out

    def write(self, folder, stem):
        counts = [("Model", len(self.nodes)), ("Geometry", len(self.meshes)),
                  ("Material", len(self.materials)),
                  ("Texture", sum(1 for m in self.materials if m["texture"])),
                  ("NodeAttribute", sum(1 for n in self.nodes if n["attribute"]))]
        lines = ["; FBX 7.4.0 project file", "; written by velmar make-samples", "",
                 "FBXHeaderExtension:  {", "\tFBXHeaderVersion: 1003", "\tFBXVersion: 7400",
                 '\tCreator: "velmar make-samples"', "}",
                 "GlobalSettings:  {", "\tVersion: 1000", "\tProperties70:  {",
                 '\t\tP: "UpAxis", "int", "Integer", "", 1',
                 '\t\tP: "UpAxisSign", "int", "Integer", "", 1',
                 '\t\tP: "FrontAxis", "int", "Integer", "", 2',
                 '\t\tP: "FrontAxisSign", "int", "Integer", "", 1',
                 '\t\tP: "CoordAxis", "int", "Integer", "", 0',
                 '\t\tP: "CoordAxisSign", "int", "Integer", "", 1',
                 '\t\tP: "UnitScaleFactor", "double", "Number", "", 100',  # metres
                 "\t}", "}", "", "Definitions:  {", "\tVersion: 100",
                 "\tCount: %d" % sum(c for _, c in counts)]
        for kind, count in counts:
            if count:
                lines += ['\tObjectType: "%s" {' % kind, "\t\tCount: %d" % count, "\t}"]
        lines += ["}", "", "Objects:  {"]
        for mesh in self.meshes:
            lines += self._geometry(mesh)
        for m in self.materials:
            lines += self._material(m)
        for n in self.nodes:
            lines += self._model(n)
        lines += ["}", "", "Connections:  {"] + self._connections() + ["}", ""]
        with open(os.path.join(folder, stem + ".fbx"), "w", newline="\n") as f:
            f.write("\n".join(lines))

# ---------------------------------------------------------------------------------------------
# Pictures

def tga32(width, height, pixel):
    """An uncompressed 32-bit TGA, rows top to bottom; pixel(x, y) gives (r, g, b, a)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            body += bytes((b, g, r, a))
    return header + bytes(body)


def png(width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)[:3]) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def paint(x, y):
    """An asymmetric pattern (an "F" on blue over red) so flips and channel swaps show."""
    f = (x == 2 and 1 <= y <= 6) or (y == 1 and 2 <= x <= 5) or (y == 3 and 2 <= x <= 4)
    return (255, 255, 255, 255) if f else ((200, 30, 30, 255) if y >= 4 else (30, 30, 200, 255))

# ---------------------------------------------------------------------------------------------
# Scenes

CR_LF = "\r\n"
COLLISION_BLOCK = CR_LF.join(["[CollisionData]", "1200.0   # mass", "AUTO AUTO AUTO",
                              "0.35     // restitution", "AUTO AUTO AUTO", ""])


def car(folder, writer):
    g = writer()
    os.makedirs(os.path.join(folder, "textures"), exist_ok=True)
    with open(os.path.join(folder, "textures", "car_paint.tga"), "wb") as f:
        f.write(tga32(8, 8, paint))
    with open(os.path.join(folder, "textures", "car_tyre.tga"), "wb") as f:
        f.write(tga32(4, 4, lambda x, y: (20, 20, 20, 255) if (x + y) % 2 else (60, 60, 60, 255)))
    with open(os.path.join(folder, "textures", "car_glass.tga"), "wb") as f:
        f.write(tga32(4, 2, lambda x, y: (150, 180, 210, 128)))
    body_material = g.material("paint", texture="textures/car_paint.tga")
    tyre = g.material("tyre", colour=(0.1, 0.1, 0.1, 1.0), texture="textures/car_tyre.tga")
    glass = g.material("glass", colour=(0.6, 0.7, 0.8, 0.5), texture="textures/car_glass.tga",
                       double_sided=True)

    p, uv, t = box(1.8, 1.0, 4.0, cy=0.8)
    shades = [(1.0, 1.0, 1.0, 1.0), (0.8, 0.8, 0.8, 1.0), (0.6, 0.6, 0.6, 1.0), (1.0, 0.9, 0.8, 1.0)]
    colours = [shades[i % 4] for i in range(len(p))]
    body_mesh = g.mesh("body", p, t, body_material, uvs=uv, colours=colours)
    wheel_mesh = g.mesh("wheel", *cylinder(0.35, 0.25)[0:1], cylinder(0.35, 0.25)[2], tyre,
                        uvs=cylinder(0.35, 0.25)[1])
    hulls = []
    for level, size in ((1, 1.0), (2, 0.9), (3, 0.8)):
        hp, huv, ht = box(1.6 * size, 0.5 * size, 2.0 * size, cy=1.5)
        hulls.append(g.mesh("hull%d" % level, hp, ht, glass, uvs=huv))
    cp, _, ct = box(1.8, 1.2, 4.0, cy=0.8)
    collision_mesh = g.mesh("collision", cp, ct, None)

    children = [g.node("body", mesh=body_mesh,
                       properties=CR_LF.join(["Paint = red", "Seats = 2", ""]))]
    for name, x, z in (("wheel_fl", -0.9, 1.3), ("wheel_fr", 0.9, 1.3),
                       ("wheel_rl", -0.9, -1.3), ("wheel_rr", 0.9, -1.3)):
        children.append(g.node(name, mesh=wheel_mesh, translation=[x, 0.35, z]))
    for level in (1, 2, 3):
        children.append(g.node("lod%d3_hull" % level, mesh=hulls[level - 1]))
    children.append(g.node("exhaust", translation=[0.5, 0.3, -2.1]))
    children.append(g.node("collision_box", mesh=collision_mesh, properties=COLLISION_BLOCK))
    g.node("car", children=children, root=True)
    g.write(folder, "car")


def single_cube(folder, stem, translation=None, rotation=None, material=None, uvs=True,
                texture="textures/car_tyre.tga", parent_translation=None):
    g = Gltf()
    m = g.material("plain", texture=texture) if material is None else material
    p, uv, t = box(1.0, 1.0, 1.0)
    mesh = g.mesh("cube", p, t, m, uvs=uv if uvs else None)
    if parent_translation is None:
        g.node("cube", mesh=mesh, translation=translation, rotation=rotation, root=True)
    else:
        child = g.node("cube", mesh=mesh, translation=translation, rotation=rotation)
        g.node("frame", translation=parent_translation, children=[child], root=True)
    g.write(folder, stem)


def cube_scene():
    """A scene with one textured cube mesh, ready for nodes."""
    g = Gltf()
    m = g.material("plain", texture="textures/car_tyre.tga")
    p, uv, t = box(1.0, 1.0, 1.0)
    return g, g.mesh("cube", p, t, m, uvs=uv)


def duplicates(folder):
    g, mesh = cube_scene()
    doors = [g.node(name, mesh=mesh) for name in ("Door Left", "Door-Left", "Door.Left")]
    g.node("doors", children=doors, root=True)
    g.write(folder, "duplicates")


def scaled(folder):
    g, mesh = cube_scene()
    child = g.node("stretched", mesh=mesh, scale=[1.002, 1.0, 1.0])
    g.node("nearly", mesh=mesh, scale=[1.0005, 1.0, 1.0], children=[child], root=True)
    g.write(folder, "scaled")


def two_roots(folder):
    g, mesh = cube_scene()
    g.node("first", mesh=mesh, root=True)
    g.node("second", mesh=mesh, translation=[3, 0, 0], root=True)
    g.write(folder, "two_roots")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "samples", "scenes")
    os.makedirs(folder, exist_ok=True)
    car(folder, Gltf)
    car(folder, Fbx)
    single_cube(folder, "cube")
    # 90 degrees about y, under a parent moved by (0, 0, 5).
    half = math.sqrt(0.5)
    single_cube(folder, "moved_cube", translation=[1, 2, 3], rotation=[0, half, 0, half],
                parent_translation=[0, 0, 5])
    duplicates(folder)
    single_cube(folder, "no_uvs", uvs=False)
    with open(os.path.join(folder, "textures", "checker.png"), "wb") as f:
        f.write(png(4, 4, paint))
    single_cube(folder, "png_texture", texture="textures/checker.png")
    scaled(folder)
    two_roots(folder)


if __name__ == "__main__":
    main()
