/*
 * Measures a group's variants against one another and prints the outcome. RunPairedGroup prepares
 * the group, finds how many iterations fill a block of each variant, then times every variant once
 * a round in shuffled order. The times per operation give that round's ratios, and after the last
 * round ratios and times are reduced to median, lowest and highest. PrintPairedResults sets these
 * in a table and judges the goals. Times are matched to ratios by variant name, so names within a
 * group must be unique.
 */
#include "paired_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

namespace vireo::bench {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsOfBlock(const Variant& variant, std::size_t iterations) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < iterations; ++i) {
        variant.once();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Iterations that make a block about `seconds` long, from a doubling warm-up.
std::size_t Calibrate(const Variant& variant, double seconds) {
    std::size_t iterations = 1;
    for (;;) {
        const double took = SecondsOfBlock(variant, iterations);
        // A quarter of the target is enough to scale up from: for 5 ms and a 10 us operation the
        // doubling stops at 128 iterations (1.28 ms), and about 500 are returned. The cap bounds
        // the doubling for very short operations.
        if (took >= seconds / 4 || iterations >= (std::size_t{1} << 30)) {
            const double each = took / static_cast<double>(iterations);
            // An operation longer than the block still gets one iteration: 5 ms / 20 ms truncates
            // to 0.
            return std::max<std::size_t>(1, static_cast<std::size_t>(seconds / each));
        }
        iterations *= 2;
    }
}

// Sorts its own copy. Needs at least one value; 21 values give values[10] as the median, 22 the
// mean of values[10] and values[11].
Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::string Duration(double seconds) {
    char text[32];
    if (seconds < 1e-6) {
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    } else if (seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    }
    return text;
}

}  // namespace

std::vector<RatioResult> RunPairedGroup(const PairedGroup& group, const PairedOptions& options) {
    if (group.setUp) {
        group.setUp();
    }
    // Must follow setUp, since calibrating already runs the variants.
    std::vector<std::size_t> iterations;
    for (const Variant& variant : group.variants) {
        iterations.push_back(Calibrate(variant, options.blockSeconds));
    }
    std::mt19937 shuffle(options.seed);
    std::vector<std::size_t> order(group.variants.size());
    std::map<std::string, std::vector<double>> secondsOf;
    std::vector<std::vector<double>> ratiosOf(group.ratios.size());
    for (std::size_t round = 0; round < options.rounds; ++round) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), shuffle);
        std::map<std::string, double> thisRound;
        for (const std::size_t i : order) {
            // Variants run different numbers of iterations, so only the time per operation can be
            // compared.
            const double each = SecondsOfBlock(group.variants[i], iterations[i]) /
                                static_cast<double>(iterations[i]);
            thisRound[group.variants[i].name] = each;
            secondsOf[group.variants[i].name].push_back(each);
        }
        // Waits for the whole round, as the shuffle may put a baseline after its figure. An
        // unknown name makes at() throw.
        for (std::size_t r = 0; r < group.ratios.size(); ++r) {
            ratiosOf[r].push_back(thisRound.at(group.ratios[r].figure) /
                                  thisRound.at(group.ratios[r].baseline));
        }
    }
    std::vector<RatioResult> results;
    for (std::size_t r = 0; r < group.ratios.size(); ++r) {
        const PairedRatio& ratio = group.ratios[r];
        // The first spread is over the rounds' own ratios, so its median need not equal the ratio
        // of the two median times.
        results.push_back({ratio, SpreadOf(ratiosOf[r]), SpreadOf(secondsOf.at(ratio.figure)),
                           SpreadOf(secondsOf.at(ratio.baseline))});
    }
    return results;
}

void PrintPairedResults(const std::string& title, const std::vector<RatioResult>& results) {
    std::string table = "\n" + title + "\n";
    char line[512];
    std::snprintf(line, sizeof line, "  %-34s %-30s %12s %12s %8s %17s  %s\n", "figure", "baseline",
                  "figure", "baseline", "median", "range", "goal");
    table += line;
    for (const RatioResult& result : results) {
        std::string verdict;
        // The median alone is judged, whatever the range: 1.05 against a goal of 1.1 prints "<=
        // 1.10 met".
        if (result.ratio.goal > 0) {
            char goal[48];
            std::snprintf(goal, sizeof goal, "<= %.2f %s", result.ratio.goal,
                          result.spread.median <= result.ratio.goal ? "met" : "MISSED");
            verdict = goal;
        }
        std::snprintf(line, sizeof line, "  %-34s %-30s %12s %12s %8.3f %8.3f..%-7.3f  %s\n",
                      result.ratio.figure.c_str(), result.ratio.baseline.c_str(),
                      Duration(result.figureSeconds.median).c_str(),
                      Duration(result.baselineSeconds.median).c_str(), result.spread.median,
                      result.spread.low, result.spread.high, verdict.c_str());
        table += line;
    }
    std::fputs(table.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace vireo::bench
