// Test support: machines built in the test, programs run on them in-process,
// and the kit's executables run as a user would run them.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/boards/board.h"
#include "platform/run.h"

namespace kit_test {

// A fresh folder under the test's temporary area, which goes when the test process ends.
std::string temp_dir(const std::string& tag = "t");
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// A drive folder with symbolic links planted in it, and the folder outside it they lead to:
//   IN.TXT, SUB\B.TXT           plain files
//   FILELINK.TXT -> OUT/SECRET.TXT, DIRLINK -> OUT     links out by absolute names
//   RELOUT -> ../../OUT (as many .. as it takes)       a folder link out by a relative name
//   CHAIN.TXT -> SUB/HOP.TXT -> ../../OUT/SECRET.TXT   a chain that ends outside
//   DANGLEOUT.TXT -> OUT/NEW.TXT                       a link out to nothing yet
//   INLINK.TXT -> SUB/B.TXT, SUBLINK -> SUB            links that stay inside
//   DANGLING.TXT -> MISSING.TXT                        a link inside to nothing yet
struct PlantedLinks {
    explicit PlantedLinks(const std::string& drive);
    // The outside folder's names and contents: the same after any run as before it.
    std::string outside_now() const;
    std::string drive, outside, outside_before;
};

// A machine of a model (or "PC"), its drive C: a temporary folder.
struct TestMachine {
    explicit TestMachine(const std::string& model = "QB10",
                         const std::vector<std::pair<std::string, std::string>>& settings = {});
    platform::Machine& operator*() { return *m; }
    platform::Machine* operator->() { return m.get(); }

    // Runs a program's main module with keys typed from a script.
    platform::RunResult run(platform::ProgramMain main, const platform::Args& args = {},
                            const std::string& keys = "");
    // Runs a piece of code (a lambda, which may capture) as the program: what it
    // returns is the exit code (0 when it returns nothing).
    template <class F>
        requires std::invocable<F&>
    platform::RunResult run(F&& body, const std::string& keys = "") {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>)
            return run_code([&] { body(); return 0; }, keys);
        else
            return run_code([&] { return int(body()); }, keys);
    }
    std::string drive_path(const std::string& name) const { return drive + "/" + name; }

    std::unique_ptr<platform::Machine> m;
    std::string drive;

private:
    platform::RunResult run_code(std::function<int()> body, const std::string& keys);
};

// Names for the rows of a parameterized test, so that every test's name says
// what it tries: name_of makes any text a valid name (letters and digits kept,
// the rest one '_'; "none" when nothing is left); named(f) is the generator
// that names each row by the text f gives for it.
// Leading blanks and tabs are spelled, so are a '-' that starts a word ("minus"
// before a digit, else "dash") and a text of signs only.
std::string name_of(std::string_view text);
std::string name_of(const std::vector<std::string>& words);  // joined by '_'; "empty" for ""
std::string line_conditions(uint8_t flags);                   // line:: bits as words
std::string hex(unsigned v, int digits = 2);
template <class F>
auto named(F f) {
    return [f](const auto& info) { return name_of(f(info.param)); };
}

// A PNG picture equals GOLDEN_DIR/NAME.png. A missing or different golden
// fails the test, and the picture is left to look at in new_picture_path(NAME):
// NAME.new.png in the build folder's new-pictures/, never in the source tree.
std::string new_picture_path(const std::string& name);
void expect_golden_png(const std::vector<uint8_t>& png, const std::string& golden_dir, const std::string& name);

// A kit executable run as a process: its exit code and output.
struct ExeResult {
    int code = -1;
    std::string out, err;
};
ExeResult run_exe(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env = {}, const std::string& input = "");
std::string bin_dir();  // where the kit's executables are

// The executable a program name stands for: the kit's own by its name, or a path as it is.
std::string program_path(const std::string& program);
// In a forked child: the environment set, the executable `path` run with `args` in place
// of the child (exit code 127 when it cannot be run).
[[noreturn]] void exec_program(const std::string& path, const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& env);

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
