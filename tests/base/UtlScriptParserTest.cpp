// The tokenizer's and script reader's token readers as one table: each row
// runs a few readers over a text and compares a trace of what they gave.
#include "base/UtlScriptParser.h"

#include "base/BaseKeyword.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const SBaseKeyword kKeywords[] = {{"axis", 1}, {"Anchor", 2}, {"end", -1}};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string Result(bool ok, const std::string& value)
{
    return (ok ? "1:" : "0:") + value;
}

// Runs one reader per letter and traces each result: "1" or "0", then ':'
// and the output (which keeps its earlier value on failure).
//   i q n u f  base identifier, quoted string, int, uint, float
//   w W l      skip whitespace, the same stopping at line ends, skip line
//   c I k      skip comments, identifier after comments, keyword ("code:word")
//   v V        vector of three, of two floats
//   ( { , )    open parenthesis, open brace, comma, close parenthesis
//   h b        token on this line, raw block ("[text]")
//   @ #        the text from the current position, the line number
std::string Trace(const std::string& text, const char* ops)
{
    CUtlScriptParser parser(text);
    std::string trace;
    for (const char* op = ops; *op != '\0'; ++op) {
        if (!trace.empty())
            trace += ' ';
        std::string word = "old";
        int32_t integer = 7;
        uint32_t unsignedInteger = 7;
        float x = 7.0f;
        float y = 7.0f;
        float z = 7.0f;
        bool ok = false;
        switch (*op) {
        case 'i':
            ok = parser.CBaseStringParser::ReadIdentifier(word);
            trace += Result(ok, word);
            break;
        case 'q':
            ok = parser.ReadQuotedString(word);
            trace += Result(ok, word);
            break;
        case 'n':
            ok = parser.ReadInt(integer);
            trace += Result(ok, std::to_string(integer));
            break;
        case 'u':
            ok = parser.ReadUInt(unsignedInteger);
            trace += Result(ok, std::to_string(unsignedInteger));
            break;
        case 'f':
            ok = parser.ReadFloat(x);
            trace += Result(ok, Number(x));
            break;
        case 'w':
            trace += parser.SkipWhitespace(false) ? "1" : "0";
            break;
        case 'W':
            trace += parser.SkipWhitespace(true) ? "1" : "0";
            break;
        case 'l':
            trace += parser.SkipLine() ? "1" : "0";
            break;
        case 'c':
            trace += parser.SkipComments() ? "1" : "0";
            break;
        case 'I':
            ok = parser.ReadIdentifier(word);
            trace += Result(ok, word);
            break;
        case 'k':
            integer = parser.ReadKeyword(kKeywords, word);
            trace += std::to_string(integer) + ":" + word;
            break;
        case 'v':
            ok = parser.ReadVector3(x, y, z);
            trace += Result(ok, Number(x) + "," + Number(y) + "," + Number(z));
            break;
        case 'V':
            ok = parser.ReadVector2(x, y);
            trace += Result(ok, Number(x) + "," + Number(y));
            break;
        case '(':
            trace += parser.ReadOpen(true) ? "1" : "0";
            break;
        case '{':
            trace += parser.ReadOpen(false) ? "1" : "0";
            break;
        case ',':
            trace += parser.ReadComma() ? "1" : "0";
            break;
        case ')':
            trace += parser.ReadCloseParen() ? "1" : "0";
            break;
        case 'h': {
            const size_t position = parser.GetPosition();
            const int32_t line = parser.GetLine();
            trace += parser.HasTokenOnLine() ? "1" : "0";
            if (parser.GetPosition() != position || parser.GetLine() != line)
                trace += "(moved)";
            break;
        }
        case 'b':
            ok = parser.ReadBlock(word);
            trace += Result(ok, "[" + word + "]");
            break;
        case '@':
            trace += "@" + text.substr(parser.GetPosition());
            break;
        case '#':
            trace += "#" + std::to_string(parser.GetLine());
            break;
        default:
            ADD_FAILURE() << "unknown reader " << *op;
        }
    }
    return trace;
}

TEST(UtlScriptParser, ReadersFollowTheFormat)
{
    struct Case {
        const char* rule;
        const char* text;
        const char* ops;
        const char* trace;
    };
    const Case cases[] = {
        // Identifiers.
        {"identifier characters", "  abc_12+x", "i@", "1:abc_12 @+x"},
        {"no identifier here: empty word, nothing read", "(abc", "i@", "1: @(abc"},
        {"end of text before the word", "   ", "i@#", "0:old @ #1"},
        {"a byte 0xE9 separates words like a blank", "one\xE9two", "ii", "1:one 1:two"},
        // Quoted strings.
        {"either quote closes the string", "'it\"s", "q@", "1:it @s"},
        {"whitespace before the quote", "  \"a b\"c", "q@", "1:a b @c"},
        {"no quote: nothing read", "abc", "q@", "0:old @abc"},
        {"opening quote as the last character", "  \"", "q", "0:old"},
        {"unclosed string runs to the end", "'open", "q@", "1:open @"},
        {"strings span lines", "'a\nb' c", "q#", "1:a\nb #2"},
        // Integers.
        {"sign, blank, digits", "- 12", "n", "1:-12"},
        {"plus as the last character", "+", "n", "0:7"},
        {"sign followed by blanks only", "- \n", "n", "0:7"},
        {"digits end at a non-digit", "42abc", "n@", "1:42 @abc"},
        {"no digits read as 0", "x", "n@", "1:0 @x"},
        {"32-bit wrap-around", "2147483648 4294967297 -2147483648", "nnn", "1:-2147483648 1:1 1:-2147483648"},
        {"long numbers keep wrapping", "99999999999999999999", "n", "1:1661992959"},
        {"unsigned reads with the same rules", "4294967295 -1 +7", "uuu", "1:4294967295 1:4294967295 1:7"},
        // Floats.
        {"float stops at a non-float character", "2.5e3,1e", "f@", "1:2500 @,1e"},
        {"float with a bare exponent", "1e", "f", "1:1"},
        {"float at the end of text", "   ", "f", "0:7"},
        // Whitespace and lines.
        {"whitespace stopping at the line end", " \t\nx", "W@w@", "1 @\nx 1 @x"},
        {"whitespace only", " \t ", "w", "0"},
        {"\\r also stops at the line end", " \r\nx", "W@", "1 @\r\nx"},
        {"skip line", "ab\ncd", "l@#", "1 @cd #2"},
        {"skip line without a line end", "ab", "l", "0"},
        {"skip line onto the end", "ab\n", "l#", "0 #2"},
        // Comments.
        {"a '/' between words is dropped", "a/b", "II", "1:a 1:b"},
        {"comments between identifiers", "x /* c */ y // z\n w", "III#", "1:x 1:y 1:w #2"},
        {"only a comment", "// only a comment", "I", "0:old"},
        {"whitespace is skipped only after a comment", "  x", "c@", "1 @  x"},
        {"no comment: the slash is lost", "/x", "c@", "1 @x"},
        {"star-slash right after a comment opens one", "/* a */*/ x", "c", "0"},
        {"the opening star does not close", "/*/ x", "c", "0"},
        {"block comment without a star to its end", "/* never closed", "c", "0"},
        {"block comment ending on a star", "/* star *", "c", "0"},
        {"empty block comment", "/**/x", "c@", "1 @x"},
        {"comments in a row", "/* a */ /* b */z", "c@", "1 @z"},
        {"closing slash and a slash make a line comment", "/* a *//x\ny", "c@#", "1 @y #2"},
        {"lines inside and after comments are counted", "/* a\n */\n// b\n\nx", "c#", "1 #5"},
        {"a lone slash", "/", "c", "0"},
        // Keywords.
        {"keywords ignore case", "AXIS /* c */ anchor", "kk", "1:AXIS 2:anchor"},
        {"the end row never matches", "END end", "kk", "-1:END -1:end"},
        {"unknown word", "axisx", "k", "-1:axisx"},
        {"no word here", "(x", "k@", "-1: @(x"},
        {"end of text", " // c", "k", "-1:"},
        // Vectors.
        {"three floats", "1 2.5 -3", "v", "1:1,2.5,-3"},
        {"the third float missing", "1 2", "v", "0:1,2,7"},
        {"comments between numbers are not skipped", "1 /*c*/ 2 3", "v@", "1:1,0,0 @/*c*/ 2 3"},
        {"two floats", "4 5", "V", "1:4,5"},
        // Brackets and commas.
        {"open parenthesis", " ( x", "(@", "1 @ x"},
        {"another opener is not consumed", "{", "(@", "0 @{"},
        {"open brace", " {x", "{@", "1 @x"},
        {"opener as the last character", "(", "(", "0"},
        {"comma", " , 1", ",@", "1 @ 1"},
        {"no comma: nothing read", "x,", ",@", "0 @x,"},
        {"close parenthesis skips what lies before", "a (b) c) d", ")@", "1 @ c) d"},
        {"no close parenthesis", "abc", ")", "0"},
        {"close parenthesis as the last character", "abc)", ")", "0"},
        // Token on the line.
        {"token after blanks", "  x", "h@", "1 @  x"},
        {"line end first", "  \nx", "h", "0"},
        {"\\r\\n line end", " \r\nx", "h", "0"},
        {"trailing blanks before the line end", "x \n y", "ih", "1:x 0"},
        {"end of text", "   ", "h", "0"},
        {"token after a block comment", " \t/* c */ x", "h", "1"},
        {"a trailing line comment ends the line", " // c\nx", "h@#", "0 @ // c\nx #1"},
        {"a trailing block comment ends the line", " /* c */\nx", "h", "0"},
        {"a comment over the line end", " /* a\nb */ x", "h", "0"},
        // Raw blocks.
        {"comments and the blank after each are removed", "{ x /* c */ y }", "{b@", "1 1:[ x y ] @}"},
        {"nested braces are kept", "{a { b } c } d", "{b@", "1 1:[a { b } c ] @} d"},
        {"line comment in a block", "{a // c\n b }", "{b#", "1 1:[a b ] #2"},
        {"a slash in a block is lost", "{a/b}", "{b", "1 1:[ab]"},
        {"empty block", "{}", "{b@", "1 1:[] @}"},
        {"unclosed block", "{a { b }", "{b", "1 0:[a { b }]"},
        {"unclosed comment in a block", "{ x /* open", "{b", "1 0:[ x ]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.trace, Trace(c.text, c.ops)) << c.rule << ": \"" << c.text << "\"";
}

TEST(UtlScriptParser, ReadsOverABorrowedPlainParser)
{
    const std::string text = "/* header */ anchor { x // c\n }";
    CBaseStringParser parser(text, true);
    std::string word;
    EXPECT_EQ(2, CUtlScriptParser::ReadKeyword(parser, kKeywords, word));
    EXPECT_TRUE(CUtlScriptParser::ReadOpen(parser, false));
    EXPECT_TRUE(CUtlScriptParser::ReadBlock(parser, word));
    EXPECT_EQ(" x ", word);
    EXPECT_TRUE(parser.IsChar('}'));
    EXPECT_EQ(2, parser.GetLine());
}

}  // namespace
