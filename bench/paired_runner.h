// Paired rounds: each round runs one short block of every variant of a group, in a shuffled
// order, and divides each figure by its baseline within that round. Load from other work on a
// shared machine then falls on a figure and its baseline alike, and the spread of the per-round
// ratios shows how far one round can be trusted.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vireo::bench {

struct Variant {
    std::string name;
    std::function<void()> once;  // one operation; a block runs it many times
};

// figure ÷ baseline, both names of variants of the same group; goal 0 for none.
struct PairedRatio {
    std::string figure;
    std::string baseline;
    double goal = 0;
};

struct PairedGroup {
    std::string title;
    std::function<void()> setUp;  // run once before the group's rounds
    std::vector<Variant> variants;
    std::vector<PairedRatio> ratios;
};

struct PairedOptions {
    std::size_t rounds = 21;
    double blockSeconds = 0.005;  // the length a block is calibrated to
    unsigned seed = 1;
};

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

struct RatioResult {
    PairedRatio ratio;
    Spread spread;
    Spread figureSeconds;  // per operation, over the rounds
    Spread baselineSeconds;
};

// Runs the group and returns each ratio's median and range over the rounds.
std::vector<RatioResult> RunPairedGroup(const PairedGroup& group, const PairedOptions& options);

// Prints the results as one table, each row built whole and written in one call.
void PrintPairedResults(const std::string& title, const std::vector<RatioResult>& results);

}  // namespace vireo::bench
