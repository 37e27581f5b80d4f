#!/usr/bin/env python3
"""Writes a big textured glTF scene for the export benchmark: NODES nodes under one root, each
a wavy grid of WIDTH x HEIGHT quads (2 triangles each) with texture coordinates, all using one
256 x 256 TGA texture. Deterministic. Usage: make_bench_scene.py OUTDIR NODES WIDTH HEIGHT"""
import json
import math
import os
import struct
import sys
from array import array


def grid(width, height, offset):
    positions, uvs, indices = array("f"), array("f"), array("I")
    for y in range(height + 1):
        for x in range(width + 1):
            positions.extend((x * 0.1 + offset, y * 0.1, math.sin(x * 0.3 + y * 0.2 + offset)))
            uvs.extend((x / width, y / height))
    row = width + 1
    for y in range(height):
        for x in range(width):
            a = y * row + x
            indices.extend((a, a + 1, a + row + 1, a, a + row + 1, a + row))
    return positions, uvs, indices


def main():
    folder, nodes, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    os.makedirs(folder, exist_ok=True)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 256, 256, 32, 0x28)
    pixels = bytearray()
    for y in range(256):
        for x in range(256):
            pixels += bytes((x, y, (x ^ y) & 255, 255))
    with open(os.path.join(folder, "bench.tga"), "wb") as f:
        f.write(header + pixels)

    blob = bytearray()
    views, accessors, meshes, children = [], [], [], []

    def add(data, kind, component, count, target):
        while len(blob) % 4:
            blob.append(0)
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data), "target": target})
        blob.extend(data)
        accessors.append({"bufferView": len(views) - 1, "componentType": component, "count": count, "type": kind})
        return len(accessors) - 1

    for n in range(nodes):
        positions, uvs, indices = grid(width, height, n * 0.01)
        p = add(positions.tobytes(), "VEC3", 5126, len(positions) // 3, 34962)
        accessors[p]["min"] = [min(positions[i::3]) for i in range(3)]
        accessors[p]["max"] = [max(positions[i::3]) for i in range(3)]
        t = add(uvs.tobytes(), "VEC2", 5126, len(uvs) // 2, 34962)
        i = add(indices.tobytes(), "SCALAR", 5125, len(indices), 34963)
        meshes.append({"primitives": [{"attributes": {"POSITION": p, "TEXCOORD_0": t}, "indices": i,
                                       "material": 0, "mode": 4}]})
        children.append(n)
    document = {
        "asset": {"version": "2.0", "generator": "velmar bench"},
        "scene": 0, "scenes": [{"nodes": [nodes]}],
        "nodes": [{"name": "part%02d" % n, "mesh": n} for n in range(nodes)] +
                 [{"name": "bench", "children": children}],
        "meshes": meshes,
        "materials": [{"name": "bench", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "textures": [{"source": 0}], "images": [{"uri": "bench.tga"}],
        "buffers": [{"uri": "bench.bin", "byteLength": len(blob)}],
        "bufferViews": views, "accessors": accessors,
    }
    with open(os.path.join(folder, "bench.bin"), "wb") as f:
        f.write(blob)
    with open(os.path.join(folder, "bench.gltf"), "w") as f:
        json.dump(document, f)


if __name__ == "__main__":
    main()
