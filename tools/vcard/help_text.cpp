/*
 * Turns Markdown help into plain text for a terminal and answers the long options for a program.
 * for_terminal goes line by line and treats code, table, heading and other lines differently;
 * table rows are held back until the table ends, because the column widths are known only then.
 * answer_long_option finds the program's page with markdown_of and prints it through for_terminal.
 * Nothing is kept between calls.
 */
#include "help_text.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "program_help.h"

namespace help {

const char* const KIT_VERSION = VORN_KIT_VERSION;

namespace {

std::string trim(const std::string& s) {
    // Only spaces are stripped, so a tab stays; a string of nothing but spaces gives an empty one.
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// `code` and **strong** as plain text; a backslash before a pipe in a table cell goes too.
std::string plain(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '`') continue;
        // The mark is two characters: this i++ and the loop's own step pass both. A single * is
        // text and stays.
        if (s.compare(i, 2, "**") == 0) { i++; continue; }
        if (s.compare(i, 2, "\\|") == 0) { out += '|'; i++; continue; }
        out += s[i];
    }
    return out;
}

bool is_table_row(const std::string& line) { return line.size() > 1 && line[0] == '|'; }

bool is_rule_row(const std::string& line) {
    return is_table_row(line) && line.find_first_not_of("|-: ") == std::string::npos;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string cell;
    for (size_t i = 1; i < row.size(); i++) {
        // The escaped pipe keeps its backslash here so that it does not end the cell; plain makes
        // it a bare pipe afterwards.
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') { cell += "\\|"; i++; continue; }
        if (row[i] == '|') { out.push_back(plain(trim(cell))); cell.clear(); continue; }
        cell += row[i];
    }
    // Text after the last pipe is a cell only when it is not blank, so "| a | b |" and "| a | b"
    // both give two cells.
    if (!trim(cell).empty()) out.push_back(plain(trim(cell)));
    return out;
}

constexpr size_t WIDTH = 80;

// Words filled into lines of at most WIDTH columns, each begun with indent.
std::string wrapped(const std::string& text, const std::string& indent) {
    std::istringstream words(text);
    std::string out, line;
    for (std::string w; words >> w;) {
        // The 1 is the space before the word: a line of 76 takes a word of 3 (80) but not one of 4
        // (81). A longer word than fits is not cut but gets a line of its own.
        if (!line.empty() && line.size() + 1 + w.size() > WIDTH) out += line + "\n", line.clear();
        line += (line.empty() ? indent : " ") + w;
    }
    return line.empty() ? out : out + line + "\n";
}

void put_table(const std::vector<std::string>& rows, std::string& out) {
    std::vector<std::vector<std::string>> table;
    std::vector<size_t> width;
    for (auto& r : rows) {
        if (is_rule_row(r)) continue;
        table.push_back(cells(r));
        for (size_t c = 0; c < table.back().size(); c++) {
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], table.back()[c].size());
        }
    }
    // An indent of 2, and 2 spaces after each column: widths 10 and 20 give 2 + 12 + 22 = 36.
    size_t total = 2;
    for (size_t w : width) total += w + 2;
    if (total > WIDTH && !table.empty()) {
        // Too wide for a terminal: each row a block, its first cell, then each other cell under
        // its column's name.
        const auto& head = table.front();
        // Row 0 holds the column names, used as labels below. Cell 0 exists in each row, since
        // rows of only pipes, dashes, colons and spaces were dropped above.
        for (size_t r = 1; r < table.size(); r++) {
            out += "  " + table[r][0] + "\n";
            for (size_t c = 1; c < table[r].size(); c++)
                if (!table[r][c].empty())
                    out += wrapped((c < head.size() ? head[c] + ": " : "") + table[r][c], "      ");
        }
        return;
    }
    for (auto& r : table) {
        std::string line = "  ";
        for (size_t c = 0; c < r.size(); c++) {
            line += r[c];
            if (c + 1 < r.size()) line += std::string(width[c] - r[c].size() + 2, ' ');
        }
        out += line + "\n";
    }
}

}  // namespace

const char* markdown_of(const std::string& name) {
    for (size_t i = 0; i < PROGRAM_HELP_COUNT; i++)
        if (name == PROGRAM_HELP[i].name) return PROGRAM_HELP[i].text;
    return nullptr;
}

std::string for_terminal(const std::string& markdown) {
    std::istringstream in(markdown);
    std::string line, out;
    std::vector<std::string> table;
    bool code = false;
    while (std::getline(in, line)) {
        // The first line that is no table row ends the table, so its output comes before that
        // line's own.
        if (!table.empty() && !is_table_row(line)) put_table(table, out), table.clear();
        if (line.rfind("```", 0) == 0) {
            code = !code;
            continue;
        }
        // Code skips plain, so backticks and stars in an example are printed as they are.
        if (code) {
            out += "  " + line + "\n";
        } else if (is_table_row(line)) {
            table.push_back(line);
        } else if (line.rfind("#", 0) == 0) {
            out += plain(trim(line.substr(line.find_first_not_of('#')))) + "\n";
        } else {
            out += plain(line) + "\n";
        }
    }
    // A table that ends the text has no line after it to set it off.
    if (!table.empty()) put_table(table, out);
    return out;
}

int answer_long_option(const char* name, int argc, char** argv) {
    if (argc != 2) return -1;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s (Vorn card kit) %s\n", name, KIT_VERSION);
        return 0;
    }
    if (std::strcmp(argv[1], "--help") != 0) return -1;
    if (const char* md = markdown_of(name))
        std::fputs(for_terminal(md).c_str(), stdout);
    else
        std::printf("%s: a program of the Vorn card kit (%s)\n", name, KIT_VERSION);
    return 0;
}

}  // namespace help
