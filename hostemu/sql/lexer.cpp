/*
 * Splits SQL text into tokens in one left-to-right scan. Names are upper-cased, numbers are kept
 * as written, quoted strings are unescaped and operators are matched against a symbol table. An
 * End token is always appended. A character that starts no token, or a string without its closing
 * quote, throws SQL0104 through syntaxError.
 */
#include "sql/lexer.h"

#include "storage/host_types.h"

namespace hostemu::sql {
namespace {

bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '@' || c == '$' || c == '_';
}
bool isNamePart(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Symbols, longest first so that "<=" wins over "<".
constexpr std::string_view kSymbols[] = {"<>", "<=", ">=", "!=", "^=", "||", "(", ")", ",", ".",
                                         "/",  "*",  "+",  "-",  "=",  "<",  ">", "?", ";"};

}  // namespace

void syntaxError(const Token& token, std::string_view expected) {
  // End shows as *END-OF-STATEMENT, and a string gets its quotes back: content ab shows as 'ab'.
  const std::string shown = token.kind == TokenKind::End ? std::string("*END-OF-STATEMENT")
                            : token.kind == TokenKind::String ? "'" + token.text + "'"
                                                               : token.text;
  throw storage::HostError({"SQL0104", "Token " + shown + " was not valid.",
                            expected.empty() ? std::string("The statement is not valid here.")
                                             : "Valid tokens: " + std::string(expected) + "."});
}

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') {
      ++i;
    } else if (isNameStart(c)) {
      const std::size_t start = i;
      while (i < text.size() && isNamePart(text[i])) ++i;
      tokens.push_back({TokenKind::Identifier, storage::upperAscii(text.substr(start, i - start))});
    } else if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
      // A dot starts a number only when a digit follows, so .5 is a number and a lone . is a
      // symbol. Signs and exponents are not part of a number: -1 gives symbol - then 1, and 1E5
      // gives 1 then name E5.
      const std::size_t start = i;
      while (i < text.size() && isDigit(text[i])) ++i;
      // Only one dot is taken, so 1.2.3 gives 1.2 then .3.
      if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
      }
      tokens.push_back({TokenKind::Number, std::string(text.substr(start, i - start))});
    } else if (c == '\'') {
      std::string content;
      for (++i;; ++i) {
        // Text that ends inside a string reports the content read so far.
        if (i >= text.size()) syntaxError({TokenKind::String, content}, "'");
        if (text[i] == '\'') {
          // Two quotes inside a string stand for one, so 'it''s' yields it's.
          if (i + 1 < text.size() && text[i + 1] == '\'') {
            content.push_back('\'');
            ++i;
            continue;
          }
          ++i;
          break;
        }
        content.push_back(text[i]);
      }
      tokens.push_back({TokenKind::String, std::move(content)});
    } else {
      bool matched = false;
      for (std::string_view symbol : kSymbols) {
        if (text.substr(i, symbol.size()) == symbol) {
          tokens.push_back({TokenKind::Symbol, std::string(symbol)});
          i += symbol.size();
          matched = true;
          break;
        }
      }
      // Any other character, such as & or a double quote, or a non-ASCII byte outside a string, is
      // rejected.
      if (!matched) syntaxError({TokenKind::Symbol, std::string(1, c)});
    }
  }
  tokens.push_back({TokenKind::End, {}});
  return tokens;
}

}  // namespace hostemu::sql
