// vcard new-program DIR [--model M]: writes a small card program's project into DIR, to build
// against an installed kit (find_package(VornKit)) outside the kit's tree: its CMakeLists.txt,
// the main module (a window on the LCD that asks for a key and names it), a README with the
// commands that build it and run it on a card, a test that runs it on a card it makes, and a
// scenario of it for `vcard test`.
// The program is named after DIR's last folder.
#include "cmd_new_program.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/common/profile.h"

namespace fs = std::filesystem;

namespace {

// The five templates are raw strings closed by )T", so quotes, backslashes and plain parentheses
// stand in them as they will in the written file. Only markers between at signs are replaced, by
// filled(); ${...} and $<...> reach the project untouched for CMake to expand.
const char* const CMAKELISTS = R"T(# @NAME@: a card program on the Vorn card kit.
#   cmake -S . -B build && cmake --build build     (find_package finds the kit on
#                                                   CMAKE_PREFIX_PATH or in /usr, /usr/local)
#   ctest --test-dir build                         (runs it on a virtual card it makes)
cmake_minimum_required(VERSION 3.22)
project(@NAME@ CXX)
find_package(VornKit @VERSION@ REQUIRED)

# The main module @NAME@.cpp on the seam, and the executable that binds it to a card.
vorn_add_program(@NAME@ SIDE card MODEL @MODEL@ SOURCES @NAME@.cpp LIBS lcdgfx)

enable_testing()
add_test(NAME @NAME@_on_card
         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:@NAME@> -DVCARD=${VORNKIT_VCARD} -DMODEL=@MODEL@
                 -DCARD=${CMAKE_CURRENT_BINARY_DIR}/test-card -P ${CMAKE_CURRENT_SOURCE_DIR}/run_on_card.cmake
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# The scenario @NAME@.yaml: keys typed on virtual time, the window's text waited for, the
# exit code checked, as `vcard test` runs it (the kit's docs/scenarios.md). The built
# program's path goes into the scenario in the build folder.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/@NAME@.yaml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/@NAME@.yaml)
add_test(NAME @NAME@_scenario COMMAND ${VORNKIT_VCARD} test ${CMAKE_CURRENT_BINARY_DIR}/@NAME@.yaml
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
)T";

// The $<TARGET_FILE:...> here is a CMake generator expression. The project's file(GENERATE)
// resolves it into a copy in the build folder, so the scenario in the source folder cannot be run
// directly. The texts it waits for must match what the MAIN template prints.
const char* const SCENARIO = R"T(# @NAME@ tried as a person would: it greets, a key is pressed, it names the key, another
# key ends it with exit code 0. (CMakeLists.txt puts the built program's path in.)
name: @NAME@ greets, names a key and ends
card: {model: @MODEL@}
program: $<TARGET_FILE:@NAME@>
steps:
  - wait: {console: "Press a key.", within: 5s}
  - keys: "a"
  - wait: {console: "You pressed 'a'.", within: 5s}
  - keys: "{wait:200}b"
  - wait: {exit: true, within: 10s}
  - expect: {exit: 0}
)T";

// The \n inside the printf strings stays as two characters in this raw string, so the generated
// source holds the escape and not a line break. The greeting and the "You pressed" line are
// matched by the test script and the scenario, so a change of wording here has to be made there
// too.
const char* const MAIN = R"T(// @NAME@: a framed window on the LCD that asks for a key and names it.
#include <cstdint>

#include "lcdgfx/ttywin.h"
#include "platform/dos.h"

int @NAME@_main(const platform::Args&) {
    GfxInit();  // ends the program with exit code 2 on a card without graphics
    SelectLcdConsole();
    FillRect(ScreenRect, PatternPtr(2), MODE_NORMAL, PLANES_BOTH);
    TRect r;
    InflateRect(ScreenRect, r, -8, -10);
    TitleAt(r, SIDE_TOP, 1, "@NAME@");
    PTTYWin w = NewTtyWin(r, 0, 2);  // saves the screen under it
    dos::printf("Hello from @NAME@!\n");  // standard output goes into the window
    dos::printf("Press a key.\n");
    WaitKey();  // the key stays in the buffer
    uint16_t key = ReadKey();  // scan code high, character low
    char c = char(key & 0xFF);
    if (c > ' ' && c < 0x7F)
        dos::printf("You pressed '%c'.\n", c);
    else
        dos::printf("You pressed scan code %02X.\n", unsigned(key >> 8));
    PopUp("Goodbye,", "any key");
    DisposeTtyWin(w);  // the pattern and the caption come back
    GfxDone();
    return 0;
}
)T";

// The script deletes the card folder before it makes the card, so a transcript or a picture from
// an earlier run cannot satisfy the checks. The environment variables are set inside the script so
// that the program started by execute_process inherits them. Its key script presses a, which is
// why the transcript must name 'a', and then b to end the program.
const char* const RUN_ON_CARD = R"T(# Runs the program on a new virtual card with a key script and checks what it wrote
# in its window: the test of @NAME@ (CMakeLists.txt).
#   cmake -DPROGRAM=<exe> -DVCARD=<vcard> -DMODEL=<model> -DCARD=<folder> -P run_on_card.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${CARD})
execute_process(COMMAND ${VCARD} make ${CARD} --model ${MODEL} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vcard make ${CARD} --model ${MODEL} ended with ${rc}")
endif()
set(ENV{VORN_CARD} ${CARD})
set(ENV{VORN_KEYS} "{wait:200}a{wait:200}b")
set(ENV{VORN_PACE} virtual)
set(ENV{VORN_BUDGET} 60)
set(ENV{VORN_QUIET} 1)
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with exit code ${rc}")
endif()
execute_process(COMMAND ${VCARD} transcript ${CARD} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT text MATCHES "Hello from @NAME@!" OR NOT text MATCHES "You pressed 'a'\\.")
  message(FATAL_ERROR "the window did not show the greeting and the key; the card's console had:\n${text}")
endif()
if(NOT EXISTS ${CARD}/lcd.png)
  message(FATAL_ERROR "the card kept no picture of its LCD (${CARD}/lcd.png)")
endif()
message(STATUS "@NAME@ ran on a @MODEL@: greeted, named the key, ended with 0")
)T";

// The prefix marker follows "build" without a space, because its value brings its own leading
// space when it is not empty. With an empty value the command reads "cmake -S . -B build && cmake
// --build build".
const char* const README = R"T(# @NAME@

A card program on the Vorn card kit @VERSION@: a framed window on the LCD that asks for a key
and names it. `@NAME@.cpp` is its main module; `CMakeLists.txt` builds it with the kit's
`vorn_add_program` (docs/your-program.md of the kit tells the rest).

Build it, then run it on a virtual @MODEL@ card that the second line makes:

```sh
cmake -S . -B build@PREFIX_ARG@ && cmake --build build
vcard make card --model @MODEL@ && VORN_CARD=card build/@NAME@
```

Press a key on the keypad (any key of the terminal) and another to end. `vcard transcript card`
prints what went to the window, `card/lcd.png` shows the LCD as the program left it, and
`ctest --test-dir build` runs the program's tests on cards of their own: run_on_card.cmake, and
the scenario @NAME@.yaml through `vcard test`.
)T";

// Replaces the markers one key at a time in the map's sorted order: MODEL, NAME, PREFIX_ARG,
// VERSION. With NAME set to hello, "@NAME@.cpp" becomes "hello.cpp". A marker without a value in
// the map stays in the text as it is.
std::string filled(std::string text, const std::map<std::string, std::string>& values) {
    for (auto& [k, v] : values) {
        std::string key = "@" + k + "@";
        // The search resumes behind the inserted value, here at at + v.size(), so a value that
        // contains its own marker cannot make the loop run forever.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + v.size()))
            text.replace(at, key.size(), v);
    }
    return text;
}

// Where vcard is installed, when it is an installed kit's (PREFIX/bin/vcard beside
// PREFIX/lib*/cmake/VornKit); empty for a vcard of a build tree.
fs::path kit_prefix() {
    std::error_code ec;
    // The link leads to the running program's real path, whatever name or PATH entry started it.
    // Removing two components turns /opt/kit/bin/vcard into /opt/kit. When the link cannot be
    // read, the result is the same empty path as for a build tree.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path prefix = exe.parent_path().parent_path();
    // With the error code given, a folder that cannot be opened yields an empty range instead of
    // an exception, so the search ends with no prefix found.
    for (auto& lib : fs::directory_iterator(prefix, ec))
        if (lib.path().filename().string().rfind("lib", 0) == 0) {
            if (fs::exists(lib.path() / "cmake/VornKit/VornKitConfig.cmake", ec)) return prefix;
            // Some systems keep libraries one level deeper, as in lib/x86_64-linux-gnu, so each
            // subfolder of a lib folder is tried as well.
            for (auto& sub : fs::directory_iterator(lib.path(), ec))
                if (fs::exists(sub.path() / "cmake/VornKit/VornKitConfig.cmake", ec)) return prefix;
        }
    return {};
}

void write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    // The stream is closed before it is tested, because buffered text may reach the disk only
    // then. A full disk would otherwise go unnoticed.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

// All checks of arguments, model, name and target folder come before the first change on disk, so
// a refused request leaves nothing behind. Only then is the folder made, the values collected and
// each template filled and written.
int new_program(const std::vector<std::string>& a) {
    std::string dir, model = "QB20";
    for (size_t i = 0; i < a.size(); i++) {
        // A --model without a value after it fails this test and, beginning with a dash, the next
        // one too, so it ends in the exception. A second folder name gets there as well, since dir
        // is no longer empty.
        if (a[i] == "--model" && i + 1 < a.size()) model = a[++i];
        else if (dir.empty() && !a[i].empty() && a[i][0] != '-') dir = a[i];
        else throw std::invalid_argument("new-program: unexpected " + a[i] + " (vcard new-program DIR [--model M])");
    }
    if (dir.empty()) throw std::invalid_argument("new-program: name the project's folder (vcard new-program DIR [--model M])");
    auto models = platform::Profile::card_models();
    // The model is checked here because it goes unexamined into the templates, where a wrong one
    // would show up only when the new project is built or run.
    if (std::find(models.begin(), models.end(), model) == models.end())
        throw std::invalid_argument("new-program: no card model " + model + " (vcard models lists them)");
    fs::path path = fs::path(dir).lexically_normal();
    // A trailing slash survives normalisation and leaves the path without a file name: for
    // "apps/hello/" the name is taken from the parent path, which gives hello. "apps/hello" gives
    // the same name directly.
    std::string name = (path.has_filename() ? path.filename() : path.parent_path().filename()).string();
    // The name serves as a file name, a CMake target and the start of the C++ function name in
    // MAIN, so it must be a valid identifier. "my-app" and "2048" are refused. An empty name fails
    // here before its first character is read.
    bool ok = !name.empty() && std::islower(static_cast<unsigned char>(name[0]));
    for (char c : name) ok = ok && (std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_');
    if (!ok)
        throw std::invalid_argument("new-program: the program is named after its folder: \"" + name +
                                    "\" is not a name of lower-case letters, digits and _ that begins with a letter");
    std::error_code ec;
    // A path that does not exist passes, and so does an empty folder. A plain file or a folder
    // with anything in it is refused, so no existing file is overwritten.
    if (fs::exists(path, ec) && !(fs::is_directory(path, ec) && fs::is_empty(path, ec)))
        throw std::invalid_argument("new-program: " + dir + " already exists and is not an empty folder; nothing written");
    // Missing parent folders are made too, and an existing empty folder is no error.
    fs::create_directories(path, ec);
    if (ec) throw std::runtime_error("cannot make the folder " + dir + ": " + ec.message());

    fs::path prefix = kit_prefix();
    // PREFIX_ARG stays empty for a build tree's vcard and for /usr and /usr/local, which CMake
    // searches by itself. A kit in /opt/kit gives " -DCMAKE_PREFIX_PATH=/opt/kit", without which
    // the README's command would not find it.
    std::map<std::string, std::string> values = {
        {"NAME", name}, {"MODEL", model}, {"VERSION", VORN_KIT_VERSION},
        {"PREFIX_ARG", prefix.empty() || prefix == "/usr" || prefix == "/usr/local" ? "" : " -DCMAKE_PREFIX_PATH=" + prefix.string()}};
    write(path / "CMakeLists.txt", filled(CMAKELISTS, values));
    write(path / (name + ".cpp"), filled(MAIN, values));
    write(path / "run_on_card.cmake", filled(RUN_ON_CARD, values));
    write(path / "README.md", filled(README, values));
    write(path / (name + ".yaml"), filled(SCENARIO, values));
    printf("%s: the program %s for a %s card (%s.cpp, CMakeLists.txt, run_on_card.cmake, %s.yaml, README.md)\n",
           dir.c_str(), name.c_str(), model.c_str(), name.c_str(), name.c_str());
    return 0;
}
