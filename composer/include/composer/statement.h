// Composition of the SELECT statement from the query model, and the pieces
// other parts of the composer show in their lists (operators, field names).
#pragma once

#include <string>
#include <string_view>

#include "composer/query_model.h"

namespace composer {

// The options word bits of a query file.
inline constexpr int16_t kOptionNoStrictJoin = 4;
inline constexpr int16_t kOptionHasParameters = 8;
inline constexpr int16_t kOptionNoPrefix = 16;
inline constexpr int16_t kOptionAutoCellWidth = 32;
inline constexpr int16_t kOptionColumnHeaders = 64;

ComposedStatement ComposeStatement(const QueryData& query);

// The statement field of a statement text: a blank, the text, a NUL, blanks
// up to 4096 characters (a longer text is cut and loses its NUL).
std::string StatementField(std::string_view text);

// Operator words; a value outside the enumeration gives the empty text.
std::string_view JoinOperatorWord(JoinOperator op);
std::string_view ConditionOperatorWord(ConditionOperator op);  // without NOT
std::string_view FunctionWord(int16_t function);       // "AVG".."SUM", "COUNT"

// A field as the statement names it: trimmed, upper case, with the T<n>.
// prefix when the query has two or more files.
std::string StatementName(std::string_view name, int16_t fileIndex, std::size_t fileCount);

// A compared value as the statement writes it (brackets for a parameter,
// doubled apostrophes, apostrophes around character-like values).
std::string StatementValue(std::string_view value, int16_t valueKind, const FieldType& type);

}  // namespace composer
