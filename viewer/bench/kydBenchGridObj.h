#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace kyd::bench {

// A grid of side x side cells, two triangles each (500 gives 500,000), in
// two groups side by side, blue and orange, on a plane tilted halfway
// between facing -y and facing +z: the viewer's first camera looks along +y
// and F3D's along -z, and a plane either of them saw edge-on would show
// neither colour. Written as <folder>/<name>.obj and its .mtl.
inline bool writeGridObj(const QString& folder, const QString& name, int side)
{
    QFile mtl(folder + QLatin1Char('/') + name + QStringLiteral(".mtl"));
    QFile obj(folder + QLatin1Char('/') + name + QStringLiteral(".obj"));
    if (!mtl.open(QIODevice::WriteOnly) || !obj.open(QIODevice::WriteOnly))
        return false;
    mtl.write("newmtl blue\nKd 0.15 0.35 0.85\nnewmtl orange\nKd 0.9 0.45 0.1\n");
    QByteArray text;
    text.reserve(side > 100 ? 64 * 1024 * 1024 : 4096);
    text += "mtllib " + name.toUtf8() + ".mtl\nvn 0 -0.70711 0.70711\n";
    for (int j = 0; j <= side; ++j) {
        const QByteArray rise = QByteArray::number(0.70711 * j / side, 'f', 5);
        for (int i = 0; i <= side; ++i)
            text += "v " + QByteArray::number(double(i) / side, 'f', 5) + ' ' + rise + ' ' + rise + '\n';
    }
    const auto vertex = [side](int i, int j) { return QByteArray::number(j * (side + 1) + i + 1); };
    for (int half = 0; half < 2; ++half) {
        text += half == 0 ? "g left\nusemtl blue\n" : "g right\nusemtl orange\n";
        for (int j = 0; j < side; ++j)
            for (int i = half * side / 2; i < (half + 1) * side / 2; ++i) {
                text += "f " + vertex(i, j) + "//1 " + vertex(i + 1, j) + "//1 " + vertex(i + 1, j + 1) + "//1\n";
                text += "f " + vertex(i, j) + "//1 " + vertex(i + 1, j + 1) + "//1 " + vertex(i, j + 1) + "//1\n";
            }
    }
    return obj.write(text) == text.size();
}

} // namespace kyd::bench
