#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"

#include <string>
#include <vector>

namespace ox {

class oxGenericPassPipeline;
class oxGenericPassPipelineCompileContext;
class oxGenericRenderingContext;

// One step of a frame. Passes know nothing of each other: they exchange
// named, typed variables resolved once when their configuration compiles.
class OX_SCENEGRAPH_API oxGenericPass : public oxObject {
public:
    struct InputPipelineObject {
        std::string name;
        std::string type;
        void** address = nullptr;
        bool optional = false;
    };
    struct OutputPipelineObject {
        std::string name;
        std::string type;
        void* address = nullptr;
        bool overwrite = false;
    };

    explicit oxGenericPass(const std::string& applicationName);
    ~oxGenericPass() override;

    int GetControllerQuantity() const override { return 0; }
    oxController* GetController(int) const override { return nullptr; }
    void SetControllerQuantity(int) override {}
    bool SetController(int, oxController*) override { return false; }
    bool AttachController(oxController*) override { return false; }
    bool DetachController(oxController*) override { return false; }
    void DetachAllControllers() override {}
    void SetName(const std::string&) override {}
    const std::string& GetName() const override { return sEmptyString; }

    virtual std::string getStats() { return {}; }
    virtual void setCurrentContext(oxGenericRenderingContext* context) = 0;
    virtual void initializeImplementation() {}
    virtual void begin(bool) {}
    virtual void finalize() {}
    virtual void run() = 0;
    virtual void end(bool, bool, bool) {}
    virtual void inOutVariableResolution(oxGenericPassPipelineCompileContext*) {}

    void addInputPipelineObject(const InputPipelineObject& input) { mInputs.push_back(input); }
    void addOutputPipelineObject(const OutputPipelineObject& output) { mOutputs.push_back(output); }
    const std::string& getApplicationName() const { return mApplicationName; }
    // The demangled class name of the most derived class; statistics and
    // searches key on it.
    std::string getTypeName() const;
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }
    bool isInitialized() const { return mInitialized; }
    oxGenericPassPipeline* getOwnerPipeline() const { return mOwnerPipeline; }

protected:
    void initializePass();
    void additionalInOutVariableResolution(oxGenericPassPipelineCompileContext* context);
    // Only the pipeline compiles; a meta pass extends the step.
    virtual void compilePass(oxGenericPassPipelineCompileContext* context);

private:
    friend class oxGenericPassPipeline;
    void setPipeline(oxGenericPassPipeline* pipeline);

    oxGenericPassPipeline* mOwnerPipeline = nullptr;
    std::string mApplicationName;
    std::vector<InputPipelineObject> mInputs;
    std::vector<OutputPipelineObject> mOutputs;
    bool mEnabled = true;
    bool mInitialized = false;
};

} // namespace ox
