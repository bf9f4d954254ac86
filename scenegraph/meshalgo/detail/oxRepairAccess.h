#pragma once

#include "scenegraph/geometry/detail/oxVertexView.h"

#include "platform/wm4/Wm4Vector3.h"

#include <vector>

namespace ox {
class oxIndexBuffer;
class oxTriMesh;
class oxVertexBuffer;
} // namespace ox

namespace ox::detail {

// Checked access to a mesh for the repair operations. usable() is true only
// for a mesh with a resident vertex buffer of three-float positions and a
// resident 32-bit index buffer none of whose entries lies outside the vertex
// buffer; every other member assumes it.
class oxRepairAccess {
public:
    // operation names the caller in the line written for an unusable mesh.
    oxRepairAccess(oxTriMesh* mesh, const char* operation);
    // Read-only use: same checks, writes nothing.
    explicit oxRepairAccess(const oxTriMesh* mesh);

    bool usable() const { return mUsable; }
    oxTriMesh* mesh() const { return mMesh; }
    oxVertexBuffer* vertices() const { return mVertices; }
    oxIndexBuffer* indexBuffer() const { return mIndices; }

    int indexCount() const { return mIndexCount; }
    int faceCount() const { return mIndexCount / 3; }
    int vertexCount() const { return mView.count(); }
    int* indices() const;
    bool hasNormals() const { return mView.hasNormal(); }

    Wm4::Vector3<float> position(int i) const { return mView.position(i); }
    void setPosition(int i, const Wm4::Vector3<float>& p);
    Wm4::Vector3<float> normal(int i) const { return mView.normal(i); }
    void setNormal(int i, const Wm4::Vector3<float>& n) { mView.setNormal(i, n); }

    // Installs a new 32-bit index buffer holding these entries; false (mesh
    // unchanged) when it cannot be allocated.
    bool installIndices(const std::vector<int>& entries);
    // Installs a new vertex buffer of the same layout holding, in order, a
    // whole copy of each listed old vertex; false when it cannot be allocated.
    bool installVertices(const std::vector<int>& sources);
    // Appends a copy of each listed old vertex, numbered from the old vertex
    // count on, which corners already name. When the buffer cannot be
    // allocated the corners are pointed back at the originals, so none points
    // past the buffer, and false is returned.
    bool appendVertexCopies(const std::vector<int>& originals);

private:
    void check(const char* operation);
    void refresh();

    oxTriMesh* mMesh = nullptr;
    oxVertexBuffer* mVertices = nullptr;
    oxIndexBuffer* mIndices = nullptr;
    oxVertexView mView{nullptr};
    int mIndexCount = 0;
    bool mUsable = false;
};

} // namespace ox::detail
