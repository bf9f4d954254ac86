/*
 * Feeds hand-built lists of placement records to the manager's static diagnostic and compares what
 * it prints to standard output, message by message and in order. The nodes are shared between the
 * rows, and the rows differ in which records they list and in what order.
 */
#include "kernel/model/oxDMManager.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyd::test {
namespace {

// Reaches the manager's protected diagnostic; never made.
struct InstanciationChecker : oxDMManager {
    using oxDMManager::debugCheckInstanciations;
};

// The diagnostic reports by printing, so its text is caught here. Each capture is closed before
// the next row starts one, which keeps a row's messages out of the following row.
std::string checkOutput(const std::vector<DMInstanciation>& list)
{
    ::testing::internal::CaptureStdout();
    InstanciationChecker::debugCheckInstanciations(list);
    return ::testing::internal::GetCapturedStdout();
}

class InstanciationCheck : public KernelLibraryTest {};

TEST_F(InstanciationCheck, ReportsPlacementsThatAreNoReferenceAndPlacedNodesHoldingPlacements)
{
    ox::oxPointer<ox::oxXRefNode> reference = new ox::oxXRefNode;
    ox::oxPointer<ox::oxNode> shared = new ox::oxNode;
    ox::oxPointer<ox::oxNode> inner = new ox::oxNode;
    ox::oxPointer<ox::oxNode> elsewhere = new ox::oxNode;
    // A plain child ahead of inner makes the walk through shared pass a node that is no
    // placement's parent before it meets one that is.
    shared->attachChild(new ox::oxNode);
    shared->attachChild(inner.get());

    DMInstanciation ofReference, ofShared, ofNothing, intoShared;
    ofReference.spatial = reference.get();
    ofReference.parent = elsewhere.get();
    ofShared.spatial = shared.get();
    ofNothing.spatial = nullptr;
    // A placement whose parent lies inside another placed sub-scene.
    intoShared.spatial = reference.get();
    intoShared.parent = inner.get();

    struct Row {
        const char* name;
        std::vector<DMInstanciation> list;
        std::string expected;
    };
    const std::string noReference = "Instanciation without xref \n";
    const std::string composed = "A component is composed of instance\n";
    // Fourth row, traced: ofReference is silent, its spatial being an xref node and its parent
    // lying outside shared. ofShared prints the first message for its plain node, then the second
    // because inner, the parent of intoShared, lies below it. In the last row ofShared is listed
    // twice and both messages come twice, so repeated records are not merged.
    const Row rows[] = {
        {"references only, placed apart", {ofReference}, ""},
        {"a plain group", {ofShared}, noReference},
        {"no spatial", {ofNothing}, noReference},
        {"a group holding the parent of a placement", {ofReference, ofShared, intoShared},
         noReference + composed},
        {"each record walks its own sub-scene", {intoShared, ofShared, ofShared},
         noReference + composed + noReference + composed},
    };
    for (const Row& row : rows)
        EXPECT_EQ(checkOutput(row.list), row.expected) << "case " << row.name;
}

} // namespace
} // namespace kyd::test
