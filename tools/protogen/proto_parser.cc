// A recursive-descent reader of the proto2 subset our schemas use: packages, imports, file
// options, messages with nested messages and enums, groups, extension ranges, top-level extend
// blocks and field options (default, packed and deprecated read here, and every option but the
// default kept by name for the field's options bytes). Type names may be absolute (a leading
// ".").

#include <cctype>
#include <stdexcept>

#include "tools/protogen/proto_schema.h"

namespace protogen {
namespace {

// One lexical token with the line it starts on; End marks the end of the input and carries empty
// text.
struct Token {
  enum Kind { Identifier, Number, String, Symbol, End } kind = End;
  std::string text;
  int line = 0;
};

class Tokenizer {
 public:
  // The first token is read at once, so peek() is valid from the start; text is held by reference
  // and must outlive the tokenizer.
  Tokenizer(std::string path, const std::string& text) : path_(std::move(path)), text_(text) {
    advance();
  }

  const Token& peek() const { return current_; }
  // Every caller needs a token: at the end of the input there is none to give, and answering
  // the end again would keep a loop that waits for a closing symbol going for ever.
  Token next() {
    if (current_.kind == Token::End) fail("unexpected end of input");
    Token token = current_;
    advance();
    return token;
  }
  // A String token never matches, so a quoted "message" or ";" cannot pass for a keyword or
  // symbol.
  bool consumeIf(const std::string& text) {
    if (current_.kind != Token::String && current_.text == text) {
      advance();
      return true;
    }
    return false;
  }
  void expect(const std::string& text) {
    if (!consumeIf(text)) fail("expected \"" + text + "\", found " + found());
  }
  std::string identifier() {
    if (current_.kind != Token::Identifier) fail("expected a name, found " + found());
    // Identifiers may contain dots, so "krv.pxh.Point" comes back as one name.
    return next().text;
  }
  // The current token as error messages name it.
  std::string found() const {
    return current_.kind == Token::End ? "the end of the input" : "\"" + current_.text + "\"";
  }
  // Reports the line of the current token, not of the scanning position.
  [[noreturn]] void fail(const std::string& message) const {
    throw std::runtime_error(path_ + ":" + std::to_string(current_.line) + ": " + message);
  }

 private:
  // A line comment stops before its newline, which the next pass counts; a block comment's
  // newlines are counted in one sweep, so later tokens keep the right line.
  void skipSpaceAndComments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (text_.compare(pos_, 2, "//") == 0) {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (text_.compare(pos_, 2, "/*") == 0) {
        size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string::npos) {
          // fail reports current_.line, so it is set to the line where the comment starts.
          current_.line = line_;
          fail("unterminated comment");
        }
        for (size_t i = pos_; i < end; ++i) line_ += text_[i] == '\n';
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }

  void advance() {
    skipSpaceAndComments();
    // At the end of the input the fresh token stays End with empty text.
    current_ = Token();
    current_.line = line_;
    if (pos_ >= text_.size()) return;
    char c = text_[pos_];
    auto isWord = [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.';
    };
    // An identifier starts with a letter or underscore and runs over letters, digits, underscores
    // and dots.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < text_.size() && isWord(text_[pos_])) ++pos_;
      current_.kind = Token::Identifier;
      current_.text = text_.substr(start, pos_ - start);
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && pos_ + 1 < text_.size() &&
                std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      // A number starts with a digit, or a dot followed by a digit, and runs over word characters,
      // so hex such as 0x1F stays one token. A sign counts only after e or E, so "1e-5" is one
      // token while "-5" is a symbol then a number. text_[pos_ - 1] is read only past the first
      // character.
      size_t start = pos_;
      while (pos_ < text_.size() &&
             (isWord(text_[pos_]) || ((text_[pos_] == '+' || text_[pos_] == '-') &&
                                      (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E')))) {
        ++pos_;
      }
      current_.kind = Token::Number;
      current_.text = text_.substr(start, pos_ - start);
    } else if (c == '"' || c == '\'') {
      current_.kind = Token::String;
      current_.text = readString(c);
    } else {
      // Anything else, including '-', '.', braces and brackets, is a one-character symbol.
      current_.kind = Token::Symbol;
      current_.text = std::string(1, c);
      ++pos_;
    }
  }

  // Unescapes C-style escapes into raw bytes.
  std::string readString(char quote) {
    std::string result;
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != quote) {
      char c = text_[pos_++];
      if (c == '\n') fail("line break inside a string");
      if (c != '\\') {
        result += c;
        continue;
      }
      // A backslash at the very end leaves the loop, and the check below reports the string as
      // unterminated.
      if (pos_ >= text_.size()) break;
      char e = text_[pos_++];
      switch (e) {
        case 'n':
          result += '\n';
          break;
        case 't':
          result += '\t';
          break;
        case 'r':
          result += '\r';
          break;
        case 'a':
          result += '\a';
          break;
        case 'b':
          result += '\b';
          break;
        case 'f':
          result += '\f';
          break;
        case 'v':
          result += '\v';
          break;
        case 'x':
        case 'X': {
          int value = 0, digits = 0;
          // Reads up to two hex digits: "\x41" gives 'A'.
          while (digits < 2 && pos_ < text_.size() &&
                 std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
            value = value * 16 + std::stoi(std::string(1, text_[pos_++]), nullptr, 16);
            ++digits;
          }
          result += static_cast<char>(value);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            int value = e - '0', digits = 1;
            // Reads up to three octal digits: "\101" gives 65, 'A'.
            while (digits < 3 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7') {
              value = value * 8 + (text_[pos_++] - '0');
              ++digits;
            }
            result += static_cast<char>(value);
          } else {
            result += e;  // \\ \' \" \?
          }
      }
    }
    if (pos_ >= text_.size()) fail("unterminated string");
    ++pos_;
    return result;
  }

  std::string path_;
  const std::string& text_;
  size_t pos_ = 0;
  int line_ = 1;
  Token current_;
};

// In "extensions 100 to max" the keyword max yields 536870911. Base 0 reads "0x10" as 16 and "010"
// as 8. A bad or out-of-range number throws invalid_argument or out_of_range, both logic_errors,
// which become a parse failure. The runtime_error thrown by tokens.fail inside the try is not a
// logic_error and passes straight through.
int64_t ParseInteger(Tokenizer& tokens, const std::string& text) {
  if (text == "max") return 536870911;
  try {
    size_t used = 0;
    int64_t value = std::stoll(text, &used, 0);
    if (used != text.size()) tokens.fail("bad number \"" + text + "\"");
    return value;
  } catch (const std::logic_error&) {
    tokens.fail("bad number \"" + text + "\"");
  }
}

// Join("krv.pb", "Point") gives "krv.pb.Point"; an empty scope gives the bare name.
std::string Join(const std::string& scope, const std::string& name) {
  return scope.empty() ? name : scope + "." + name;
}

class Parser {
 public:
  Parser(const std::string& path, const std::string& text) : tokens_(path, text) {
    file_.path = path;
  }

  // Each top-level statement is recognized by its leading keyword; stray semicolons are skipped,
  // and anything else fails.
  FileDef parse() {
    while (tokens_.peek().kind != Token::End) {
      if (tokens_.consumeIf("syntax")) {
        tokens_.expect("=");
        if (tokens_.next().text != "proto2") tokens_.fail("only proto2 schemas are supported");
        tokens_.expect(";");
      } else if (tokens_.consumeIf("package")) {
        file_.package = tokens_.identifier();
        tokens_.expect(";");
      } else if (tokens_.consumeIf("import")) {
        // "public" and "weak" are accepted and dropped; the import path is the unescaped string
        // token.
        tokens_.consumeIf("public");
        tokens_.consumeIf("weak");
        file_.imports.push_back(tokens_.next().text);
        tokens_.expect(";");
      } else if (tokens_.consumeIf("option")) {
        auto [name, value] = parseOptionAssignment();
        // Only these two file options are kept; the others are parsed and dropped.
        if (name == "objc_class_prefix") file_.classPrefix = value;
        if (name == "(root_class)") file_.rootClass = value;
        tokens_.expect(";");
      } else if (tokens_.consumeIf("message")) {
        file_.messages.push_back(parseMessage(file_.package));
      } else if (tokens_.consumeIf("enum")) {
        file_.enums.push_back(parseEnum(file_.package));
      } else if (tokens_.consumeIf("extend")) {
        // Top-level extensions take the package as scope and are appended to the file's list.
        parseExtend(file_.package, file_.extensions);
      } else if (tokens_.consumeIf(";")) {
      } else {
        tokens_.fail("unexpected " + tokens_.found());
      }
    }
    // parse runs once per Parser, since file_ is moved out.
    return std::move(file_);
  }

 private:
  // A custom option keeps its parentheses ("(sensitive)"), so callers can tell it from a standard
  // one. A leading minus is a separate symbol token and is glued back onto the value, so "-5"
  // stays "-5". The value is the raw token text, so a string value loses its quotes.
  std::pair<std::string, std::string> parseOptionAssignment() {
    std::string name;
    if (tokens_.consumeIf("(")) {
      name = "(" + tokens_.identifier() + ")";
      tokens_.expect(")");
      if (tokens_.peek().kind == Token::Identifier && tokens_.peek().text[0] == '.') {
        name += tokens_.next().text;
      }
    } else {
      name = tokens_.identifier();
    }
    tokens_.expect("=");
    std::string value;
    if (tokens_.consumeIf("-")) value = "-";
    if (tokens_.peek().kind == Token::Symbol && tokens_.peek().text == "{") {
      tokens_.fail("aggregate option values are not supported");
    }
    value += tokens_.next().text;
    return {name, value};
  }

  // A type reference; a leading "." makes it absolute (".krv.pxh.Point").
  std::string typeName() {
    // A leading dot arrives as a symbol, because identifiers cannot start with one, and is glued
    // back to mark the name absolute.
    if (tokens_.consumeIf(".")) return "." + tokens_.identifier();
    return tokens_.identifier();
  }

  void parseFieldOptions(FieldDef& field) {
    // A field without brackets keeps all its option defaults.
    if (!tokens_.consumeIf("[")) return;
    do {
      auto [name, value] = parseOptionAssignment();
      // default goes to defaultText and never into options, so it never reaches the options bytes.
      if (name == "default") {
        field.defaultText = value;
        continue;
      }
      // Every other option, the directives included, is kept in source order; FieldOptionsBytes
      // filters out the directives.
      field.options.push_back({name, value});
      if (name == "packed") {
        // A flag is set only by the literal true, and a later repeat of the same option overrides
        // an earlier one.
        field.packed = value == "true";
      } else if (name == "(sensitive)") {
        field.sensitive = value == "true";
      } else if (name == "deprecated") {
        field.deprecated = value == "true";
      } else if (name == "(accessor)") {
        // The accessor must read as a C++ identifier: a letter or underscore first, then letters,
        // digits or underscores.
        if (value.empty() ||
            !(std::isalpha(static_cast<unsigned char>(value[0])) || value[0] == '_'))
          tokens_.fail("bad accessor name \"" + value + "\"");
        for (char c : value) {
          if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            tokens_.fail("bad accessor name \"" + value + "\"");
        }
        field.accessor = value;
      }
    } while (tokens_.consumeIf(","));
    tokens_.expect("]");
  }

  void parseField(const std::string& label, MessageDef* owner, const std::string& scope,
                  std::vector<FieldDef>& into, const std::string& extendee) {
    FieldDef field;
    field.label = label;
    // Recorded before the type is read, so errors about the field point to its declaration line.
    field.line = tokens_.peek().line;
    field.scope = scope;
    field.extendee = extendee;
    field.typeName = typeName();
    // A group declares a field and a nested message at once: "optional group Foo = 3 { ... }"
    // yields the field Foo and the message Foo. The message goes into the owner's nested messages
    // and is also kept in field.group. No semicolon follows, because the body ends with "}".
    if (field.typeName == "group") {
      field.name = tokens_.identifier();
      tokens_.expect("=");
      field.number = ParseInteger(tokens_, tokens_.next().text);
      parseFieldOptions(field);
      // owner is null only for fields inside an extend block.
      if (owner == nullptr) tokens_.fail("groups are supported inside messages only");
      field.group = parseMessageBody(field.name, Join(scope, field.name), true);
      owner->messages.push_back(field.group);
    } else {
      field.name = tokens_.identifier();
      tokens_.expect("=");
      field.number = ParseInteger(tokens_, tokens_.next().text);
      parseFieldOptions(field);
      tokens_.expect(";");
    }
    into.push_back(std::move(field));
  }

  void parseExtend(const std::string& scope, std::vector<FieldDef>& into) {
    std::string extendee = typeName();
    tokens_.expect("{");
    while (!tokens_.consumeIf("}")) {
      std::string label = tokens_.identifier();
      // Every extension needs a label; it then parses like a message field, with the extendee
      // recorded and no owning message.
      if (label != "optional" && label != "repeated" && label != "required") {
        tokens_.fail("extension fields need a label");
      }
      parseField(label, nullptr, scope, into, extendee);
    }
  }

  std::shared_ptr<MessageDef> parseMessage(const std::string& scope) {
    std::string name = tokens_.identifier();
    return parseMessageBody(name, Join(scope, name), false);
  }

  std::shared_ptr<MessageDef> parseMessageBody(const std::string& name, const std::string& fullName,
                                               bool isGroup) {
    auto message = std::make_shared<MessageDef>();
    message->name = name;
    message->fullName = fullName;
    // Marks messages created from a group field.
    message->isGroup = isGroup;
    tokens_.expect("{");
    while (!tokens_.consumeIf("}")) {
      // The reference tracks the tokenizer's current token and changes with it. The branches that
      // read it run only after every consumeIf before them has failed, so it still holds the label
      // or keyword.
      const Token& token = tokens_.peek();
      if (tokens_.consumeIf("message")) {
        message->messages.push_back(parseMessage(fullName));
      } else if (tokens_.consumeIf("enum")) {
        message->enums.push_back(parseEnum(fullName));
      } else if (tokens_.consumeIf("extensions")) {
        do {
          int64_t start = ParseInteger(tokens_, tokens_.next().text);
          int64_t end = start;
          if (tokens_.consumeIf("to")) end = ParseInteger(tokens_, tokens_.next().text);
          // Ranges are stored half-open: "extensions 100 to 199" becomes (100, 200), and
          // "extensions 5" becomes (5, 6).
          message->extensionRanges.emplace_back(start, end + 1);
        } while (tokens_.consumeIf(","));
        tokens_.expect(";");
      } else if (tokens_.consumeIf("reserved")) {
        while (!tokens_.consumeIf(";")) tokens_.next();
      } else if (tokens_.consumeIf("option")) {
        auto [optionName, value] = parseOptionAssignment();
        // Only this message option is recorded; others are parsed and ignored.
        if (optionName == "message_set_wire_format")
          message->messageSetWireFormat = value == "true";
        tokens_.expect(";");
      } else if (tokens_.consumeIf("extend")) {
        tokens_.fail("extend blocks are supported at the top level only");
      } else if (tokens_.consumeIf(";")) {
      } else if (token.text == "optional" || token.text == "required" || token.text == "repeated") {
        // The label was only peeked above, so it is consumed here.
        std::string label = tokens_.next().text;
        parseField(label, message.get(), fullName, message->fields, "");
      } else if (token.text == "oneof" || token.text == "map") {
        tokens_.fail("\"" + token.text + "\" is not supported");
      } else {
        tokens_.fail("fields need a label (proto2), found " + tokens_.found());
      }
    }
    return message;
  }

  std::shared_ptr<EnumDef> parseEnum(const std::string& scope) {
    auto result = std::make_shared<EnumDef>();
    result->name = tokens_.identifier();
    result->fullName = Join(scope, result->name);
    tokens_.expect("{");
    while (!tokens_.consumeIf("}")) {
      // Enum options are parsed and dropped.
      if (tokens_.consumeIf("option")) {
        parseOptionAssignment();
        tokens_.expect(";");
        continue;
      }
      if (tokens_.consumeIf(";")) continue;
      EnumValue value;
      value.name = tokens_.identifier();
      tokens_.expect("=");
      // The minus is a separate symbol token read before the number: "X = -1" gives -1. The int64
      // result is then cast to int32.
      bool negative = tokens_.consumeIf("-");
      int64_t number = ParseInteger(tokens_, tokens_.next().text);
      value.number = static_cast<int32_t>(negative ? -number : number);
      // Value options such as [deprecated = true] are skipped token by token, unread.
      if (tokens_.consumeIf("[")) {
        while (!tokens_.consumeIf("]")) tokens_.next();
      }
      tokens_.expect(";");
      result->values.push_back(value);
    }
    return result;
  }

  Tokenizer tokens_;
  FileDef file_;
};

}  // namespace

// A fresh Parser per call; the returned FileDef carries full names already joined with the package
// and the enclosing messages.
FileDef ParseProtoFile(const std::string& path, const std::string& text) {
  return Parser(path, text).parse();
}

}  // namespace protogen
