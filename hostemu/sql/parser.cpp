/*
 * Parses one host SELECT or INSERT by recursive descent over the token vector that tokenize builds
 * up front. Parser keeps that vector and a cursor, and each grammar rule moves the cursor through
 * peek, take, accept and expect. Conditions and expressions descend from OR through AND, NOT,
 * predicates, sums, products and signs down to primaries. chain builds left-deep operator trees,
 * and seal stamps every node with its source text and nesting depth. Nesting is bounded twice, by
 * DepthGuard on recursion and by seal on tree depth, and either limit throws SQL0101. parseSelect
 * and parseInsert each build a fresh Parser, so statements share no state.
 */
#include "sql/parser.h"

#include <algorithm>
#include <optional>
#include <set>

#include "sql/lexer.h"
#include "storage/host_types.h"

namespace hostemu::sql {
namespace {

// Words that end an object in the FROM list instead of naming its
// correlation.
const std::set<std::string> kClauseWords = {"WHERE", "GROUP", "HAVING", "ORDER", "FOR", "OPTIMIZE",
                                            "UNION", "JOIN",  "INNER",  "LEFT",  "ON",  "FETCH"};

// The same limit serves the recursion counter depth_ and the depth field of each node, matching
// the 200 levels in tooComplex's help text.
constexpr int kMaxDepth = 200;

[[noreturn]] void tooComplex() {
  throw storage::HostError({"SQL0101", "SQL statement too long or complex.",
                            "The statement nests expressions more than 200 levels deep."});
}

// The storage joins at most 64 tables in one statement; more are refused
// in the host's own terms before the statement reaches it.
constexpr std::size_t kMaxTables = 64;

// predicate looks operators up here; "!=" and "^=" are rewritten to "<>" there, so later stages
// see one spelling of not-equal.
const std::set<std::string> kComparisons = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};

class Parser {
 public:
  // The whole text is tokenized before any rule runs, so a lexical error surfaces here as SQL0104.
  explicit Parser(std::string_view text) : tokens_(tokenize(text)) {}

  SelectStatement select();
  InsertStatement insert();

 private:
  // Reading past the end returns the last token instead of going out of range; with 3 tokens, pos_
  // 2 and ahead 5, the index is min(7, 2) = 2.
  const Token& peek(std::size_t ahead = 0) const {
    return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
  }
  // At the last token pos_ stays put, so repeated takes keep returning that token.
  const Token& take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  // Only symbols and identifiers match, so a string literal 'FROM' never counts as the keyword
  // FROM.
  bool accept(std::string_view word) {
    if (!peek().is(word)) return false;
    ++pos_;
    return true;
  }
  void expect(std::string_view word) {
    if (!accept(word)) syntaxError(peek(), word);
  }
  // Identifiers arrive upper-cased from the lexer, so every name returned here is already folded.
  std::string name(std::string_view what) {
    if (peek().kind != TokenKind::Identifier) syntaxError(peek(), what);
    return take().text;
  }
  void expectEnd() {
    if (peek().kind != TokenKind::End) syntaxError(peek(), "*END-OF-STATEMENT");
  }

  ObjectName object();
  void fromList(SelectStatement& s);
  void selectList(SelectStatement& s);
  void tail(SelectStatement& s);

  ExprPtr condition();
  ExprPtr conjunction();
  ExprPtr negation();
  ExprPtr predicate();
  ExprPtr expression();
  ExprPtr term();
  ExprPtr factor();
  ExprPtr primary();
  ExprPtr functionCall(std::string function);

  // Parses "operand (operator operand)*" into a left-deep tree; `takeOperator`
  // consumes an operator and gives its node kind, or nullopt at the end. The
  // node's op is the operator's token.
  template <typename Operand, typename Operator>
  ExprPtr chain(Operand operand, Operator takeOperator) {
    // The start is recorded before the first operand so each sealed node's text spans the whole
    // chain so far; for "A + B - C" the outer node's sourceText is "A+B-C".
    const std::size_t start = pos_;
    ExprPtr left = operand();
    while (auto kind = takeOperator()) {
      // takeOperator has just consumed the operator, so its token sits at pos_ - 1.
      auto e = node(*kind, tokens_[pos_ - 1].text);
      e->args.push_back(std::move(left));
      e->args.push_back(operand());
      // Each operator wraps the previous tree, so depth grows by one per operator; a flat
      // "1+1+...+1" with 200 operators reaches depth 201 and is refused without any parentheses.
      left = seal(std::move(e), start);
    }
    return left;
  }

  static ExprPtr node(Expr::Kind kind, std::string op = {}) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->op = std::move(op);
    return e;
  }
  // Used for NOT and unary minus, whose single argument is already parsed.
  ExprPtr unary(Expr::Kind kind, ExprPtr operand, std::size_t start) const {
    auto e = node(kind);
    e->args.push_back(std::move(operand));
    return seal(std::move(e), start);
  }
  // Completes a node: its source text and nesting depth, which is bounded
  // so that no statement can exhaust the stack of the translator.
  ExprPtr seal(ExprPtr e, std::size_t start) const;
  std::string sourceFrom(std::size_t start) const;

  // Bounds the parser's own recursion (parentheses, NOT, signs).
  class DepthGuard {
   public:
    // Counts nested entries into factor, negation and parenthesised primaries and throws once more
    // than 200 are active; the destructor gives the level back when the guarded call returns or
    // throws.
    explicit DepthGuard(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) tooComplex();
    }
    ~DepthGuard() { --p_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    Parser& p_;
  };
  // Active guarded calls, distinct from the depth stored in each node.
  int depth_ = 0;

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

// A node's depth is one more than its deepest argument; leaves keep the default of 1.
ExprPtr Parser::seal(ExprPtr e, std::size_t start) const {
  e->sourceText = sourceFrom(start);
  for (const ExprPtr& arg : e->args) e->depth = std::max(e->depth, arg->depth + 1);
  if (e->depth > kMaxDepth) tooComplex();
  return e;
}

// Rebuilds text from the consumed tokens start..pos_-1, adding a space only before an identifier
// or number that follows a word or string, and requoting strings; SUBSTR ( NAME , 1 ) becomes
// "SUBSTR(NAME,1)".
std::string Parser::sourceFrom(std::size_t start) const {
  std::string out;
  bool lastWasWord = false;
  for (std::size_t i = start; i < pos_ && i < tokens_.size(); ++i) {
    const Token& t = tokens_[i];
    const bool word = t.kind == TokenKind::Identifier || t.kind == TokenKind::Number;
    if (word && lastWasWord) out.push_back(' ');
    out += t.kind == TokenKind::String ? "'" + t.text + "'" : t.text;
    lastWasWord = word || t.kind == TokenKind::String;
  }
  return out;
}

// Reads [library/]file[(member)] [AS] [correlation].
ObjectName Parser::object() {
  ObjectName o;
  o.file = name("file name");
  // With a slash the first name was the library.
  if (accept("/")) {
    o.library = o.file;
    o.file = name("file name");
  }
  if (accept("(")) {
    o.member = name("member name");
    expect(")");
  }
  accept("AS");
  // A following identifier names the correlation unless it opens a clause, so "CUST C" names C
  // while "CUST WHERE" leaves WHERE for tail.
  if (peek().kind == TokenKind::Identifier && !kClauseWords.count(peek().text)) o.correlation = take().text;
  return o;
}

void Parser::fromList(SelectStatement& s) {
  do {
    s.from.push_back(object());
  } while (accept(","));
  // The count is checked after the whole list is read, so the message gives the real number, such
  // as 65.
  if (s.from.size() > kMaxTables) {
    throw storage::HostError({"SQL0129", "Too many tables in SQL statement.",
                              "A statement may name at most " + std::to_string(kMaxTables) + " tables; this one names " +
                                  std::to_string(s.from.size()) + "."});
  }
  // Join markers: "*INNER" and "*PARTOUT" after the last object.
  while (peek().is("*") && peek(1).kind == TokenKind::Identifier) {
    // Several markers may follow; each is applied in turn, so a later one overrides an earlier
    // one.
    if (peek(1).text == "INNER")
      s.marker = JoinMarker::Inner;
    else if (peek(1).text == "PARTOUT")
      s.marker = JoinMarker::PartialOuter;
    else
      syntaxError(peek(1), "*INNER *PARTOUT");
    // Skips both the "*" and the marker word.
    pos_ += 2;
  }
}

void Parser::selectList(SelectStatement& s) {
  do {
    SelectItem item;
    // A bare "*" item keeps a null expr and an empty starOf.
    if (accept("*")) {
      s.items.push_back(std::move(item));
      continue;
    }
    // Three tokens of lookahead separate "X.*" from a qualified column such as "X.COL", which goes
    // on to expression.
    if (peek().kind == TokenKind::Identifier && peek(1).is(".") && peek(2).is("*")) {
      item.starOf = take().text;
      pos_ += 2;
      s.items.push_back(std::move(item));
      continue;
    }
    item.expr = expression();
    // Without AS, any identifier other than FROM becomes the alias, so "SELECT A B FROM F" names
    // the column B.
    if (accept("AS"))
      item.alias = name("column name");
    else if (peek().kind == TokenKind::Identifier && !peek().is("FROM"))
      item.alias = take().text;
    s.items.push_back(std::move(item));
  } while (accept(","));
}

// Clauses are accepted only in this fixed order; one written out of order is left unread and fails
// at expectEnd.
void Parser::tail(SelectStatement& s) {
  if (accept("WHERE")) s.where = condition();
  if (accept("GROUP")) {
    expect("BY");
    do {
      s.groupBy.push_back(expression());
    } while (accept(","));
  }
  if (accept("HAVING")) s.having = condition();
  if (accept("ORDER")) {
    expect("BY");
    do {
      // Items sort ascending unless DESC follows; ASC is accepted and changes nothing.
      OrderItem item{expression(), false};
      if (accept("DESC"))
        item.descending = true;
      else
        accept("ASC");
      s.orderBy.push_back(std::move(item));
    } while (accept(","));
  }
  // FOR FETCH ONLY and FOR READ ONLY are checked and dropped; nothing is recorded.
  if (accept("FOR")) {
    if (!accept("FETCH")) expect("READ");
    expect("ONLY");
  }
  // The OPTIMIZE row count must be a number but is discarded.
  if (accept("OPTIMIZE")) {
    expect("FOR");
    if (peek().kind != TokenKind::Number) syntaxError(peek(), "a number");
    take();
    if (!accept("ROWS")) expect("ROW");
  }
  // One trailing semicolon is allowed before the end.
  accept(";");
  expectEnd();
}

SelectStatement Parser::select() {
  SelectStatement s;
  expect("SELECT");
  if (accept("DISTINCT"))
    s.distinct = true;
  else
    accept("ALL");
  selectList(s);
  expect("FROM");
  fromList(s);
  tail(s);
  return s;
}

// Reads INTO [library/]file, an optional member and column list, and a VALUES list made only of
// "?" markers.
InsertStatement Parser::insert() {
  InsertStatement s;
  expect("INSERT");
  expect("INTO");
  s.target.file = name("file name");
  if (accept("/")) {
    s.target.library = s.target.file;
    s.target.file = name("file name");
  }
  // "(NAME)" right after the file is the column list, as a REPLACE writes
  // it; it names a member only when a column list follows.
  if (peek().is("(") && peek(1).kind == TokenKind::Identifier && peek(2).is(")") && peek(3).is("(")) {
    // Steps over "(", takes the member name, then steps over ")".
    pos_ += 1;
    s.target.member = take().text;
    pos_ += 1;
  }
  if (accept("(")) {
    do {
      s.columns.push_back(name("column name"));
    } while (accept(","));
    expect(")");
  }
  expect("VALUES");
  expect("(");
  do {
    // Only parameter markers are allowed, so a literal value is a syntax error.
    expect("?");
    ++s.markers;
  } while (accept(","));
  expect(")");
  expectEnd();
  return s;
}

// OR binds loosest: its operands are conjunctions, so "A OR B AND C" parses as A OR (B AND C).
ExprPtr Parser::condition() {
  return chain([this] { return conjunction(); }, [this]() -> std::optional<Expr::Kind> {
    return accept("OR") ? std::optional(Expr::Kind::Or) : std::nullopt;
  });
}

ExprPtr Parser::conjunction() {
  return chain([this] { return negation(); }, [this]() -> std::optional<Expr::Kind> {
    return accept("AND") ? std::optional(Expr::Kind::And) : std::nullopt;
  });
}

// Each NOT goes through the guard, so "NOT NOT X" gives two nested Not nodes and a long run of
// NOTs is bounded.
ExprPtr Parser::negation() {
  const std::size_t start = pos_;
  if (!accept("NOT")) return predicate();
  DepthGuard guard(*this);
  return unary(Expr::Kind::Not, negation(), start);
}

ExprPtr Parser::predicate() {
  const std::size_t start = pos_;
  ExprPtr left = expression();
  // A bare value is returned as it is: it may be a parenthesised condition,
  // or a value inside parentheses that the caller goes on with. The
  // translator rejects a value where a condition is needed.
  Expr::Kind kind;
  std::string op;
  bool negated = false;
  // A comparison needs a symbol token, so "=" in a string literal is never taken as an operator.
  if (peek().kind == TokenKind::Symbol && kComparisons.count(peek().text)) {
    kind = Expr::Kind::Compare;
    op = take().text;
    if (op == "!=" || op == "^=") op = "<>";
  } else if (accept("IS")) {
    kind = Expr::Kind::IsNull;
    negated = accept("NOT");
    expect("NULL");
  } else {
    // If NOT is not followed by LIKE, BETWEEN or IN, the cursor goes back so the NOT stays
    // unconsumed.
    const std::size_t before = pos_;
    negated = accept("NOT");
    if (accept("LIKE")) {
      kind = Expr::Kind::Like;
    } else if (accept("BETWEEN")) {
      kind = Expr::Kind::Between;
    } else if (accept("IN")) {
      kind = Expr::Kind::In;
    } else {
      pos_ = before;
      return left;
    }
  }
  // The node is built here and not through node() because op may have been normalised and negated
  // must be set.
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  e->op = std::move(op);
  e->negated = negated;
  e->args.push_back(std::move(left));
  if (kind == Expr::Kind::Compare) {
    e->args.push_back(expression());
  } else if (kind == Expr::Kind::Like) {
    e->args.push_back(expression());
    // An ESCAPE value becomes a third argument, so a Like node has two or three arguments.
    if (accept("ESCAPE")) e->args.push_back(expression());
  } else if (kind == Expr::Kind::Between) {
    e->args.push_back(expression());
    // Both bounds are parsed as expressions, not conditions, so this AND is the BETWEEN keyword
    // and not a logical AND.
    expect("AND");
    e->args.push_back(expression());
  } else if (kind == Expr::Kind::In) {
    // Every argument after the first is a list item, and at least one is required.
    expect("(");
    do {
      e->args.push_back(expression());
    } while (accept(","));
    expect(")");
  }
  return seal(std::move(e), start);
}

ExprPtr Parser::expression() {
  return chain([this] { return term(); }, [this]() -> std::optional<Expr::Kind> {
    // "+", "-" and "||" share one precedence and group left to right; "||" gives Concat and the
    // others Arithmetic, with the symbol kept in op.
    if (!peek().is("+") && !peek().is("-") && !peek().is("||")) return std::nullopt;
    return take().text == "||" ? Expr::Kind::Concat : Expr::Kind::Arithmetic;
  });
}

ExprPtr Parser::term() {
  return chain([this] { return factor(); }, [this]() -> std::optional<Expr::Kind> {
    if (!peek().is("*") && !peek().is("/")) return std::nullopt;
    take();
    return Expr::Kind::Arithmetic;
  });
}

// A unary plus adds no node and "-" adds a Negate; each sign takes a guard level, so "- - - X" is
// bounded.
ExprPtr Parser::factor() {
  const std::size_t start = pos_;
  DepthGuard guard(*this);
  if (accept("+")) return factor();
  if (!accept("-")) return primary();
  return unary(Expr::Kind::Negate, factor(), start);
}

ExprPtr Parser::primary() {
  const std::size_t start = pos_;
  const Token& t = peek();
  if (t.kind == TokenKind::Number || t.kind == TokenKind::String) {
    auto e = std::make_unique<Expr>();
    e->kind = t.kind == TokenKind::Number ? Expr::Kind::Number : Expr::Kind::String;
    e->literal = take().text;
    e = seal(std::move(e), start);
    return e;
  }
  // Parentheses add no node, so the tree depth of "((A))" equals that of "A"; only the guard
  // bounds this nesting.
  if (accept("(")) {
    DepthGuard guard(*this);
    ExprPtr inner = condition();
    expect(")");
    return inner;
  }
  if (t.kind != TokenKind::Identifier) syntaxError(t, "a column, constant or function");
  std::string first = take().text;
  // An identifier followed by "(" is a function call.
  if (accept("(")) return functionCall(std::move(first));
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Kind::Column;
  // "Q.NAME" is a qualified column; without a dot the identifier is the column name.
  if (accept(".")) {
    e->qualifier = std::move(first);
    e->name = name("column name");
  } else {
    e->name = std::move(first);
  }
  e = seal(std::move(e), start);
  return e;
}

ExprPtr Parser::functionCall(std::string function) {
  // primary has already consumed the name and "(", so the source text starts two tokens back and
  // includes them, as in "COUNT(*)".
  const std::size_t start = pos_ - 2;
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Kind::Function;
  e->op = std::move(function);
  // COUNT(*) becomes CountStar with no arguments.
  if (e->op == "COUNT" && accept("*")) {
    e->kind = Expr::Kind::CountStar;
  } else {
    // ALL is accepted and ignored; at least one argument is required, so "F()" fails when
    // expression meets ")".
    e->distinct = accept("DISTINCT");
    if (!e->distinct) accept("ALL");
    do {
      e->args.push_back(expression());
    } while (accept(","));
  }
  expect(")");
  e = seal(std::move(e), start);
  return e;
}

}  // namespace

SelectStatement parseSelect(std::string_view text) { return Parser(text).select(); }
InsertStatement parseInsert(std::string_view text) { return Parser(text).insert(); }

}  // namespace hostemu::sql
