// Tokens of the host SQL dialect. Identifiers are folded to upper case;
// strings keep their text with doubled apostrophes undone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostemu::sql {

enum class TokenKind { Identifier, Number, String, Symbol, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // identifier (upper case), number, string content or symbol
  bool is(std::string_view symbolOrWord) const {
    return (kind == TokenKind::Symbol || kind == TokenKind::Identifier) && text == symbolOrWord;
  }
};

// Throws HostError SQL0104 for a character the dialect does not know or an
// unterminated string.
std::vector<Token> tokenize(std::string_view text);

// The host's syntax error for a token.
[[noreturn]] void syntaxError(const Token& token, std::string_view expected = {});

}  // namespace hostemu::sql
