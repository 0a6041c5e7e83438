// Test support: machines built in the test, programs run on them in-process,
// and the kit's executables run as a user would run them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/boards/board.h"
#include "platform/run.h"

namespace kit_test {

// A fresh folder under the test's temporary area; removed with the process's tree.
std::string temp_dir(const std::string& tag = "t");
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// A machine of a model (or "PC"), its drive C: a temporary folder.
struct TestMachine {
    explicit TestMachine(const std::string& model = "QB10",
                         const std::vector<std::pair<std::string, std::string>>& settings = {});
    platform::Machine& operator*() { return *m; }
    platform::Machine* operator->() { return m.get(); }

    // Runs a program's main module with keys typed from a script.
    platform::RunResult run(platform::ProgramMain main, const platform::Args& args = {},
                            const std::string& keys = "");
    std::string drive_path(const std::string& name) const { return drive + "/" + name; }

    std::unique_ptr<platform::Machine> m;
    std::string drive;
};

// A kit executable run as a process: its exit code and output.
struct ExeResult {
    int code = -1;
    std::string out, err;
};
ExeResult run_exe(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env = {}, const std::string& input = "");
std::string bin_dir();  // where the kit's executables are

// Two ptys joined by socat, at the paths a and b.
struct PtyPair {
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    bool ready() const;
    std::string dir, a, b;
    int pid = -1;
};

// A program (a kit executable by name, or a path) in a process of its own,
// with its environment; its standard output and error go to the file `out`.
struct Background {
    Background(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {});
    ~Background();  // still running: it is stopped
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    // Its exit code; -1 when it has not ended within `seconds` (it is then stopped at destruction).
    int wait(int seconds);
    std::string out;
    int pid = -1;
};

}  // namespace kit_test
