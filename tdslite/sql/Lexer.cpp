#include "Lexer.h"

#include "SyntaxError.h"

#include <cctype>

namespace tdslite::sql {

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i]))
            != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

namespace {

bool isWordStart(unsigned char c)
{
    return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80;
}

bool isWordPart(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80;
}

class Lexer
{
public:
    explicit Lexer(std::string_view text) : text_(text) { }

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        while (true) {
            skipBlanksAndComments();
            if (pos_ >= text_.size())
                break;
            tokens.push_back(next());
        }
        Token end;
        end.kind = TokenKind::End;
        end.line = line_;
        tokens.push_back(end);
        return tokens;
    }

private:
    char peek(std::size_t ahead = 0) const
    {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    void advance()
    {
        if (text_[pos_] == '\n')
            ++line_;
        ++pos_;
    }

    void skipBlanksAndComments()
    {
        while (pos_ < text_.size()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '-' && peek(1) == '-') {
                while (pos_ < text_.size() && peek() != '\n')
                    advance();
            } else if (c == '/' && peek(1) == '*') {
                skipBlockComment();
            } else if (static_cast<unsigned char>(c) == 0xE3 && peek(1) == '\x80'
                       && peek(2) == '\x80') {
                pos_ += 3; // ideographic space
            } else {
                break;
            }
        }
    }

    // Block comments nest, as the server's do.
    void skipBlockComment()
    {
        int startLine = line_;
        int depth = 0;
        while (pos_ < text_.size()) {
            if (peek() == '/' && peek(1) == '*') {
                ++depth;
                pos_ += 2;
            } else if (peek() == '*' && peek(1) == '/') {
                --depth;
                pos_ += 2;
                if (depth == 0)
                    return;
            } else {
                advance();
            }
        }
        throw SyntaxError(113, "Missing end comment mark '*/'.", startLine);
    }

    Token next()
    {
        Token t;
        t.line = line_;
        std::size_t start = pos_;
        unsigned char c = static_cast<unsigned char>(peek());

        if ((c == 'N' || c == 'n') && peek(1) == '\'') {
            advance();
            t.kind = TokenKind::NString;
            t.text = quoted('\'', t.line);
        } else if (c == '\'') {
            t.kind = TokenKind::String;
            t.text = quoted('\'', t.line);
        } else if (c == '[') {
            t.kind = TokenKind::QuotedIdentifier;
            t.text = quoted(']', t.line);
        } else if (c == '"') {
            t.kind = TokenKind::QuotedIdentifier;
            t.text = quoted('"', t.line);
        } else if (c == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            pos_ += 2;
            while (std::isxdigit(static_cast<unsigned char>(peek())))
                advance();
            t.kind = TokenKind::Binary;
            t.text = std::string(text_.substr(start + 2, pos_ - start - 2));
        } else if (std::isdigit(c)
                   || (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
            number(t);
        } else if (c == '@') {
            advance();
            t.kind = TokenKind::Variable;
            if (peek() == '@') {
                advance();
                t.kind = TokenKind::SystemVariable;
            }
            while (pos_ < text_.size() && isWordPart(static_cast<unsigned char>(peek())))
                advance();
            t.text = std::string(text_.substr(start, pos_ - start));
        } else if (isWordStart(c)) {
            while (pos_ < text_.size() && isWordPart(static_cast<unsigned char>(peek()))) {
                if (static_cast<unsigned char>(peek()) == 0xE3 && peek(1) == '\x80'
                    && peek(2) == '\x80')
                    break;
                advance();
            }
            t.kind = TokenKind::Word;
            t.text = std::string(text_.substr(start, pos_ - start));
        } else {
            symbol(t);
        }
        t.spelling = std::string(text_.substr(start, pos_ - start));
        return t;
    }

    void number(Token &t)
    {
        std::size_t start = pos_;
        t.kind = TokenKind::Integer;
        while (std::isdigit(static_cast<unsigned char>(peek())))
            advance();
        if (peek() == '.') {
            t.kind = TokenKind::Decimal;
            advance();
            while (std::isdigit(static_cast<unsigned char>(peek())))
                advance();
        }
        if ((peek() == 'e' || peek() == 'E')
            && (std::isdigit(static_cast<unsigned char>(peek(1)))
                || ((peek(1) == '+' || peek(1) == '-')
                    && std::isdigit(static_cast<unsigned char>(peek(2)))))) {
            t.kind = TokenKind::Float;
            advance();
            if (peek() == '+' || peek() == '-')
                advance();
            while (std::isdigit(static_cast<unsigned char>(peek())))
                advance();
        }
        t.text = std::string(text_.substr(start, pos_ - start));
    }

    void symbol(Token &t)
    {
        static const char *const twoCharacter[] = {"<>", "!=", "<=", ">=", "!<", "!>", "+=", "-=",
                                                   "*=", "/=", "%=", "&=", "|=", "^=", "::"};
        t.kind = TokenKind::Symbol;
        for (const char *op : twoCharacter) {
            if (peek() == op[0] && peek(1) == op[1]) {
                t.text = op;
                pos_ += 2;
                return;
            }
        }
        t.text = std::string(1, peek());
        advance();
    }

    // Reads a delimited run in which a doubled closing delimiter stands for itself.
    std::string quoted(char close, int startLine)
    {
        advance();
        std::string value;
        while (true) {
            if (pos_ >= text_.size()) {
                if (close == '\'')
                    throw SyntaxError(
                        105, "Unclosed quotation mark after the character string '" + value + "'.",
                        startLine);
                throw SyntaxError(
                    105, "Unclosed quotation mark before the character string '" + value + "'.",
                    startLine);
            }
            char c = peek();
            if (c == close) {
                if (peek(1) == close) {
                    value += close;
                    pos_ += 2;
                    continue;
                }
                advance();
                return value;
            }
            value += c;
            advance();
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

} // namespace

std::vector<Token> tokenize(std::string_view batch)
{
    return Lexer(batch).run();
}

std::vector<std::string> splitObjectName(const std::string &text)
{
    std::vector<std::string> parts;
    auto tokens = tokenize(text);
    bool expectName = true;
    for (const Token &t : tokens) {
        if (t.kind == TokenKind::End)
            break;
        if (t.kind == TokenKind::Symbol && t.text == ".") {
            if (expectName)
                parts.emplace_back();
            expectName = true;
            continue;
        }
        if (!expectName || (t.kind != TokenKind::Word && t.kind != TokenKind::QuotedIdentifier))
            return {};
        parts.push_back(t.text);
        expectName = false;
    }
    return parts;
}

} // namespace tdslite::sql
