// Triangles of STEP files meshed through the CAD driver and the OpenCASCADE
// adapter, as the viewer loads them, against OpenCASCADE alone
// (STEPControl_Reader and one BRepMesh_IncrementalMesh of the whole shape)
// at the same sag and angle.
//
//   cad_mesh_compare [--sag S] [--angle DEG] [--sample N] [--seed K] [--faces] [--adapter SO] FILE_OR_FOLDER...
//
// A folder stands for every .step/.stp below it; --sample draws N of them
// at random (seed K). OpenCASCADE meshes each file twice: a relative hair
// above the angle, off the rounding edge of arcs the angle divides exactly,
// and at the angle's own double, as its users pass 30 degrees (where such
// arcs can take a segment more, up to half again as many triangles). Prints
// one line per file (ours, OpenCASCADE off the edge, OpenCASCADE at the own
// double, the ratio to the first), then the median ratio to each, the files
// more than 2 % above or below, and the largest ratio.
// --faces prints, per file, the faces each side left without triangles;
// --adapter loads another build's adapter (an earlier one, for its figures).
#include "drivers/coretechno/oxCaoMeshDriver.h"
#include "drivers/coretechno/oxCoreTechno.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/nodes/oxNode.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Counts {
    long triangles = 0;
    long faces = 0;
    long bare = 0; // faces without triangles
};

Counts countScene(ox::oxSpatial* spatial)
{
    Counts counts;
    if (!spatial)
        return counts;
    if (spatial->IsDerived(ox::oxGeometry::TYPE)) {
        auto* geometry = static_cast<ox::oxGeometry*>(spatial);
        counts.triangles += geometry->getIndexBuffer() ? geometry->getIndexBuffer()->GetIndexQuantity() / 3 : 0;
    }
    if (spatial->IsDerived(ox::oxNode::TYPE)) {
        auto* node = static_cast<ox::oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i) {
            const Counts child = countScene(node->getChild(i));
            counts.triangles += child.triangles;
        }
    }
    return counts;
}

bool oursCount(ox::oxCaoMeshDriver& driver, const std::string& path, Counts& counts)
{
    std::vector<ox::oxPointer<ox::oxObject>> objects;
    ox::oxCatalog<ox::oxImage> images("images");
    // The walk talks on stdout; the table goes there too.
    std::streambuf* saved = std::cout.rdbuf();
    std::ostringstream quiet;
    std::cout.rdbuf(quiet.rdbuf());
    driver.clearErrorMessages();
    const bool loaded = driver.loadMeshes(objects, path, nullptr, ox::oxVariantMapImpl(), images);
    std::cout.rdbuf(saved);
    if (!loaded)
        return false;
    counts = Counts();
    for (const auto& object : objects)
        if (object && object->IsDerived(ox::oxSpatial::TYPE))
            counts.triangles += countScene(static_cast<ox::oxSpatial*>(object.get())).triangles;
    // The driver tells of faces it could not cover in a message.
    std::vector<ox::oxErrorMessage> messages;
    driver.getLastErrorsAndWarnings(messages);
    for (const ox::oxErrorMessage& message : messages)
        if (message.text.find("could not be triangulated") != std::string::npos)
            counts.bare = std::atol(message.text.c_str());
    return true;
}

bool occtCount(const std::string& path, double sag, double angleRadians, Counts& counts)
{
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
        return false;
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    if (shape.IsNull())
        return false;
    BRepMesh_IncrementalMesh mesher(shape, sag, false, angleRadians, true);
    counts = Counts();
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
        ++counts.faces;
        if (t.IsNull() || t->NbTriangles() == 0)
            ++counts.bare;
        else
            counts.triangles += t->NbTriangles();
    }
    return true;
}

bool isStep(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".step" || extension == ".stp";
}

} // namespace

int main(int argc, char** argv)
{
    double sag = 0.1, angleDegrees = 30.0;
    std::size_t sample = 0;
    unsigned seed = 1;
    bool faces = false;
    std::string adapter = ox::getDefaultCoreTechnoImplementationPath();
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : "0"; };
        if (arg == "--sag")
            sag = std::atof(value());
        else if (arg == "--angle")
            angleDegrees = std::atof(value());
        else if (arg == "--sample")
            sample = std::size_t(std::atol(value()));
        else if (arg == "--seed")
            seed = unsigned(std::atol(value()));
        else if (arg == "--faces")
            faces = true;
        else if (arg == "--adapter")
            adapter = value();
        else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file() && isStep(entry.path()))
                    files.push_back(entry.path().string());
        } else
            files.push_back(arg);
    }
    std::sort(files.begin(), files.end());
    if (sample && sample < files.size()) {
        std::mt19937 random(seed);
        std::shuffle(files.begin(), files.end(), random);
        files.resize(sample);
        std::sort(files.begin(), files.end());
    }
    if (files.empty()) {
        std::fprintf(stderr,
                     "usage: %s [--sag S] [--angle DEG] [--sample N] [--seed K] [--faces] [--adapter SO] "
                     "FILE_OR_FOLDER...\n",
                     argv[0]);
        return 2;
    }

    ox::initializeOxSceneGraph();
    if (!ox::reloadCoreTechnoInterface(adapter)) {
        std::fprintf(stderr, "no CAD adapter beside the bridge\n");
        return 1;
    }
    ox::oxCaoMeshDriver driver;
    driver.setMaxFaceSag(sag);
    driver.setMaxFaceAngle(angleDegrees);

    std::vector<double> ratios, exactRatios;
    int above = 0, below = 0, failed = 0;
    double largest = 0;
    std::string largestFile;
    std::printf("# sag %g, angle %g degrees, %zu files\n# ours occt occt_own_double ratio file\n", sag, angleDegrees,
                files.size());
    for (const std::string& path : files) {
        Counts ours, occt, exact;
        if (!oursCount(driver, path, ours) || !occtCount(path, sag, angleDegrees * M_PI / 180.0 * (1.0 + 1e-7), occt) ||
            !occtCount(path, sag, angleDegrees * M_PI / 180.0, exact) || occt.triangles == 0 || exact.triangles == 0) {
            std::printf("failed %s\n", path.c_str());
            ++failed;
            continue;
        }
        const double ratio = double(ours.triangles) / double(occt.triangles);
        ratios.push_back(ratio);
        exactRatios.push_back(double(ours.triangles) / double(exact.triangles));
        above += ratio > 1.02;
        below += ratio < 0.98;
        if (ratio > largest)
            largest = ratio, largestFile = path;
        const std::string name = std::filesystem::path(path).filename().string();
        if (faces)
            std::printf("%ld %ld %ld %.4f %s (faces %ld; without triangles: ours %ld, occt %ld)\n", ours.triangles,
                        occt.triangles, exact.triangles, ratio, name.c_str(), occt.faces, ours.bare, occt.bare);
        else
            std::printf("%ld %ld %ld %.4f %s\n", ours.triangles, occt.triangles, exact.triangles, ratio, name.c_str());
        std::fflush(stdout);
    }
    if (ratios.empty())
        return 1;
    auto medianOf = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.size() % 2 ? values[values.size() / 2]
                                 : 0.5 * (values[values.size() / 2 - 1] + values[values.size() / 2]);
    };
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const double median = medianOf(ratios);
    const auto exactAbove = std::count_if(exactRatios.begin(), exactRatios.end(), [](double r) { return r > 1.02; });
    const auto exactBelow = std::count_if(exactRatios.begin(), exactRatios.end(), [](double r) { return r < 0.98; });
    std::printf("# against OpenCASCADE at the angle's own double: median ratio %.4f, min %.4f, max %.4f, %ld above 2 %%, "
                "%ld below 2 %%\n",
                medianOf(exactRatios), *std::min_element(exactRatios.begin(), exactRatios.end()),
                *std::max_element(exactRatios.begin(), exactRatios.end()), long(exactAbove), long(exactBelow));
    std::printf("# %zu files compared, %d failed: median ratio %.4f, min %.4f, %d above 2 %%, %d below 2 %%, "
                "largest %.4f (%s)\n",
                ratios.size(), failed, median, sorted.front(), above, below, largest,
                std::filesystem::path(largestFile).filename().string().c_str());
    ox::unloadCoreTechnoInterface();
    return 0;
}
