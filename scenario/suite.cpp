/*
 * Runs a list of scenario files as child processes, several at a time, and turns their outcomes
 * into JUnit XML or TAP. Suite works through a queue of jobs: start() lays out a card and a drive
 * in a scratch folder and forks the program with VORN_* variables that tell it what to play, and
 * finish() reads the result file and the captured output left there. A first run that fails is
 * queued once more with a capture and a trace, which adds material for diagnosis but does not
 * change the verdict. Outcomes are kept by the file's index, so the returned list follows the
 * input order, while the callback follows the order of completion.
 */
#include "scenario/suite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/host/card_dir.h"
#include "scenario/agent.h"
#include "scenario/scenario.h"

extern char** environ;

namespace scenario {

namespace fs = std::filesystem;

namespace {

// Case matters: a.YAML inside a folder is not picked up.
bool is_scenario_file(const fs::path& p) { return p.extension() == ".yaml" || p.extension() == ".yml"; }

// A file that cannot be opened gives an empty string, not an error; finish() uses this to
// recognise a run that left no result.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Seconds on the steady clock, so that setting the system time cannot upset the wall limit; only
// differences mean something.
double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The failure's folder of a scenario: its path with / made _, without the extension.
std::string folder_name(const std::string& path) {
    // "../t/./a/b.yaml" becomes "t_a_b", and "/t/a.yaml" becomes "t_a".
    std::string p = fs::path(path).lexically_normal().replace_extension().string();
    while (p.rfind("../", 0) == 0) p = p.substr(3);
    if (!p.empty() && p[0] == '/') p = p.substr(1);
    for (auto& c : p)
        if (c == '/') c = '_';
    return p;
}

// One run of one scenario, copied by value between the queue and the running list.
struct Job {
    // Position in files_ and out_ alike.
    size_t index;
    bool again = false;  // the run once more, with the capture and the trace
    std::string scratch;
    pid_t pid = -1;
    double started = 0;
    // Set when the wall limit is reached, so that the signal is sent once and finish() can tell a
    // timeout from a crash.
    bool killed = false;
};

// One pass over a list of files. It owns a scratch folder that lives as long as the object, with a
// subfolder in it for each run.
class Suite {
public:
    Suite(const std::vector<std::string>& files, const SuiteOptions& o) : files_(files), o_(o) {
        char tmpl[] = "/tmp/vcard-test.XXXXXX";
        // An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's, so it
        // needs a writable buffer ending in a zero byte.
        std::string base = getenv("TMPDIR") && *getenv("TMPDIR") ? std::string(getenv("TMPDIR")) + "/vcard-test.XXXXXX"
                                                                   : std::string(tmpl);
        std::vector<char> b(base.begin(), base.end());
        b.push_back(0);
        if (!mkdtemp(b.data())) throw std::runtime_error("cannot make a scratch folder: " + std::string(strerror(errno)));
        scratch_ = b.data();
        // All slots exist from the start: start() and finish() hold references into out_, which
        // growing it would break.
        out_.resize(files.size());
    }
    // The error code form does not throw, as a destructor must not. This also clears the folders
    // of runs that failed to start, which finish() never sees.
    ~Suite() {
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }

    // A single-threaded loop: fill the free places, reap at most one ended child, repeat. `done`
    // is called from within it, so a slow callback delays both new starts and the check of the
    // wall limit.
    std::vector<Outcome> run(const std::function<void(const Outcome&)>& done) {
        std::deque<Job> queue;
        for (size_t i = 0; i < files_.size(); i++) queue.push_back(Job{i, false, "", -1, 0, false});
        std::vector<Job> running;
        while (!queue.empty() || !running.empty()) {
            // A job count below 1 is taken as 1; otherwise nothing would start and the loop would
            // never end.
            while (!queue.empty() && int(running.size()) < std::max(1, o_.jobs)) {
                Job j = queue.front();
                queue.pop_front();
                if (start(j)) running.push_back(j);
                else if (!j.again) done(out_[j.index]);
            }
            // The queue is empty here too, since the loop above stops early only when the places
            // are full.
            if (running.empty()) continue;
            int status = 0;
            // Without WNOHANG the wait would block, and a hanging program would never be measured
            // against the wall limit.
            pid_t pid = waitpid(-1, &status, WNOHANG);
            if (pid <= 0) {
                // A killed job stays in the list until waitpid reports it, so it passes through
                // finish() like the others.
                for (auto& j : running)
                    if (!j.killed && now_s() - j.started > o_.wall_limit_s) kill(j.pid, SIGKILL), j.killed = true;
                usleep(200);
                continue;
            }
            auto it = std::find_if(running.begin(), running.end(), [&](const Job& j) { return j.pid == pid; });
            if (it == running.end()) continue;
            Job j = *it;
            running.erase(it);
            // Only a first run is repeated, so a scenario runs at most twice. The repeat goes to
            // the front and starts before files not tried yet.
            if (finish(j, status) && !j.again) {
                Job again = j;
                again.again = true;
                queue.push_front(again);
            } else {
                done(out_[j.index]);
            }
        }
        return out_;
    }

private:
    // Makes the card and the drive and starts the program; false when the scenario cannot run.
    bool start(Job& j) {
        Outcome& oc = out_[j.index];
        const std::string& path = files_[j.index];
        if (!j.again) {
            oc.path = path, oc.name = path;
            oc.artefacts = o_.failures + "/" + folder_name(path);
        }
        // Index 3 uses ".../3" and its repeat ".../3again".
        j.scratch = scratch_ + "/" + std::to_string(j.index) + (j.again ? "again" : "");
        try {
            Scenario s = load_scenario(path);
            if (!j.again) oc.name = s.name;
            fs::create_directories(j.scratch + "/drive");
            std::string card = j.scratch + "/card";
            if (!s.card_folder.empty()) {
                if (!platform::CardDir::exists(s.card_folder))
                    throw Error(path + ": card: folder " + s.card_folder + " holds no card");
                fs::create_directories(card);
                // The run works on a copy, so the scenario's card folder itself is not written to.
                // The lock, names starting with "live." and anything but regular files stay
                // behind.
                for (auto& e : fs::directory_iterator(s.card_folder)) {
                    std::string n = e.path().filename().string();
                    if (n == platform::CardDir::LOCK || n.rfind("live.", 0) == 0 || !e.is_regular_file()) continue;
                    fs::copy_file(e.path(), card + "/" + n);
                }
            } else {
                // Settings are laid over the model's profile in file order. Without an explicit
                // signature one is made from the model as it stands afterwards: "QB10" gives
                // "VORNQB10".
                platform::Profile p = platform::Profile::of_model(s.model);
                bool sig = false;
                for (auto& [k, v] : s.settings) {
                    p.set(k, v);
                    sig |= k == "signature";
                }
                if (!sig) p.signature = "VORN" + p.model;
                platform::CardDir::make(card, p);
            }
            for (auto& [name, text] : s.drive_text) write(j.scratch + "/drive/" + name, text);
            // Kit files become ordinary copies from bin_dir, so one loop serves both kinds.
            auto copies = s.drive_copy;
            for (auto& [name, kit] : s.drive_kit) copies.emplace_back(name, o_.bin_dir + "/" + kit);
            for (auto& [name, from] : copies) {
                // Opened only to test that it can be read: slurp() would turn a missing file into
                // an empty one on the drive.
                std::ifstream f(from, std::ios::binary);
                if (!f) throw Error(path + ": drive: cannot read " + from);
                write(j.scratch + "/drive/" + name, slurp(from));
            }
            // Absolute: the program starts in its drive folder.
            std::string exe = fs::absolute(s.program.find('/') != std::string::npos ? s.program
                                                                                   : o_.bin_dir + "/" + s.program)
                                  .string();
            // Checked before the fork so that the message can name the scenario and the program;
            // from the child only exit code 127 would come back.
            if (access(exe.c_str(), X_OK) != 0)
                throw Error(path + ": " + (s.program.find('/') != std::string::npos
                                               ? "cannot run the program " + exe
                                               : "no kit program " + s.program + " (in " + o_.bin_dir + ")"));
            std::error_code ec;
            // Clears what an earlier suite run left. The repeat must not do this, as finish() has
            // just put the first run's output there.
            if (!j.again) fs::remove_all(oc.artefacts, ec);
            std::map<std::string, std::string> env;
            for (char** e = environ; *e; e++) {
                std::string kv = *e;
                auto eq = kv.find('=');
                // The caller's own VORN_* variables are dropped, so a run does not depend on the
                // shell it was started from.
                if (eq == std::string::npos || kv.rfind("VORN_", 0) == 0) continue;
                env[kv.substr(0, eq)] = kv.substr(eq + 1);
            }
            // Entered before the fixed values, which therefore win: a scenario that sets VORN_PACE
            // still gets "virtual".
            for (auto& [k, v] : s.env) env[k] = v;
            env["VORN_CARD"] = card;
            env["VORN_DRIVE_C"] = j.scratch + "/drive";
            env["VORN_PACE"] = "virtual";
            env["VORN_VIEW"] = "off";
            env["VORN_TIME"] = s.time;
            // Paths made absolute here still hold after the child has changed to its drive folder.
            env["VORN_SCENARIO"] = fs::absolute(path).string();
            env["VORN_SCENARIO_OUT"] = j.scratch;
            env["VORN_SCENARIO_FAILURES"] = fs::absolute(oc.artefacts).string();
            // Only the first run may update; the repeat is there to diagnose.
            if (o_.update && !j.again) env["VORN_SCENARIO_UPDATE"] = "1";
            if (j.again) {
                fs::create_directories(oc.artefacts);
                env["VORN_CAPTURE"] = fs::absolute(oc.artefacts + "/run.gif").string();
                env["VORN_TRACE"] = fs::absolute(oc.artefacts + "/trace.txt").string();
            }
            std::vector<std::string> kv;
            for (auto& [k, v] : env) kv.push_back(k + "=" + v);
            std::vector<std::string> argv = {exe};
            argv.insert(argv.end(), s.args.begin(), s.args.end());
            std::string drive = j.scratch + "/drive", out = j.scratch + "/" + STDOUT_FILE,
                        err = j.scratch + "/" + STDERR_FILE;
            // These arrays point into the strings of argv and kv, which must stay unchanged until
            // execve. They are built before the fork, leaving the child little more than system
            // calls.
            std::vector<char*> a, e;
            for (auto& x : argv) a.push_back(x.data());
            a.push_back(nullptr);
            for (auto& x : kv) e.push_back(x.data());
            e.push_back(nullptr);
            j.started = now_s();
            pid_t pid = fork();
            if (pid < 0) throw std::runtime_error("cannot start a process: " + std::string(strerror(errno)));
            if (pid == 0) {
                // The files are opened before chdir, so a relative scratch path still resolves.
                // Failures leave through _exit, which skips the parent's exit handlers and
                // buffered output; finish() reads 127 with an empty stderr as a program that could
                // not be started.
                int in = open("/dev/null", O_RDONLY);
                int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                int r = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (in < 0 || o < 0 || r < 0 || chdir(drive.c_str()) != 0) _exit(127);
                dup2(in, 0), dup2(o, 1), dup2(r, 2);
                execve(a[0], a.data(), e.data());
                _exit(127);
            }
            j.pid = pid;
            return true;
        } catch (const std::exception& e) {
            // Any exception becomes this scenario's failure, so one bad file does not stop the
            // rest.
            oc.passed = false;
            oc.message = e.what();
            return false;
        }
    }

    // Reads what the run left; true when it failed and should be run once more.
    bool finish(const Job& j, int status) {
        Outcome& oc = out_[j.index];
        double took = now_s() - j.started;
        std::string result = slurp(j.scratch + "/" + RESULT_FILE);
        std::string err = slurp(j.scratch + "/" + STDERR_FILE);
        // The verdict rests on the result file alone: its first line must be "pass". The exit code
        // does not count, and a missing file is a failure.
        bool passed = result.rfind("pass\n", 0) == 0;
        std::string message;
        std::vector<std::string> updated;
        std::istringstream in(result);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("message ", 0) == 0) message = line.substr(8);
            if (line.rfind("updated ", 0) == 0) updated.push_back(line.substr(8));
        }
        // With no result, the message comes from the first cause that fits. The timeout is tested
        // before the signal because SIGKILL would match both. The last resort is the final line of
        // stderr: "a\nb\n\n" gives "b".
        if (result.empty()) {
            std::string last = err;
            while (!last.empty() && last.back() == '\n') last.pop_back();
            if (auto nl = last.rfind('\n'); nl != std::string::npos) last = last.substr(nl + 1);
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            message = j.killed ? "stopped after " + std::to_string(int(o_.wall_limit_s)) + " s of wall time"
                    : WIFSIGNALED(status) ? std::string("the program was ended by signal ") + strsignal(WTERMSIG(status))
                    : code == 127 && err.empty() ? "the program could not be started"
                    : last.empty() ? "the program ended (exit code " + std::to_string(code) +
                                         ") without running the scenario (is it built with kit_program?)"
                                   : last;
        }
        // The repeat leaves the first run's verdict, message and time in place.
        if (!j.again) {
            oc.passed = passed;
            oc.message = message;
            oc.updated = updated;
            oc.seconds = took;
        }
        if (!passed) {
            // Copy errors are ignored, so missing output cannot hide the real failure. A repeat
            // that fails too overwrites the first run's files; one that passes leaves them.
            std::error_code ec;
            fs::create_directories(oc.artefacts, ec);
            fs::copy_file(j.scratch + "/" + STDOUT_FILE, oc.artefacts + "/" + STDOUT_FILE,
                          fs::copy_options::overwrite_existing, ec);
            fs::copy_file(j.scratch + "/" + STDERR_FILE, oc.artefacts + "/" + STDERR_FILE,
                          fs::copy_options::overwrite_existing, ec);
        }
        if (j.again && passed) oc.message += " (it passed when run again with the capture and the trace: it does not "
                                             "run the same way twice)";
        std::error_code ec;
        fs::remove_all(j.scratch, ec);
        return !passed;
    }

    // Creates the parent folders first, since a drive file's name may contain subfolders.
    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream f(path, std::ios::binary);
        f << text;
        if (!f) throw std::runtime_error("cannot write " + path);
    }

    std::vector<std::string> files_;
    SuiteOptions o_;
    std::string scratch_;
    std::vector<Outcome> out_;
};

// Serves both element text and double-quoted attributes. Control characters other than newline and
// tab become '?', as XML 1.0 does not allow most of them. The unsigned type matters: as negative
// chars, UTF-8 bytes would fall below 32 and be replaced.
std::string xml_escape(const std::string& t) {
    std::string out;
    for (unsigned char c : t) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (c < 32 && c != '\n' && c != '\t') out += '?';
            else out += char(c);
        }
    }
    return out;
}

}  // namespace

// Keeps the order of the names given, and a file named twice is listed twice. A file named
// directly is taken whatever its extension; the extension test applies only inside folders.
std::vector<std::string> find_scenarios(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (auto& n : names) {
        std::error_code ec;
        if (fs::is_directory(n, ec)) {
            std::vector<std::string> found;
            for (auto& e : fs::recursive_directory_iterator(n))
                if (e.is_regular_file() && is_scenario_file(e.path())) found.push_back(e.path().string());
            // Directory iteration has no fixed order; sorting gives separate shard runs the same
            // list to divide.
            std::sort(found.begin(), found.end());
            out.insert(out.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(n, ec)) {
            out.push_back(n);
        } else {
            throw std::invalid_argument("no scenario file or folder " + n);
        }
    }
    return out;
}

// The third conversion catches trailing characters: "2/5" converts two items and passes, "2/5x"
// converts three and is refused. The outputs are untouched when it throws.
void parse_shard(const std::string& t, int& shard, int& n) {
    int i = 0, k = 0;
    char extra;
    if (sscanf(t.c_str(), "%d/%d%c", &i, &k, &extra) != 2 || k < 1 || i < 1 || i > k)
        throw std::invalid_argument("--shard is I/N with 1 <= I <= N, not " + t);
    shard = i, n = k;
}

// Deals the files out in turn: of 7 files, shard 2 of 3 gets indexes 1 and 4. Each file falls in
// exactly one shard, provided every shard run sees the same list. n must be at least 1, which
// parse_shard() ensures.
std::vector<std::string> shard_of(const std::vector<std::string>& files, int shard, int n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < files.size(); i++)
        if (int(i % size_t(n)) == shard - 1) out.push_back(files[i]);
    return out;
}

// The Suite lives for this call only, so its scratch folder is gone on return.
std::vector<Outcome> run_suite(const std::vector<std::string>& files, const SuiteOptions& o,
                               const std::function<void(const Outcome&)>& done) {
    Suite s(files, o);
    return s.run(done);
}

// `seconds` is the caller's figure for the whole suite; each test case carries its own time.
// Scenarios that could not start count as failures, so errors stays 0.
std::string junit_xml(const std::vector<Outcome>& outcomes, double seconds) {
    int failures = 0;
    for (auto& o : outcomes) failures += !o.passed;
    char t[32];
    snprintf(t, sizeof t, "%.3f", seconds);
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<testsuites name=\"vcard test\" tests=\"" + std::to_string(outcomes.size()) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"0\" time=\"" + t + "\">\n";
    x += "  <testsuite name=\"scenarios\" tests=\"" + std::to_string(outcomes.size()) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"0\" skipped=\"0\" time=\"" + t + "\">\n";
    for (auto& o : outcomes) {
        snprintf(t, sizeof t, "%.3f", o.seconds);
        x += "    <testcase name=\"" + xml_escape(o.name) + "\" classname=\"" + xml_escape(o.path) + "\" time=\"" + t +
             "\"";
        if (o.passed) {
            x += "/>\n";
            continue;
        }
        x += ">\n      <failure message=\"" + xml_escape(o.message) + "\" type=\"scenario\">" + xml_escape(o.message) +
             "\nartefacts: " + xml_escape(o.artefacts) + "</failure>\n    </testcase>\n";
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

// The plan line "1..N" comes first and tests are numbered from 1. A failure adds an indented YAML
// block.
std::string tap(const std::vector<Outcome>& outcomes) {
    std::string t = "TAP version 13\n1.." + std::to_string(outcomes.size()) + "\n";
    for (size_t i = 0; i < outcomes.size(); i++) {
        auto& o = outcomes[i];
        t += std::string(o.passed ? "ok " : "not ok ") + std::to_string(i + 1) + " - " + o.path + "\n";
        if (!o.passed) {
            // The message must fit on one line inside double quotes: newlines become spaces, and
            // quotes and backslashes get a backslash, so say "hi" is written say \"hi\".
            std::string m = o.message;
            for (auto& c : m)
                if (c == '\n') c = ' ';
            std::string q;
            for (char c : m) q += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
            t += "  ---\n  message: \"" + q + "\"\n  artefacts: \"" + o.artefacts + "\"\n  ...\n";
        }
    }
    return t;
}

}  // namespace scenario
