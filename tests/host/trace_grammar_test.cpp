// The bus trace as a reader outside the kit sees it: every line of a run of
// each program matches one of the forms docs/virtual-card.md gives, and the
// JSON lines of the same run say the same, field by field.
#include <gtest/gtest.h>

#include <dirent.h>

#include <map>
#include <regex>
#include <sstream>

#include "kit_test.h"

namespace {

using Fields = std::map<std::string, std::string>;

// Turns the tables of the documentation into regular expressions and holds the traces of real
// program runs against them. documented_forms builds one expression per documented line; the test
// then makes a card for each entry in the programs folder, runs it with a text and a JSON trace,
// and pairs the two by line number. The fields captured from a text line, with escapes undone,
// must equal the map parse_json gets from its partner. Counts of the kinds met are kept across the
// programs and checked at the end.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The rows of the docs' table that starts with `head`, as cells.
std::vector<std::vector<std::string>> doc_table(const std::string& doc, const std::string& head) {
    std::vector<std::vector<std::string>> rows;
    size_t at = doc.find(head);
    // A missing heading gives no rows rather than an error; for the line forms, the minimum count
    // in documented_forms catches that.
    if (at == std::string::npos) return rows;
    auto lines = lines_of(doc.substr(at));
    // Index 0 is the heading and 1 the rule under it. The table ends at the first line that does
    // not start with a bar and a space.
    for (size_t i = 2; i < lines.size() && lines[i].rfind("| ", 0) == 0; i++) {
        std::vector<std::string> cells;
        std::string l = lines[i].substr(2);
        // With the leading bar gone, "`a` | b |" gives the cell "`a`" and leaves "b |". A cell
        // must not itself hold a bar between spaces, or it would be split.
        for (size_t bar; (bar = l.find(" | ")) != std::string::npos; l = l.substr(bar + 3)) cells.push_back(l.substr(0, bar));
        // The last cell still carries its closing space and bar, two characters.
        if (l.size() >= 2) cells.push_back(l.substr(0, l.size() - 2));
        for (auto& c : cells)
            if (c.size() >= 2 && c.front() == '`' && c.back() == '`') c = c.substr(1, c.size() - 2);
        rows.push_back(cells);
    }
    return rows;
}

// The name at fields[k] belongs to capture group k + 1 of the expression, so a pattern must add
// exactly one capturing group per field.
struct Form {
    std::string kind;
    std::regex re;
    std::vector<std::string> fields;
};

// The line forms of the docs as regular expressions, each field by its form.
std::vector<Form> documented_forms() {
    std::string doc = kit_test::read_file(std::string(SOURCE_DIR) + "/docs/virtual-card.md");
    std::map<std::string, std::string> form_of;
    for (auto& r : doc_table(doc, "| field | form | what it is |")) form_of[r.at(0)] = r.at(1);
    // Inner groups are written (?:...) so that they don't shift the numbering of the captured
    // fields. A bytes field may be empty; in text, a quote or backslash counts only with a
    // backslash before it.
    const std::map<std::string, std::string> pattern{
        {"hex2", "[0-9A-F]{2}"}, {"hex4", "[0-9A-F]{4}"},           {"hex5", "[0-9A-F]{5}"},
        {"hex8", "[0-9A-F]{8}"}, {"far", "[0-9A-F]{4}:[0-9A-F]{4}"}, {"bytes", "(?:[0-9A-F]{2}(?: [0-9A-F]{2})*)?"},
        {"word", "[^ ]+"},       {"text", "(?:[^\"\\\\]|\\\\.)*"}};
    std::vector<Form> forms;
    for (auto& r : doc_table(doc, "| kind | line |")) {
        Form f;
        f.kind = r.at(0);
        std::string line = r.at(1), re;
        for (size_t i = 0; i < line.size();) {
            // A < opens a field only if a > follows and the name between is made of lower-case
            // letters, digits and underscores. Otherwise it is an ordinary character of the line.
            size_t end = line[i] == '<' ? line.find('>', i) : std::string::npos;
            if (end != std::string::npos && end > i + 1 &&
                line.substr(i + 1, end - i - 1).find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") == std::string::npos) {
                std::string name = line.substr(i + 1, end - i - 1);
                // These two only record a failure and name the field; for an unknown form the at()
                // below then throws and ends the test.
                EXPECT_TRUE(form_of.count(name)) << name << " has no form in the field table";
                EXPECT_TRUE(pattern.count(form_of[name])) << name;
                re += "(" + pattern.at(form_of[name]) + ")";
                f.fields.push_back(name);
                i = end + 1;
            } else {
                // Characters with a meaning in regular expressions are escaped, so that brackets
                // and dots in the documented line stand for themselves.
                if (std::string("[]().*+?^$\\|{}").find(line[i]) != std::string::npos) re += '\\';
                re += line[i++];
            }
        }
        f.re = std::regex(re);
        forms.push_back(f);
    }
    // Guards against a table that was not found or was cut short.
    EXPECT_GE(forms.size(), 15u);
    return forms;
}

// Undoes the escapes of a text field: \x1B becomes the single byte 1B, \n and \a their control
// characters, and any other escaped character itself. A backslash must have a character after it,
// which the text pattern ensures for lines that matched.
std::string unescape(const std::string& t) {
    std::string o;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != '\\') {
            o += t[i];
            continue;
        }
        char c = t[++i];
        if (c == 'n') o += '\n';
        else if (c == 'a') o += '\a';
        else if (c == 'x') o += char(std::stoi(t.substr(i + 1, 2), nullptr, 16)), i += 2;
        else o += c;
    }
    return o;
}

// A flat JSON object of string values, as the trace writes it.
bool parse_json(const std::string& s, Fields& out) {
    size_t i = 0;
    // Reads one quoted string at i, appends it to v and leaves i just past the closing quote.
    auto str = [&](std::string& v) {
        if (s[i] != '"') return false;
        for (i++; i < s.size() && s[i] != '"'; i++) {
            if (s[i] != '\\') {
                v += s[i];
                continue;
            }
            char c = s[++i];
            if (c == 'u') v += char(std::stoi(s.substr(i + 1, 4), nullptr, 16)), i += 4;
            else if (c == 'n') v += '\n';
            else v += c;
        }
        // At the end of the input s[i] is the terminating zero, so an unclosed string gives false.
        return s[i++] == '"';
    };
    if (s.empty() || s[i++] != '{') return false;
    while (i < s.size() && s[i] != '}') {
        std::string k, v;
        // No spaces are accepted around colons or commas.
        if (!str(k) || s[i++] != ':' || !str(v)) return false;
        out[k] = v;
        if (s[i] == ',') i++;
    }
    // True only if the closing brace is the last character, so trailing text is refused.
    return i + 1 == s.size();
}

// Each kit program, run as a user would with a few keys and little time, with both traces.
struct ProgramRun {
    // Command-line arguments; for a program without an entry in special_runs both members are
    // empty.
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
};

std::map<std::string, ProgramRun> special_runs() {
    return {
        {"chipdisk", {{"/c0", "/n1", "/d0", "/fd"}, {}}},
        {"tinyterm", {{}, {{"VORN_COM1", "loopback"}}}},
        {"gfxdemo", {{}, {}}},
        {"addemo", {{}, {}}},
        {"romburn", {{"E000", "0000", "BIOS.BIN"}, {}}},
    };
}

// Takes each entry not starting with a dot as a program name, so anything else put in that folder
// would be run too. Sorted, because readdir gives no fixed order. A folder that can't be opened
// gives an empty list, which the test's minimum count catches.
std::vector<std::string> kit_programs() {
    std::vector<std::string> v;
    DIR* d = opendir((std::string(SOURCE_DIR) + "/programs").c_str());
    if (!d) return v;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') v.push_back(e->d_name);
    closedir(d);
    std::sort(v.begin(), v.end());
    return v;
}

TEST(TraceGrammar, EveryLineOfEveryProgramIsADocumentedFormAndItsJsonSaysTheSame) {
    auto forms = documented_forms();
    auto programs = kit_programs();
    ASSERT_GE(programs.size(), 25u);
    std::map<std::string, int> kinds_seen;
    for (const auto& name : programs) {
        std::string dir = kit_test::temp_dir("trace"), card = dir + "/card";
        // The model the program wants, as its note for a missing card names it.
        auto hint = kit_test::run_exe(name, {}, {{"VORN_CARD", card}});
        // The card folder does not exist yet, so a program that needs one names its model in the
        // message. Without such a hint QB10 is used. The offset 8 is the length of "--model " and
        // a model name has four characters.
        std::string model = "QB10";
        if (auto at = hint.err.find("--model "); at != std::string::npos) model = hint.err.substr(at + 8, 4);
        ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", model}).code, 0);
        ProgramRun run = special_runs()[name];
        // The file must be in place before the run, since romburn gets its name as an argument.
        if (name == "romburn") {
            ASSERT_EQ(kit_test::run_exe("vcard", {"bios", card, dir + "/BIOS.BIN"}).code, 0);  // on its drive C:
        }
        auto env = run.env;
        // Settings common to all runs, added after the program's own. The two paths in VORN_TRACE
        // make one run write both traces, so that their lines can be paired.
        for (auto kv : std::vector<std::pair<std::string, std::string>>{
                 {"VORN_CARD", card}, {"VORN_PC", dir + "/pc"}, {"VORN_QUIET", "1"}, {"VORN_BUDGET", "1"},
                 {"VORN_PACE", "virtual"}, {"VORN_TRACE", dir + "/run.trace," + dir + "/run.jsonl"},
                 {"VORN_DRIVE_C", dir}, {"VORN_KEYS", "{wait:100}y{enter}{wait:100}x{wait:100}{esc}{wait:100}{f9}{wait:100}q"}})
            env.push_back(kv);
        // The exit code is not checked, only shown if the trace is empty; what counts here is the
        // trace.
        auto r = kit_test::run_exe(name, run.args, env, "y\n");
        auto text = lines_of(kit_test::read_file(dir + "/run.trace"));
        auto json = lines_of(kit_test::read_file(dir + "/run.jsonl"));
        ASSERT_FALSE(text.empty()) << name << ": no trace (exit " << r.code << ") " << r.err;
        ASSERT_EQ(text.size(), json.size()) << name;
        std::map<std::string, Fields> parsed;  // a polling loop repeats its lines: each is read once
        for (size_t i = 0; i < text.size(); i++) {
            const std::string& l = text[i];
            auto known = parsed.find(l);
            if (known == parsed.end()) {
                Fields want;
                const Form* found = nullptr;
                std::smatch m;
                // regex_match must cover the whole line, so the forms need no anchors. Where
                // several would fit, the first in the documentation's order is taken.
                for (const auto& f : forms)
                    if (std::regex_match(l, m, f.re)) {
                        found = &f;
                        break;
                    }
                ASSERT_TRUE(found) << name << " line " << i + 1 << " is no documented form: " << l;
                // The kind is added to the captured fields because the JSON object carries it as
                // well.
                want["kind"] = found->kind;
                for (size_t k = 0; k < found->fields.size(); k++)
                    want[found->fields[k]] = found->fields[k] == "text" ? unescape(m[k + 1]) : std::string(m[k + 1]);
                known = parsed.emplace(l, want).first;
            }
            Fields got;
            ASSERT_TRUE(parse_json(json[i], got)) << name << ": " << json[i];
            // Whole maps are compared, so a missing or extra JSON field fails just as a wrong
            // value does.
            ASSERT_EQ(got, known->second) << name << " line " << i + 1 << ": " << l << "\n" << json[i];
            // Counted for repeated lines too, not only when a line is first parsed.
            kinds_seen[known->second["kind"]]++;
        }
    }
    // The runs between them show every kind but the flash's failed pages.
    for (const char* k : {"in", "out", "int", "call", "dos write", "fw", "flash", "flash page", "vec", "rom check", "rom"})
        EXPECT_GT(kinds_seen[k], 0) << k;
}

}  // namespace
