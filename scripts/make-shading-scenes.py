#!/usr/bin/env python3
"""Writes small OBJ/MTL scenes for judging how lit colours reach the screen,
side by side with another viewer under its default lights:

  grey-spheres.obj  seven spheres in a row, diffuse 0.4 0.5 ... 1.0
  white-sphere.obj  one sphere, diffuse 0.95
  two-boxes.obj     a white (1.0) and a light grey (0.8) cube side by side
  paints.obj        saturated and dark paints on spheres in a row

  scripts/make-shading-scenes.py [folder]   (default: the current folder)

The spheres carry vertex normals, so both viewers shade them smoothly; the
cubes carry none, and every face of a cube has its cube's colour, so the face
turned to the camera in any straight view is the one being judged.
"""

import math
import os
import sys


def sphere(out, centre, radius, first, rings=48, segments=96):
    """Writes a UV sphere's vertices, normals and faces; returns the next
    vertex number."""
    cx, cy, cz = centre
    for i in range(rings + 1):
        theta = math.pi * i / rings
        for j in range(segments + 1):
            phi = 2.0 * math.pi * j / segments
            nx = math.sin(theta) * math.cos(phi)
            ny = math.cos(theta)
            nz = math.sin(theta) * math.sin(phi)
            out.append(f"v {cx + radius * nx:.6f} {cy + radius * ny:.6f} {cz + radius * nz:.6f}")
            out.append(f"vn {nx:.6f} {ny:.6f} {nz:.6f}")
    row = segments + 1
    for i in range(rings):
        for j in range(segments):
            a = first + i * row + j
            b = a + row
            # Counter-clockwise seen from outside.
            if i != 0:
                out.append(f"f {a}//{a} {a + 1}//{a + 1} {b}//{b}")
            if i != rings - 1:
                out.append(f"f {a + 1}//{a + 1} {b + 1}//{b + 1} {b}//{b}")
    return first + (rings + 1) * row


def cube(out, centre, half, first):
    cx, cy, cz = centre
    for dz in (-half, half):
        for dy in (-half, half):
            for dx in (-half, half):
                out.append(f"v {cx + dx:.6f} {cy + dy:.6f} {cz + dz:.6f}")
    # Corners numbered x + 2 y + 4 z; each face counter-clockwise from outside.
    faces = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    for face in faces:
        out.append("f " + " ".join(str(first + k) for k in face))
    return first + 8


def material(mtl, name, rgb):
    mtl += [f"newmtl {name}", "Ka 0 0 0", "Kd {:.3f} {:.3f} {:.3f}".format(*rgb), "Ks 0 0 0", "Ns 0", ""]


def write(folder, stem, lines, mtl):
    with open(os.path.join(folder, stem + ".mtl"), "w") as f:
        f.write("\n".join(mtl) + "\n")
    with open(os.path.join(folder, stem + ".obj"), "w") as f:
        f.write(f"mtllib {stem}.mtl\n" + "\n".join(lines) + "\n")


def spheres_in_a_row(folder, stem, paints):
    lines, mtl, first = [], [], 1
    for k, (name, rgb) in enumerate(paints):
        material(mtl, name, rgb)
        lines += [f"o {name}", f"usemtl {name}"]
        first = sphere(lines, (2.5 * (k - (len(paints) - 1) / 2.0), 0.0, 0.0), 1.0, first)
    write(folder, stem, lines, mtl)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    spheres_in_a_row(folder, "grey-spheres", [(f"grey{int(v * 100)}", (v, v, v)) for v in
                                              (0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0)])
    spheres_in_a_row(folder, "white-sphere", [("white95", (0.95, 0.95, 0.95))])
    spheres_in_a_row(folder, "paints", [("red", (0.8, 0.05, 0.05)), ("orange", (1.0, 0.5, 0.12)),
                                        ("green", (0.1, 0.6, 0.2)), ("blue", (0.1, 0.2, 0.8)),
                                        ("dark", (0.15, 0.15, 0.15))])
    lines, mtl, first = [], [], 1
    for name, rgb, x in (("white", (1.0, 1.0, 1.0), -1.25), ("grey80", (0.8, 0.8, 0.8), 1.25)):
        material(mtl, name, rgb)
        lines += [f"o {name}", f"usemtl {name}"]
        first = cube(lines, (x, 0.0, 0.0), 1.0, first)
    write(folder, "two-boxes", lines, mtl)


if __name__ == "__main__":
    main()
