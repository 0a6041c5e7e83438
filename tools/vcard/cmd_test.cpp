// vcard test [FILE|DIR]... [-j N] [--shard I/N] [--update] [--junit FILE] [--tap] [--failures DIR]
#include "cmd_test.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "scenario/suite.h"

namespace {

const char* const TEST_USAGE =
    "usage: vcard test [FILE|DIR]... [-j N] [--shard I/N] [--update] [--junit FILE] [--tap] [--failures DIR]\n";

// The folder of the running vcard: the kit's programs are beside it.
std::string own_folder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    return p.substr(0, p.rfind('/'));
}

}  // namespace

// Collects options and names, runs the chosen scenarios, prints each outcome as it comes in and
// writes the reports at the end. The result is 0 when nothing failed or help was asked for, and 1
// for a failed scenario or wrong usage. A bad -j value or an unwritable JUnit file throws instead.
int vcard_test(const std::vector<std::string>& a) {
    scenario::SuiteOptions o;
    o.jobs = int(sysconf(_SC_NPROCESSORS_ONLN));
    o.bin_dir = own_folder();
    std::string junit;
    bool tap = false;
    std::vector<std::string> names;
    for (size_t i = 0; i < a.size(); i++) {
        const std::string& x = a[i];
        // An option that needs a value but stands last matches none of the value branches and
        // falls through to the unknown-option one, which prints the usage.
        bool more = i + 1 < a.size();
        if ((x == "-j" || x == "--jobs") && more) {
            char* end = nullptr;
            long j = strtol(a[++i].c_str(), &end, 10);
            // An empty value parses as 0 and is refused by the lower bound, and trailing
            // characters as in "4x" are caught by *end.
            if (*end || j < 1 || j > 1024) throw std::invalid_argument("-j takes a number of runs at a time, not " + a[i]);
            o.jobs = int(j);
        } else if (x.rfind("-j", 0) == 0 && x.size() > 2 && isdigit((unsigned char)x[2])) {
            // The joined form: "-j8" gives 8 runs at a time, and "-j0" is raised to 1.
            o.jobs = std::max(1, atoi(x.c_str() + 2));
        } else if (x == "--shard" && more) {
            scenario::parse_shard(a[++i], o.shard, o.shards);
        } else if (x == "--update") {
            o.update = true;
        } else if (x == "--junit" && more) {
            junit = a[++i];
        } else if (x == "--tap") {
            tap = true;
        } else if (x == "--failures" && more) {
            o.failures = a[++i];
        } else if (x == "--help" || x == "-h") {
            fputs(TEST_USAGE, stdout);
            return 0;
        } else if (!x.empty() && x[0] == '-') {
            fputs(TEST_USAGE, stderr);
            return 1;
        } else {
            names.push_back(x);
        }
    }
    if (names.empty()) {
        fputs(TEST_USAGE, stderr);
        return 1;
    }
    // The names are first expanded to the full list of scenarios and the shard is taken from that,
    // so every shard has to be started with the same names to divide the same list.
    auto files = scenario::shard_of(scenario::find_scenarios(names), o.shard, o.shards);
    auto t0 = std::chrono::steady_clock::now();
    auto outcomes = scenario::run_suite(files, o, [&](const scenario::Outcome& r) {
        // TAP output is printed as a whole after the run, so progress lines must not mix with it.
        if (tap) return;
        if (r.passed) printf("ok   %s\n", r.path.c_str());
        else if (access(r.artefacts.c_str(), F_OK) == 0)
            printf("FAIL %s: %s; see %s/\n", r.path.c_str(), r.message.c_str(), r.artefacts.c_str());
        else printf("FAIL %s: %s\n", r.path.c_str(), r.message.c_str());  // it did not run
        for (auto& u : r.updated) {
            // The golden as the scenario names it, from the scenario's folder.
            auto sp = u.rfind(' ');
            // The entry is split at its last space, so a golden's path may contain spaces itself.
            // For a scenario path without a slash, rfind returns npos, and adding 1 wraps to 0,
            // which leaves dir empty.
            std::string golden = u.substr(0, sp), dir = r.path.substr(0, r.path.rfind('/') + 1);
            // A relative golden is shown from the scenario's folder: "out.txt" for tests/a.yaml
            // prints as tests/out.txt.
            if (golden[0] != '/') golden = dir + golden;
            printf("     golden %s written (%s)\n", golden.c_str(), u.substr(sp + 1).c_str());
        }
        fflush(stdout);
    });
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int passed = 0, failed = 0;
    // The conditional yields one of the two counters itself, so the increment acts on that
    // variable.
    for (auto& r : outcomes) (r.passed ? passed : failed)++;
    if (tap) fputs(scenario::tap(outcomes).c_str(), stdout);
    if (!junit.empty()) {
        std::ofstream f(junit);
        f << scenario::junit_xml(outcomes, took);
        if (!f) throw std::runtime_error("cannot write " + junit);
    }
    // With --tap the leading "# " makes the summary a TAP comment, which a TAP reader skips.
    printf("%s%d passed, %d failed\n", tap ? "# " : "", passed, failed);
    return failed ? 1 : 0;
}
