/*
 * Turns shader templates into assembled Direct3D 9 shaders, one per flag word and shader model of
 * a family, and writes them out as C++ source. ReadManifest fills the families, BuildFamily walks
 * their flag words and models, and ExpandVariant does the work for one pair. Within ExpandVariant
 * the Expander resolves directives and expressions into plain lines, declarations then become
 * registers, symbols are replaced in the body, and the text is assembled and checked. Each
 * expanded line keeps its file and line number to the end, so a fault found late still names the
 * template line. WriteSources runs last, over the finished families. Functions returning bool stop
 * at the first fault and describe it in Error.
 */
#include "tools/shadergen/ShaderGen.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "fendrix/shaders/FdxGeneratedShader.h"
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderValidator.h"

namespace shadergen {

namespace sh = platform::d3d9::shader;

namespace {

// One line of template text with the place it was read from. The place survives includes, loops
// and substitution, so messages point at the template and not at the expanded text.
struct Line {
    std::string text;
    std::string file;
    int line = 0;
};

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) {
        ++a;
    }
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) {
        --b;
    }
    return s.substr(a, b - a);
}

// Parts are trimmed, and an empty part between two separators is kept: "a,,b" gives three parts.
// Empty text gives no parts at all, and a trailing separator adds none.
std::vector<std::string> Split(const std::string& s, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, separator)) {
        parts.push_back(Trim(part));
    }
    return parts;
}

std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> words;
    std::istringstream in(s);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// The result is false in all cases, so a caller can record the fault and leave with a single
// return statement.
bool Fail(Error& error, const std::string& file, int line, const std::string& message)
{
    error.file = file;
    error.line = line;
    error.message = message;
    return false;
}

// Appends to lines, numbering from 1. False means the file could not be opened; an empty file
// succeeds and adds nothing.
bool ReadLines(const std::string& path, std::vector<Line>& lines)
{
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        lines.push_back({text, path, ++number});
    }
    return true;
}

// Base 0 lets the prefix choose the radix: "0x1F" is 31, "31" is 31 and "037" is also 31. The
// whole text must be a number that fits 32 bits; value is left alone on failure.
bool ParseNumber(const std::string& text, uint32_t& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (*end != 0 || v > 0xFFFFFFFFul) {
        return false;
    }
    value = uint32_t(v);
    return true;
}

// ---------------------------------------------------------------------------
// Integer expressions of the directives and of {expr}.

class Expression {
public:
    // Keeps references to both arguments, so the text and the name map must outlive the object. A
    // temporary map is fine as long as Evaluate is called in the same full expression.
    Expression(const std::string& text, const std::map<std::string, int64_t>& names) : text_(text), names_(names) {}

    // Recursive descent, one method per precedence level. From loosest to tightest: Or, And,
    // BitOr, BitAnd, Compare, Sum, Product, Unary. As in C, comparison binds tighter than '&', so
    // "FLAGS & 4 == 4" means FLAGS & (4 == 4) and needs parentheses to test a bit. The value may
    // have been written even when the result is false.
    bool Evaluate(int64_t& value, std::string& message)
    {
        pos_ = 0;
        if (!Or(value)) {
            message = message_;
            return false;
        }
        // Text left over after a full expression is an error: "3 4" parses the 3 and then fails on
        // the "4".
        Skip();
        if (pos_ != text_.size()) {
            message = "unexpected '" + text_.substr(pos_) + "' in expression";
            return false;
        }
        return true;
    }

private:
    // The name at the position, empty when there is none; the position
    // moves past it.
    std::string Name()
    {
        const size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }
    void Skip()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
    }
    // Leading blanks are skipped even when the operator does not match; that is harmless, since
    // the parser never gives meaning to blanks. On a match the position moves past the operator.
    bool Accept(const char* op)
    {
        Skip();
        const size_t n = std::char_traits<char>::length(op);
        if (text_.compare(pos_, n, op) != 0) {
            return false;
        }
        // '&' must not take the first half of '&&', nor '<' of '<='.
        if (n == 1 && pos_ + 1 < text_.size()) {
            const char next = text_[pos_ + 1];
            if ((op[0] == '&' && next == '&') || (op[0] == '|' && next == '|') || (op[0] == '<' && next == '=') ||
                (op[0] == '>' && next == '=') || (op[0] == '!' && next == '=')) {
                return false;
            }
        }
        pos_ += n;
        return true;
    }
    // Both sides are parsed and evaluated in full, without short circuit, because parsing and
    // evaluation are one pass. A right-hand side that names an unknown flag or divides by zero
    // therefore fails even when the left side already decides the result. A lone operand passes
    // through unchanged; the result becomes 0 or 1 once an "||" is applied.
    bool Or(int64_t& v)
    {
        if (!And(v)) {
            return false;
        }
        while (Accept("||")) {
            int64_t r;
            if (!And(r)) {
                return false;
            }
            v = (v || r) ? 1 : 0;
        }
        return true;
    }
    // Evaluates both sides like Or. "defined(X) && X" fails with an unknown flag when X is not
    // set, so such a test needs a value for X in the names.
    bool And(int64_t& v)
    {
        if (!BitOr(v)) {
            return false;
        }
        while (Accept("&&")) {
            int64_t r;
            if (!BitOr(r)) {
                return false;
            }
            v = (v && r) ? 1 : 0;
        }
        return true;
    }
    bool BitOr(int64_t& v)
    {
        if (!BitAnd(v)) {
            return false;
        }
        while (Accept("|")) {
            int64_t r;
            if (!BitAnd(r)) {
                return false;
            }
            v |= r;
        }
        return true;
    }
    bool BitAnd(int64_t& v)
    {
        if (!Compare(v)) {
            return false;
        }
        while (Accept("&")) {
            int64_t r;
            if (!Compare(r)) {
                return false;
            }
            v &= r;
        }
        return true;
    }
    // Equality and ordering share one level and group from the left, unlike C, where ordering
    // binds tighter. "3 > 2 > 1" becomes 1 > 1, which is 0.
    bool Compare(int64_t& v)
    {
        if (!Sum(v)) {
            return false;
        }
        for (;;) {
            int op = 0;
            if (Accept("==")) op = 1;
            else if (Accept("!=")) op = 2;
            else if (Accept("<=")) op = 3;
            else if (Accept(">=")) op = 4;
            else if (Accept("<")) op = 5;
            else if (Accept(">")) op = 6;
            else return true;
            int64_t r;
            if (!Sum(r)) {
                return false;
            }
            switch (op) {
            case 1: v = v == r; break;
            case 2: v = v != r; break;
            case 3: v = v <= r; break;
            case 4: v = v >= r; break;
            case 5: v = v < r; break;
            default: v = v > r; break;
            }
        }
    }
    // Loops instead of recursing on the right side so that subtraction groups from the left: 7 - 2
    // - 1 is 4, not 6.
    bool Sum(int64_t& v)
    {
        if (!Product(v)) {
            return false;
        }
        for (;;) {
            const bool add = Accept("+");
            if (!add && !Accept("-")) {
                return true;
            }
            int64_t r;
            if (!Product(r)) {
                return false;
            }
            v = add ? v + r : v - r;
        }
    }
    // Groups from the left like Sum. Division is C++ integer division and truncates toward zero,
    // so -7 / 2 is -3.
    bool Product(int64_t& v)
    {
        if (!Unary(v)) {
            return false;
        }
        for (;;) {
            int op = 0;
            if (Accept("*")) op = 1;
            else if (Accept("/")) op = 2;
            else if (Accept("%")) op = 3;
            else return true;
            int64_t r;
            if (!Unary(r)) {
                return false;
            }
            // Zero must be caught before the operation, since integer division by zero is
            // undefined in C++ and could end the tool instead of reporting a template line.
            if (op != 1 && r == 0) {
                message_ = "division by zero in expression";
                return false;
            }
            v = op == 1 ? v * r : op == 2 ? v / r : v % r;
        }
    }
    // Prefix operators, parentheses, numbers, defined() and names. The prefixes call Unary again,
    // so they stack ("!!X") and bind tighter than any binary operator: -2 * 3 is (-2) * 3.
    bool Unary(int64_t& v)
    {
        if (Accept("!")) {
            if (!Unary(v)) {
                return false;
            }
            v = !v;
            return true;
        }
        if (Accept("-")) {
            if (!Unary(v)) {
                return false;
            }
            v = -v;
            return true;
        }
        Skip();
        if (Accept("(")) {
            if (!Or(v)) {
                return false;
            }
            if (!Accept(")")) {
                message_ = "missing ')' in expression";
                return false;
            }
            return true;
        }
        // The scan takes letters as well as digits, so "0x1F" reaches ParseNumber whole and a slip
        // such as "12ab" is reported as one bad number. A sign is not part of the number; the '-'
        // case above handles it.
        if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            size_t end = pos_;
            while (end < text_.size() && std::isalnum(static_cast<unsigned char>(text_[end]))) {
                ++end;
            }
            uint32_t number;
            if (!ParseNumber(text_.substr(pos_, end - pos_), number)) {
                message_ = "bad number '" + text_.substr(pos_, end - pos_) + "'";
                return false;
            }
            v = number;
            pos_ = end;
            return true;
        }
        if (pos_ < text_.size() && (std::isalpha(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
            const std::string name = Name();
            if (name == "defined") {
                // defined(NAME): whether a program has set the name, so that
                // an include can offer what only some programs want.
                if (!Accept("(")) {
                    message_ = "defined needs '(NAME)'";
                    return false;
                }
                Skip();
                // Tests whether the name is present, not its value. The names FlagNames fills in
                // count as defined even when their flag is off and their value is 0.
                v = names_.count(Name()) ? 1 : 0;
                if (!Accept(")")) {
                    message_ = "defined needs '(NAME)'";
                    return false;
                }
                return true;
            }
            const auto found = names_.find(name);
            // An unknown name is an error instead of zero, so a misspelt flag cannot quietly
            // switch off a branch.
            if (found == names_.end()) {
                message_ = "unknown flag '" + name + "'";
                return false;
            }
            v = found->second;
            return true;
        }
        message_ = "expression expected";
        return false;
    }

    const std::string& text_;
    const std::map<std::string, int64_t>& names_;
    size_t pos_ = 0;
    // The innermost failing method sets this, and the outer levels just pass false upward, so the
    // message describes the first fault met.
    std::string message_;
};

// ---------------------------------------------------------------------------
// Directive expansion.

class Expander {
public:
    // The names are taken by value: #set and #for change this object's copy, and one variant's
    // names cannot reach the next. The error is kept by reference and must outlive the object.
    Expander(const std::string& programs, std::map<std::string, int64_t> names, Error& error)
        : programs_(programs), names_(std::move(names)), error_(error)
    {
    }

    // Appends the expanded form of lines to out, calling itself for includes and, through For, for
    // loop bodies. The names are shared by all these calls, so a #set in an include stays in force
    // for the lines after the include. The condition stack is local to each call, so an #if must
    // be closed in the same file or loop body that opens it.
    bool Run(const std::vector<Line>& lines, std::vector<Line>& out, int depth = 0)
    {
        // Stops a file that includes itself, directly or in a circle. Loops pass their depth on
        // unchanged, so only includes count toward the limit.
        if (depth > 16) {
            return Fail(error_, lines.empty() ? "" : lines[0].file, lines.empty() ? 0 : lines[0].line,
                        "includes nest too deep");
        }
        // State of one open #if. Active: lines of the present branch are kept. Taken: some branch
        // of the chain has already been chosen. Parent: the surrounding text was active when the
        // #if was met, without which no branch may be. SeenElse: a further #elif or #else is an
        // error.
        struct Condition {
            bool active;
            bool taken;
            bool parent;
            bool seenElse;
        };
        std::vector<Condition> stack;
        auto active = [&] { return stack.empty() || stack.back().active; };
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            const std::string text = Trim(line.text);
            if (text.rfind("#if ", 0) == 0 || text.rfind("#elif ", 0) == 0) {
                const bool isIf = text[1] == 'i' && text[2] == 'f';
                int64_t value = 0;
                const bool parent = isIf ? active() : (stack.empty() ? false : stack.back().parent);
                if (!isIf && (stack.empty() || stack.back().seenElse)) {
                    return Fail(error_, line.file, line.line, "#elif without #if");
                }
                // An #elif counts only while no earlier branch was taken. In the chain 0, 1, 1 the
                // second branch is taken, and the third stays inactive although its value is 1.
                const bool evaluate = parent && (isIf || !stack.back().taken);
                // The condition is computed in skipped text as well, so a syntax error or unknown
                // name there fails the variant too. The value has no effect in that case, because
                // the states below also test the parent and the taken mark.
                if (!Evaluate(text.substr(isIf ? 4 : 6), line, value)) {
                    return false;
                }
                if (isIf) {
                    // Under an inactive parent, parent is stored as false, which keeps all later
                    // #elif and #else branches of this block off as well.
                    stack.push_back({parent && value != 0, parent && value != 0, parent, false});
                } else {
                    stack.back().active = evaluate && value != 0;
                    stack.back().taken = stack.back().taken || stack.back().active;
                }
                continue;
            }
            // Must match the whole trimmed line. A trailing comment after #else or #endif makes
            // the line an unknown directive.
            if (text == "#else") {
                if (stack.empty() || stack.back().seenElse) {
                    return Fail(error_, line.file, line.line, "#else without #if");
                }
                // Uses the stored parent, not active(), because the top of the stack still
                // describes the branch being closed.
                stack.back().active = stack.back().parent && !stack.back().taken;
                stack.back().taken = true;
                stack.back().seenElse = true;
                continue;
            }
            if (text == "#endif") {
                if (stack.empty()) {
                    return Fail(error_, line.file, line.line, "#endif without #if");
                }
                stack.pop_back();
                continue;
            }
            if (text.rfind("#for ", 0) == 0) {
                // Body up to the matching #endfor.
                int nesting = 1;
                size_t end = i + 1;
                for (; end < lines.size(); ++end) {
                    const std::string t = Trim(lines[end].text);
                    if (t.rfind("#for ", 0) == 0) {
                        ++nesting;
                    } else if (t == "#endfor" && --nesting == 0) {
                        break;
                    }
                }
                if (end == lines.size()) {
                    return Fail(error_, line.file, line.line, "#for without #endfor");
                }
                // In an inactive block the body is skipped as a whole, and neither its directives
                // nor the loop bounds are looked at. In an active one the body is copied with its
                // file and line numbers, so a fault inside the loop still names the right line.
                if (active() && !For(line, text.substr(5), {lines.begin() + long(i) + 1, lines.begin() + long(end)},
                                     out, depth)) {
                    return false;
                }
                // Leaves i on the #endfor; the loop's own increment then steps past it.
                i = end;
                continue;
            }
            if (text == "#endfor") {
                return Fail(error_, line.file, line.line, "#endfor without #for");
            }
            if (text.rfind("#set ", 0) == 0) {
                // "#set NAME expr": a name the includes test with defined().
                if (!active()) {
                    continue;
                }
                const std::vector<std::string> parts = Words(text.substr(5));
                if (parts.empty() || !(std::isalpha(static_cast<unsigned char>(parts[0][0])) || parts[0][0] == '_')) {
                    return Fail(error_, line.file, line.line, "#set needs a name");
                }
                // What follows the name is the expression, cut from the trimmed text so that its
                // inner spacing does not matter. "#set STAGES 2 * 2" stores 4, and "#set STAGES"
                // alone stores 1.
                const std::string rest = Trim(text.substr(5)).substr(parts[0].size());
                int64_t value = 1;
                if (!Trim(rest).empty() && !Evaluate(rest, line, value)) {
                    return false;
                }
                // Replaces an earlier value of the same name, including a feature flag's, for all
                // lines expanded after this one.
                names_[parts[0]] = value;
                continue;
            }
            if (text.rfind("#include", 0) == 0) {
                if (!active()) {
                    continue;
                }
                const size_t a = text.find('"');
                const size_t b = text.rfind('"');
                if (a == std::string::npos || b <= a) {
                    return Fail(error_, line.file, line.line, "#include needs a quoted name");
                }
                std::vector<Line> included;
                // Paths are relative to the programs directory, also for an include inside an
                // include, and not to the including file.
                const std::string path = programs_ + "/" + text.substr(a + 1, b - a - 1);
                if (!ReadLines(path, included)) {
                    return Fail(error_, line.file, line.line, "cannot read include '" + path + "'");
                }
                if (!Run(included, out, depth + 1)) {
                    return false;
                }
                continue;
            }
            // Comes before the active test, so a misspelt directive is reported even inside a
            // skipped #if branch. Otherwise a mistyped #endif could swallow the rest of the file
            // silently.
            if (!text.empty() && text[0] == '#') {
                return Fail(error_, line.file, line.line, "unknown directive '" + text + "'");
            }
            if (!active()) {
                continue;
            }
            // Copying the whole line keeps file and number; just the text is then rewritten.
            Line expanded = line;
            if (!Substitute(line, expanded.text)) {
                return false;
            }
            out.push_back(expanded);
        }
        if (!stack.empty()) {
            // The stack can hold an entry only if some line pushed it, so lines is not empty here.
            const Line& last = lines.back();
            return Fail(error_, last.file, last.line, "#if without #endif");
        }
        return true;
    }

private:
    // Evaluates against the names as they are at this moment and, on failure, attaches the line to
    // the message.
    bool Evaluate(const std::string& text, const Line& line, int64_t& value)
    {
        std::string message;
        Expression expression(text, names_);
        if (!expression.Evaluate(value, message)) {
            return Fail(error_, line.file, line.line, message);
        }
        return true;
    }

    // Both bounds are inclusive and are evaluated once, before the loop name is set. With N = 0,
    // "i in 0..N-1" becomes 0..-1 and the body is not expanded at all; with N = 3 it is expanded
    // for 0, 1 and 2.
    bool For(const Line& line, const std::string& head, const std::vector<Line>& body, std::vector<Line>& out,
             int depth)
    {
        // "i in A..B"
        const size_t in = head.find(" in ");
        const size_t dots = head.find("..");
        if (in == std::string::npos || dots == std::string::npos || dots < in) {
            return Fail(error_, line.file, line.line, "#for needs 'name in A..B'");
        }
        const std::string name = Trim(head.substr(0, in));
        int64_t first = 0, last = 0;
        if (!Evaluate(head.substr(in + 4, dots - in - 4), line, first) ||
            !Evaluate(head.substr(dots + 2), line, last)) {
            return false;
        }
        // Remembers an outer value of the same name, so that a nested loop reusing it, or a loop
        // named like a flag, does not leave its counter behind.
        const auto saved = names_.find(name) != names_.end() ? std::optional<int64_t>(names_[name]) : std::nullopt;
        for (int64_t v = first; v <= last; ++v) {
            // Set afresh from v on each pass, so a #set of the loop name inside the body cannot
            // change how many passes are made.
            names_[name] = v;
            if (!Run(body, out, depth)) {
                return false;
            }
        }
        if (saved) {
            names_[name] = *saved;
        } else {
            // The name did not exist before the loop. Erasing it makes a use after the loop an
            // unknown flag instead of the last counter value.
            names_.erase(name);
        }
        return true;
    }

    // Replaces each {expr} by its decimal value, then hands the line to Indices. With i = 2,
    // "$uv{i}" becomes "$uv2", so loops can build symbol and register names. Braces go first, so
    // they may also stand inside an index.
    bool Substitute(const Line& line, std::string& text)
    {
        std::string result;
        size_t pos = 0;
        for (;;) {
            const size_t open = text.find('{', pos);
            if (open == std::string::npos) {
                break;
            }
            const size_t close = text.find('}', open);
            if (close == std::string::npos) {
                return Fail(error_, line.file, line.line, "'{' without '}'");
            }
            int64_t value = 0;
            if (!Evaluate(text.substr(open + 1, close - open - 1), line, value)) {
                return false;
            }
            // Copies the text before the brace and then the number. Positions refer to the
            // untouched text, which is replaced after the loop, so a result is not scanned for
            // braces again.
            result += text.substr(pos, open - pos) + std::to_string(value);
            pos = close + 1;
        }
        text = result + text.substr(pos);
        return Indices(line, text);
    }

    // Register indices $name[expr] take the loop variables of their line:
    // the offset is evaluated here, the symbol later.
    bool Indices(const Line& line, std::string& text)
    {
        // With i = 3, "$lights[i*2+1]" becomes "$lights[7]". This has to happen during expansion,
        // since the loop variables are gone when ExpandVariant assigns registers.
        std::string result;
        size_t pos = 0;
        for (;;) {
            const size_t dollar = text.find('$', pos);
            if (dollar == std::string::npos) {
                break;
            }
            size_t end = dollar + 1;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
                ++end;
            }
            // A name without a bracket directly after it is copied as it is; ExpandVariant
            // resolves it later.
            if (end >= text.size() || text[end] != '[') {
                result += text.substr(pos, end - pos);
                pos = end;
                continue;
            }
            const size_t close = text.find(']', end);
            if (close == std::string::npos) {
                return Fail(error_, line.file, line.line, "'[' without ']'");
            }
            std::string inside = Trim(text.substr(end + 1, close - end - 1));
            std::string prefix;
            // A relative index keeps its address component, and the rest is folded to one number:
            // with i = 2, "a0.x + i*3" becomes "a0.x + 6". The first four characters are the
            // register and component.
            if (inside.rfind("a0.", 0) == 0) {
                prefix = inside.substr(0, 4) + " + ";
                inside = Trim(inside.substr(4));
                if (!inside.empty() && inside[0] == '+') {
                    inside = Trim(inside.substr(1));
                }
                // A bare "a0.x" gets an offset of 0, because an empty expression would fail to
                // evaluate.
                if (inside.empty()) {
                    inside = "0";
                }
            }
            int64_t value = 0;
            if (!Evaluate(inside, line, value)) {
                return false;
            }
            result += text.substr(pos, end - pos) + "[" + prefix + std::to_string(value) + "]";
            pos = close + 1;
        }
        text = result + text.substr(pos);
        return true;
    }

    std::string programs_;
    // Flag values, #set names and live loop variables in one map; the latest assignment wins.
    std::map<std::string, int64_t> names_;
    Error& error_;
};

// ---------------------------------------------------------------------------
// Declarations and register allocation.

struct Symbol {
    // What a declared name stands for; it decides whether the body text is replaced by a constant
    // register or by reg, and whether an index is resolved.
    enum Kind { Const, Sampler, Literal, In, Out } kind = Const;
    // First constant register, or the sampler number. Inputs and outputs leave it at 0 and use reg
    // instead.
    int first = 0;
    int count = 1;
    std::string reg;  // register text of inputs and outputs
    // The family's table entry this symbol fills, taken from "table="; empty when no entry is
    // given.
    std::string entry;
    bool fixed = false;
    // Points into the expanded lines of ExpandVariant and is valid only while that vector lives
    // unchanged.
    const Line* origin = nullptr;
};

// Splits trailing digits from the usage name: "texcoord3" gives texcoord and 3, and "color" gives
// color and 0. The result is false for a usage not in the list, though both outputs are written by
// then.
bool ParseSemantic(const std::string& text, std::string& usage, int& index)
{
    size_t end = text.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    usage = text.substr(0, end);
    index = end < text.size() ? std::atoi(text.c_str() + end) : 0;
    static const char* known[] = {"position", "blendweight", "blendindices", "normal", "texcoord",
                                  "tangent",  "binormal",    "color",        "fog",    "psize"};
    return std::find_if(std::begin(known), std::end(known), [&](const char* k) { return usage == k; }) !=
           std::end(known);
}

// What the declarations of one variant produce. Header and headerOrigin grow together, entry for
// entry, so that an assembler fault in a header line can be traced back to its declaration.
struct Variant {
    std::map<std::string, Symbol> symbols;
    std::vector<std::string> header;       // dcl and def lines
    std::vector<const Line*> headerOrigin;
};

std::map<std::string, int64_t> EffectFlagNames(const Family& family, uint32_t flags)
{
    std::map<std::string, int64_t> names;
    // Ignored flags are cleared before any name is derived. Two words that differ just in those
    // flags get the same names and therefore the same text.
    flags &= ~family.effectIgnore;
    if (family.kind == 0) {
        // The shape is a field with several values, so it is compared as a whole; testing single
        // bits could make two shapes appear set at once.
        const uint32_t shape = flags & FdxVsShapeMask;
        names["BILLBOARD"] = shape == FdxVsBillboard;
        names["SPLINT"] = shape == FdxVsSplint;
        names["SPARK"] = shape == FdxVsSpark;
        names["PLATE"] = shape == FdxVsPlate;
        names["LIGHTING"] = (flags & FdxVsLighting) != 0;
        names["NORMAL_MAPPING"] = (flags & FdxVsNormalMapping) != 0;
        names["ANIMATED"] = (flags & FdxVsAnimated) != 0;
        names["OPTIMIZED_VERTEX"] = (flags & FdxVsOptimizedVertex) != 0;
        names["WRAP_PHASE_VARIANCE"] = (flags & FdxVsWrapPhaseVariance) != 0;
        names["WORLD_COORDINATES"] = (flags & FdxVsWorldCoordinates) != 0;
        names["FOG"] = (flags & FdxVsFog) != 0;
    } else {
        const uint32_t points = flags & FdxPsPointMask;
        names["ANIMATED"] = (flags & FdxPsAnimated) != 0;
        names["NORMAL_MAPPING"] = (flags & FdxPsNormalMapping) != 0;
        names["EXTENDED_FOG"] = (flags & FdxPsExtendedFog) != 0;
        // The point field becomes a count for use in loops and comparisons; a value other than the
        // three listed gives 0.
        names["POINTS"] = points == FdxPsPointX1 ? 1 : points == FdxPsPointX2 ? 2 : points == FdxPsPointX3 ? 3 : 0;
    }
    names["MODEL"] = 30;
    return names;
}

// Defines the same names for vertex and pixel families, with 0 for those that do not apply. A
// shared include can thus test any of them without an unknown-flag error. The same bit can mean
// different things by kind: 16 is CUSTOM in a vertex word and POINT_ONLY in a pixel word.
std::map<std::string, int64_t> FlagNames(const Family& family, uint32_t flags, uint16_t model)
{
    if (family.effect) {
        return EffectFlagNames(family, flags);
    }
    std::map<std::string, int64_t> names;
    const bool vs = family.kind == 0;
    names["SKIN_SOFT"] = vs && (flags & 1);
    names["SKIN_RIGID"] = vs && (flags & 2);
    names["SHADOWMAP"] = vs && (flags & 4);
    names["VOLFOG"] = vs && (flags & 8);
    names["CUSTOM"] = vs ? (flags & 16) != 0 : (flags & 64) != 0;
    uint32_t lights = 0;
    if (!vs) {
        // The low four bits of a pixel word form a light setup, not four separate flags. For the
        // word 0x13 the low bits are 3, so LIGHTS is 4, and bit 16 sets POINT_ONLY. Setup 0 still
        // means two lights. These setups must agree with the ones FamilyWords accepts.
        static const uint32_t masks[5] = {0, 1, 3, 7, 15};
        static const uint32_t counts[5] = {2, 3, 4, 6, 8};
        for (int i = 0; i < 5; ++i) {
            if ((flags & 15) == masks[i]) {
                lights = counts[i];
            }
        }
    }
    names["LIGHTS"] = lights;
    names["POINT_ONLY"] = !vs && (flags & 16);
    names["LOW_QUALITY"] = !vs && (flags & 32);
    names["MODEL"] = model == 0x200 ? 20 : 30;
    return names;
}

// Transforms the position by the three registers from $view[0] and then by the four from $view[3].
// The constant is fixed at c0 and names no table entry, so this text is valid for a family with
// any entry list.
const char* kVertexPlaceholder =
    ".const view 11 fixed=c0\n"
    ".in pos position0\n"
    ".out hpos position0\n"
    "m4x3 r0.xyz, $pos, $view[0]\n"
    "mov r0.w, $pos.w\n"
    "m4x4 $hpos, r0, $view[3]\n";

// Paints one flat colour and reads no input, constant table or sampler, so it too fits any family.
const char* kPixelPlaceholder =
    ".literal magenta 1 0 1 1\n"
    ".out colour color0\n"
    "mov $colour, $magenta\n";

}  // namespace

// One family per line, with '#' starting a comment and blank lines ignored. Families are appended
// as they pass, so after a failure the earlier ones are still in the list.
bool ReadManifest(const std::string& path, std::vector<Family>& families, Error& error)
{
    std::vector<Line> lines;
    if (!ReadLines(path, lines)) {
        return Fail(error, path, 0, "cannot read the manifest");
    }
    for (const Line& line : lines) {
        std::string text = line.text;
        const size_t hash = text.find('#');
        if (hash != std::string::npos) {
            text = text.substr(0, hash);
        }
        const std::vector<std::string> w = Words(text);
        if (w.empty()) {
            continue;
        }
        // Columns are separated by blanks, so none may be left out; "-" stands for an empty entry
        // or query list.
        if (w.size() != 7) {
            return Fail(error, path, line.line, "a family takes 7 columns: class kind records flags models entries queries");
        }
        Family f;
        f.file = path;
        f.line = line.line;
        f.name = w[0];
        // The class prefix and the kind column must agree. Both prefixes are seven characters
        // long, which the program name below relies on when it cuts them off.
        if (w[0].rfind("CShdVS_", 0) == 0 && w[1] == "VS") {
            f.kind = 0;
        } else if (w[0].rfind("CShdPS_", 0) == 0 && w[1] == "PS") {
            f.kind = 1;
        } else {
            return Fail(error, path, line.line, "class '" + w[0] + "' does not match kind '" + w[1] + "'");
        }
        f.program = w[0].substr(7);
        // The column is "allowed" or "allowed/needed". The first number limits which bits a word
        // may have, the second gives bits that each word must have. The column is never empty
        // here, so there is at least one part.
        const std::vector<std::string> flagParts = Split(w[3], '/');
        if (!ParseNumber(w[2], f.records) || !ParseNumber(flagParts[0], f.flags) ||
            (flagParts.size() > 1 && !ParseNumber(flagParts[1], f.need)) || flagParts.size() > 2) {
            return Fail(error, path, line.line, "bad record count or flags");
        }
        // The order given here is the order of the records within each flag word.
        for (const std::string& m : Split(w[4], '/')) {
            if (m == "2.0") {
                f.models.push_back(0x200);
            } else if (m == "3.0") {
                f.models.push_back(0x300);
            } else {
                return Fail(error, path, line.line, "unknown shader model '" + m + "'");
            }
        }
        if (w[5] != "-") {
            f.entries = Split(w[5], ',');
        }
        if (w[6] != "-") {
            f.queries = Split(w[6], ',');
        }
        static const char* vsQueries[] = {"bones", "fog", "shadow"};
        static const char* psQueries[] = {"ambient", "lights", "spots"};
        // A query must be known for the kind and also be listed as an entry, because WriteSources
        // turns it into the entry's position and has no case for one that is missing.
        for (const std::string& q : f.queries) {
            const bool known = f.kind == 0 ? std::count(std::begin(vsQueries), std::end(vsQueries), q) != 0
                                           : std::count(std::begin(psQueries), std::end(psQueries), q) != 0;
            if (!known || std::find(f.entries.begin(), f.entries.end(), q) == f.entries.end()) {
                return Fail(error, path, line.line, "query '" + q + "' is no entry of the family");
            }
        }
        // The name becomes a C++ class and the prefix of its arrays, so a second use would define
        // them twice.
        for (const Family& other : families) {
            if (other.name == f.name) {
                return Fail(error, path, line.line, "family '" + f.name + "' is listed twice");
            }
        }
        // The count in the manifest is a cross-check on the computed one. A pixel family with
        // flags 0x3F and no needed bits has 5 light setups times 4 settings of bits 16 and 32, so
        // 20 words; with two models it must state 40 records.
        if (FamilyWords(f).size() * f.models.size() != f.records) {
            return Fail(error, path, line.line,
                        "record count " + std::to_string(f.records) + " is not words times models (" +
                            std::to_string(FamilyWords(f).size()) + " x " + std::to_string(f.models.size()) + ")");
        }
        families.push_back(f);
    }
    return true;
}

// Returns the valid words in ascending order. This order fixes the record indices, so BuildFamily
// and the generated tables depend on it.
std::vector<uint32_t> FamilyWords(const Family& family)
{
    std::vector<uint32_t> words;
    if (family.kind == 0) {
        for (uint32_t w = 0; w < 32; ++w) {
            // Bits 1 and 2 are the two skinning modes and exclude each other. With flags 7 and
            // nothing needed, the words are 0, 1, 2, 4, 5 and 6; if 4 is needed, 4, 5 and 6
            // remain.
            if ((w & ~family.flags) == 0 && (w & 3) != 3 && (w & family.need) == family.need) {
                words.push_back(w);
            }
        }
    } else {
        for (uint32_t w = 0; w < 128; ++w) {
            const uint32_t setup = w & 15;
            // The light bits must be filled from the bottom up without gaps, so 5 of the 16 low
            // patterns are valid.
            const bool valid = setup == 0 || setup == 1 || setup == 3 || setup == 7 || setup == 15;
            if (valid && (w & ~family.flags) == 0 && (w & family.need) == family.need) {
                words.push_back(w);
            }
        }
    }
    return words;
}

// Builds one variant: expand, read declarations, assign registers, replace symbols, assemble,
// check. Text and table are always wanted; assembled and record may be null. The record receives
// ranges, samplers and literals here, while its flags, model, table and tokens are up to the
// caller.
bool ExpandVariant(const Family& family, const std::string& programs, uint32_t flags, uint16_t model,
                   std::string& text, std::vector<int32_t>& table, Error& error, std::vector<uint32_t>* assembled,
                   Record* record)
{
    std::vector<Line> source;
    const std::string path = programs + "/" + family.program + (family.kind == 0 ? ".vsh" : ".psh");
    if (!ReadLines(path, source)) {
        // A family without a template draws its placeholder.
        std::istringstream in(family.kind == 0 ? kVertexPlaceholder : kPixelPlaceholder);
        std::string t;
        int n = 0;
        while (std::getline(in, t)) {
            // The bracketed family name takes the place of a file name in error messages.
            source.push_back({t, "<placeholder " + family.name + ">", ++n});
        }
    }
    // Must not change after expansion: body, the origins and each symbol's origin hold pointers to
    // its elements.
    std::vector<Line> lines;
    Expander expander(programs, FlagNames(family, flags, model), error);
    if (!expander.Run(source, lines)) {
        return false;
    }
    const bool vs = family.kind == 0;
    const bool model3 = model == 0x300;
    // Constant registers per profile: 256 for vertex shaders, 224 for ps_3_0 and 32 for ps_2_0. A
    // template that fits one model can therefore overflow in another.
    const int constantLimit = vs ? 256 : (model3 ? 224 : 32);
    Variant variant;
    std::vector<bool> used(size_t(constantLimit), false);
    std::vector<const Line*> body;
    int samplers = 0, inputs = 0, outputs = 0;
    std::vector<std::pair<std::string, const Line*>> pending;  // non-fixed constants in order
    std::vector<std::string> literalOrder;
    // First pass: lines starting with '.' are declarations, the rest is body. Symbols are replaced
    // after this pass, so a declaration may stand below its first use.
    for (const Line& line : lines) {
        const std::string t = Trim(line.text);
        if (t.empty() || t[0] != '.') {
            body.push_back(&line);
            continue;
        }
        const std::vector<std::string> w = Words(t);
        if (w.size() < 2) {
            return Fail(error, line.file, line.line, "declaration needs a name");
        }
        // Constants, literals, samplers, inputs and outputs share one set of names, because the
        // body refers to all of them with the same '$'.
        if (variant.symbols.count(w[1])) {
            return Fail(error, line.file, line.line, "'" + w[1] + "' is declared twice");
        }
        Symbol s;
        s.origin = &line;
        for (size_t k = 2; k < w.size(); ++k) {
            if (w[k].rfind("table=", 0) == 0) {
                s.entry = w[k].substr(6);
                // The entry must be in the manifest's list, since its position there is its index
                // in the constant table.
                if (std::find(family.entries.begin(), family.entries.end(), s.entry) == family.entries.end()) {
                    return Fail(error, line.file, line.line, "unknown table entry '" + s.entry + "'");
                }
            }
        }
        // Takes ".const name count" with the options "fixed=cN" and "table=entry" in either order.
        if (w[0] == ".const") {
            uint32_t count = 0;
            if (w.size() < 3 || !ParseNumber(w[2], count) || count == 0) {
                return Fail(error, line.file, line.line, ".const needs a register count");
            }
            s.kind = Symbol::Const;
            s.count = int(count);
            for (size_t k = 3; k < w.size(); ++k) {
                if (w[k].rfind("fixed=c", 0) == 0) {
                    uint32_t first = 0;
                    if (!ParseNumber(w[k].substr(7), first)) {
                        return Fail(error, line.file, line.line, "bad fixed register");
                    }
                    s.first = int(first);
                    s.fixed = true;
                } else if (w[k].rfind("table=", 0) != 0) {
                    return Fail(error, line.file, line.line, "unknown option '" + w[k] + "'");
                }
            }
            // Fixed blocks are marked at once, while the others wait in pending until all
            // declarations are read. A fixed block declared last still gets its registers this
            // way, instead of finding them handed out.
            if (s.fixed) {
                if (s.first + s.count > constantLimit) {
                    return Fail(error, line.file, line.line, "'" + w[1] + "' overflows the constant registers");
                }
                for (int r = s.first; r < s.first + s.count; ++r) {
                    if (used[size_t(r)]) {
                        return Fail(error, line.file, line.line, "'" + w[1] + "' overlaps another constant");
                    }
                    used[size_t(r)] = true;
                }
            } else {
                pending.emplace_back(w[1], &line);
            }
        } else if (w[0] == ".literal") {
            if (w.size() != 6) {
                return Fail(error, line.file, line.line, ".literal needs four values");
            }
            s.kind = Symbol::Literal;
            literalOrder.push_back(w[1]);
        } else if (w[0] == ".sampler") {
            if (w.size() < 3 || (w[2] != "2d" && w[2] != "cube" && w[2] != "volume")) {
                return Fail(error, line.file, line.line, ".sampler needs 2d, cube or volume");
            }
            s.kind = Symbol::Sampler;
            // Samplers are numbered in declaration order, so a declaration inside an #if shifts
            // the numbers of those after it. Code that binds textures finds the number through the
            // table entry.
            s.first = samplers++;
            if (s.first >= 16) {
                return Fail(error, line.file, line.line, "too many samplers");
            }
            s.reg = "s" + std::to_string(s.first);
            variant.header.push_back("dcl_" + w[2] + " " + s.reg);
            variant.headerOrigin.push_back(&line);
        } else if (w[0] == ".in" || w[0] == ".out") {
            std::string usage;
            int index = 0;
            if (w.size() != 3 || !ParseSemantic(w[2], usage, index)) {
                return Fail(error, line.file, line.line, "unknown semantic '" + (w.size() > 2 ? w[2] : "") + "'");
            }
            const bool input = w[0] == ".in";
            s.kind = input ? Symbol::In : Symbol::Out;
            const std::string dcl = "dcl_" + usage + std::to_string(index);
            std::string declaration;
            // Register names differ by stage and model. A first ".in uv texcoord2" of a pixel
            // shader becomes "dcl_texcoord2 v0" in 3.0, where registers are counted, but "dcl t2"
            // in 2.0, where the semantic index picks the register.
            if (vs && input) {
                s.reg = "v" + std::to_string(inputs++);
                declaration = dcl + " " + s.reg;
            } else if (vs && model3) {
                s.reg = "o" + std::to_string(outputs++);
                declaration = dcl + " " + s.reg;
            } else if (vs) {
                // The vs_2_0 outputs are named registers that need no dcl line, so the declaration
                // stays empty and nothing is added to the header.
                if (usage == "position" && index == 0) {
                    s.reg = "oPos";
                } else if (usage == "color" && index < 2) {
                    s.reg = "oD" + std::to_string(index);
                } else if (usage == "texcoord" && index < 8) {
                    s.reg = "oT" + std::to_string(index);
                } else {
                    return Fail(error, line.file, line.line, "vs_2_0 has no output for '" + w[2] + "'");
                }
            } else if (!input) {
                if (usage != "color" || index != 0) {
                    return Fail(error, line.file, line.line, "pixel shaders write color0 only");
                }
                s.reg = "oC0";
            } else if (model3) {
                s.reg = "v" + std::to_string(inputs++);
                declaration = dcl + " " + s.reg;
            } else if (usage == "texcoord" && index < 8) {
                s.reg = "t" + std::to_string(index);
                declaration = "dcl " + s.reg;
            } else if (usage == "color" && index < 2) {
                s.reg = "v" + std::to_string(index);
                declaration = "dcl " + s.reg;
            } else {
                return Fail(error, line.file, line.line, "ps_2_0 has no input for '" + w[2] + "'");
            }
            // Register limits: 16 vertex inputs, 12 vs_3_0 outputs and 10 ps_3_0 inputs. The
            // counters stay at 0 for profiles that take the number from the semantic, which are
            // limited by the index tests above.
            if ((vs && inputs > 16) || (outputs > 12) || (!vs && model3 && inputs > 10)) {
                return Fail(error, line.file, line.line, "'" + w[1] + "' overflows the input or output registers");
            }
            if (!declaration.empty()) {
                variant.header.push_back(declaration);
                variant.headerOrigin.push_back(&line);
            }
        } else {
            return Fail(error, line.file, line.line, "unknown declaration '" + w[0] + "'");
        }
        variant.symbols[w[1]] = s;
    }
    // Table constants and free constants take the lowest free block in
    // declaration order, literals after them.
    auto allocate = [&](Symbol& s, const std::string& name) {
        // First fit from c0. With c0 and c4 fixed, a block of four goes to c5, because c1 to c3
        // are too short; a single register placed after it fills c1.
        for (int r = 0; r + s.count <= constantLimit; ++r) {
            bool free = true;
            for (int k = r; k < r + s.count && free; ++k) {
                free = !used[size_t(k)];
            }
            if (free) {
                for (int k = r; k < r + s.count; ++k) {
                    used[size_t(k)] = true;
                }
                s.first = r;
                return true;
            }
        }
        return Fail(error, s.origin->file, s.origin->line, "'" + name + "' overflows the constant registers");
    };
    // Runs in declaration order and not in the sorted order of the symbol map, so register numbers
    // follow the template.
    for (const auto& [name, line] : pending) {
        if (!allocate(variant.symbols[name], name)) {
            return false;
        }
    }
    std::vector<Literal> effectLiterals;
    for (const std::string& name : literalOrder) {
        Symbol& s = variant.symbols[name];
        if (!allocate(s, name)) {
            return false;
        }
        const std::vector<std::string> w = Words(Trim(s.origin->text));
        // Vertex shaders of the effect library get no def line. Their literal values go into the
        // record, and the register is checked below like one that must be read.
        if (family.effect && vs) {
            // Bound from the variant's literal table like any constant.
            Literal literal;
            literal.reg = s.first;
            for (int k = 0; k < 4; ++k) {
                literal.value[size_t(k)] = std::strtof(w[size_t(2 + k)].c_str(), nullptr);
            }
            effectLiterals.push_back(literal);
            continue;
        }
        variant.header.push_back("def c" + std::to_string(s.first) + ", " + w[2] + ", " + w[3] + ", " + w[4] + ", " +
                                 w[5]);
        variant.headerOrigin.push_back(s.origin);
    }
    // The constant table: each entry's register or sampler, -1 when absent.
    table.assign(family.entries.size(), -1);
    for (const auto& [name, s] : variant.symbols) {
        if (s.entry.empty()) {
            continue;
        }
        const size_t e = size_t(std::find(family.entries.begin(), family.entries.end(), s.entry) - family.entries.begin());
        // An entry holds one number, so two symbols claiming it would leave one of them unbound.
        if (table[e] != -1) {
            return Fail(error, s.origin->file, s.origin->line, "table entry '" + s.entry + "' is given twice");
        }
        table[e] = s.first;
    }
    // Text with the symbols replaced.
    std::vector<const Line*> origins;
    text = std::string(vs ? "vs_" : "ps_") + (model3 ? "3_0" : "2_0") + "\n";
    origins.push_back(lines.empty() ? nullptr : &lines[0]);
    for (size_t k = 0; k < variant.header.size(); ++k) {
        text += variant.header[k] + "\n";
        origins.push_back(variant.headerOrigin[k]);
    }
    for (const Line* line : body) {
        std::string out;
        const std::string& t = line->text;
        size_t pos = 0;
        while (pos < t.size()) {
            // A comment is copied without looking for symbols, so a '$' in it need not name a
            // register.
            if (t.compare(pos, 2, "//") == 0 || t[pos] == ';') {
                out += t.substr(pos);
                break;
            }
            if (t[pos] != '$') {
                out += t[pos++];
                continue;
            }
            size_t end = pos + 1;
            while (end < t.size() && (std::isalnum(static_cast<unsigned char>(t[end])) || t[end] == '_')) {
                ++end;
            }
            const std::string name = t.substr(pos + 1, end - pos - 1);
            const auto found = variant.symbols.find(name);
            if (found == variant.symbols.end()) {
                return Fail(error, line->file, line->line, "unknown register '$" + name + "'");
            }
            const Symbol& s = found->second;
            pos = end;
            // Only constants are indexed here. For other kinds the register is written and a
            // following bracket stays in the text for the assembler.
            if (s.kind == Symbol::Const && pos < t.size() && t[pos] == '[') {
                const size_t close = t.find(']', pos);
                if (close == std::string::npos) {
                    return Fail(error, line->file, line->line, "'[' without ']'");
                }
                std::string inside = Trim(t.substr(pos + 1, close - pos - 1));
                pos = close + 1;
                bool relative = false;
                if (inside.rfind("a0.", 0) == 0) {
                    relative = true;
                    const std::string component = inside.substr(0, 4);
                    inside = Trim(inside.substr(4));
                    if (!inside.empty() && inside[0] == '+') {
                        inside = Trim(inside.substr(1));
                    }
                    int64_t offset = 0;
                    std::string message;
                    // The name map is empty on purpose: the Expander has already reduced the index
                    // to a number, so any name still here is an error.
                    if (!inside.empty() && !Expression(inside, {}).Evaluate(offset, message)) {
                        return Fail(error, line->file, line->line, message);
                    }
                    // The block's first register is folded into the offset. If $bones starts at
                    // c20, "$bones[a0.x + 3]" becomes "c[a0.x + 23]". No range check is possible,
                    // as a0 is known only when the shader runs.
                    out += "c[" + component + " + " + std::to_string(s.first + offset) + "]";
                } else {
                    int64_t offset = 0;
                    std::string message;
                    if (!Expression(inside, {}).Evaluate(offset, message)) {
                        return Fail(error, line->file, line->line, message);
                    }
                    // A fixed index must stay in its own block; beyond it the text would still
                    // assemble but read a neighbouring constant.
                    if (offset < 0 || offset >= s.count) {
                        return Fail(error, line->file, line->line,
                                    "'$" + name + "[" + std::to_string(offset) + "]' is outside its " +
                                        std::to_string(s.count) + " registers");
                    }
                    out += "c" + std::to_string(s.first + offset);
                }
                (void)relative;
                continue;
            }
            // Without an index a block stands for its first register, which is what matrix
            // instructions expect.
            if (s.kind == Symbol::Const || s.kind == Symbol::Literal) {
                out += "c" + std::to_string(s.first);
            } else {
                out += s.reg;
            }
        }
        text += out + "\n";
        origins.push_back(line);
    }
    // Assemble here so that the fault names the template line.
    std::vector<uint32_t> tokens;
    sh::ShaderError shaderError;
    if (!sh::AssembleShader(text.c_str(), text.size(), tokens, &shaderError)) {
        const int at = shaderError.line;
        // Assembler lines count from 1. A number outside the text falls back to the last body
        // line, then to the first expanded line, so a message still has a place when there is one.
        const Line* origin = at >= 1 && size_t(at) <= origins.size() ? origins[size_t(at - 1)] : nullptr;
        if (!origin) {
            origin = body.empty() ? (lines.empty() ? nullptr : &lines[0]) : body.back();
        }
        char word[64];
        // The same template line can fail in one variant and pass in others, so the message
        // carries the flags and the model.
        std::snprintf(word, sizeof word, " (flags 0x%X, model %s)", flags, model3 ? "3.0" : "2.0");
        return Fail(error, origin ? origin->file : path, origin ? origin->line : 0,
                    shaderError.message + word);
    }
    // The constant-table check: every table register is read, everything
    // read is declared.
    sh::Program program;
    if (!sh::ValidateShader(tokens.data(), tokens.size(), &program, &shaderError)) {
        return Fail(error, path, 0, shaderError.message);
    }
    sh::ConstantTable check;
    // A literal bound from the record takes one register and must be read, since binding an unread
    // one would point to a mistake in the template.
    for (const Literal& literal : effectLiterals) {
        check.ranges.push_back({unsigned(literal.reg), 1u, true});
    }
    for (const auto& [name, s] : variant.symbols) {
        if (s.kind == Symbol::Const) {
            // A constant with a table entry must be read by the shader. One without an entry is
            // declared to allow reading but may stay unused, as most of the placeholder's view
            // block does.
            check.ranges.push_back({unsigned(s.first), unsigned(s.count), !s.entry.empty()});
        } else if (s.kind == Symbol::Sampler && !s.entry.empty()) {
            check.samplers.push_back(s.first);
        }
    }
    if (!sh::CheckConstantTable(program, check, &shaderError)) {
        const Line* origin = body.empty() ? nullptr : body.front();
        char word[64];
        std::snprintf(word, sizeof word, " (flags 0x%X)", flags);
        return Fail(error, origin ? origin->file : path, origin ? origin->line : 0,
                    "constant table: " + shaderError.message + word);
    }
    // The tokens are moved away, so this must stay behind the validation that reads them.
    if (assembled) {
        *assembled = std::move(tokens);
    }
    if (record) {
        for (const sh::ConstantRange& r : check.ranges) {
            record->ranges.push_back({int32_t(r.first), int32_t(r.count), r.mustBeRead ? 1 : 0});
        }
        record->samplers = check.samplers;
        record->literals = effectLiterals;
    }
    return true;
}

bool BuildFamily(const Family& family, const std::string& programs, FamilyOutput& out, Error& error)
{
    out.family = family;
    // Must build the same path as ExpandVariant, or the placeholder mark would not match the text
    // that was really used.
    std::ifstream probe(programs + "/" + family.program + (family.kind == 0 ? ".vsh" : ".psh"));
    out.placeholder = !probe;
    for (const uint32_t word : FamilyWords(family)) {
        for (const uint16_t model : family.models) {
            Record record;
            record.flags = word;
            record.model = model;
            std::string text;
            if (!ExpandVariant(family, programs, word, model, text, record.table, error, &record.tokens, &record)) {
                return false;
            }
            out.records.push_back(std::move(record));
        }
    }
    return true;
}

namespace {

// Makes a constant name from an entry: "bone_matrix" becomes "kBoneMatrix". The result must not
// equal one of the wrapper's own constants, such as kFlags or kRecords, as they share the class.
std::string Upper(const std::string& entry)
{
    std::string name = "k";
    bool up = true;
    for (const char c : entry) {
        if (c == '_') {
            up = true;
            continue;
        }
        name += up ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        up = false;
    }
    return name;
}

}  // namespace

// Writes decimal bytes with a comma after each, which C++ allows at the end of an initializer, and
// breaks the line after 32 bytes.
std::string ByteListText(const std::vector<uint8_t>& data)
{
    std::string text;
    char buffer[8];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%u,", data[i]);
        text += buffer;
        if (i % 32 == 31) {
            text += "\n";
        }
    }
    return text;
}

bool WriteFileIfChanged(const std::string& path, const std::string& text, Error& error)
{
    // Unchanged files keep their time, so nothing rebuilds needlessly.
    std::ifstream in(path, std::ios::binary);
    // Both the read and the write are binary, so the comparison is byte for byte and is not upset
    // by line-ending translation. A file that cannot be opened is simply written.
    if (in) {
        const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (old == text) {
            return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        return Fail(error, path, 0, "cannot write");
    }
    return true;
}

// Collects three texts while walking the families once: the wrapper classes, their data with the
// member functions, and the manifest with the factory and the check tables. Nothing is written
// until all are complete, so a compression failure leaves the old files untouched.
bool WriteSources(const std::vector<FamilyOutput>& families, const std::string& directory, Error& error)
{
    std::string header =
        "// Generated by shadergen from shaders/families.tbl: the family wrappers.\n"
        "#pragma once\n#include \"shaders/DspGeneratedShader.h\"\n\n";
    std::string source =
        "// Generated by shadergen from shaders/families.tbl and shaders/programs.\n"
        "#include \"ShdFamilies.h\"\n\nnamespace {\n\n";
    std::string manifest =
        "// Generated by shadergen: the families as the manifest gives them.\n"
        "#include \"shaders/ShdManifest.h\"\n#include \"ShdFamilies.h\"\n#include <string>\n\n"
        "const SShdFamilyInfo gShdFamilies[] = {\n";
    std::string factory = "CDspGeneratedShader* ShdCreateFamily(const char* name)\n{\n    const std::string n(name);\n";
    std::string checks;
    std::string checkTable = "const SShdRecordCheck* const gShdRecordChecks[] = {\n";
    size_t familyIndex = 0;
    // Maps a token stream to its number across all families, so variants that assemble to equal
    // tokens share one packed array.
    std::map<std::vector<uint32_t>, size_t> streams;
    std::string streamText;
    std::vector<std::pair<uint32_t, uint32_t>> streamSizes;
    for (const FamilyOutput& f : families) {
        const Family& fam = f.family;
        const bool vs = fam.kind == 0;
        const std::string base = vs ? "CDspGeneratedVertexShader" : "CDspGeneratedPixelShader";
        // Position of a queried entry, or -1 when the family does not list the query. ReadManifest
        // has made sure that a listed query is also an entry.
        auto entryOf = [&](const char* query) -> int {
            if (std::find(fam.queries.begin(), fam.queries.end(), query) == fam.queries.end()) {
                return -1;
            }
            return int(std::find(fam.entries.begin(), fam.entries.end(), query) - fam.entries.begin());
        };
        // Emits an override that looks up the entry at run time, as its register can differ
        // between variants; an absent query returns a constant -1.
        auto query = [&](const char* fn, const char* q) {
            const int e = entryOf(q);
            return "    int32_t " + std::string(fn) + "() const override { return " +
                   (e < 0 ? std::string("-1") : "GetEntry(" + std::to_string(e) + ")") + "; }\n";
        };
        header += "class " + fam.name + " : public " + base + " {\npublic:\n";
        header += "    static constexpr uint32_t kRecords = " + std::to_string(fam.records) + ";\n";
        header += "    static constexpr uint32_t kFlags = " + std::to_string(fam.flags) + ";\n";
        header += "    static constexpr uint32_t kEntries = " + std::to_string(fam.entries.size()) + ";\n";
        for (size_t e = 0; e < fam.entries.size(); ++e) {
            header += "    static constexpr uint32_t " + Upper(fam.entries[e]) + " = " + std::to_string(e) + ";\n";
        }
        header += "    static constexpr uint32_t kRequired = " + std::to_string(fam.need) + ";\n";
        header += "    " + fam.name + "() : " + base + "(kRecords, kFlags, \"" + fam.name + "\"" +
                  (vs ? std::string() : std::string(", kRequired")) + ") {}\n";
        header += "    bool GetBytecodeRecord(uint32_t index, SDspBytecodeRecord& record) const override;\n";
        header += "    const int32_t* GetConstantTable(uint32_t index) const override;\n";
        if (vs) {
            header += query("GetBoneRegister", "bones") + query("GetShadowRegister", "shadow") +
                      query("GetFogRegister", "fog");
        } else {
            header += query("GetAmbientRegister", "ambient") + query("GetLightRegister", "lights") +
                      query("GetSpotRegister", "spots");
            // Families that query neither lights nor spots report 0. The others derive the count
            // from the current flags, and report 0 while no table is selected.
            header += "    uint32_t GetLightCount() const override { return " +
                      std::string(entryOf("lights") < 0 && entryOf("spots") < 0
                                      ? "0"
                                      : "GetCurrentTable() ? DspPixelLightCount(GetCurrentFlags()) : 0") +
                      "; }\n";
        }
        header += "};\n\n";
        // Records and tables.
        std::string records = "const SDspBytecodeRecord k" + fam.name + "Records[] = {\n";
        // C++ has no arrays of length zero, so a family without entries gets rows with a single
        // -1.
        const size_t width = std::max<size_t>(fam.entries.size(), 1);
        std::string tables = "const int32_t k" + fam.name + "Tables[][" + std::to_string(width) + "] = {\n";
        for (const Record& r : f.records) {
            auto found = streams.find(r.tokens);
            if (found == streams.end()) {
                std::vector<uint8_t> raw(r.tokens.size() * 4);
                for (size_t k = 0; k < r.tokens.size(); ++k) {
                    for (int b = 0; b < 4; ++b) {
                        // Low byte first, independent of the machine running the tool: 0xFFFE0300
                        // is stored as 00 03 FE FF.
                        raw[4 * k + size_t(b)] = uint8_t(r.tokens[k] >> (8 * b));
                    }
                }
                // compressBound gives the largest possible result. compress then replaces
                // packedSize with the real length, to which the buffer is cut.
                uLongf packedSize = compressBound(uLong(raw.size()));
                std::vector<uint8_t> packed(packedSize);
                if (compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())) != Z_OK) {
                    return Fail(error, fam.file, fam.line, "compression failed");
                }
                packed.resize(packedSize);
                // The number of streams so far is the new stream's number; its sizes must be
                // appended exactly once for the two to stay in step.
                const size_t index = streamSizes.size();
                streamText += "const uint8_t kStream" + std::to_string(index) + "[] = {\n" + ByteListText(packed) + "};\n";
                streamSizes.emplace_back(uint32_t(packed.size()), uint32_t(raw.size()));
                found = streams.emplace(r.tokens, index).first;
            }
            const size_t s = found->second;
            char line[160];
            // Flags, model, packed size, unpacked size and stream. The order must match the
            // members of SDspBytecodeRecord, since the generated initializer is positional.
            std::snprintf(line, sizeof line, "    {0x%X, 0x%X, %u, %u, kStream%zu},\n", r.flags, r.model,
                          streamSizes[s].first, streamSizes[s].second, s);
            records += line;
            tables += "    {";
            if (r.table.empty()) {
                tables += "-1";
            }
            for (size_t e = 0; e < r.table.size(); ++e) {
                tables += (e ? ", " : "") + std::to_string(r.table[e]);
            }
            tables += "},\n";
        }
        source += records + "};\n" + tables + "};\n";
        // The blocks each record may read, for the tests' table check.
        std::string recordChecks;
        for (size_t r = 0; r < f.records.size(); ++r) {
            const Record& record = f.records[r];
            const std::string id = std::to_string(familyIndex) + "_" + std::to_string(r);
            std::string ranges = "{";
            // Three numbers per range: first register, count and whether it must be read. The
            // vertex placeholder's view block gives "0,11,0,".
            for (const auto& range : record.ranges) {
                ranges += std::to_string(range[0]) + "," + std::to_string(range[1]) + "," + std::to_string(range[2]) + ",";
            }
            std::string samplers = "{";
            for (const int32_t sampler : record.samplers) {
                samplers += std::to_string(sampler) + ",";
            }
            // The closing 0 keeps the arrays from being empty. It is not part of the data: the
            // counts written next to the pointers leave it out.
            checks += "const int32_t kRanges" + id + "[] = " + ranges + "0};\nconst int32_t kSamplers" + id + "[] = " +
                      samplers + "0};\n";
            recordChecks += "    {kRanges" + id + ", " + std::to_string(record.ranges.size()) + ", kSamplers" + id + ", " +
                            std::to_string(record.samplers.size()) + "},\n";
        }
        checks += "const SShdRecordCheck kChecks" + std::to_string(familyIndex) + "[] = {\n" + recordChecks + "};\n";
        // One pointer per family in the same order as the rows of gShdFamilies, so one index
        // serves both arrays.
        checkTable += "    kChecks" + std::to_string(familyIndex) + ",\n";
        ++familyIndex;
        // Methods follow the anonymous namespace.
        std::string members;
        factory += "    if (n == \"" + fam.name + "\") return new " + fam.name + ";\n";
        std::string entries, queries;
        for (size_t e = 0; e < fam.entries.size(); ++e) {
            entries += (e ? "," : "") + fam.entries[e];
        }
        for (size_t q = 0; q < fam.queries.size(); ++q) {
            queries += (q ? "," : "") + fam.queries[q];
        }
        std::string models;
        for (size_t m = 0; m < fam.models.size(); ++m) {
            models += std::string(m ? "/" : "") + (fam.models[m] == 0x200 ? "2.0" : "3.0");
        }
        manifest += "    {\"" + fam.name + "\", " + std::to_string(fam.kind) + ", " + std::to_string(fam.records) +
                    ", " + std::to_string(fam.flags) + ", \"" + models + "\", \"" + entries + "\", \"" + queries +
                    "\", " + (f.placeholder ? "true" : "false") + "},\n";
    }
    // The records name the stream arrays, which must be declared first, but the streams are
    // complete only after the last family. The text is therefore put together again with the
    // streams in front; 13 is the length of "namespace {" with its two line ends, which drops the
    // old opening.
    source = "// Generated by shadergen from shaders/families.tbl and shaders/programs.\n"
             "#include \"ShdFamilies.h\"\n\nnamespace {\n\n" +
             streamText + source.substr(source.find("namespace {\n\n") + 13) + "}  // namespace\n\n";
    // The member functions belong to classes outside the anonymous namespace, so they come after
    // it is closed. An index beyond the records gives false or a null pointer.
    for (const FamilyOutput& f : families) {
        const std::string& n = f.family.name;
        source += "bool " + n + "::GetBytecodeRecord(uint32_t index, SDspBytecodeRecord& record) const\n{\n"
                  "    if (index >= kRecords) return false;\n    record = k" + n + "Records[index];\n    return true;\n}\n";
        source += "const int32_t* " + n + "::GetConstantTable(uint32_t index) const\n{\n"
                  "    return index < kRecords ? k" + n + "Tables[index] : nullptr;\n}\n";
    }
    manifest += "};\nconst uint32_t gShdFamilyCount = " + std::to_string(families.size()) + ";\n\n";
    // The check arrays come before the table that points to them, as C++ needs the names declared
    // first.
    manifest += "namespace {\n" + checks + "}  // namespace\n" + checkTable + "};\n\n";
    manifest += factory + "    return nullptr;\n}\n";
    // Stops at the first file that cannot be written, so the files before it may already be new.
    return WriteFileIfChanged(directory + "/ShdFamilies.h", header, error) &&
           WriteFileIfChanged(directory + "/ShdFamilies.cpp", source, error) &&
           WriteFileIfChanged(directory + "/ShdManifest.cpp", manifest, error);
}

}  // namespace shadergen
