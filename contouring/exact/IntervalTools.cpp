/*
 * Works on lists of parameter ranges along an edge, ordering fractions with
 * RationalTools::GreaterThan. FuseOverlappingIntervals brings an unordered list into the sorted,
 * disjoint form that BuildOppositeIntervals and ComputeIntervalsIntersection rely on without
 * checking, so raw lists must pass through it first. Nothing is remembered between calls; list
 * results land in the caller's vectors.
 */
#include "contouring/exact/IntervalTools.h"

#include "contouring/exact/RationalTools.h"

#include <algorithm>
#include <utility>

namespace ctr {

namespace {

const Rational kZero(0, 1);
const Rational kOne(1, 1);

Rational complement(const Rational& r)
{
    return Rational(r[1] - r[0], r[1]);
}

} // namespace

RationalInterval IntervalTools::MakeInterval(const Rational& start, const Rational& end)
{
    RationalInterval interval;
    interval.start = start;
    interval.end = end;
    return interval;
}

RationalInterval IntervalTools::BuildSymmetricInterval(const RationalInterval& interval)
{
    return MakeInterval(complement(interval.end), complement(interval.start));
}

void IntervalTools::ReverseIntervals(std::vector<RationalInterval>& intervals)
{
    // Mirroring reverses the order along the edge, so the list is turned round to stay sorted:
    // [1/10, 2/10], [5/10, 7/10] becomes [3/10, 5/10], [8/10, 9/10].
    std::reverse(intervals.begin(), intervals.end());
    for (RationalInterval& interval : intervals)
        interval = BuildSymmetricInterval(interval);
}

// in and out must be different vectors: out is resized and filled while in is still being read.
void IntervalTools::BuildOppositeIntervals(const std::vector<RationalInterval>& in, std::vector<RationalInterval>& out,
                                           bool fresh)
{
    if (in.empty()) {
        std::vector<RationalInterval>(1, MakeInterval(kZero, kOne)).swap(out);
        return;
    }
    const bool lead = RationalTools::GreaterThan(in.front().start, kZero) > 0;
    const bool trail = RationalTools::GreaterThan(kOne, in.back().end) > 0;
    // [1/4, 1/2], [3/4, 1] has a lead but no trail, so two gaps come out: [0, 1/4] and [1/2, 3/4].
    // The input [0, 1] leaves out empty.
    const size_t count = (in.size() - 1) + (lead ? 1 : 0) + (trail ? 1 : 0);
    if (fresh)
        std::vector<RationalInterval>(count).swap(out);
    else
        out.resize(count);
    size_t k = 0;
    if (lead)
        out[k++] = MakeInterval(kZero, in.front().start);
    for (size_t i = 1; i < in.size(); ++i)
        out[k++] = MakeInterval(in[i - 1].end, in[i].start);
    if (trail)
        out[k++] = MakeInterval(in.back().end, kOne);
}

void IntervalTools::ComputeIntervalsIntersection(const std::vector<RationalInterval>& a,
                                                 const std::vector<RationalInterval>& b,
                                                 std::vector<RationalInterval>& out)
{
    out.clear();
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Ranges that merely touch count as apart, so no zero-length overlap is emitted.
        if (RationalTools::GreaterThan(a[i].start, b[j].end) >= 0) {
            ++j;
        } else if (RationalTools::GreaterThan(b[j].start, a[i].end) >= 0) {
            ++i;
        } else {
            const Rational start = RationalTools::GreaterThan(a[i].start, b[j].start) < 0 ? b[j].start : a[i].start;
            Rational end;
            if (RationalTools::GreaterThan(a[i].end, b[j].end) < 0) {
                end = a[i].end;
                ++i;
            } else {
                end = b[j].end;
                ++j;
            }
            out.push_back(MakeInterval(start, end));
        }
    }
}

void IntervalTools::FuseOverlappingIntervals(std::vector<RationalInterval>& intervals)
{
    if (intervals.empty())
        return;
    std::sort(intervals.begin(), intervals.end(), [](const RationalInterval& a, const RationalInterval& b) {
        return RationalTools::GreaterThan(a.start, b.start) < 0;
    });
    size_t runs = 0;
    RationalInterval run = intervals.front();
    for (size_t i = 1; i < intervals.size(); ++i) {
        const RationalInterval& next = intervals[i];
        if (RationalTools::GreaterThan(next.start, run.end) <= 0) {
            // A contained interval must not shorten the run: [0, 3/4] followed by [1/4, 1/2] still
            // ends at 3/4.
            if (RationalTools::GreaterThan(next.end, run.end) > 0)
                run.end = next.end;
        } else {
            // runs stays below i, so finished runs never overwrite an interval still to be read.
            intervals[runs++] = run;
            run = next;
        }
    }
    intervals[runs++] = run;
    intervals.resize(runs);
}

} // namespace ctr
