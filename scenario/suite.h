// Running scenario files the way `vcard test` does: each on a fresh card and
// drive in a scratch folder, in the program's own executable, several at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace scenario {

struct SuiteOptions {
    int jobs = 1;
    int shard = 1, shards = 1;       // the shard-th of `shards` parts (1-based)
    bool update = false;             // write missing or changed goldens
    std::string bin_dir;             // where the kit's programs are
    std::string failures = "vcard-test-failures";  // a failed scenario's folder goes beneath it
    double wall_limit_s = 600;       // a run that takes longer on the host is stopped
};

struct Outcome {
    std::string path;
    std::string name;
    bool passed = false;
    std::string message;             // why it failed
    std::string artefacts;           // the failure's folder
    std::vector<std::string> updated;  // "GOLDEN missing|changed"
    double seconds = 0;              // wall time of the run
};

// The scenario files the arguments name: files as they are, folders searched
// for *.yaml and *.yml; sorted. Throws std::invalid_argument for a name that is
// neither.
std::vector<std::string> find_scenarios(const std::vector<std::string>& names);
// The shard-th of n parts: every n-th file from the shard-th on.
std::vector<std::string> shard_of(const std::vector<std::string>& files, int shard, int n);
// "I/N" with 1 <= I <= N; throws std::invalid_argument.
void parse_shard(const std::string& text, int& shard, int& n);

// Runs the files; `done` is called as each one ends. A failed scenario is run
// once more with the animated capture and the trace on, into its folder.
std::vector<Outcome> run_suite(const std::vector<std::string>& files, const SuiteOptions& o,
                               const std::function<void(const Outcome&)>& done);

// For CI systems: JUnit XML, and TAP.
std::string junit_xml(const std::vector<Outcome>& outcomes, double seconds);
std::string tap(const std::vector<Outcome>& outcomes);

}  // namespace scenario
