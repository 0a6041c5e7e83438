/*
 * Turns the YAML text of a scenario into a checked Scenario and words its steps and conditions for
 * messages. load_scenario() reads the file and hands it to parse_scenario(), which takes the
 * top-level keys itself and gives each item of the steps list to Reader::step(), which in turn
 * calls conditions(), picture() and the small value readers. The first problem found ends the
 * parse with an Error that starts with the path and, where it is known, the line. Nothing is run
 * here: key scripts are parsed only to refuse bad ones early, and golden files are named but not
 * opened. Checks that need both the steps and the declared lines come last, once both are read.
 */
#include "scenario/scenario.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/machine/keyboard.h"

namespace scenario {

namespace {

// Reads YAML nodes into plain values for one scenario file. Its only state is the path, used as
// the prefix of messages and as the base for relative file names. Each reader returns a valid
// value or leaves through an exception, so callers need no error checks of their own.
struct Reader {
    std::string path;

    [[noreturn]] void fail(const YAML::Node& n, const std::string& what) const {
        // yaml-cpp counts lines from 0. An undefined node has no place in the file; its 0 leaves
        // the line out of the message.
        int line = n.IsDefined() ? n.Mark().line + 1 : 0;
        throw Error(path + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what);
    }
    std::string text(const YAML::Node& n, const std::string& what) const {
        // Numbers and words such as true are scalars too and come back as written. A key left
        // blank is null, not a scalar, and is refused; a quoted empty string passes.
        if (!n.IsScalar()) fail(n, what + " is a text");
        return n.as<std::string>();
    }
    int number(const YAML::Node& n, const std::string& what) const {
        std::string s = text(n, what);
        char* end = nullptr;
        long v = strtol(s.c_str(), &end, 10);
        // *end refuses trailing characters, as in 12px. strtol stops at the limits of long when
        // the text overflows, so the range test catches that too and keeps the cast to int exact.
        if (s.empty() || *end || v < -1000000 || v > 1000000) fail(n, what + " is a whole number, not " + s);
        return int(v);
    }
    uint64_t duration(const YAML::Node& n, const std::string& what) const {
        try {
            return parse_duration(text(n, what));
        } catch (const std::invalid_argument& e) {
            // parse_duration() knows neither file nor line, so its complaint is wrapped here to
            // gain both.
            fail(n, what + ": " + e.what());
        }
    }
    Pairs pairs(const YAML::Node& n, const std::string& what) const {
        if (!n.IsMap()) fail(n, what + " is a map of names and values");
        Pairs out;
        for (auto it = n.begin(); it != n.end(); ++it) out.emplace_back(text(it->first, what), text(it->second, what));
        return out;
    }
    // The keys of a map, each one of `allowed`.
    void only(const YAML::Node& n, std::initializer_list<const char*> allowed, const std::string& what) const {
        // A misspelt key would otherwise be ignored without a word, and the scenario would test
        // less than it says. The failure is placed on the key's own line.
        for (auto it = n.begin(); it != n.end(); ++it) {
            std::string k = text(it->first, what);
            bool ok = false;
            for (const char* a : allowed) ok |= k == a;
            if (!ok) {
                std::string list;
                for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
                fail(it->first, what + " takes " + list + ", not " + k);
            }
        }
    }
    std::string beside(const std::string& name) const {
        // Names are taken from the scenario's folder, not the working directory: with path
        // tests/a.yaml, g.png becomes tests/g.png. Absolute names stay as they are, and so does a
        // name when the path has no slash.
        if (!name.empty() && name[0] == '/') return name;
        auto slash = path.rfind('/');
        return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
    }

    Region region(const YAML::Node& n) const {
        if (!n.IsSequence() || n.size() != 4) fail(n, "a region is [x, y, width, height] in LCD pixels");
        Region r{number(n[0], "x"), number(n[1], "y"), number(n[2], "width"), number(n[3], "height")};
        // Only the lower bounds are checked, since the size of the LCD is not known here; render()
        // clips what reaches past it.
        if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0) fail(n, "a region has x, y >= 0 and a width and height > 0");
        return r;
    }
    Picture picture(const YAML::Node& n) const {
        Picture p;
        if (n.IsScalar()) {
            p.golden = text(n, "a picture");
        } else if (n.IsMap()) {
            only(n, {"golden", "region", "tolerance"}, "a picture");
            if (!n["golden"]) fail(n, "a picture names its golden file (golden: NAME.png)");
            p.golden = text(n["golden"], "golden");
            if (n["region"]) p.region = region(n["region"]);
            if (n["tolerance"]) p.tolerance = number(n["tolerance"], "tolerance");
            if (p.tolerance < 0) fail(n["tolerance"], "tolerance is a number of pixels, 0 or more");
        } else {
            fail(n, "a picture is a golden file's name, or golden:, region: and tolerance:");
        }
        if (p.golden.empty()) fail(n, "a picture names its golden file");
        // golden keeps the name as written, for describe(); path is the one resolved against the
        // scenario's folder.
        p.path = beside(p.golden);
        return p;
    }

    // Gives one condition for each key of the map, in the map's order, except that within: gives
    // none and settings: gives one for each setting. The waiting flag picks the word used in
    // messages and whether within: is allowed.
    std::vector<Condition> conditions(const YAML::Node& n, bool waiting) const {
        std::vector<Condition> out;
        std::string what = waiting ? "wait" : "expect";
        if (n.IsScalar() && n.as<std::string>() == "exit") {
            Condition c;
            c.kind = Condition::EXIT;
            out.push_back(c);
            return out;
        }
        if (!n.IsMap()) fail(n, what + " is `exit` or a map of conditions");
        for (auto it = n.begin(); it != n.end(); ++it) {
            std::string k = text(it->first, what);
            YAML::Node v = it->second;
            Condition c;
            // The limit belongs to the step, and step() reads it from the same map, so here it is
            // only let through.
            if (k == "within") {
                if (!waiting) fail(it->first, "within: is a wait's limit; an expect is checked at once");
                continue;
            } else if (k == "console") {
                c.kind = Condition::CONSOLE, c.text = text(v, k);
            } else if (k == "output") {
                c.kind = Condition::OUTPUT, c.text = text(v, k);
            } else if (k == "notes") {
                c.kind = Condition::NOTES, c.text = text(v, k);
            } else if (k == "screen") {
                c.kind = Condition::SCREEN;
                if (v.IsMap()) {
                    only(v, {"text", "row", "col"}, "screen");
                    if (!v["text"]) fail(v, "screen: names its text (text:)");
                    c.text = text(v["text"], "text");
                    if (v["row"]) c.row = number(v["row"], "row");
                    if (v["col"]) c.col = number(v["col"], "col");
                    // Rows and columns count from 0, and a negative value stands for not given,
                    // which is also how describe() reads it. A column alone is refused: {text: OK,
                    // col: 5} says nothing of the row.
                    if (c.row >= 25 || c.col >= 80 || (c.col >= 0 && c.row < 0))
                        fail(v, "screen: row is 0 to 24 and col 0 to 79 (a col needs a row)");
                    if (c.row >= 0 && c.col < 0) c.col = -1;
                } else {
                    c.text = text(v, k);
                }
            } else if (k == "sent") {
                c.kind = Condition::SENT;
                if (!v.IsMap() || v.size() != 1) fail(v, "sent: is one line and its bytes: {com1: \"OK\"}");
                c.line = text(v.begin()->first, "line");
                // Checks only that such a line exists. Whether this scenario declares it is
                // checked at the end of parse_scenario(), because Reader does not see the list.
                if (!known_line(c.line)) fail(v, "sent: the line is com1 to com4 or scu, not " + c.line);
                c.text = text(v.begin()->second, "bytes");
            } else if (k == "picture") {
                c.kind = Condition::PICTURE, c.picture = picture(v);
            } else if (k == "exit") {
                c.kind = Condition::EXIT;
                std::string s = text(v, k);
                // true and any leave the code at its default, so they ask for no particular one.
                // Other words go through number(), so exit: false is an error and not a way to say
                // that the program still runs.
                if (s != "true" && s != "any") c.code = number(v, "exit");
            } else if (k == "time") {
                c.kind = Condition::TIME, c.time_ns = duration(v, k);
            } else if (k == "file") {
                c.kind = Condition::FILE;
                if (!v.IsMap()) fail(v, "file: is a map: name: and text:, equals: or absent: true");
                only(v, {"name", "text", "equals", "absent"}, "file");
                if (!v["name"]) fail(v, "file: names the file (name:)");
                c.name = text(v["name"], "name");
                // has_text is kept apart from the text so that text: "" still counts as a
                // condition on the contents.
                if (v["text"]) c.text = text(v["text"], "text"), c.has_text = true;
                if (v["equals"]) c.equals = beside(text(v["equals"], "equals"));
                if (v["absent"]) c.absent = text(v["absent"], "absent") == "true";
            } else if (k == "unit") {
                c.kind = Condition::UNIT;
                if (!v.IsMap()) fail(v, "unit: is a map: rom:, unit:, fsck: clean, file: and text: or equals:");
                only(v, {"rom", "unit", "fsck", "file", "text", "equals"}, "unit");
                if (v["rom"]) c.rom = number(v["rom"], "rom");
                if (v["unit"]) c.unit = number(v["unit"], "unit");
                if (v["fsck"]) {
                    if (text(v["fsck"], "fsck") != "clean") fail(v["fsck"], "fsck: is clean");
                    c.fsck = true;
                }
                if (v["file"]) c.name = text(v["file"], "file");
                if (v["text"]) c.text = text(v["text"], "text"), c.has_text = true;
                if (v["equals"]) c.equals = beside(text(v["equals"], "equals"));
                // fsck: can stand alone, but contents can only be compared for a named file.
                if ((c.has_text || !c.equals.empty()) && c.name.empty()) fail(v, "unit: text: and equals: need file:");
            } else if (k == "settings") {
                // Each setting becomes its own condition, so that describe() can name a single
                // one. The continue below skips the shared push_back, which would add a blank
                // condition.
                for (auto& [key, value] : pairs(v, k)) {
                    Condition s;
                    s.kind = Condition::SETTING, s.name = key, s.text = value;
                    out.push_back(s);
                }
                continue;
            } else {
                fail(it->first, what + ": no condition " + k + " (console, screen, output, sent, picture, exit, time, "
                                                               "notes, file, unit, settings)");
            }
            out.push_back(c);
        }
        // Reached with {}, with settings: {} and with a wait that holds only within:. Such a step
        // would have nothing to check.
        if (out.empty()) fail(n, what + " has no condition");
        return out;
    }

    // A step is a map with one key, and that key chooses the kind. Each branch fills only the
    // fields its kind uses.
    Step step(const YAML::Node& n) const {
        Step s;
        s.line_no = n.Mark().line + 1;
        if (!n.IsMap() || n.size() < 1) fail(n, "a step is keys:, pad:, set:, line:, wait:, expect: or lcd:");
        std::string k = text(n.begin()->first, "a step");
        YAML::Node v = n.begin()->second;
        // The one pair allowed is wait: with within: beside it, the form needed when the wait is
        // the bare word exit. k is the first key, so wait: has to be written before within:.
        if (n.size() > 1 && !(k == "wait" && n.size() == 2 && n["within"]))
            fail(n, "one step a list item (" + k + " has company)");
        if (k == "keys") {
            s.kind = Step::KEYS, s.text = text(v, k);
            try {
                // The result is dropped and the step keeps the text. Parsing now reports a bad
                // script with its line, before any step has run.
                platform::parse_key_script(s.text);
            } catch (const std::invalid_argument& e) {
                fail(v, std::string("keys: ") + e.what());
            }
        } else if (k == "pad") {
            s.kind = Step::PAD;
            std::string row, col, ms;
            if (v.IsSequence() && (v.size() == 2 || v.size() == 3)) {
                row = std::to_string(number(v[0], "row")), col = std::to_string(number(v[1], "col"));
                if (v.size() == 3) ms = std::to_string(duration(v[2], "time") / 1'000'000);
            } else if (v.IsMap()) {
                only(v, {"row", "col", "hold"}, "pad");
                if (!v["row"] || !v["col"]) fail(v, "pad: names row: and col:");
                row = std::to_string(number(v["row"], "row")), col = std::to_string(number(v["col"], "col"));
                if (v["hold"]) ms = std::to_string(duration(v["hold"], "hold") / 1'000'000);
            } else {
                fail(v, "pad: is [row, col], [row, col, time] or {row:, col:, hold:}");
            }
            // All the forms of pad: end up as one key script: [2, 3, 250ms] gives {pad:2,3:250}.
            // The time was divided down from nanoseconds to whole milliseconds, so 1500us becomes
            // 1. Without a time the second colon is left out.
            s.text = "{pad:" + row + "," + col + (ms.empty() ? "" : ":" + ms) + "}";
            try {
                platform::parse_key_script(s.text);
            } catch (const std::invalid_argument& e) {
                fail(v, std::string("pad: ") + e.what());
            }
        } else if (k == "set") {
            s.kind = Step::SET, s.sets = pairs(v, k);
            // rfind with position 0 tests for the prefix only, so adc.3 passes and my.adc.3 does
            // not. Values stay text.
            for (auto& [key, value] : s.sets)
                if (key != "temp" && key.rfind("adc.", 0) != 0)
                    fail(v, "set: takes adc.N and temp, not " + key);
        } else if (k == "line") {
            s.kind = Step::LINE;
            if (!v.IsMap() || v.size() != 1) fail(v, "line: is one line and its bytes: {com1: \"AT\\r\"}");
            s.line = text(v.begin()->first, "line");
            if (!known_line(s.line)) fail(v, "line: the line is com1 to com4 or scu, not " + s.line);
            s.text = text(v.begin()->second, "bytes");
        } else if (k == "wait" || k == "expect") {
            s.kind = k == "wait" ? Step::WAIT : Step::EXPECT;
            s.conditions = conditions(v, k == "wait");
            // The limit is settled in three steps, the later one winning: the default, a within:
            // inside the map, then a within: beside wait:. The IsMap test must come first, as
            // yaml-cpp throws when a scalar is indexed by a key.
            s.within_ns = DEFAULT_WITHIN_NS;
            if (v.IsMap() && v["within"]) s.within_ns = duration(v["within"], "within");
            if (n["within"]) s.within_ns = duration(n["within"], "within");
        } else if (k == "lcd") {
            s.kind = Step::LCD, s.picture = picture(v);
        } else {
            fail(n.begin()->first, "no step " + k + " (keys, pad, set, line, wait, expect, lcd)");
        }
        return s;
    }

    // A setting that ties the run to the wall clock, if any.
    std::string wall_clock(const Pairs& env) const {
        // Returns the offending setting as KEY=value for the message, or an empty string when
        // there is none. Any value that starts with tty: counts, whichever key holds it; VORN_PACE
        // passes only as virtual.
        for (auto& [k, v] : env) {
            if (k == "VORN_PACE" && v != "virtual") return k + "=" + v;
            if (v.rfind("tty:", 0) == 0) return k + "=" + v;
        }
        return "";
    }
};

}  // namespace

bool known_line(const std::string& n) { return n == "com1" || n == "com2" || n == "com3" || n == "com4" || n == "scu"; }

uint64_t parse_duration(const std::string& t) {
    char* end = nullptr;
    // strtod takes the number and all that remains must be the unit: 1.5s is 1.5 times 1e9, or
    // 1500000000 ns. A bare 2 and "2 s" with a space match no unit and are refused.
    double v = strtod(t.c_str(), &end);
    std::string unit = end ? end : "";
    double scale = unit == "s" ? 1e9 : unit == "ms" ? 1e6 : unit == "us" ? 1e3 : unit == "min" ? 60e9 : 0;
    // Written as !(v >= 0) so that NaN, which strtod accepts, fails along with negative numbers.
    // The upper bound also stops infinity, and keeps the largest result, 1e6 min or 6e16 ns, well
    // inside 64 bits.
    if (t.empty() || end == t.c_str() || scale == 0 || !(v >= 0) || v > 1e6)
        throw std::invalid_argument("'" + t + "' is not a time (2s, 250ms, 1.5s, 100us)");
    return uint64_t(std::llround(v * scale));
}

Scenario load_scenario(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Error(path + ": cannot read the file");
    std::ostringstream text;
    text << f.rdbuf();
    return parse_scenario(text.str(), path);
}

// The path need not be opened here: it serves for messages and as the base of relative names.
Scenario parse_scenario(const std::string& text, const std::string& path) {
    Reader r{path};
    YAML::Node doc;
    try {
        doc = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        throw Error(path + ":" + std::to_string(e.mark.line + 1) + ": not YAML: " + e.msg);
    }
    if (!doc.IsMap()) throw Error(path + ": a scenario is a map (card:, drive:, program:, args:, steps: ...)");
    r.only(doc, {"name", "card", "drive", "program", "args", "lines", "env", "time", "limit", "steps"}, "a scenario");
    Scenario s;
    s.path = path;
    auto slash = path.rfind('/');
    s.dir = slash == std::string::npos ? "." : path.substr(0, slash);
    s.name = doc["name"] ? r.text(doc["name"], "name") : path;
    // A key present but left blank is still defined in yaml-cpp, so a lone card: enters this block
    // and fails the map test instead of passing as absent.
    if (auto card = doc["card"]) {
        if (!card.IsMap()) r.fail(card, "card: is a map: model: and set:, or folder:");
        r.only(card, {"model", "set", "folder"}, "card");
        if (card["model"]) s.model = r.text(card["model"], "model");
        if (card["set"]) s.settings = r.pairs(card["set"], "card: set");
        if (card["folder"]) {
            if (card["model"] || card["set"]) r.fail(card, "card: is a model and settings, or a folder, not both");
            s.card_folder = r.beside(r.text(card["folder"], "folder"));
        }
    }
    if (auto drive = doc["drive"]) {
        if (!drive.IsMap())
            r.fail(drive, "drive: is a map of file names and their text (or {file: NAME}, {kit: NAME})");
        for (auto it = drive.begin(); it != drive.end(); ++it) {
            std::string name = r.text(it->first, "a drive file's name");
            // The test looks at the text alone, so a name such as a..b is refused along with ../b.
            if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos)
                r.fail(it->first, "a drive file's name stays inside the drive, not " + name);
            if (it->second.IsMap()) {
                r.only(it->second, {"file", "kit"}, "a drive file");
                // A kit file keeps its bare name, while file: is resolved against the scenario's
                // folder. The three kinds of content go to separate lists.
                if (it->second["kit"]) {
                    std::string k = r.text(it->second["kit"], "kit");
                    if (k.empty() || k.find('/') != std::string::npos) r.fail(it->second, "kit: is a file's name");
                    s.drive_kit.emplace_back(name, k);
                } else if (it->second["file"]) {
                    s.drive_copy.emplace_back(name, r.beside(r.text(it->second["file"], "file")));
                } else {
                    r.fail(it->second, "a drive file is its text, {file: NAME} or {kit: NAME}");
                }
            } else {
                s.drive_text.emplace_back(name, r.text(it->second, "a drive file's text"));
            }
        }
    }
    if (!doc["program"]) throw Error(path + ": the scenario names its program (program: NAME or a path)");
    s.program = r.text(doc["program"], "program");
    // A slash marks a path, taken from the scenario's folder; a bare name is kept unresolved.
    if (s.program.find('/') != std::string::npos) s.program = r.beside(s.program);
    if (auto args = doc["args"]) {
        // A single text is one argument and is not split at spaces: args: "-v log" gives one
        // entry.
        if (args.IsScalar()) s.args.push_back(r.text(args, "args"));
        else if (args.IsSequence())
            for (auto a : args) s.args.push_back(r.text(a, "an argument"));
        else r.fail(args, "args: is a list of arguments");
    }
    if (auto lines = doc["lines"]) {
        if (!lines.IsSequence()) r.fail(lines, "lines: is a list: [com1, scu]");
        for (auto l : lines) {
            std::string n = r.text(l, "a line");
            if (!known_line(n)) r.fail(l, "lines: com1 to com4 and scu, not " + n);
            s.lines.push_back(n);
        }
    }
    if (auto env = doc["env"]) {
        s.env = r.pairs(env, "env");
        static const std::set<std::string> allowed = {"VORN_FAULTS", "VORN_FLASH_FAIL", "VORN_SCU", "VORN_COM1",
                                                      "VORN_COM2", "VORN_COM3", "VORN_COM4", "VORN_PACE"};
        // The wall clock test below reads the same pairs, so a permitted key can still be refused
        // for its value.
        for (auto& [k, v] : s.env)
            if (!allowed.count(k))
                r.fail(env, "env: takes VORN_FAULTS, VORN_FLASH_FAIL, VORN_SCU, VORN_COM1..4, not " + k +
                                " (the scenario's own keys say the rest)");
        if (std::string w = r.wall_clock(s.env); !w.empty())
            throw Error(path + ": the scenario depends on the wall clock (" + w +
                        "): scenarios run on virtual time only");
    }
    if (auto t = doc["time"]) {
        s.time = r.text(t, "time");
        int y, mo, d, h, mi, se;
        // The six numbers serve only to check the form; the scenario keeps the text.
        if (sscanf(s.time.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se) != 6)
            r.fail(t, "time: is the card's clock at the start, YYYY-MM-DD HH:MM:SS (not the host's: a scenario "
                      "runs on virtual time only)");
    }
    if (doc["limit"]) s.limit_ns = r.duration(doc["limit"], "limit");
    auto steps = doc["steps"];
    if (!steps || !steps.IsSequence()) throw Error(path + ": the scenario has a list of steps (steps:)");
    for (auto st : steps) s.steps.push_back(r.step(st));
    // Runs after the steps are read, when their conditions can be held against s.lines. With
    // lines: [com1], a sent: on com2 is refused here, and the message carries the line of the
    // whole step, as a condition stores none.
    for (auto& st : s.steps)
        for (auto& c : st.conditions)
            if (c.kind == Condition::SENT && std::find(s.lines.begin(), s.lines.end(), c.line) == s.lines.end())
                throw Error(path + ":" + std::to_string(st.line_no) + ": sent: " + c.line +
                            " is not among the scenario's lines (lines: [" + c.line + "])");
    for (auto& st : s.steps)
        if (st.kind == Step::LINE && std::find(s.lines.begin(), s.lines.end(), st.line) == s.lines.end())
            throw Error(path + ":" + std::to_string(st.line_no) + ": line: " + st.line +
                        " is not among the scenario's lines (lines: [" + st.line + "])");
    return s;
}

std::string spelled(const std::string& text) {
    std::string out;
    // The byte must be unsigned: as a signed char, values from 128 up would be negative and fall
    // under c < 32. As it is they pass through unchanged, so UTF-8 text stays readable, while a
    // tab becomes \x09.
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '"') out += "\\\"";
        else if (c < 32 || c == 127) {
            char b[8];
            snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else out += char(c);
    }
    return out;
}

std::string Condition::describe() const {
    // Quoted, with control characters spelled, so that a description stays on one line.
    auto q = [](const std::string& t) { return "\"" + spelled(t) + "\""; };
    switch (kind) {
    case CONSOLE: return "console " + q(text);
    case SCREEN:
        return "screen " + q(text) + (row >= 0 ? " at row " + std::to_string(row) : "") +
               (col >= 0 ? " col " + std::to_string(col) : "");
    case OUTPUT: return "output " + q(text);
    case SENT: return "sent on " + line + " " + q(text);
    case PICTURE: return "picture " + picture.golden;
    // A negative code stands for any exit, so no number is shown.
    case EXIT: return code < 0 ? "exit" : "exit " + std::to_string(code);
    // to_string prints six decimals, so 1500000000 ns reads as 1.500000 s.
    case TIME: return "time " + std::to_string(double(time_ns) / 1e9) + " s";
    case NOTES: return "notes " + q(text);
    case FILE: return "file " + name;
    case UNIT: return "unit" + (name.empty() ? std::string() : " file " + name);
    case SETTING: return "setting " + name + "=" + text;
    }
    return "?";
}

std::string Step::describe() const {
    // Indexed by kind, so the order must follow the enumerators of Step; a new kind needs its word
    // at the same place, or the lookup gives a wrong name or runs past the end.
    static const char* names[] = {"keys", "pad", "set", "line", "wait", "expect", "lcd"};
    return std::string(names[kind]) + ", line " + std::to_string(line_no);
}

}  // namespace scenario
