/*
 * Writes vuvictl's usage, its --help text and the command list of its manual page to a stream,
 * working from the shared command table. The help text opens with the usage and breaks its own
 * lines to a fixed width, while the manual list leaves line breaking to roff and escapes the
 * table's text instead. Both take the wording of argument types from one function, so a kind reads
 * the same in either place. Nothing is kept between calls.
 */
#include "command_help.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "vuvi/drone_op_names.hpp"

namespace vuvictl {

namespace {

constexpr std::size_t kLineWidth = 79;
constexpr std::size_t kNameColumn = 26;  // two spaces and the longest name with room to spare

struct ArgText {
  std::string_view type;
  bool may_be_left_out = false;
};

ArgText arg_text(ArgKind kind) {
  // There is no default case, so compilers that check switches over enums can point out a kind
  // added without a text here.
  switch (kind) {
    case ArgKind::text: return {"string"};
    case ArgKind::text_list: return {"[string, ...]"};
    case ArgKind::text_map: return {"{string: string, ...}"};
    case ArgKind::flag: return {"true|false"};
    case ArgKind::port: return {"0-65535"};
    case ArgKind::op_name: return {"OP"};
    case ArgKind::optional_text: return {"string|null", true};
    case ArgKind::optional_count: return {"integer|null", true};
  }
  return {"?"};
}

// Gives "address": string for a required member and "arg"?: string|null for one that may be left
// out.
std::string member_text(const ArgHelp& arg) {
  ArgText text = arg_text(arg.kind);
  std::string member = "\"" + std::string(arg.name) + "\"";
  if (text.may_be_left_out) member += "?";
  return member + ": " + std::string(text.type);
}

// Words joined by `separator`, broken into lines of at most kLineWidth that
// start with `indent` spaces after the first (which starts at column `first`).
std::string wrapped(const std::vector<std::string>& words, std::string_view separator, std::size_t first,
                    std::size_t indent) {
  std::string text;
  std::size_t column = first;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The separator stays with the word before it, so a broken line ends in a comma and the next
    // starts with a word.
    std::string word = words[i] + std::string(i + 1 < words.size() ? separator : "");
    // Trailing blanks of the separator do not count against the width.
    std::size_t visible = word.find_last_not_of(' ') + 1;
    // At column 70 a word of 9 visible characters still fits and one of 10 moves down. The first
    // test stops a break at the start of a line, so a word too long for any line is written as it
    // is, without an empty line before it.
    if (column > indent && column + visible > kLineWidth) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text += "\n" + std::string(indent, ' ');
      column = indent;
    }
    text += word;
    column += word.size();
  }
  return text;
}

std::vector<std::string> op_names() {
  return {vuvi::kDroneOpNames.begin(), vuvi::kDroneOpNames.end()};
}

// `text` with what roff would read as its own escapes or requests made plain.
std::string roff_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // roff takes a line starting with a dot or an apostrophe as a request; the zero-width \& in
  // front makes it plain text.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

void write_usage(std::ostream& out) {
  out << "usage: vuvictl COMMAND ['JSON-ARGS']\n"
         "       vuvictl --session\n"
         "       vuvictl --list\n"
         "       vuvictl --help\n";
}

void write_help(std::ostream& out) {
  write_usage(out);
  out << "\n"
         "Runs a command of KALVERON Vuvi's core: the result as JSON on standard\n"
         "output (exit status 0), or the error text on standard error (status 1).\n"
         "JSON-ARGS is one JSON object of the command's named arguments.\n"
         "\n"
         "  --session  read one request per line, {\"id\": ..., \"cmd\": ..., \"args\": {...}},\n"
         "             and answer each, as it completes, with {\"id\": ..., \"ok\": ...}\n"
         "             or {\"id\": ..., \"error\": \"...\"} (the id only when given)\n"
         "  --list     the command names, one a line\n"
         "  --help     this text\n"
         "\n"
         "Commands and the members of their JSON-ARGS (\"?\": may be left out):\n";
  for (const CommandHelp& command : kCommandHelp) {
    std::string line = "  " + std::string(command.name);
    // Pads short names to the common column; a name too long for it still gets two blanks before
    // its arguments.
    line.resize(std::max(kNameColumn, line.size() + 2), ' ');
    const std::size_t count = arg_count(command);
    // Must come before the braces are added below, since front() and back() need at least one
    // member.
    if (count == 0) {
      out << line << "(no arguments)\n";
      continue;
    }
    std::vector<std::string> members;
    for (std::size_t i = 0; i < count; ++i) members.push_back(member_text(command.args[i]));
    // The braces join the words before wrapping so that they count towards the width. Later lines
    // are indented one past the name column, which puts them under the first member's quote, not
    // under the brace.
    members.front().insert(0, "{");
    members.back() += "}";
    out << line << wrapped(members, ", ", line.size(), kNameColumn + 1) << "\n";
  }
  std::string legend = "OP is one of ";
  out << "\n" << legend << wrapped(op_names(), ", ", legend.size(), legend.size()) << ".\n";
  out << "\nThe manual page vuvictl(1) tells more of each command.\n";
}

void write_manual_commands(std::ostream& out) {
  for (const CommandHelp& command : kCommandHelp) {
    // .TP takes the next line as the tag and what follows as the indented text, so name and
    // arguments must stay on one output line. Font escapes are written outside roff_text, which
    // would otherwise turn them into visible text.
    out << ".TP\n\\fB" << roff_text(command.name) << "\\fR";
    const std::size_t count = arg_count(command);
    for (std::size_t i = 0; i < count; ++i) {
      const ArgHelp& arg = command.args[i];
      ArgText text = arg_text(arg.kind);
      out << (i == 0 ? " {" : ", ") << "\"" << roff_text(arg.name) << "\"" << (text.may_be_left_out ? "?" : "")
          << ": \\fI" << roff_text(text.type) << "\\fR";
    }
    // Closes the brace only if the loop opened one. The description starts a new line, where
    // roff_text's guard for a leading dot matters.
    out << (count == 0 ? "\n" : "}\n") << roff_text(command.about) << "\n";
  }
  out << ".PP\n\\fIOP\\fR is one of ";
  for (std::size_t i = 0; i < vuvi::kDroneOpNames.size(); ++i) {
    out << (i == 0 ? "" : ", ") << "\\fB" << roff_text(vuvi::kDroneOpNames[i]) << "\\fR";
  }
  out << ".\n";
}

}  // namespace vuvictl
