/*
 * Turns a parsed host SELECT into SQLite text with bound parameters and host result column types,
 * and resolves INSERT targets. A Translator resolves each FROM object to a member table through
 * the library list and overrides. It then walks the select items, FROM, WHERE, GROUP BY, HAVING
 * and ORDER BY, pairing each SQL fragment with its host type in Typed so operands can be checked.
 * Constants never enter the text: bind collects them in parameters_ and writes numbered "?N"
 * placeholders. A Context passed down the walk decides whether aggregates are allowed and whether
 * columns must be grouping keys.
 */
#include "sql/translate.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "sql/lexer.h"
#include "sql/parser.h"
#include "sql/types.h"
#include "storage/ebcdic.h"
#include "storage/host_codec.h"

namespace hostemu::sql {
namespace {

using storage::FieldDef;
using storage::HostError;
using storage::HostType;
using storage::MemberRef;
using storage::Value;
using Kind = Expr::Kind;

// A derived result column name, taken from the item's source text, is cut to this many characters.
constexpr std::size_t kMaxColumnName = 30;

[[noreturn]] void fail(std::string id, std::string text, std::string help = {}) {
  throw HostError({std::move(id), std::move(text), std::move(help)});
}

// The message reads like "CUST in *LIBL type *FILE not found.".
[[noreturn]] void notFound(const std::string& object, const std::string& in, const std::string& type) {
  fail("SQL0204", object + " in " + in + " type " + type + " not found.",
       "The object named in the statement does not exist.");
}

// These kinds yield a truth value: value rejects them, and condition handles only them.
bool isCondition(const Expr& e) {
  switch (e.kind) {
    case Kind::Compare:
    case Kind::Like:
    case Kind::IsNull:
    case Kind::Between:
    case Kind::In:
    case Kind::Not:
    case Kind::And:
    case Kind::Or: return true;
    default: return false;
  }
}

bool isAggregateName(const std::string& name) {
  return name == "SUM" || name == "AVG" || name == "MIN" || name == "MAX" || name == "COUNT";
}

bool isAggregate(const Expr& e) {
  return e.kind == Kind::CountStar || (e.kind == Kind::Function && isAggregateName(e.op));
}

// Searches the whole subtree; select uses it to decide whether the statement is grouped.
bool containsAggregate(const Expr& e) {
  if (isAggregate(e)) return true;
  return std::any_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return containsAggregate(*a); });
}

std::string sqlIdentifier(const std::string& checkedName) { return "\"" + checkedName + "\""; }

// A FROM object resolved against the catalog.
struct Source {
  std::string file;         // as named in the statement
  std::string correlation;  // as written, may be empty
  // Written into the SQLite text as qN, where N is the source's 1-based FROM position.
  std::string alias;        // q1, q2 ... in the SQLite text
  // The table name memberTable gives for the resolved member.
  std::string table;        // the member's table
  std::vector<FieldDef> fields;
  // Under *PARTOUT, columnAt replaces a column of such a source with the field's default when the
  // LEFT JOIN found no row.
  bool defaultsWhenMissing = false;  // a *PARTOUT secondary file
};

// The type drives operand checks and becomes the description of a result column.
struct Typed {
  std::string sql;
  FieldDef type;
};

// Where an expression stands decides what it may hold.
struct Context {
  // Only selectCtx sets this (select list, HAVING, ORDER BY); WHERE, GROUP BY and ON pass an empty
  // Context, so an aggregate there fails with SQL0120.
  bool aggregatesAllowed = false;
  // Set while an aggregate's argument is translated: a nested aggregate then fails with SQL0112,
  // and columns are exempt from the grouping check.
  bool insideAggregate = false;
  // True in a grouped statement; value clears it for any subexpression that equals a GROUP BY key.
  bool checkGrouping = false;
};

// Built for one statement; sources_, parameters_, groupKeys_ and aliases_ only grow, so select
// runs once per Translator.
class Translator {
 public:
  Translator(storage::Database& db, const storage::Overrides& overrides) : db_(db), overrides_(overrides) {}

  TranslatedQuery select(const SelectStatement& s);
  MemberRef resolveTarget(const ObjectName& o, std::vector<FieldDef>& fields);

 private:
  void addSource(const ObjectName& o, std::size_t index);
  std::pair<std::size_t, std::size_t> resolveColumn(const Expr& e) const;
  std::vector<std::size_t> sourcesNamed(const std::string& qualifier) const;
  std::string key(const Expr& e) const;
  std::size_t lastSourceUsed(const Expr& e) const;

  // Returns an explicitly numbered placeholder, so the third value bound is "?3" wherever it lands
  // in the text.
  std::string bind(Value v) {
    parameters_.push_back(std::move(v));
    return "?" + std::to_string(parameters_.size());
  }

  Typed value(const Expr& e, Context ctx);
  Typed column(const Expr& e, Context ctx);
  Typed columnAt(std::size_t source, std::size_t field, Context ctx);
  Typed literal(const Expr& e);
  Typed arithmetic(const Expr& e, Context ctx);
  Typed concat(const Expr& e, Context ctx);
  Typed aggregate(const Expr& e, Context ctx);
  Typed scalar(const Expr& e, Context ctx);
  Typed operand(const Expr& e, const FieldDef& other, Context ctx);
  std::string condition(const Expr& e, Context ctx);
  std::string comparison(const Expr& e, Context ctx);
  std::string like(const Expr& e, Context ctx);
  std::string list(const Expr& e, Context ctx);

  void selectItems(const SelectStatement& s, Context ctx, std::string& sql, TranslatedQuery& out);
  std::string fromClause(const SelectStatement& s, std::vector<const Expr*>& whereConjuncts);
  std::string orderBy(const SelectStatement& s, Context ctx, const TranslatedQuery& out);

  storage::Database& db_;
  const storage::Overrides& overrides_;
  std::vector<Source> sources_;
  std::vector<Value> parameters_;
  std::set<std::string> groupKeys_;
  std::map<std::string, std::size_t> aliases_;  // AS names of select items -> position
};

// --- names ---------------------------------------------------------------

MemberRef Translator::resolveTarget(const ObjectName& o, std::vector<FieldDef>& fields) {
  std::string library = o.library;
  // Without a library the file is searched in the library list; with one, the library and then the
  // file must exist.
  if (library.empty()) {
    const auto found = db_.findInLibraryList(o.file);
    if (!found) notFound(o.file, "*LIBL", "*FILE");
    library = found->library;
  } else if (!db_.library(library)) {
    notFound(library, "*LIBL", "*LIB");
  } else if (!db_.file(library, o.file)) {
    notFound(o.file, library, "*FILE");
  }
  MemberRef ref{library, o.file, o.member};
  // An override applies only when no member is named, and it may redirect to another library, file
  // or member.
  if (o.member.empty())
    if (auto over = overrides_.find(library, o.file)) ref = *over;
  try {
    // A member that cannot be resolved becomes SQL0204 for *MEM, shown as *FIRST when none was
    // named.
    ref = db_.resolveMember(ref);
  } catch (const HostError&) {
    notFound(ref.member.empty() ? "*FIRST" : ref.member, ref.library + "/" + ref.file, "*MEM");
  }
  // Fields come from the resolved reference, which may be an override's file rather than the one
  // written.
  fields = db_.fields(ref.library, ref.file);
  return ref;
}

void Translator::addSource(const ObjectName& o, std::size_t index) {
  Source s;
  s.file = o.file;
  s.correlation = o.correlation;
  s.alias = "q" + std::to_string(index + 1);
  s.table = db_.memberTable(resolveTarget(o, s.fields));
  sources_.push_back(std::move(s));
}

// Sources a qualifier names: a written correlation name, else T1, T2 ...
// by position for objects written without one, else a file name.
std::vector<std::size_t> Translator::sourcesNamed(const std::string& qualifier) const {
  // All three matches are gathered and the first non-empty kind wins; in "FROM CUST, ORDERS O", T1
  // names CUST and O names ORDERS, but T2 falls back to a file named T2.
  std::vector<std::size_t> byCorrelation, byPosition, byFile;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].correlation == qualifier) byCorrelation.push_back(i);
    if (sources_[i].correlation.empty() && qualifier == "T" + std::to_string(i + 1)) byPosition.push_back(i);
    if (sources_[i].file == qualifier) byFile.push_back(i);
  }
  if (!byCorrelation.empty()) return byCorrelation;
  if (!byPosition.empty()) return byPosition;
  return byFile;
}

std::pair<std::size_t, std::size_t> Translator::resolveColumn(const Expr& e) const {
  const std::string shown = e.qualifier.empty() ? e.name : e.qualifier + "." + e.name;
  std::vector<std::size_t> candidates;
  // An unqualified name searches every source; a qualifier matching no source leaves no candidates
  // and ends in SQL0206.
  if (e.qualifier.empty()) {
    for (std::size_t i = 0; i < sources_.size(); ++i) candidates.push_back(i);
  } else {
    candidates = sourcesNamed(e.qualifier);
    if (candidates.size() > 1) fail("SQL0203", "Name " + e.qualifier + " is ambiguous.");
  }
  std::optional<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t s : candidates) {
    const auto& fields = sources_[s].fields;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].name != e.name) continue;
      // The field must match exactly once across the candidates; CUSNUM unqualified in two files
      // fails with SQL0203.
      if (found) fail("SQL0203", "Name " + shown + " is ambiguous.", "More than one file has this field; qualify it.");
      found = std::make_pair(s, f);
    }
  }
  if (!found) fail("SQL0206", "Column " + shown + " not in specified tables.");
  return *found;
}

// A text that is equal for equal expressions, with columns resolved, so
// that "CUSNUM" and "T1.CUSNUM" group alike.
std::string Translator::key(const Expr& e) const {
  // A column keys as "#source.field", e.g. "#0.2", so CUSNUM and T1.CUSNUM give one key; resolving
  // here also makes an unknown column fail.
  if (e.kind == Kind::Column) {
    const auto [s, f] = resolveColumn(e);
    return "#" + std::to_string(s) + "." + std::to_string(f);
  }
  // Other nodes key by kind, op, quoted literal and the D and N flags, then their argument keys in
  // parentheses.
  std::string k = std::to_string(static_cast<int>(e.kind)) + e.op + "'" + e.literal + "'" +
                  (e.distinct ? "D" : "") + (e.negated ? "N" : "") + "(";
  for (const ExprPtr& a : e.args) k += key(*a) + ",";
  return k + ")";
}

// The highest source index any column names, or 0 without columns; "T1.A = T3.B" gives 2.
std::size_t Translator::lastSourceUsed(const Expr& e) const {
  std::size_t last = 0;
  if (e.kind == Kind::Column) last = resolveColumn(e).first;
  for (const ExprPtr& a : e.args) last = std::max(last, lastSourceUsed(*a));
  return last;
}

// --- values --------------------------------------------------------------

Typed Translator::value(const Expr& e, Context ctx) {
  if (isCondition(e)) syntaxError({TokenKind::Symbol, e.sourceText}, "an expression");
  // Once a subexpression equals a GROUP BY key its columns need no check: with GROUP BY A+B, "A+B"
  // passes but A alone fails in columnAt.
  if (ctx.checkGrouping && !ctx.insideAggregate && groupKeys_.count(key(e))) ctx.checkGrouping = false;
  switch (e.kind) {
    case Kind::Column: return column(e, ctx);
    case Kind::Number:
    case Kind::String: return literal(e);
    case Kind::Negate: {
      Typed t = value(*e.args[0], ctx);
      if (!t.type.isNumeric()) fail("SQL0402", "- use not valid.", "Only numbers can be negated.");
      return {"(-" + t.sql + ")", t.type};
    }
    case Kind::Arithmetic: return arithmetic(e, ctx);
    case Kind::Concat: return concat(e, ctx);
    case Kind::CountStar: return aggregate(e, ctx);
    case Kind::Function: return isAggregateName(e.op) ? aggregate(e, ctx) : scalar(e, ctx);
    default: syntaxError({TokenKind::Symbol, e.sourceText}, "an expression");
  }
}

Typed Translator::column(const Expr& e, Context ctx) {
  const auto [s, f] = resolveColumn(e);
  return columnAt(s, f, ctx);
}

Typed Translator::columnAt(std::size_t s, std::size_t f, Context ctx) {
  const Source& source = sources_[s];
  const FieldDef& field = source.fields[f];
  // The grouping check uses the same "#source.field" form that key builds.
  if (ctx.checkGrouping && !ctx.insideAggregate &&
      !groupKeys_.count("#" + std::to_string(s) + "." + std::to_string(f)))
    fail("SQL0122", "Column " + field.name + " or expression in SELECT list not valid.",
         "A column outside a column function must be named in GROUP BY.");
  const std::string raw = source.alias + "." + sqlIdentifier(field.name);
  Typed t{raw, field};
  // A missing LEFT JOIN match shows as a NULL _rowid_, and the field's default, bound as a
  // parameter, replaces the column's value.
  if (source.defaultsWhenMissing)
    t.sql = "(CASE WHEN " + source.alias + "._rowid_ IS NULL THEN " + bind(storage::defaultValue(field)) +
            " ELSE " + raw + " END)";
  return t;
}

Typed Translator::literal(const Expr& e) {
  // A string constant is typed CHAR with its length counted in host characters.
  if (e.kind == Kind::String)
    return {bind(Value::ofString(e.literal)),
            charType(static_cast<int>(storage::hostCharacterCount(e.literal)))};
  Value v;
  // numberConstantType fills v with the constant's value and returns its type.
  FieldDef type = numberConstantType(e.literal, v);
  return {bind(std::move(v)), type};
}

Typed Translator::arithmetic(const Expr& e, Context ctx) {
  Typed a = value(*e.args[0], ctx), b = value(*e.args[1], ctx);
  if (!a.type.isNumeric() || !b.type.isNumeric())
    fail("SQL0402", e.op + " use not valid.", "Arithmetic needs numeric operands.");
  if (e.op == "*") return {"(" + a.sql + " * " + b.sql + ")", productType(a.type, b.type)};
  if (e.op == "/") {
    FieldDef t = quotientType(a.type, b.type);
    // Integers divide as integers on the host; decimals keep their fraction.
    const std::string left = isIntegral(t) ? a.sql : "CAST(" + a.sql + " AS REAL)";
    return {"(" + left + " / " + b.sql + ")", t};
  }
  // "+" and "-" keep the written operator.
  return {"(" + a.sql + " " + e.op + " " + b.sql + ")", sumType(a.type, b.type)};
}

Typed Translator::concat(const Expr& e, Context ctx) {
  Typed a = value(*e.args[0], ctx), b = value(*e.args[1], ctx);
  if (!isTextual(a.type) || !isTextual(b.type))
    fail("SQL0402", "|| use not valid.", "Concatenation needs character operands.");
  // Lengths add, so CHAR(10) || CHAR(5) gives CHAR(15); the result is nullable if either side is.
  FieldDef t = charType(a.type.length + b.type.length);
  t.nullable = a.type.nullable || b.type.nullable;
  return {"(" + a.sql + " || " + b.sql + ")", t};
}

Typed Translator::aggregate(const Expr& e, Context ctx) {
  // Placement is checked before nesting and before the argument count.
  if (!ctx.aggregatesAllowed) fail("SQL0120", "Use of column function " + e.op + " not valid.");
  if (ctx.insideAggregate) fail("SQL0112", "Argument of function " + e.op + " is another function.");
  if (e.kind == Kind::CountStar) return {"COUNT(*)", integerType()};
  if (e.args.size() != 1) fail("SQL0170", "Number of arguments for function " + e.op + " not valid.");
  // Columns inside the argument, as in SUM(PRICE), pass the grouping check.
  ctx.insideAggregate = true;
  Typed arg = value(*e.args[0], ctx);
  const std::string call = e.op + "(" + (e.distinct ? "DISTINCT " : "") + arg.sql + ")";
  // COUNT is an integer whatever its argument type, with or without DISTINCT.
  if (e.op == "COUNT") return {call, integerType()};
  if ((e.op == "SUM" || e.op == "AVG") && !arg.type.isNumeric())
    fail("SQL0402", e.op + " use not valid.", "SUM and AVG need a numeric argument.");
  return {call, aggregateType(e.op, arg.type)};
}

// Scalar functions: name -> argument count range and how they are typed.
Typed Translator::scalar(const Expr& e, Context ctx) {
  std::vector<Typed> args;
  // Arguments are translated first, so an error inside an argument is reported before a wrong
  // argument count.
  for (const ExprPtr& a : e.args) args.push_back(value(*a, ctx));
  const auto argc = [&](std::size_t low, std::size_t high) {
    if (args.size() < low || args.size() > high)
      fail("SQL0170", "Number of arguments for function " + e.op + " not valid.");
  };
  const auto need = [&](bool ok) {
    if (!ok) fail("SQL0171", "Argument 1 of function " + e.op + " not valid.");
  };
  const std::string& f = e.op;
  if (f == "UPPER" || f == "UCASE" || f == "LOWER" || f == "LCASE") {
    argc(1, 1);
    // Only HostType::Char is accepted, and the result keeps the argument's type.
    need(args[0].type.type == HostType::Char);
    return {(f == "UPPER" || f == "UCASE" ? "upper(" : "lower(") + args[0].sql + ")", args[0].type};
  }
  if (f == "TRIM" || f == "STRIP" || f == "RTRIM" || f == "LTRIM") {
    argc(1, 1);
    need(args[0].type.type == HostType::Char);
    // TRIM and STRIP strip both ends; the type and its declared length stay unchanged.
    const std::string fn = f == "RTRIM" ? "rtrim(" : f == "LTRIM" ? "ltrim(" : "trim(";
    return {fn + args[0].sql + ")", args[0].type};
  }
  if (f == "SUBSTR" || f == "SUBSTRING") {
    argc(2, 3);
    need(isTextual(args[0].type) && isIntegral(args[1].type) && (args.size() == 2 || isIntegral(args[2].type)));
    FieldDef t = args[0].type;
    t.type = HostType::Char;
    t.ccsid = storage::kHostCcsid;
    const Expr* length = args.size() == 3 ? e.args[2].get() : nullptr;
    // A plain integer length literal narrows the result: SUBSTR(NAME, 1, 5) on CHAR(30) gives
    // CHAR(5), while 50 clamps to 30 and 0 to 1.
    if (length && length->kind == Kind::Number && length->literal.size() <= 9 &&
        length->literal.find('.') == std::string::npos)
      t.length = std::clamp(std::stoi(length->literal), 1, t.length);
    return {"substr(" + args[0].sql + ", " + args[1].sql + (args.size() == 3 ? ", " + args[2].sql : "") + ")", t};
  }
  if (f == "ABS") {
    argc(1, 1);
    need(args[0].type.isNumeric());
    return {"abs(" + args[0].sql + ")", args[0].type};
  }
  // Takes two to sixteen arguments; the result has the first argument's type and is nullable only
  // if every argument is, so COALESCE(A, 0) with A nullable is not.
  if (f == "COALESCE" || f == "VALUE" || f == "IFNULL") {
    argc(2, 16);
    FieldDef t = args[0].type;
    std::string sql = "coalesce(";
    for (std::size_t i = 0; i < args.size(); ++i) {
      sql += (i ? ", " : "") + args[i].sql;
      t.nullable = t.nullable && args[i].type.nullable;
    }
    return {sql + ")", t};
  }
  // Parts of dates, times and timestamps, cut from their ISO text.
  static const std::map<std::string, std::pair<int, int>> kDateParts = {
      {"YEAR", {1, 4}}, {"MONTH", {6, 2}}, {"DAY", {9, 2}}};
  static const std::map<std::string, std::pair<int, int>> kTimeParts = {
      {"HOUR", {1, 2}}, {"MINUTE", {4, 2}}, {"SECOND", {7, 2}}};
  // Start positions are 1-based in ISO text: YEAR takes characters 1-4 of YYYY-MM-DD, MONTH 6-7
  // and DAY 9-10.
  const bool datePart = kDateParts.count(f) > 0, timePart = kTimeParts.count(f) > 0;
  if (datePart || timePart) {
    argc(1, 1);
    const HostType t = args[0].type.type;
    need(datePart ? (t == HostType::Date || t == HostType::Timestamp) : (t == HostType::Time || t == HostType::Timestamp));
    auto [start, length] = datePart ? kDateParts.at(f) : kTimeParts.at(f);
    // In a timestamp the time follows the first 11 characters, so HOUR starts at 12.
    if (timePart && t == HostType::Timestamp) start += 11;
    FieldDef type = integerType();
    type.nullable = args[0].type.nullable;
    return {"CAST(substr(" + args[0].sql + ", " + std::to_string(start) + ", " + std::to_string(length) +
                ") AS INTEGER)",
            type};
  }
  // An unknown function name is reported as SQL0204 of type *N.
  notFound(f, "*LIBL", "*N");
}

// A constant compared with a value takes the value's form: texts lose the
// host's pad blanks, and date, time and timestamp texts are read in any of
// the host's forms and compared in ISO form.
Typed Translator::operand(const Expr& e, const FieldDef& other, Context ctx) {
  // Only string constants are reshaped; anything else is translated as written.
  if (e.kind != Kind::String) return value(e, ctx);
  const bool calendar = other.type == HostType::Date || other.type == HostType::Time ||
                        other.type == HostType::Timestamp;
  if (calendar) {
    FieldDef target = other;
    // The constant is normalised as a non-null value of the other side's field type; text it
    // cannot read becomes SQL0180.
    target.nullable = false;
    try {
      return {bind(storage::normaliseForField(target, Value::ofString(e.literal))), target};
    } catch (const HostError&) {
      fail("SQL0180", "Syntax of date, time, or timestamp value not valid.",
           "The constant '" + e.literal + "' is not a date, time or timestamp of the host.");
    }
  }
  std::string text = e.literal;
  // Trailing blanks are dropped, so 'ABC  ' binds as 'ABC'; an all-blank constant becomes empty
  // text.
  text.erase(text.find_last_not_of(' ') + 1);
  return {bind(Value::ofString(text)), charType(static_cast<int>(storage::hostCharacterCount(text)))};
}

// --- conditions ----------------------------------------------------------

std::string Translator::condition(const Expr& e, Context ctx) {
  switch (e.kind) {
    case Kind::And:
    case Kind::Or:
      return "(" + condition(*e.args[0], ctx) + (e.kind == Kind::And ? " AND " : " OR ") +
             condition(*e.args[1], ctx) + ")";
    case Kind::Not: return "(NOT " + condition(*e.args[0], ctx) + ")";
    case Kind::Compare: return comparison(e, ctx);
    case Kind::Like: return like(e, ctx);
    case Kind::IsNull:
      return "(" + value(*e.args[0], ctx).sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
    case Kind::Between:
    case Kind::In: return list(e, ctx);
    // A bare value used as a condition, as in "WHERE A", fails here.
    default: syntaxError({TokenKind::Symbol, e.sourceText}, "a condition");
  }
}

std::string Translator::comparison(const Expr& e, Context ctx) {
  const Expr& l = *e.args[0];
  const Expr& r = *e.args[1];
  // A string on the left against a non-string waits until the right side is typed, then takes that
  // type; in "'ABC ' = NAME" the constant is trimmed as NAME's operand.
  Typed a = l.kind == Kind::String && r.kind != Kind::String ? Typed{} : value(l, ctx);
  Typed b = operand(r, a.type, ctx);
  if (a.sql.empty()) a = operand(l, b.type, ctx);
  // When either side is a literal the number-versus-character check is skipped; between two
  // non-literals a mismatch gives SQL0401.
  const bool literals = l.kind == Kind::String || l.kind == Kind::Number || r.kind == Kind::String ||
                        r.kind == Kind::Number;
  if (!literals && a.type.isNumeric() != b.type.isNumeric())
    fail("SQL0401", "Comparison operator " + e.op + " operands not compatible.");
  return "(" + a.sql + " " + e.op + " " + b.sql + ")";
}

std::string Translator::like(const Expr& e, Context ctx) {
  Typed subject = value(*e.args[0], ctx);
  if (subject.type.isNumeric())
    fail("SQL0132", "LIKE predicate or POSSTR scalar function not valid.", "LIKE needs a character value.");
  // The pattern keeps its blanks: they are part of what it matches.
  std::string sql = "(" + subject.sql + (e.negated ? " NOT LIKE " : " LIKE ") + value(*e.args[1], ctx).sql;
  if (e.args.size() == 3) sql += " ESCAPE " + value(*e.args[2], ctx).sql;
  return sql + ")";
}

std::string Translator::list(const Expr& e, Context ctx) {
  Typed subject = value(*e.args[0], ctx);
  std::vector<std::string> items;
  // Every BETWEEN bound and IN item is shaped against the subject's type, with the same date
  // handling and trimming as comparisons.
  for (std::size_t i = 1; i < e.args.size(); ++i) items.push_back(operand(*e.args[i], subject.type, ctx).sql);
  const std::string no = e.negated ? " NOT" : "";
  if (e.kind == Kind::Between) return "(" + subject.sql + no + " BETWEEN " + items[0] + " AND " + items[1] + ")";
  std::string sql = "(" + subject.sql + no + " IN (";
  for (std::size_t i = 0; i < items.size(); ++i) sql += (i ? ", " : "") + items[i];
  return sql + "))";
}

// --- the statement -------------------------------------------------------

std::string columnName(const SelectItem& item) {
  // The alias wins, then a column's bare field name, then the first 30 characters of the item's
  // text.
  if (!item.alias.empty()) return item.alias;
  if (item.expr->kind == Kind::Column) return item.expr->name;
  return item.expr->sourceText.substr(0, kMaxColumnName);
}

void Translator::selectItems(const SelectStatement& s, Context ctx, std::string& sql, TranslatedQuery& out) {
  const auto add = [&](const Typed& t, std::string name) {
    // SQL text and result columns grow together, so result column positions equal SELECT
    // positions.
    sql += (out.columns.empty() ? "" : ", ") + t.sql;
    out.columns.push_back(t.type);
    out.columns.back().name = std::move(name);
  };
  for (const SelectItem& item : s.items) {
    if (item.expr) {
      // The alias gets the 1-based position the item is about to take, counting expanded star
      // columns; "SELECT *, A+B AS S" over five fields gives S position 6.
      if (!item.alias.empty()) aliases_[item.alias] = out.columns.size() + 1;
      add(value(*item.expr, ctx), columnName(item));
      continue;
    }
    std::vector<std::size_t> which;
    if (item.starOf.empty()) {
      for (std::size_t i = 0; i < sources_.size(); ++i) which.push_back(i);
    } else {
      which = sourcesNamed(item.starOf);
      // "X.*" must name exactly one source; none or several give SQL0107.
      if (which.size() != 1) fail("SQL0107", "Correlation name " + item.starOf + " not valid.");
    }
    // Star columns go through columnAt, so in a grouped statement each expanded field must be a
    // GROUP BY key.
    for (std::size_t src : which)
      for (std::size_t f = 0; f < sources_[src].fields.size(); ++f)
        add(columnAt(src, f, ctx), sources_[src].fields[f].name);
  }
}

// Splits a condition at its top-level ANDs.
void conjuncts(const Expr& e, std::vector<const Expr*>& out) {
  // Conjuncts keep their left-to-right order; OR and NOT subtrees stay whole.
  if (e.kind == Kind::And) {
    conjuncts(*e.args[0], out);
    conjuncts(*e.args[1], out);
  } else {
    out.push_back(&e);
  }
}

// Inner joins list the members; a partial outer join keeps every row of the
// first file and takes into each later file's ON the WHERE conditions whose
// last named file it is, so that a missing match leaves defaults instead of
// dropping the row. The conditions left over stay in WHERE.
std::string Translator::fromClause(const SelectStatement& s, std::vector<const Expr*>& whereConjuncts) {
  std::string sql = " FROM " + sources_[0].table + " AS " + sources_[0].alias;
  // Without *PARTOUT the files are listed with commas and every WHERE conjunct stays in WHERE.
  if (s.marker != JoinMarker::PartialOuter) {
    for (std::size_t i = 1; i < sources_.size(); ++i) sql += ", " + sources_[i].table + " AS " + sources_[i].alias;
    return sql;
  }
  std::vector<std::vector<const Expr*>> on(sources_.size());
  std::vector<const Expr*> rest;
  for (const Expr* c : whereConjuncts) {
    // A conjunct whose last named file is the first, or that names no column, stays in WHERE; with
    // three files "T1.A = T3.B" moves into the third file's ON.
    const std::size_t last = lastSourceUsed(*c);
    (last == 0 ? rest : on[last]).push_back(c);
  }
  whereConjuncts = rest;
  for (std::size_t i = 1; i < sources_.size(); ++i) {
    sql += " LEFT JOIN " + sources_[i].table + " AS " + sources_[i].alias + " ON ";
    // A joined file with no conditions gets "ON 1" and joins every row.
    if (on[i].empty()) sql += "1";
    // ON conditions use an empty Context, so an aggregate there fails.
    for (std::size_t k = 0; k < on[i].size(); ++k) sql += (k ? " AND " : "") + condition(*on[i][k], {});
  }
  return sql;
}

std::string Translator::orderBy(const SelectStatement& s, Context ctx, const TranslatedQuery& out) {
  std::string sql;
  for (const OrderItem& item : s.orderBy) {
    const Expr& e = *item.expr;
    std::string term;
    if (e.kind == Kind::Number) {
      // A position must be an integer of at most five digits; anything else becomes 0 and fails,
      // as does 3 when there are only two columns.
      const auto position = e.literal.find('.') == std::string::npos && e.literal.size() < 6
                                ? std::stoul(e.literal) : 0UL;
      if (position < 1 || position > out.columns.size())
        fail("SQL0125", "ORDER BY column number " + e.literal + " not valid.");
      term = std::to_string(position);
    } else if (e.kind == Kind::Column && e.qualifier.empty() && aliases_.count(e.name)) {
      // An unqualified name that is a select alias sorts by that item's position, ahead of any
      // field with the same name.
      term = std::to_string(aliases_.at(e.name));
    } else {
      // Any other term is translated in select context, so grouping checks apply.
      term = value(e, ctx).sql;
    }
    sql += (sql.empty() ? " ORDER BY " : ", ") + term + (item.descending ? " DESC" : " ASC");
  }
  return sql;
}

TranslatedQuery Translator::select(const SelectStatement& s) {
  // Sources are resolved first because every column reference needs them.
  for (std::size_t i = 0; i < s.from.size(); ++i) addSource(s.from[i], i);
  if (s.marker == JoinMarker::PartialOuter)
    for (std::size_t i = 1; i < sources_.size(); ++i) sources_[i].defaultsWhenMissing = true;

  // The statement is grouped if it has GROUP BY or an aggregate in HAVING or the select list;
  // "SELECT COUNT(*), A FROM F" is grouped with no keys, so A fails with SQL0122.
  bool grouped = !s.groupBy.empty() || (s.having && containsAggregate(*s.having));
  for (const SelectItem& item : s.items) grouped = grouped || (item.expr && containsAggregate(*item.expr));
  // Keys are built after the sources because key resolves columns.
  for (const ExprPtr& g : s.groupBy) groupKeys_.insert(key(*g));
  const Context selectCtx{true, false, grouped};

  TranslatedQuery out;
  std::string sql = s.distinct ? "SELECT DISTINCT " : "SELECT ";
  selectItems(s, selectCtx, sql, out);

  std::vector<const Expr*> where;
  if (s.where) conjuncts(*s.where, where);
  // fromClause may move conjuncts into ON clauses, so it runs before WHERE is written.
  sql += fromClause(s, where);
  // WHERE uses an empty Context: no aggregates and no grouping check.
  for (std::size_t k = 0; k < where.size(); ++k) sql += (k ? " AND " : " WHERE ") + condition(*where[k], {});
  for (std::size_t k = 0; k < s.groupBy.size(); ++k)
    sql += (k ? ", " : " GROUP BY ") + value(*s.groupBy[k], {}).sql;
  if (s.having) sql += " HAVING " + condition(*s.having, selectCtx);
  sql += orderBy(s, selectCtx, out);
  out.sqliteText = std::move(sql);
  // Parameters leave with the text, numbered in the order bind received them.
  out.parameters = std::move(parameters_);
  return out;
}

}  // namespace

TranslatedQuery translateSelect(storage::Database& db, std::string_view hostSql,
                                const storage::Overrides& overrides) {
  // parseSelect throws on a syntax error, before any catalog lookup.
  const SelectStatement statement = parseSelect(hostSql);
  return Translator(db, overrides).select(statement);
}

storage::RowCursor runSelect(storage::Database& db, std::string_view hostSql,
                             const storage::Overrides& overrides) {
  TranslatedQuery q = translateSelect(db, hostSql, overrides);
  // The host column types travel with the cursor as the result's description.
  return db.query(q.sqliteText, q.parameters, std::move(q.columns));
}

TranslatedInsert translateInsert(storage::Database& db, std::string_view hostSql,
                                 const storage::Overrides& overrides) {
  const InsertStatement statement = parseInsert(hostSql);
  TranslatedInsert out;
  std::vector<FieldDef> all;
  out.target = Translator(db, overrides).resolveTarget(statement.target, all);
  // Without a column list every field is used in stored order; otherwise the named fields are used
  // in the order written.
  if (statement.columns.empty()) out.fields = all;
  for (const std::string& name : statement.columns) {
    const auto it = std::find_if(all.begin(), all.end(), [&](const FieldDef& f) { return f.name == name; });
    if (it == all.end())
      fail("SQL0205", "Column " + name + " not in table " + out.target.file + " in " + out.target.library + ".");
    out.fields.push_back(*it);
  }
  // Markers must match the fields, so three markers into a four-field file fail with "3 values for
  // 4 columns.".
  if (statement.markers != out.fields.size())
    fail("SQL0117", "Statement inserts wrong number of values.",
         std::to_string(statement.markers) + " values for " + std::to_string(out.fields.size()) + " columns.");
  return out;
}

}  // namespace hostemu::sql
