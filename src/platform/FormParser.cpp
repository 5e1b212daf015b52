// The syntax of form descriptions: a tokenizer and a recursive parser into TFormObject.

#include <cstdint>
#include <string>

#include "platform/FormReader.h"

namespace vantor {

namespace {

// Objects, collections and items nest; past this depth the text is refused rather than letting
// a crafted text exhaust the stack.
constexpr int kMaxDepth = 100;

[[noreturn]] void SyntaxError(int line, const std::string& message) {
    // Every syntax error carries its line number in the message.
    throw EReadError("Line " + std::to_string(line) + ": " + message);
}

// The line of the first byte that is not part of valid UTF-8, or 0.
int FindInvalidUtf8(std::string_view text) {
    // Lead bytes C2–DF, E0–EF and F0–F4 take 1, 2 and 3 continuation bytes. Any other byte at or
    // above 0x80 is refused, which rules out stray continuation bytes and the C0, C1 and F5+
    // leads.
    int line = 1;
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++line;
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return line;
        }
        // A sequence cut off by the end of the text is refused.
        if (i + static_cast<size_t>(extra) >= text.size()) return line;
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80) return line;
            cp = (cp << 6) | (d & 0x3F);
        }
        const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, values past U+10FFFF and surrogates. For example, E0 80 80
        // decodes to 0, below 0x800, while C3 A9 decodes to 0xE9 and is accepted.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return line;
        i += static_cast<size_t>(extra) + 1;
    }
    return 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ASCII letters and underscore only; digits may follow but not start, and other bytes become
// one-byte symbols.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Token {
    enum Kind { tkEnd, tkIdent, tkInteger, tkFloat, tkString, tkBinary, tkSymbol };
    Kind kind = tkEnd;
    int line = 1;
    std::string text;
    // Filled only for binary tokens; every other kind keeps its text, as written, in text.
    std::vector<std::uint8_t> bytes;

    std::string Describe() const {
        switch (kind) {
        case tkEnd: return "end of text";
        case tkIdent: return "'" + text + "'";
        case tkInteger:
        case tkFloat: return "number " + text;
        // String contents are left out of error messages.
        case tkString: return "a string";
        case tkBinary: return "binary data";
        case tkSymbol: return "'" + text + "'";
        }
        return "?";
    }
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // Reads one token after skipping blanks. At the end of the text it returns tkEnd carrying the
    // current line.
    Token Next() {
        SkipBlanks();
        Token t;
        t.line = line_;
        if (pos_ >= text_.size()) return t;
        char c = text_[pos_];
        if (IsIdentStart(c)) {
            t.kind = Token::tkIdent;
            while (pos_ < text_.size() && (IsIdentStart(text_[pos_]) || IsDigit(text_[pos_])))
                t.text += text_[pos_++];
        } else if (IsDigit(c) || ((c == '-' || c == '+') && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
            Number(t);
        } else if (c == '$') {
            t.kind = Token::tkInteger;
            // The '$' stays in the text, so "$1F" is kept as written for later conversion.
            t.text += text_[pos_++];
            while (pos_ < text_.size() && HexDigit(text_[pos_]) >= 0) t.text += text_[pos_++];
            if (t.text.size() == 1) SyntaxError(t.line, "Hexadecimal digits expected after '$'");
        } else if (c == '\'' || c == '#') {
            String(t);
        } else if (c == '{') {
            Binary(t);
        } else {
            t.kind = Token::tkSymbol;
            t.text = std::string(1, c);
            ++pos_;
        }
        return t;
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // Newlines are counted here so that each token knows its line; there is no comment
            // syntax.
            if (c == '\n') {
                ++line_;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++pos_;
        }
    }

    // Accepts "12", "-3", "1.5", "1." and "2e-3", all kept as text. An exponent without digits, as
    // in "1e", is an error.
    void Number(Token& t) {
        t.kind = Token::tkInteger;
        if (text_[pos_] == '-' || text_[pos_] == '+') t.text += text_[pos_++];
        auto digits = [&] {
            while (pos_ < text_.size() && IsDigit(text_[pos_])) t.text += text_[pos_++];
        };
        digits();
        if (pos_ < text_.size() && text_[pos_] == '.') {
            t.kind = Token::tkFloat;
            t.text += text_[pos_++];
            digits();
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            t.kind = Token::tkFloat;
            t.text += text_[pos_++];
            if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) t.text += text_[pos_++];
            size_t before = t.text.size();
            digits();
            if (t.text.size() == before) SyntaxError(t.line, "Invalid number " + t.text);
        }
    }

    // A run of quoted pieces and #n character codes, joined.
    void String(Token& t) {
        t.kind = Token::tkString;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\'') {
                ++pos_;
                while (true) {
                    // A quoted piece must end on its own line.
                    if (pos_ >= text_.size() || text_[pos_] == '\n') SyntaxError(t.line, "Unterminated string");
                    if (text_[pos_] == '\'') {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                            t.text += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    t.text += text_[pos_++];
                }
            } else if (c == '#') {
                ++pos_;
                std::uint32_t cp = 0;
                size_t start = pos_;
                // Decimal codes of at most eight digits keep cp below 2^32. The code is then
                // checked against the Unicode range, with surrogates refused, before AppendUtf8
                // adds it.
                while (pos_ < text_.size() && IsDigit(text_[pos_]) && pos_ - start < 8)
                    cp = cp * 10 + static_cast<std::uint32_t>(text_[pos_++] - '0');
                if (pos_ == start || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    SyntaxError(t.line, "Invalid character code in string");
                AppendUtf8(t.text, cp);
            } else {
                break;
            }
        }
    }

    void Binary(Token& t) {
        t.kind = Token::tkBinary;
        ++pos_;
        int high = -1;
        while (true) {
            // Binary data may span lines: "{0A 1B}" gives the bytes 0x0A and 0x1B, with blanks
            // allowed anywhere.
            if (pos_ >= text_.size()) SyntaxError(t.line, "Unterminated binary data");
            char c = text_[pos_++];
            if (c == '}') break;
            if (c == '\n') {
                ++line_;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') continue;
            int d = HexDigit(c);
            // Reports the current line, since the data may have spanned several lines since its
            // start.
            if (d < 0) SyntaxError(line_, "Invalid binary data");
            if (high < 0) {
                high = d;
            } else {
                t.bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
                high = -1;
            }
        }
        if (high >= 0) SyntaxError(t.line, "Binary data with an odd number of hexadecimal digits");
    }

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
};

class Parser {
public:
    // The parser always holds one token of lookahead in tok_.
    explicit Parser(std::string_view text) : lexer_(text) { Advance(); }

    TFormObject Root() {
        TFormObject root = Object(0);
        // A description is exactly one object, followed by nothing.
        if (tok_.kind != Token::tkEnd) SyntaxError(tok_.line, "Text after the final 'end'");
        return root;
    }

private:
    void Advance() { tok_ = lexer_.Next(); }

    // Keywords match regardless of case.
    bool IsKeyword(const char* word) const { return tok_.kind == Token::tkIdent && SameText(tok_.text, word); }
    bool IsSymbol(char c) const { return tok_.kind == Token::tkSymbol && tok_.text[0] == c; }

    [[noreturn]] void Expected(const std::string& what) const {
        SyntaxError(tok_.line, what + " expected but " + tok_.Describe() + " found");
    }
    void ExpectSymbol(char c) {
        if (!IsSymbol(c)) Expected(std::string("'") + c + "'");
        Advance();
    }
    std::string Ident() {
        if (tok_.kind != Token::tkIdent) Expected("Identifier");
        std::string s = tok_.text;
        Advance();
        return s;
    }
    void CheckDepth(int depth) const {
        // Object depth 0 is the root, so at most 101 levels of objects are accepted.
        if (depth > kMaxDepth) SyntaxError(tok_.line, "Objects nested too deeply");
    }

    TFormObject Object(int depth) {
        CheckDepth(depth);
        if (!IsKeyword("object")) Expected("'object'");
        TFormObject obj;
        obj.line = tok_.line;
        Advance();
        // "object Button1: TButton" names the object, while "object TButton" leaves the name
        // empty.
        std::string first = Ident();
        if (IsSymbol(':')) {
            Advance();
            obj.name = std::move(first);
            obj.className = Ident();
        } else {
            obj.className = std::move(first);
        }
        // Text that ends inside an object fails in Property's Ident call, so this loop cannot run
        // past the end.
        while (!IsKeyword("end")) {
            if (IsKeyword("object"))
                obj.children.push_back(Object(depth + 1));
            else
                obj.properties.push_back(Property(depth));
        }
        Advance();
        return obj;
    }

    TFormProperty Property(int depth) {
        TFormProperty prop;
        prop.line = tok_.line;
        // Dotted paths are kept apart: "Font.Name" becomes the path {"Font", "Name"}.
        prop.path.push_back(Ident());
        while (IsSymbol('.')) {
            Advance();
            prop.path.push_back(Ident());
        }
        ExpectSymbol('=');
        prop.value = Value(depth);
        return prop;
    }

    TFormValue Value(int depth) {
        TFormValue v;
        v.line = tok_.line;
        switch (tok_.kind) {
        case Token::tkInteger:
        case Token::tkFloat:
        case Token::tkString:
            v.kind = tok_.kind == Token::tkInteger ? TFormValue::vkInteger
                     : tok_.kind == Token::tkFloat ? TFormValue::vkFloat
                                                   : TFormValue::vkString;
            v.text = tok_.text;
            Advance();
            return v;
        case Token::tkBinary:
            v.kind = TFormValue::vkBinary;
            v.bytes = std::move(tok_.bytes);
            Advance();
            return v;
        // Identifiers may be dotted, as in "Form1.Button1", and are joined back into a single
        // string.
        case Token::tkIdent:
            v.kind = TFormValue::vkIdent;
            v.text = Ident();
            while (IsSymbol('.')) {
                Advance();
                v.text += '.';
                v.text += Ident();
            }
            return v;
        case Token::tkSymbol:
            // The lexer splits "-Inf" into the symbol '-' and the identifier Inf; they are joined
            // again here.
            if (IsSymbol('-')) {
                Advance();
                if (!IsKeyword("Inf")) Expected("Number");
                Advance();
                v.kind = TFormValue::vkFloat;
                v.text = "-Inf";
                return v;
            }
            if (IsSymbol('[')) return Set(v);
            if (IsSymbol('<')) return Collection(v, depth);
            break;
        case Token::tkEnd: break;
        }
        Expected("Value");
    }

    // Accepts "[]" or a comma-separated list of identifiers, as in "[fsBold, fsItalic]".
    TFormValue Set(TFormValue& v) {
        v.kind = TFormValue::vkSet;
        Advance();
        if (!IsSymbol(']')) {
            v.members.push_back(Ident());
            while (IsSymbol(',')) {
                Advance();
                v.members.push_back(Ident());
            }
        }
        ExpectSymbol(']');
        return std::move(v);
    }

    TFormValue Collection(TFormValue& v, int depth) {
        // A collection counts as one more level, and its item properties pass depth+1 on, so
        // nesting through collections is limited too.
        CheckDepth(depth + 1);
        v.kind = TFormValue::vkCollection;
        Advance();
        while (!IsSymbol('>')) {
            if (!IsKeyword("item")) Expected("'item' or '>'");
            Advance();
            std::vector<TFormProperty> item;
            while (!IsKeyword("end")) item.push_back(Property(depth + 1));
            Advance();
            v.items.push_back(std::move(item));
        }
        Advance();
        return std::move(v);
    }

    Lexer lexer_;
    Token tok_;
};

} // namespace

TFormObject ParseForm(std::string_view text) {
    // The whole text is checked as UTF-8 first, so the lexer can work byte by byte.
    if (int line = FindInvalidUtf8(text)) SyntaxError(line, "Invalid UTF-8 text");
    return Parser(text).Root();
}

} // namespace vantor
