// Syntax trees of the host statements the servers run: SELECT (with the
// object list and join markers of the transfer request language) and the
// INSERT with parameter markers that a REPLACE prepares.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hostemu::sql {

struct Expr {
  enum class Kind {
    Column, Number, String, Negate, Arithmetic, Concat, Function, CountStar,
    Compare, Like, IsNull, Between, In, Not, And, Or
  };
  Kind kind = Kind::Number;
  std::string op;         // operator, or function name (upper case)
  std::string qualifier;  // Column: correlation or file name, may be empty
  std::string name;       // Column: field name
  std::string literal;    // Number, String
  bool negated = false;   // NOT LIKE, IS NOT NULL, NOT BETWEEN, NOT IN
  bool distinct = false;  // aggregate over DISTINCT values
  std::vector<std::unique_ptr<Expr>> args;
  std::string sourceText;  // the tokens as written (names folded), for column names
  int depth = 1;           // levels of nesting below and including this node
};
using ExprPtr = std::unique_ptr<Expr>;

struct SelectItem {
  ExprPtr expr;            // null for "*" and "X.*"
  std::string alias;       // AS name
  std::string starOf;      // "X.*": the qualifier; "*": empty
};

struct ObjectName {
  std::string library;  // empty: the library list
  std::string file;
  std::string member;   // empty: none named
  std::string correlation;
};

enum class JoinMarker { None, Inner, PartialOuter };

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

struct SelectStatement {
  bool distinct = false;
  std::vector<SelectItem> items;
  std::vector<ObjectName> from;
  JoinMarker marker = JoinMarker::None;
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
  std::vector<OrderItem> orderBy;
};

struct InsertStatement {
  ObjectName target;
  std::vector<std::string> columns;  // empty: every field
  std::size_t markers = 0;           // number of "?" values
};

// Both throw HostError SQL0104 on a syntax error.
SelectStatement parseSelect(std::string_view text);
InsertStatement parseInsert(std::string_view text);

}  // namespace hostemu::sql
