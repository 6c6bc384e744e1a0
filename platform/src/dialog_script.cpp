// The headless script's text form (platform/README.md has the format).
#include <charconv>

#include "platform/dialog_renderer.h"
#include "scroll_requests.h"
#include "text.h"

namespace platform {

namespace {

using Kind = DialogAction::Kind;

// Longer lines are rejected before any parsing.
constexpr std::size_t kMaxScriptLine = 8192;

// One script verb: the word that must match a line's first word, the DialogAction kind it
// produces, and which operands ParseAction reads after it.
struct Verb {
  std::string_view name;
  Kind kind;
  enum class Operand { None, Id, IdText, IdIndex, IdScroll } operand;
};

// ParseDialogScript scans this table for an exact, case-sensitive match of the first word.
constexpr Verb kVerbs[] = {
    {"set", Kind::SetText, Verb::Operand::IdText},
    {"check", Kind::Check, Verb::Operand::Id},
    {"uncheck", Kind::Uncheck, Verb::Operand::Id},
    {"click", Kind::Click, Verb::Operand::Id},
    {"select", Kind::Select, Verb::Operand::IdIndex},
    {"select-text", Kind::SelectText, Verb::Operand::IdText},
    {"dblclick", Kind::DoubleClick, Verb::Operand::IdIndex},
    {"scroll", Kind::Scroll, Verb::Operand::IdScroll},
    {"focus", Kind::Focus, Verb::Operand::Id},
    {"enter", Kind::Enter, Verb::Operand::None},
    {"escape", Kind::Escape, Verb::Operand::None},
    {"close", Kind::Close, Verb::Operand::None},
};

// The next word and the rest after one blank.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view line) {
  // Only the first space splits, so for "click  5" the rest is " 5", whose first word is empty,
  // and the id check fails.
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return {line, {}};
  return {line.substr(0, space), line.substr(space + 1)};
}

// Succeeds only when the whole word is a decimal int; "12x", "" and values out of int range fail,
// and a leading '-' is allowed but '+' is not.
bool ParseInt(std::string_view word, int& out) {
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
  return !word.empty() && error == std::errc() && end == word.data() + word.size();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\\", "\n", "\t", "\xHH"; any other backslash is an error.
std::optional<std::string> Unescape(std::string_view text, std::string& why) {
  // Copies plain characters and decodes each escape; on failure why holds the reason. "a\tb" gives
  // a, a tab, b.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size()) {
      why = "a text ends with a lone backslash";
      return std::nullopt;
    }
    char next = text[++i];
    if (next == '\\') {
      out += '\\';
    } else if (next == 'n') {
      out += '\n';
    } else if (next == 't') {
      out += '\t';
    } else if (next == 'x' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // Skips the two digits; the loop's ++i then moves past the second.
      i += 2;
    } else {
      why = "unknown escape \\" + std::string(1, next) + " (use \\\\, \\n, \\t or \\xHH)";
      return std::nullopt;
    }
  }
  return out;
}

// Fills one DialogAction from the text after the verb; on error it returns nothing and leaves the
// reason in why for the caller to prefix with the line number.
std::optional<DialogAction> ParseAction(const Verb& verb, std::string_view rest, std::string& why) {
  DialogAction action;
  action.kind = verb.kind;
  if (verb.operand == Verb::Operand::None) {
    // Any text after the separating blank is rejected, so "enter" followed by two blanks fails.
    if (!rest.empty()) why = std::string(verb.name) + " takes nothing after it";
    return rest.empty() ? std::optional(action) : std::nullopt;
  }
  auto [idWord, afterId] = SplitWord(rest);
  if (!ParseInt(idWord, action.id) || action.id < -1 || action.id > 0xFFFF) {
    why = "a control id (0 to 65535) must follow " + std::string(verb.name);
    return std::nullopt;
  }
  switch (verb.operand) {
    case Verb::Operand::Id:
      if (!afterId.empty()) {
        why = std::string(verb.name) + " takes only a control id";
        return std::nullopt;
      }
      return action;
    // The text is everything after the id's single blank, so leading and trailing blanks are kept,
    // and "set 5" with nothing after it sets an empty text.
    case Verb::Operand::IdText: {
      std::optional<std::string> text = Unescape(afterId, why);
      if (!text) return std::nullopt;
      action.text = std::move(*text);
      return action;
    }
    case Verb::Operand::IdIndex:
      if (!ParseInt(afterId, action.number) || action.number < -1) {
        why = std::string(verb.name) + " needs an item index (0 for the first, -1 for none)";
        return std::nullopt;
      }
      return action;
    case Verb::Operand::IdScroll: {
      // The request word is looked up in kScrollRequestNames, and its request code is kept in
      // action.number.
      auto [requestWord, position] = SplitWord(afterId);
      for (const dialogs::ScrollRequestName& request : dialogs::kScrollRequestNames) {
        if (request.name != requestWord) continue;
        action.number = request.request;
        // Only SB_THUMBPOSITION and SB_THUMBTRACK take a position, read into action.thumb; every
        // other request must have nothing after its name.
        bool thumb = request.request == SB_THUMBPOSITION || request.request == SB_THUMBTRACK;
        if (thumb ? !ParseInt(position, action.thumb) || action.thumb < 0 || action.thumb > 0xFFFF
                  : !position.empty()) {
          why = thumb ? "thumb and track need a position (0 to 65535)" : "only thumb and track take a position";
          return std::nullopt;
        }
        return action;
      }
      why = "unknown scroll request \"" + std::string(requestWord) +
            "\" (lineup, linedown, pageup, pagedown, top, bottom, thumb N, track N, end)";
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

}  // namespace

// Each "dialog NAME" line opens a DialogAnswer, and later action lines append to the newest one.
// Parsing stops at the first error and, when error is non-null, writes "line N: reason".
std::optional<DialogScript> ParseDialogScript(std::string_view text, std::string* error) {
  DialogScript script;
  // Counts every line, blank and comment lines included, so stored and reported numbers match the
  // text.
  int lineNumber = 0;
  auto fail = [&](const std::string& why) -> std::optional<DialogScript> {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };
  for (std::string_view line : text::Lines(text)) {
    ++lineNumber;
    if (line.size() > kMaxScriptLine) return fail("the line is longer than 8192 characters");
    std::string_view trimmed = text::Trim(line);
    // Only a '#' as the first non-blank character starts a comment.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    // Leading blanks are indentation; the rest of the line counts as written.
    line.remove_prefix(static_cast<std::size_t>(trimmed.data() - line.data()));
    auto [word, rest] = SplitWord(line);
    if (word == "dialog") {
      std::string_view name = text::Trim(rest);
      if (name.empty()) return fail("dialog needs a template name");
      // A repeated dialog name starts another answer rather than extending the earlier one.
      script.answers.push_back(DialogAnswer{std::string(name), {}});
      continue;
    }
    const Verb* verb = nullptr;
    for (const Verb& candidate : kVerbs) {
      if (candidate.name == word) verb = &candidate;
    }
    if (!verb) return fail("unknown action \"" + std::string(word) + "\"");
    // Unknown words are rejected first, so they report as unknown even before any dialog line.
    if (script.answers.empty()) return fail("an action before the first \"dialog NAME\" line");
    std::string why;
    std::optional<DialogAction> action = ParseAction(*verb, rest, why);
    if (!action) return fail(why);
    // Each action keeps its own line number.
    action->line = lineNumber;
    script.answers.back().actions.push_back(std::move(*action));
  }
  return script;
}

}  // namespace platform
