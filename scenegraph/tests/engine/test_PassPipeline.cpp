/*
 * Tests how a pipeline wires passes together and runs them. Passes publish outputs as a name, a
 * type and an address; activating a configuration compiles its passes in order, and a matching
 * input pointer receives the address published earlier, so values are shared by pointer and not
 * copied. Drawing then runs the passes of a configuration that compiled. The journal written by
 * the test passes shows the order of calls, while messages are read from a compile context's log
 * or from captured stderr.
 */
#include "scenegraph/engine/oxGenericMetaPass.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/engine/oxStatisticsCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace ox;

// Named so that the passes' type names are stable texts.
namespace pipelinetest {

// A pass that journals its calls and publishes or resolves what it is told.
class JournalPass : public oxGenericPass {
public:
    // The journal is optional; without one the pass works the same but records nothing.
    explicit JournalPass(std::string name, std::vector<std::string>* journal = nullptr)
        : oxGenericPass(name), mJournal(journal)
    {
    }
    void setCurrentContext(oxGenericRenderingContext* context) override { mContext = context; }
    void initializeImplementation() override { note("init"); }
    void run() override { note("run"); }
    void finalize() override { note("finalize"); }
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override { note("compile"); }

    // Tests publish the address of this member as an output, so it has to stay in place for as
    // long as a consumer may read it.
    int mValue = 0;
    // Filled in by compilation with the address of the matching output; it stays null until an
    // input has been resolved.
    int* mInput = nullptr;
    oxGenericRenderingContext* mContext = nullptr;

private:
    void note(const std::string& what)
    {
        // Entries read as application name and event, for example "producer:run", so passes of one
        // type can still be told apart.
        if (mJournal)
            mJournal->push_back(getApplicationName() + ":" + what);
    }
    // Borrowed, not owned. The tests declare the vector before the pipeline so that it outlives
    // the passes that write to it.
    std::vector<std::string>* mJournal;
};

// Behaves exactly like JournalPass and exists for its distinct type name, which error messages,
// lookups and statistics lines show or search by.
class OtherPass : public JournalPass {
public:
    using JournalPass::JournalPass;
};

// A meta pass whose run hands the stored context on to its sub-pipeline. The context may be null,
// and so may the sub-pipeline, as the ownership test shows.
class SubMetaPass : public oxGenericMetaPass {
public:
    explicit SubMetaPass(std::string name) : oxGenericMetaPass(name) {}
    void setCurrentContext(oxGenericRenderingContext* context) override { mContext = context; }
    void run() override { drawWithSubPipeline(mContext); }
    oxGenericRenderingContext* mContext = nullptr;
};

} // namespace pipelinetest

using namespace pipelinetest;

namespace {

// The text of a streamed pointer depends on the platform and the address on the run, so expected
// messages are built with the same kind of streaming instead of fixed text.
std::string address(const void* p)
{
    std::ostringstream out;
    out << p;
    return out.str();
}

oxGenericPass::OutputPipelineObject output(const char* name, const char* type, void* at, bool overwrite = false)
{
    return {name, type, at, overwrite};
}

oxGenericPass::InputPipelineObject input(const char* name, const char* type, int** at, bool optional = false)
{
    // The pipeline writes a plain address through a void**, so the typed pointer is passed by its
    // own address. The type name given beside it is what compilation compares, since the cast
    // hides the real type.
    return {name, type, reinterpret_cast<void**>(at), optional};
}

} // namespace

TEST(PassPipelineVariables, DeclareOverwriteAndResolveRules)
{
    using P = oxGenericPassPipeline;
    oxGenericPassPipelineCompileContext context;
    int a = 0, b = 0, g = 0;
    ASSERT_TRUE(P::DeclareOutputVariable("x", "int", &a, &context));
    // The name alone makes the clash: a second "x" is refused although its type differs, and the
    // log names the type registered first.
    EXPECT_FALSE(P::DeclareOutputVariable("x", "float", &b, &context));
    EXPECT_EQ(context.mLog, "The variable : x is already register with type : int\n");
    EXPECT_FALSE(context.mSuccess);

    // Messages are appended to mLog and a failure stays in mSuccess, so a fresh context is needed
    // before the next group of checks.
    context = {};
    context.mGlobalVariables["g"] = {"bool", &g};
    ASSERT_TRUE(P::DeclareOutputVariable("x", "int", &a, &context));
    // Overwriting replaces both parts of the entry: "x" goes from int at a to float at b.
    EXPECT_TRUE(P::OverWriteOutputVariable("x", "float", &b, &context));
    EXPECT_EQ(context.mOutputVariables["x"], std::make_pair(std::string("int"), static_cast<void*>(&b)));
    // Globals are out of reach for an overwrite, even with the same type. The null address after
    // it is refused for a name that is still free.
    EXPECT_FALSE(P::OverWriteOutputVariable("g", "bool", &b, &context));
    EXPECT_FALSE(P::DeclareOutputVariable("n", "int", nullptr, &context));
    EXPECT_EQ(context.mLog, "The variable : g is already registered as a global variable with type : bool\n"
                            "Variable :n, the input ptr is invalid\n");

    context = {};
    context.mGlobalVariables["x"] = {"int", &g};
    context.mOutputVariables["x"] = {"int", &a};
    int* resolved = nullptr;
    EXPECT_TRUE(P::ResolveInputVariable("x", "int", reinterpret_cast<void**>(&resolved), &context, false));
    EXPECT_EQ(resolved, &a) << "outputs win over globals";
    // A recognisable address instead of null, to show that a failed lookup leaves the caller's
    // pointer as it was.
    int fallback = 0;
    resolved = &fallback;
    // A missing optional input returns false but is no error: the context stays successful and the
    // log empty. The same lookup with optional set to false, further down, adds a message.
    EXPECT_FALSE(P::ResolveInputVariable("none", "int", reinterpret_cast<void**>(&resolved), &context, true));
    EXPECT_EQ(resolved, &fallback);
    EXPECT_TRUE(context.mSuccess);
    EXPECT_TRUE(context.mLog.empty());
    EXPECT_FALSE(P::ResolveInputVariable("x", "bool", reinterpret_cast<void**>(&resolved), &context, false));
    EXPECT_FALSE(P::ResolveInputVariable("none", "int", reinterpret_cast<void**>(&resolved), &context, false));
    EXPECT_EQ(context.mLog, "Type inconsistency, request bool and got int\n"
                            "The variable : none with type : int is not registered\n");
    EXPECT_EQ(resolved, &fallback);
}

TEST(PassPipelineVariables, GlobalDeclarationMessages)
{
    oxGenericPassPipeline pipeline;
    bool flag = false;
    // The messages of global declarations are read from stderr here, not from a context's log. The
    // one for a duplicate also shows the address that is already registered.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(pipeline.declareGlobalVariable(pipelinevar::kEnableShadowMap, pipelinevar::kBoolType, &flag, nullptr));
    EXPECT_FALSE(pipeline.declareGlobalVariable(pipelinevar::kEnableShadowMap, "int", &flag, nullptr));
    EXPECT_FALSE(pipeline.declareGlobalVariable("other", "int", nullptr, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The variable : EnableShadowMap is already register with type : bool and  address : " + address(&flag) +
                  "\nThe input ptr is invalid\n");
}

TEST(PassPipelineCompilation, FailingPassStopsCompilationAndIsReportedAsFailure)
{
    std::vector<std::string> journal;
    oxGenericPassPipeline pipeline;
    auto* producer = new JournalPass("producer", &journal);
    auto* consumer = new OtherPass("consumer", &journal);
    auto* third = new JournalPass("third", &journal);
    producer->addOutputPipelineObject(output("value", "int", &producer->mValue));
    // The name matches the producer's output but the type does not, float against int, so
    // compilation has to stop at the second of three passes.
    consumer->addInputPipelineObject(input("value", "float", &consumer->mInput));
    oxGenericPassPipeline::Configuration configuration("standard", "Shaded");
    configuration.pushPass(producer);
    configuration.pushPass(consumer);
    configuration.pushPass(third);
    ASSERT_TRUE(pipeline.addConfiguration(configuration, false));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(pipeline.activateConfiguration("standard", true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Fail to compile the configuration standard\nError on pass pipelinetest::OtherPass(" + address(consumer) +
                  "), compilation log :\nType inconsistency, request float and got int\n");
    EXPECT_EQ(pipeline.getActiveConfiguration(), "standard") << "active, but not drawn";
    EXPECT_FALSE(pipeline.getConfiguration("standard")->compiled);
    EXPECT_TRUE(pipeline.getConfiguration("standard")->compileAttempted);
    // The three passes are initialised before the first one compiles. consumer still gets its
    // compile call although it fails, and third gets none.
    EXPECT_EQ(journal, (std::vector<std::string>{"producer:init", "consumer:init", "third:init", "producer:compile",
                                                 "consumer:compile"}));
    journal.clear();
    // The configuration is active but not compiled, so drawing must run no pass, not even
    // producer, which compiled without error.
    pipeline.draw(nullptr, true);
    EXPECT_TRUE(journal.empty());

    oxGenericPassPipelineCompileContext context;
    testing::internal::CaptureStderr();
    // Validating directly reports the same failure through the return value. The capture around it
    // only keeps the expected message out of the test output.
    EXPECT_FALSE(pipeline.validateConfiguration(pipeline.editConfiguration("standard"), &context));
    testing::internal::GetCapturedStderr();
}

TEST(PassPipelineCompilation, OutputsFlowForwardAndPassesRunInOrder)
{
    std::vector<std::string> journal;
    oxGenericPassPipeline pipeline;
    auto* producer = new JournalPass("producer", &journal);
    auto* consumer = new OtherPass("consumer", &journal);
    producer->mValue = 42;
    // The overwrite flag lets producer publish "value" a second time, which it needs because it is
    // pushed twice below.
    producer->addOutputPipelineObject(output("value", "int", &producer->mValue, true));
    consumer->addInputPipelineObject(input("value", "int", &consumer->mInput));
    oxGenericPassPipeline::Configuration configuration("standard");
    configuration.pushPass(producer);
    configuration.pushPass(consumer);
    // The same object takes a second slot. Slots count for running, type lookup and enabled flags,
    // giving three runs and two matches for producer, but finalising counts objects.
    configuration.pushPass(producer);
    ASSERT_TRUE(pipeline.addConfiguration(configuration, false));
    ASSERT_TRUE(pipeline.activateConfiguration("standard", true));
    // Has to stop the test on failure, since the next check dereferences the pointer.
    ASSERT_NE(consumer->mInput, nullptr);
    EXPECT_EQ(*consumer->mInput, 42);

    journal.clear();
    oxGenericRenderingContext context;
    pipeline.draw(&context, true);
    EXPECT_EQ(context.mConfigurationName, "standard");
    EXPECT_EQ(journal, (std::vector<std::string>{"producer:run", "consumer:run", "producer:run"}));
    std::vector<const oxGenericPass*> found;
    pipeline.getActivePassInActiveConfiguration(producer->getTypeName(), found);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(pipeline.getPassByApplicationName("pipelinetest::OtherPass", "consumer"), consumer);

    consumer->setEnabled(false);
    // One flag for each slot in push order, so disabling consumer changes just the middle one.
    EXPECT_EQ(pipeline.getPassEnabledFlags(), (std::vector<bool>{true, false, true}));
    journal.clear();
    pipeline.clearPasses();
    // The order in which passes are finalised is not part of the check, so the entries are sorted.
    // Two entries for three slots show that producer is not finalised twice.
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (std::vector<std::string>{"consumer:finalize", "producer:finalize"}))
        << "each registered pass finalised once";
    EXPECT_TRUE(pipeline.getConfigurations().empty());
}

TEST(PassPipelineCompilation, ConfigurationAndPassErrors)
{
    oxGenericPassPipeline pipeline;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pipeline.addConfiguration(oxGenericPassPipeline::Configuration(""), false));
    oxGenericPassPipeline::Configuration unnamed("x");
    unnamed.pushPass(new JournalPass(""));
    EXPECT_FALSE(pipeline.addConfiguration(unnamed, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Your configuration has an invalid name\nError : your pass has en empty application name\n");
    // A rejected configuration leaves no trace: nothing is stored, nothing becomes active and
    // there are no flags to list.
    EXPECT_TRUE(pipeline.getConfigurations().empty());
    EXPECT_EQ(pipeline.getActiveConfiguration(), "");
    EXPECT_TRUE(pipeline.getPassEnabledFlags().empty());

    ASSERT_TRUE(pipeline.addConfiguration(oxGenericPassPipeline::Configuration("a"), false));
    ASSERT_TRUE(pipeline.addConfiguration(oxGenericPassPipeline::Configuration("b"), false));
    // "a" became active by being added first, without an activation call, and a failed switch to
    // an unknown name must leave it active.
    EXPECT_FALSE(pipeline.activateConfiguration("missing", true));
    EXPECT_EQ(pipeline.getActiveConfiguration(), "a");
    std::vector<oxVisibleSetProducer*> producers;
    pipeline.getAllVisibleSetProducers(producers);
    EXPECT_TRUE(producers.empty());

    oxGenericPassPipeline other;
    auto* shared = new JournalPass("shared");
    oxGenericPassPipeline::Configuration first("first");
    first.pushPass(shared);
    ASSERT_TRUE(pipeline.addConfiguration(first, false));
    testing::internal::CaptureStderr();
    // Adding a pass that another pipeline already uses prints an error yet still succeeds, so the
    // return value alone does not reveal the sharing.
    ASSERT_TRUE(other.addConfiguration(first, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error this pass is already used in an other pipeline\n");
}

TEST(PassPipelineCompilation, PassOutlivingItsPipelineDoesNotWarnOrTouchIt)
{
    oxPointer<JournalPass> kept = new JournalPass("kept");
    {
        oxGenericPassPipeline pipeline;
        oxGenericPassPipeline::Configuration configuration("c");
        configuration.pushPass(kept.get());
        ASSERT_TRUE(pipeline.addConfiguration(configuration, false));
    }
    EXPECT_EQ(kept->getOwnerPipeline(), nullptr);
    testing::internal::CaptureStderr();
    kept = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PassPipelineStatistics, DetailedLevelTimesEveryPassAndMarksDisabledOnes)
{
    // Declared before the pipeline, which is given its address, so that it is destroyed after it.
    oxStatisticsCollector collector;
    collector.setInfoLevel(oxStatisticsCollector::DETAILED);
    oxGenericPassPipeline pipeline;
    pipeline.setStatisticsCollector(&collector);
    auto* on = new JournalPass("on");
    auto* off = new OtherPass("off");
    off->setEnabled(false);
    oxGenericPassPipeline::Configuration configuration("c");
    configuration.pushPass(on);
    configuration.pushPass(off);
    ASSERT_TRUE(pipeline.addConfiguration(configuration, false));
    ASSERT_TRUE(pipeline.activateConfiguration("c", true));
    pipeline.draw(nullptr, true);
    const std::list<std::string>& lines = collector.getMeasureLines();
    ASSERT_EQ(lines.size(), 2u);
    // The time of the pass that ran varies, so only the start of its line is compared; the line of
    // the disabled pass is fixed text.
    EXPECT_EQ(lines.front().rfind(" #RenderPass: ", 0), 0u);
    // Names are right-aligned to 37 characters: "pipelinetest::OtherPass" has 23, which leaves 14
    // spaces.
    EXPECT_EQ(lines.back(), " #RenderPass: " + std::string(14, ' ') + "pipelinetest::OtherPass -> disabled");
}

TEST(MetaPass, SubPipelineFailureFailsTheParentAndParentContextIsOptional)
{
    oxGenericPassPipeline parent;
    auto* publisher = new JournalPass("publisher");
    publisher->addOutputPipelineObject(output("value", "int", &publisher->mValue));
    auto* meta = new SubMetaPass("meta");
    auto* sub = new oxGenericPassPipeline;
    auto* reader = new JournalPass("reader");
    reader->addInputPipelineObject(input("value", "int", &reader->mInput));
    oxGenericPassPipeline::Configuration subConfiguration("sub");
    subConfiguration.pushPass(reader);
    // Being the first one added makes "sub" the active configuration of the sub-pipeline, so it
    // needs no activation call of its own.
    ASSERT_TRUE(sub->addConfiguration(subConfiguration, false));
    // Passing true hands sub over to the meta pass, so the test does not delete it.
    meta->setSubPipeline(sub, true);
    oxGenericPassPipeline::Configuration configuration("main");
    configuration.pushPass(publisher);
    configuration.pushPass(meta);
    ASSERT_TRUE(parent.addConfiguration(configuration, false));

    testing::internal::CaptureStderr();
    // reader asks for "value", which only the parent publishes. Without the parent's context the
    // sub-pipeline cannot resolve it, and that failure has to travel up to the parent's
    // configuration.
    EXPECT_FALSE(parent.activateConfiguration("main", true));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Fail to compile the configuration sub\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Sub-pipeline configuration sub failed to compile\n"), std::string::npos) << err;
    EXPECT_FALSE(parent.getConfiguration("main")->compiled) << "a meta pass that cannot draw fails its configuration";

    // From here the sub-pipeline also sees the parent's variables. Activating again compiles
    // again, and reader ends up pointing straight at publisher's member.
    meta->useParentContext(true);
    EXPECT_TRUE(parent.activateConfiguration("main", true));
    EXPECT_EQ(reader->mInput, &publisher->mValue);
    EXPECT_TRUE(sub->getConfiguration("sub")->compiled);
    // The meta pass adds no flag of its own; the two entries belong to reader and publisher.
    EXPECT_EQ(parent.getPassEnabledFlags(), (std::vector<bool>{true, true})) << "the sub-pipeline's, then publisher's";
}

TEST(MetaPass, SubPipelineOwnership)
{
    oxPointer<SubMetaPass> meta = new SubMetaPass("meta");
    auto* owned = new oxGenericPassPipeline;
    meta->setSubPipeline(owned, true);
    // Replacing an owned pipeline must not destroy it when old and new are the same object, or the
    // meta pass would be left with a dangling pointer.
    meta->setSubPipeline(owned, true);
    EXPECT_EQ(meta->getSubPipeline(), owned) << "setting the same pipeline again keeps it";
    oxGenericPassPipeline unowned;
    meta->setSubPipeline(&unowned, false);
    // Dropping a pipeline set with false must not delete it, as it lives on the stack. It also has
    // to be dropped here because unowned is declared after meta and so is destroyed first.
    meta->setSubPipeline(nullptr, true);
    EXPECT_TRUE(unowned.getConfigurations().empty()) << "the unowned pipeline is still alive";
    // With neither a sub-pipeline nor a context, running must simply return.
    meta->run();
}
