#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxNode.h"

#include <string>

namespace ox {

// A group node standing for the content of another scene file: the file's
// UTF-8 path, and whether that content has been loaded under the node. The
// node never sets the flag itself; whoever loads the content does. The flag is
// not streamed, compared or cloned.
class OX_SCENEGRAPH_API oxXRefNode : public oxNode {
    OX_DECLARE_RTTI
public:
    oxXRefNode();
    ~oxXRefNode() override;

    const std::string& getUtf8FilePath() const { return mUtf8FilePath; }
    void setUtf8FilePath(const std::string& path) { mUtf8FilePath = path; }
    bool isLoaded() const { return mLoaded; }
    void setLoaded(bool loaded) { mLoaded = loaded; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    std::string mUtf8FilePath;
    bool mLoaded = false;
};

} // namespace ox
