// Rewrites the tables of docs/PERFORMANCE.md from a run of the benchmarks
// (Google Benchmark's JSON output, medians of repetitions), so that the
// page is regenerated, never edited by hand. Run by `sh scripts/bench.sh`.
//
//   voltarine_bench_report --doc FILE --build TYPE --cpu N --load-before L --load-after L RESULTS.json...
//
// The page holds blocks
//
//   <!-- generated: NAME -->
//   ...
//   <!-- end generated -->
//
// whose insides are replaced by the table NAME below; everything outside
// them (the notes) is kept as written. A block with no table, or a table
// whose benchmark is missing from the results, is an error that names it,
// and the page is then left as it was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// Turns benchmark results into Markdown tables and splices them into a page. load fills a Results
// from each JSON file, keyed by run name, with CPU time and real time in two parallel maps;
// rewrite then walks the page and calls the maker registered under each block's name. Makers fetch
// runs through get and format them with ratio, duration, count and goal, so times stay in seconds
// until they are printed. Errors travel as exceptions up to main, and the new page is complete in
// memory before a byte of it is written.
struct Run {
    double median = 0;                 // seconds
    // A repetition that no file reported is held as NaN, so an index means the same repetition in
    // every run; readers have to skip NaN.
    std::vector<double> repetitions;   // seconds, by repetition index
    std::map<std::string, double> counters;  // medians
    // Only counters from single repetitions land here. The physics table takes the spread of its
    // ratio from them, while the medians above supply the headline figures.
    std::map<std::string, std::vector<double>> repetitionCounters;  // by repetition index
    // For counters a table cannot do without: a missing one throws instead of printing a default.
    // `name` only words the message and is not used for the lookup, so callers may pass it with or
    // without its trailing slash.
    double counter(const std::string& name, const std::string& key) const {
        auto it = counters.find(key);
        if (it == counters.end()) throw std::runtime_error("benchmark '" + name + "' has no counter '" + key + "'");
        return it->second;
    }
};

// load creates an entry in both maps for every benchmark it reads, so a name found in one is found
// in the other. get hands out references into these maps, which the makers hold while they build a
// table.
struct Results {
    std::map<std::string, Run> runs;  // by run name, CPU time
    std::map<std::string, Run> wall;  // by run name, real time
    json context;

    // The run of that name; a name ending in '/' stands for the one run whose
    // name begins with it (whatever its iterations and time mode).
    const Run& get(const std::string& name, bool wallClock = false) const {
        const auto& m = wallClock ? wall : runs;
        // Map keys are sorted, so all names with one prefix lie next to each other: lower_bound
        // finds the first and a look at its neighbour settles whether it is alone. The slash is
        // part of the prefix, so "BM_DensePileAwake/1000/" cannot pick up a run whose argument is
        // 10000.
        if (!name.empty() && name.back() == '/') {
            auto it = m.lower_bound(name);
            if (it != m.end() && it->first.compare(0, name.size(), name) == 0) {
                auto next = std::next(it);
                if (next == m.end() || next->first.compare(0, name.size(), name) != 0) return it->second;
                // Two matches would make the choice depend on sort order, so the lookup fails
                // instead of taking the first.
                throw std::runtime_error("benchmark '" + name + "...' names more than one run");
            }
        } else if (auto it = m.find(name); it != m.end()) {
            return it->second;
        }
        throw std::runtime_error("benchmark '" + name + "' is not in the results");
    }
};

// Every time passes through here on loading, which lets runs reported in different units be
// divided by each other. For example, 250 with "us" becomes 0.00025. An unknown unit throws, since
// a guess would put the figure out by a factor of a thousand or more.
double toSeconds(double v, const std::string& unit) {
    if (unit == "ns") return v * 1e-9;
    if (unit == "us") return v * 1e-6;
    if (unit == "ms") return v * 1e-3;
    if (unit == "s") return v;
    throw std::runtime_error("unknown time unit '" + unit + "'");
}

// Counters sit in the JSON beside the library's own fields with nothing to mark them, so load
// takes each numeric field not listed here for a counter. A standard numeric field left out of
// this list would turn up as a counter.
const std::vector<std::string> kStandardFields = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "aggregate_name",
    "aggregate_unit", "items_per_second", "bytes_per_second", "label", "error_occurred", "error_message"};

// Adds one file to `out` and may be called for several in turn. If a run name comes again in a
// later file, its medians are overwritten, as are the repetitions that share an index.
void load(const std::string& path, Results& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    // Google Benchmark writes NaN and inf bare (a counter's variation over
    // repetitions that are all 0), which JSON has no words for.
    std::string text = ss.str();
    for (const char* word : {"-nan", "nan", "NaN", "-NaN", "-inf", "inf"}) {
        const std::string from = std::string(": ") + word;
        // `at` need not move after a replacement: the text there now reads null, which matches
        // none of the words, so the search goes on to the next hit.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
            // The character after the word must end a value, so a longer word that merely begins
            // with these letters is stepped over and kept.
            size_t end = at + from.size();
            if (end < text.size() && (text[end] == ',' || text[end] == '\n' || text[end] == '\r' || text[end] == ' '))
                text.replace(at, from.size(), ": null");
            else
                at = end;
        }
    }
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        throw std::runtime_error(path + ": not JSON: " + e.what());
    }
    // The first file's context is the one kept, so the order of files on the command line decides
    // which host and date the page names.
    if (out.context.is_null()) out.context = j.value("context", json::object());
    for (const json& b : j.value("benchmarks", json::array())) {
        // An aggregate's "name" carries a suffix such as _median while its "run_name" does not.
        // Keying by run_name brings the repetitions and their median together in one Run.
        const std::string name = b.value("run_name", b.value("name", ""));
        // One failed benchmark stops the whole report, even if no table uses it.
        if (b.value("error_occurred", false))
            throw std::runtime_error(path + ": benchmark '" + name + "' failed: " + b.value("error_message", ""));
        const std::string unit = b.value("time_unit", "ns");
        // Both references stay valid while the loop goes on, because inserting into a std::map
        // does not move its other elements.
        Run& cpu = out.runs[name];
        Run& wall = out.wall[name];
        if (b.value("run_type", "") == "iteration") {
            size_t i = b.value("repetition_index", 0);
            // Entries may arrive in any order of index. If index 3 comes first, the vector grows
            // to four slots with 0 to 2 as NaN until their own entries fill them.
            for (Run* r : {&cpu, &wall})
                if (r->repetitions.size() <= i) r->repetitions.resize(i + 1, NAN);
            cpu.repetitions[i] = toSeconds(b.at("cpu_time").get<double>(), unit);
            wall.repetitions[i] = toSeconds(b.at("real_time").get<double>(), unit);
            // Counters do not depend on which clock is read, so the same value goes into the CPU
            // run and the wall run, and a table can use either.
            for (auto& [k, v] : b.items())
                if (v.is_number() && std::find(kStandardFields.begin(), kStandardFields.end(), k) == kStandardFields.end())
                    for (Run* r : {&cpu, &wall}) {
                        auto& reps = r->repetitionCounters[k];
                        if (reps.size() <= i) reps.resize(i + 1, NAN);
                        reps[i] = v.get<double>();
                    }
            if (b.value("repetitions", 1) == 1) {  // no aggregates: the run is its own median
                cpu.median = cpu.repetitions[i];
                wall.median = wall.repetitions[i];
                for (auto& [k, v] : b.items())
                    if (v.is_number() && std::find(kStandardFields.begin(), kStandardFields.end(), k) == kStandardFields.end())
                        cpu.counters[k] = wall.counters[k] = v.get<double>();
            }
        } else if (b.value("aggregate_name", "") == "median") {
            // With repetitions, the median is taken from the library's own aggregate entry and not
            // worked out here. Other aggregates, such as mean and stddev, match neither branch and
            // are passed over.
            cpu.median = toSeconds(b.at("cpu_time").get<double>(), unit);
            wall.median = toSeconds(b.at("real_time").get<double>(), unit);
            for (auto& [k, v] : b.items())
                if (v.is_number() && std::find(kStandardFields.begin(), kStandardFields.end(), k) == kStandardFields.end())
                    cpu.counters[k] = wall.counters[k] = v.get<double>();
        }
    }
}

// Rounds to `decimals` places and writes no thousands separators; count builds on it where they
// are wanted. The buffer holds 63 characters, and snprintf cuts anything longer instead of writing
// past the end.
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Three significant digits at most, in the unit that reads best.
std::string duration(double s) {
    // `v` is already in the chosen unit, and its size sets the decimals: 4.163 gives "4.16", 41.63
    // gives "41.6" and 416.3 gives "416".
    auto fmt = [](double v, const char* unit) {
        int decimals = v < 10 ? 2 : v < 100 ? 1 : 0;
        return fixed(v, decimals) + " " + unit;
    };
    // The limits are in seconds: 0.00025 prints as "250 µs" and 0.0125 as "12.5 ms". A negative
    // duration, which a difference of two medians can give, also falls into this first case.
    if (s < 1e-3) return fmt(s * 1e6, "µs");
    if (s < 1) return fmt(s * 1e3, "ms");
    return fmt(s, "s");
}

// Whole numbers, and anything of 100 or more, are rounded and grouped in threes: 12345.6 becomes
// "12,346". Smaller fractions keep some decimals: 3.456 becomes "3.46" and 45.67 becomes "45.7".
std::string count(double v) {
    if (std::fabs(v - std::round(v)) < 1e-9 || std::fabs(v) >= 100) {
        std::string digits = fixed(std::round(v), 0), out;
        int n = 0;
        for (auto it = digits.rbegin(); it != digits.rend(); ++it, ++n) {
            // Digits are taken from the right, so a comma is due before the 4th, 7th and so on.
            // The test for '-' keeps -123456 from becoming "-,123,456".
            if (n && n % 3 == 0 && *it != '-') out.insert(out.begin(), ',');
            out.insert(out.begin(), *it);
        }
        return out;
    }
    return fixed(v, v < 10 ? 2 : 1);
}

// The ratio of the medians, with the spread of the ratios of the
// repetitions paired by index.
struct Ratio {
    double median = 0, low = 0, high = 0;
};
// Divides a by b, so above 1 means a is slower. The headline is the ratio of the two medians, not
// the median of the ratios. With medians 3 and 2 and repetitions 2.8, 3.2 against 2, 2 the result
// is 1.5 with a spread of 1.4 to 1.6.
Ratio ratio(const Run& a, const Run& b) {
    Ratio r;
    r.median = a.median / b.median;
    // Starting both ends at the median keeps it inside the spread, and leaves a spread of zero
    // width when there are no repetitions to compare.
    r.low = r.high = r.median;
    // If one run has more repetitions than the other, the surplus has no partner and is left out.
    size_t n = std::min(a.repetitions.size(), b.repetitions.size());
    for (size_t i = 0; i < n; ++i) {
        double q = a.repetitions[i] / b.repetitions[i];
        // NaN comes from a repetition that was never reported, or from 0 / 0; it says nothing
        // about the spread.
        if (std::isnan(q)) continue;
        r.low = std::min(r.low, q);
        r.high = std::max(r.high, q);
    }
    return r;
}
std::string show(const Ratio& r) {
    std::string s = "**" + fixed(r.median, 2) + "**";
    // Below half a hundredth the two ends would mostly print alike at two decimals, so the bracket
    // is dropped. A single repetition has no spread and shows the bold figure alone.
    if (r.high - r.low >= 0.005) s += " (" + fixed(r.low, 2) + "–" + fixed(r.high, 2) + ")";
    return s;
}

// A goal's cell: the goal and whether this run met it.
std::string goal(const std::string& text, bool met) { return text + (met ? ": met" : ": **not met**"); }

// Cells are written as they come, with no escaping and no check of their number, so each row needs
// as many cells as `head` and no cell may contain a '|'.
struct Table {
    std::vector<std::string> head;
    std::vector<std::vector<std::string>> rows;
    // Ends with a newline after the last row. rewrite relies on that, as it puts the closing
    // marker straight after the table.
    std::string text() const {
        std::string s;
        auto line = [&](const std::vector<std::string>& cells) {
            s += "|";
            for (const auto& c : cells) s += " " + c + " |";
            s += "\n";
        };
        line(head);
        s += "|";
        for (size_t i = 0; i < head.size(); ++i) s += "---|";
        s += "\n";
        for (const auto& r : rows) line(r);
        return s;
    }
};

using Maker = std::function<std::string(const Results&)>;

// Registers one maker under each block name the page may use. Nothing is computed here: a maker
// runs when rewrite meets its block, so a benchmark missing from the results matters only if the
// page shows its table. Makers that need `meta` capture a copy, so they do not depend on the
// argument's lifetime, but they also miss values added to it later.
std::map<std::string, Maker> tables(const std::map<std::string, std::string>& meta) {
    std::map<std::string, Maker> t;

    t["run"] = [meta](const Results& r) {
        const json& c = r.context;
        // Google Benchmark writes the date as YYYY-MM-DDTHH:MM:SS+HH:MM: characters 0 to 9 are the
        // day, 11 to 15 the hour and minute, and from 19 on the offset. The size tests matter
        // because substr throws when it starts past the end, as it would for the fallback "?".
        std::string date = c.value("date", "?");
        std::string s = "Measured " + date.substr(0, 10) + " at " + (date.size() > 16 ? date.substr(11, 5) : "?") +
                        " (UTC" + (date.size() > 19 ? date.substr(19) : "") + ") on `" + c.value("host_name", "?") +
                        "` (" + std::to_string(c.value("num_cpus", 0)) + " cores, " +
                        std::to_string(c.value("mhz_per_cpu", 0)) + " MHz): a " + meta.at("build") +
                        " build, each benchmark pinned to core " + meta.at("cpu") +
                        " (the navigation mesh build, which uses threads, to cores " + meta.at("cpus") +
                        "); load average " + meta.at("load-before") + " before the run and " +
                        meta.at("load-after") + " after it (other builds share this machine). Every figure is the "
                        "median of " + meta.at("repetitions") + " repetitions run interleaved in random order, in "
                        "CPU time of the measuring thread (wall time where marked), so ratios of two benchmarks "
                        "come from the same run; the spread in brackets is that of the ratios of the "
                        "repetitions.\n";
        return s;
    };

    t["engine"] = [](const Results& r) {
        Table tb{{"benchmark", "figure", "goal"}, {}};
        // These names have no trailing slash and so must match a run name exactly.
        const Run& frame = r.get("BM_FrameOfBehaviours/10000");
        const Run& bare = r.get("BM_BareVirtualLoop/10000");
        const Run& small = r.get("BM_BareVirtualLoopSmallObjects/10000");
        Ratio eb = ratio(frame, bare);
        tb.rows.push_back({"one frame of 10,000 behaviours with a trivial `update()` (`BM_FrameOfBehaviours/10000`)",
                           duration(frame.median), "—"});
        tb.rows.push_back({"a bare loop of virtual `update()` calls over the same behaviours (`BM_BareVirtualLoop/10000`)",
                           duration(bare.median), "—"});
        tb.rows.push_back({"a bare loop of the same calls over small objects packed together "
                           "(`BM_BareVirtualLoopSmallObjects/10000`)",
                           duration(small.median), "—"});
        // The verdict uses the unrounded median, not the printed one: 1.504 shows as 1.50 and
        // still does not meet the goal. The other tables compare in the same way.
        tb.rows.push_back({"ratio engine / bare loop over the engine's objects", show(eb), goal("≤ 1.5", eb.median <= 1.5)});
        tb.rows.push_back({"ratio bare loop over the engine's objects / over small packed objects (what the layout costs)",
                           show(ratio(bare, small)), "—"});
        const Run& p1 = r.get("BM_FrameWithPendingDelayedCalls/1000");
        const Run& p2 = r.get("BM_FrameWithPendingDelayedCalls/10000");
        const Run& p3 = r.get("BM_FrameWithPendingDelayedCalls/100000");
        // The slowest of the three decides the verdict: 0.4, 0.5 and 0.9 µs meet the goal, while a
        // single figure of 1.1 µs fails the row.
        tb.rows.push_back({"one frame with 1,000 / 10,000 / 100,000 pending delayed calls, 10 due per frame "
                           "(`BM_FrameWithPendingDelayedCalls`)",
                           duration(p1.median) + " / " + duration(p2.median) + " / " + duration(p3.median),
                           goal("flat, < 1 µs", std::max({p1.median, p2.median, p3.median}) < 1e-6)});
        tb.rows.push_back({"an empty frame (`BM_EmptyFrame`)", duration(r.get("BM_EmptyFrame").median), "—"});
        tb.rows.push_back({"copying a 50-object template with links (`BM_InstantiateTemplate/50`)",
                           duration(r.get("BM_InstantiateTemplate/50").median), "—"});
        tb.rows.push_back({"loading a 5,000-object scene from data (`BM_LoadScene/5000`)",
                           duration(r.get("BM_LoadScene/5000").median), "—"});
        return tb.text();
    };

    t["widgets"] = [](const Results& r) {
        Table tb{{"benchmark", "figure", "goal"}, {}};
        // "Well under 1 ms" is taken as below 0.5 ms, so 0.6 ms counts as not met.
        const Run& d = r.get("BM_PointerDispatchFrame");
        tb.rows.push_back({"one frame of pointer dispatch over the 300-widget canvas: two fingers, each a press, a "
                           "drag and a release; the frame runs without the renderer and physics "
                           "(`BM_PointerDispatchFrame`)",
                           duration(d.median), goal("well under 1 ms", d.median < 0.5e-3)});
        tb.rows.push_back({"collecting the draw list of the same canvas, the renderer's walk each frame "
                           "(`BM_WidgetDrawList`)",
                           duration(r.get("BM_WidgetDrawList").median), "—"});
        return tb.text();
    };

    t["render"] = [](const Results& r) {
        Table tb{{"benchmark", "CPU per frame", "draw calls", "of which static batches / moving parts / shadows",
                  "triangles", "phone budget"},
                 {}};
        // The game's city on a phone: at most this many draws and triangles a
        // frame, the shadow pass counted. The 8,000-prop city is a stress case.
        constexpr double kDraws = 250, kTriangles = 200000;
        // `name` carries the benchmark's arguments in order: props, actors, props static, actors
        // moving. The limits also stand as text in the goal below, so a change to the constants
        // has to be made there too.
        auto row = [&](const std::string& label, const std::string& name, bool budgeted) {
            const Run& x = r.get(name);
            // A missing counter prints as "?" and does not stop the report, unlike Run::counter,
            // which throws.
            auto c = [&](const char* k) { return x.counters.count(k) ? count(x.counters.at(k)) : std::string("?"); };
            // For the comparison a missing counter counts as 1e30, so a budget cannot be met by a
            // figure that was not measured.
            auto n = [&](const char* k) { return x.counters.count(k) ? x.counters.at(k) : 1e30; };
            tb.rows.push_back({label + " (`" + name + "`)", duration(x.median), c("drawCalls"),
                               c("staticBatches") + " / " + c("meshDraws") + " / " + c("shadows"), c("triangles"),
                               budgeted ? goal("≤ 250 draws, ≤ 200,000 triangles",
                                               n("drawCalls") <= kDraws && n("triangles") <= kTriangles)
                                        : "—"});
        };
        row("2,000 static props, 60 actors on the move", "BM_RenderCitySubmission/2000/60/1/1", true);
        row("the same, the actors standing", "BM_RenderCitySubmission/2000/60/1/0", true);
        row("the same props not marked static", "BM_RenderCitySubmission/2000/60/0/1", false);
        row("8,000 static props, 60 actors on the move", "BM_RenderCitySubmission/8000/60/1/1", false);
        // Six cells to match the head: this run reports no counters of draws or triangles, so the
        // remaining columns are dashes.
        tb.rows.push_back({"merging the static scenery of the 2,000-prop city again (`BM_RenderRebuildStaticBatches/2000`)",
                           duration(r.get("BM_RenderRebuildStaticBatches/2000").median) + ", once per scene load",
                           "—", "—", "—", "—"});
        return tb.text();
    };

    t["gameplay"] = [meta](const Results& r) {
        Table tb{{"benchmark", "figure", "goal"}, {}};
        const Run& g = r.get("BM_GameplayFrame");
        auto counter = [&](const char* k) { return g.counters.count(k) ? count(g.counters.at(k)) : std::string("?"); };
        tb.rows.push_back({"one gameplay frame of 1/60 s of the first level (`BM_GameplayFrame`, " + counter("objects") +
                               " objects, " + counter("drawCalls") + " draw calls, " + counter("movedVertices") +
                               " vertices of moving objects written)",
                           duration(g.median), "—"});
        // The frame of this scene costs 4.16 M instructions (callgrind, the same
        // window, a Release build) when every moving object is merged again
        // in every frame it moves; the goal is half of that.
        constexpr double kBefore = 4.16e6;
        // The text repeats half of kBefore, 4.16 M / 2 = 2,080,000, and has to change together
        // with it.
        const std::string goalText = "≤ 2,080,000, half of the 4.16 M it cost";
        auto it = meta.find("instructions.gameplay");
        // The count comes from the optional file of instruction counts. Without it the row still
        // appears and states the goal, but gives no verdict.
        if (it == meta.end()) {
            tb.rows.push_back({"its instructions, frames 321 to 620 (callgrind)", "not counted (valgrind is not installed)",
                               goalText});
        } else {
            // Text that is no number makes stod throw, and rewrite reports that with the table's
            // name and its place in the page.
            double n = std::stod(it->second);
            tb.rows.push_back({"its instructions, frames 321 to 620 (callgrind)", count(n),
                               goal(goalText, n <= kBefore / 2)});
        }
        return tb.text();
    };

    t["startup"] = [](const Results& r) {
        Table tb{{"benchmark", "figure", "goal"}, {}};
        // The trailing slash is needed because the library appends the fixed iteration count and
        // the time mode to this benchmark's name.
        const Run& s = r.get("BM_StartUpToFirstFrame/");
        // The counter is in milliseconds; it becomes seconds here, so that duration and the 30e-3
        // limit apply to it.
        double first = s.counter("BM_StartUpToFirstFrame", "toFirstFrame_ms") * 1e-3;
        tb.rows.push_back({"from the program's start (its main) to the end of its first frame, headless, the splash "
                           "page (`BM_StartUpToFirstFrame`, the program's own figure)",
                           duration(first), goal("< 30 ms", first < 30e-3)});
        // Real time is asked for because the work happens in a child process, which the CPU time
        // of the benchmark's own thread leaves out.
        tb.rows.push_back({"the whole process, from its launch (loading its libraries) to its exit after that frame "
                           "(wall time)",
                           duration(r.get("BM_StartUpToFirstFrame/", true).median), "—"});
        return tb.text();
    };

    t["physics"] = [meta](const Results& r) {
        Table tb{{"benchmark", "through the engine", "raw Bullet, same pile", "ratio", "goal"}, {}};
        // `name` has to end in '/': get needs it to find the run whatever its iterations, and the
        // label cuts that last character off again.
        auto row = [&](const std::string& label, const std::string& name, double limit) {
            const Run& x = r.get(name);
            Ratio q;
            // The benchmark works out this ratio itself, within one run, so the Ratio is filled by
            // hand from its counter and not by ratio(), which divides two runs.
            q.median = x.counter(name, "ratio");
            q.low = q.high = q.median;
            // The spread comes from the same counter in the single repetitions. Without any, low
            // and high stay at the median and show prints no bracket.
            if (auto it = x.repetitionCounters.find("ratio"); it != x.repetitionCounters.end())
                for (double v : it->second)
                    if (!std::isnan(v)) q.low = std::min(q.low, v), q.high = std::max(q.high, v);
            tb.rows.push_back({label + " (`" + name.substr(0, name.size() - 1) + "`)",
                               duration(x.counter(name, "layer_us") * 1e-6), duration(x.counter(name, "raw_us") * 1e-6),
                               show(q), goal("≤ " + fixed(limit, 2), q.median <= limit)});
        };
        row("one step of the 1,000-box dense pile while it tumbles, every body awake, contact callbacks on",
            "BM_DensePileAwake/1000/", 1.05);
        row("the same with 5,000 boxes", "BM_DensePileAwake/5000/", 1.05);
        row("one whole step of the 1,000-box pile once asleep", "BM_DensePileAsleep/1000/", 1.25);
        row("the same with 5,000 boxes", "BM_DensePileAsleep/5000/", 1.25);
        // Instructions, the same however busy the machine is (scripts/bench.sh).
        auto layer = meta.find("instructions.pile.layer"), raw = meta.find("instructions.pile.raw");
        // Both counts are needed for a ratio; if either is missing, the row is left out
        // altogether.
        if (layer != meta.end() && raw != meta.end()) {
            double a = std::stod(layer->second), b = std::stod(raw->second);
            // Three decimals here, where show uses two: 1,030,000 against 1,000,000 instructions
            // reads 1.030.
            tb.rows.push_back({"the 1,000-box pile while it tumbles, in instructions per step (callgrind)",
                               count(a), count(b), "**" + fixed(a / b, 3) + "**", goal("≤ 1.05", a / b <= 1.05)});
        }
        return tb.text();
    };

    t["shots"] = [](const Results& r) {
        Table tb{{"benchmark", "figure"}, {}};
        const Run& none = r.get("BM_ShotsOverRestingPile/0/");
        const Run& pile = r.get("BM_ShotsOverRestingPile/1000/");
        const Run& asleep = r.get("BM_DensePileAsleep/1000/");
        // The sleeping pile's own step is a counter in microseconds, brought to seconds to match
        // the medians it is divided into.
        double alone = asleep.counter("BM_DensePileAsleep/1000", "layer_us") * 1e-6;
        tb.rows.push_back({"one step of 200 shots in flight, ten of them ending and fired again, over empty ground "
                           "(`BM_ShotsOverRestingPile/0`)",
                           duration(none.median)});
        tb.rows.push_back({"the same over the sleeping 1,000-box pile (`BM_ShotsOverRestingPile/1000`)",
                           duration(pile.median)});
        // With 50 µs over empty ground, 80 µs over the pile and 30 µs for the pile alone, this is
        // (80 - 50) / 30 = 1.00: the shots cost no more beside the pile. A figure above 1 means
        // they do.
        tb.rows.push_back({"what the pile adds to the shots' step / the sleeping pile's own step (1 when the "
                           "shots cost the same beside it)",
                           "**" + fixed((pile.median - none.median) / alone, 2) + "**"});
        return tb.text();
    };

    t["nav"] = [](const Results& r) {
        Table tb{{"benchmark", "figure", "goal"}, {}};
        // The build spreads over threads, so the CPU time of the measuring thread would miss part
        // of the work; real time covers it. "Well under 1 s" is taken as below 0.7 s.
        const Run& build = r.get("BM_NavMeshBuildCity/", true);
        tb.rows.push_back({"building the navigation mesh of a 480 m city of 2,300 colliders (`BM_NavMeshBuildCity`)",
                           duration(build.median) + " (wall)", goal("well under 1 s", build.median < 0.7)});
        tb.rows.push_back({"one frame of 100 agents, a tenth of them given a new destination each frame "
                           "(`BM_HundredAgentsFrame`)",
                           duration(r.get("BM_HundredAgentsFrame/").median), "—"});
        return tb.text();
    };

    t["anim"] = [](const Results& r) {
        Table tb{{"benchmark", "figure", "goal"}, {}};
        // The colons belong to the argument names in the run's name, and the whole name must
        // match.
        tb.rows.push_back({"500 animators stepping one frame, parameters and transitions only "
                           "(`BM_AnimatorsStepping/animators:500/poses:0`)",
                           duration(r.get("BM_AnimatorsStepping/animators:500/poses:0").median), "—"});
        tb.rows.push_back({"the same with keyed poses of child objects applied (`poses:1`)",
                           duration(r.get("BM_AnimatorsStepping/animators:500/poses:1").median), "—"});
        return tb.text();
    };

    t["fight"] = [](const Results& r) {
        Table tb{{"benchmark", "figure", "goal"}, {}};
        const Run& f20 = r.get("BM_FightFrame/20");
        const Run& f60 = r.get("BM_FightFrame/60");
        const Run& f100 = r.get("BM_FightFrame/100");
        auto shots = [](const Run& x) {
            return x.counters.count("bulletsPerFrame") ? fixed(x.counters.at("bulletsPerFrame"), 1) : std::string("?");
        };
        tb.rows.push_back({"20 enemy robots, 200 bullets, the whole frame with the " + shots(f20) +
                               " shots fired again in it (`BM_FightFrame/20`)",
                           duration(f20.median), goal("< 1 ms", f20.median < 1e-3)});
        tb.rows.push_back({"60 enemy robots (`BM_FightFrame/60`)", duration(f60.median), "—"});
        tb.rows.push_back({"100 enemy robots (`BM_FightFrame/100`)", duration(f100.median), "—"});
        // Each pair of runs is 40 robots apart, so the difference over 40 is the price of one,
        // with the fixed cost of the frame cancelled out. Medians of 0.4, 1.2 and 2.1 ms give 0.02
        // and 0.0225 ms.
        double a = (f60.median - f20.median) / 40, b = (f100.median - f60.median) / 40;
        // Tested in both directions, so a price that falls sharply fails just as one that rises
        // does. With 0.02 and 0.0225 ms, 0.0225 ≤ 0.026 and 0.02 ≤ 0.02925, and the goal is met.
        bool linear = b <= a * 1.3 && a <= b * 1.3;
        tb.rows.push_back({"cost of one more robot, from 20 to 60 / from 60 to 100", duration(a) + " / " + duration(b),
                           goal("linear (within 30 %)", linear)});
        return tb.text();
    };
    t["forms"] = [](const Results& r) {
        Table tb{{"benchmark", "figure", "draw calls (of which shadows)", "triangles", "goal"}, {}};
        const Run& robot = r.get("BM_FormOnTheMove/0");
        const Run& car = r.get("BM_FormOnTheMove/1");
        // Every form's frame within the phone's drawing budget (the rendering
        // section), the shadow pass counted.
        auto row = [&](const std::string& label, const std::string& name, std::string goals, bool met) {
            const Run& x = r.get(name);
            auto c = [&](const char* k) { return x.counters.count(k) ? count(x.counters.at(k)) : std::string("?"); };
            auto n = [&](const char* k) { return x.counters.count(k) ? x.counters.at(k) : 1e30; };
            // As in the render table, an absent counter becomes 1e30 and fails the budget. The two
            // limits are written out again here and in the text below, apart from that table's
            // constants.
            const bool drawn = n("drawCalls") <= 250 && n("triangles") <= 200000;
            // A form's own goal comes first and the shared budget after it. The cell carries one
            // verdict for both, so failing either shows as not met.
            goals += (goals.empty() ? "" : "; ") + std::string("≤ 250 draws, ≤ 200,000 triangles");
            tb.rows.push_back({label + " (`" + name + "`)", duration(x.median),
                               c("drawCalls") + " (" + c("shadows") + ")", c("triangles"), goal(goals, met && drawn)});
        };
        row("the robot on the move", "BM_FormOnTheMove/0", "", true);
        // The one form with a goal of its own: with the robot at 0.80 ms, a car at 0.88 ms passes
        // and one at 0.92 ms does not. The others pass an empty goal and true, which leaves the
        // drawing budget to decide.
        row("the car on the move", "BM_FormOnTheMove/1", "at most 0.1 ms more than the robot",
            car.median <= robot.median + 0.1e-3);
        row("the car, canvas 0 kept on screen", "BM_FormOnTheMove/2", "", true);
        row("the crocodile on the move", "BM_FormOnTheMove/3", "", true);
        return tb.text();
    };
    t["city"] = [](const Results& r) {
        Table tb{{"benchmark", "figure", "goal"}, {}};
        const Run& one = r.get("BM_CityFrame/1");
        const Run& two = r.get("BM_CityFrame/2");
        // Hides the outer count inside this maker: it takes a run and a key, rounds to a whole
        // number and puts in no commas, so 1234 stays "1234".
        auto count = [](const Run& x, const char* key) {
            return x.counters.count(key) ? fixed(x.counters.at(key), 0) : std::string("?");
        };
        auto crowd = [&](const Run& x) {
            return count(x, "cars") + " cars (" + count(x, "driving") + " driving), " + count(x, "civilians") +
                   " civilians, " + count(x, "robots") + " robots";
        };
        tb.rows.push_back({"the standard city: " + crowd(one) + ", 200 bullets (`BM_CityFrame/1`)",
                           duration(one.median), goal("< 2 ms on one core", one.median < 2e-3)});
        tb.rows.push_back({"twice the population on the same streets: " + crowd(two) + " (`BM_CityFrame/2`)",
                           duration(two.median), "—"});
        // Comparing with twice the standard frame lets the fixed part of a frame work in favour of
        // the goal: 1.5 ms and 2.7 ms give 1.80, which meets it.
        tb.rows.push_back({"ratio twice / standard", "**" + fixed(two.median / one.median, 2) + "**",
                           goal("no worse than linear (≤ 2)", two.median <= 2 * one.median)});
        return tb.text();
    };
    t["enemies"] = [](const Results& r) {
        Table tb{{"benchmark", "figure", "goal"}, {}};
        const Run& one = r.get("BM_EnemiesFrame/1");
        const Run& two = r.get("BM_EnemiesFrame/2");
        auto shots = [](const Run& x) {
            return x.counters.count("enemyShots") ? fixed(x.counters.at("enemyShots"), 0) : std::string("?");
        };
        tb.rows.push_back({"20 robots, 5 gunners, 3 tanks, 10 zombies, " + shots(one) +
                               " enemy shots in flight (`BM_EnemiesFrame/1`)",
                           duration(one.median), goal("< 1.5 ms", one.median < 1.5e-3)});
        // The cell shows the time, while the verdict compares it with twice the median of the row
        // above.
        tb.rows.push_back({"twice that, " + shots(two) + " enemy shots in flight (`BM_EnemiesFrame/2`)",
                           duration(two.median), goal("no worse than linear", two.median <= 2 * one.median)});
        return tb.text();
    };
    return t;
}

// Binary mode keeps line endings as they are, so the notes outside the blocks go back byte for
// byte.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Builds the new page as a string and touches no file; `path` only serves the error messages.
// Running it on its own output with the same results gives the same text, since the markers are
// kept and only what lies between them is replaced.
std::string rewrite(const std::string& doc, const std::string& path, const Results& results,
                    const std::map<std::string, Maker>& makers) {
    const std::string open = "<!-- generated: ", close = "<!-- end generated -->";
    std::string out;
    size_t at = 0;
    // Turns an offset into a line number counted from 1, by counting the newlines before it, so
    // that a message points to the block at fault.
    auto lineOf = [&](size_t pos) { return 1 + int(std::count(doc.begin(), doc.begin() + long(pos), '\n')); };
    while (true) {
        size_t b = doc.find(open, at);
        if (b == std::string::npos) break;
        size_t nameEnd = doc.find(" -->", b);
        size_t e = doc.find(close, b);
        // Both searches start at the opening marker, so a closing marker from an earlier block
        // cannot be taken for this one's.
        if (nameEnd == std::string::npos || e == std::string::npos)
            throw std::runtime_error(path + ":" + std::to_string(lineOf(b)) + ": a generated block is not closed");
        std::string name = doc.substr(b + open.size(), nameEnd - b - open.size());
        auto m = makers.find(name);
        if (m == makers.end())
            throw std::runtime_error(path + ":" + std::to_string(lineOf(b)) + ": no table is called '" + name + "'");
        std::string body;
        // A maker knows neither the page nor its own name, so its error is caught and thrown again
        // with the path, line and table in front.
        try {
            body = m->second(results);
        } catch (const std::exception& ex) {
            throw std::runtime_error(path + ":" + std::to_string(lineOf(b)) + ": table '" + name + "': " + ex.what());
        }
        // The 4 is the length of " -->", the end of the opening marker, which is copied to the
        // output with the text before it.
        size_t headerEnd = nameEnd + 4;
        out += doc.substr(at, headerEnd - at) + "\n" + body + close;
        // Going on after the closing marker is what drops the old table: the text between the two
        // markers is never copied.
        at = e + close.size();
    }
    // The rest after the last block, or the whole page if it has none.
    out += doc.substr(at);
    return out;
}

}  // namespace

// Returns 0 when the page was replaced, 1 when loading, rendering or writing failed, and 2 when
// the command line was wrong.
int main(int argc, char** argv) {
    // The keys here double as the list of accepted options, and each starts as "?" so the makers
    // can read it with at() even when the option is not given. A new option of this kind needs an
    // entry here.
    std::map<std::string, std::string> meta = {{"build", "?"}, {"cpu", "?"}, {"cpus", "?"}, {"load-before", "?"},
                                               {"load-after", "?"}, {"repetitions", "?"}};
    std::string docPath, instructionsPath;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                std::cerr << "voltarine_bench_report: " << a << " needs a value\n";
                return 2;
            }
            // The argument after an option is taken as its value whatever it looks like, even if
            // it begins with "--", and ++i keeps the loop from reading it again as a file.
            std::string key = a.substr(2), value = argv[++i];
            if (key == "doc") docPath = value;
            else if (key == "instructions") instructionsPath = value;
            else if (meta.count(key)) meta[key] = value;
            else {
                std::cerr << "voltarine_bench_report: unknown option " << a << "\n";
                return 2;
            }
        } else {
            inputs.push_back(a);
        }
    }
    if (docPath.empty() || inputs.empty()) {
        std::cerr << "usage: voltarine_bench_report --doc FILE [--build TYPE --cpu N --cpus LIST --load-before L "
                     "--load-after L --repetitions R --instructions COUNTS] RESULTS.json...\n";
        return 2;
    }
    try {
        Results results;
        for (const auto& in : inputs) load(in, results);
        // Instruction counts, one "name count" a line (scripts/bench.sh).
        if (!instructionsPath.empty()) {
            // Read as pairs split by whitespace: "pile.raw 1000000" becomes
            // meta["instructions.pile.raw"]. The prefix keeps these names apart from the options,
            // and the file has to be read before tables(meta) takes its copies.
            std::istringstream lines(readFile(instructionsPath));
            std::string name, value;
            while (lines >> name >> value) meta["instructions." + name] = value;
        }
        std::string doc = readFile(docPath);
        std::string updated = rewrite(doc, docPath, results, tables(meta));
        // The temporary file lies beside the page, so the rename stays within one file system and
        // can swap the page in one step.
        std::string tmp = docPath + ".new";
        {
            // The inner scope closes the stream, and so flushes it, before the rename puts the
            // file in the page's place.
            std::ofstream out(tmp, std::ios::binary);
            out << updated;
            if (!out) throw std::runtime_error(tmp + ": cannot be written");
        }
        if (std::rename(tmp.c_str(), docPath.c_str()) != 0) throw std::runtime_error(docPath + ": cannot be replaced");
    } catch (const std::exception& e) {
        std::cerr << "voltarine_bench_report: " << e.what() << " (the page is left as it was)\n";
        return 1;
    }
    return 0;
}
