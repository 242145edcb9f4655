/*
 * Splits a URI reference into scheme, authority, path, query and fragment, rebuilds text from
 * those parts, and resolves a reference against a base. Resolve takes Split's parts, joins a
 * relative path to the base's directory through Merge, and passes each path taken from the
 * reference through RemoveDotSegments. Recompose puts back the delimiters Split removed, so absent
 * and empty parts stay distinct. IsValidComponent and IsValidScheme only check characters: escapes
 * are checked for form, never decoded.
 */
#include "platform/foundation/url_syntax.h"

namespace platform::url_syntax {

Reference Split(std::string_view text) {
  Reference parts;
  // scheme: everything before the first ':' provided no '/', '?' or '#' comes earlier.
  size_t colon = text.find_first_of(":/?#");
  if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
    parts.scheme = std::string(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  if (text.substr(0, 2) == "//") {
    // The authority runs to the next '/', '?' or '#', so "//h:80?q" gives authority "h:80" and
    // leaves "?q".
    size_t end = text.find_first_of("/?#", 2);
    if (end == std::string_view::npos) end = text.size();
    parts.authority = std::string(text.substr(2, end - 2));
    text.remove_prefix(end);
  }
  size_t pathEnd = text.find_first_of("?#");
  if (pathEnd == std::string_view::npos) pathEnd = text.size();
  parts.path = std::string(text.substr(0, pathEnd));
  text.remove_prefix(pathEnd);
  if (!text.empty() && text.front() == '?') {
    size_t end = text.find('#');
    if (end == std::string_view::npos) end = text.size();
    // A bare "?" yields a present but empty query, unlike no '?' at all.
    parts.query = std::string(text.substr(1, end - 1));
    text.remove_prefix(end);
  }
  if (!text.empty() && text.front() == '#') parts.fragment = std::string(text.substr(1));
  return parts;
}

std::string Recompose(const Reference& r) {
  std::string out;
  if (r.scheme) out += *r.scheme + ":";
  if (r.authority) out += "//" + *r.authority;
  out += r.path;
  if (r.query) out += "?" + *r.query;
  if (r.fragment) out += "#" + *r.fragment;
  return out;
}

// Moves segments from input to output one at a time. For "/a/b/../c": "/a" and "/b" move, then
// "/../c" becomes "/c" and drops "/b", then "/c" moves, giving "/a/c".
std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  auto removeLastSegment = [&output] {
    size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    // Leading "../" and "./" are dropped outright, as are ".." segments above the root: with empty
    // output, rfind finds nothing and erase(0) leaves it empty.
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);  // leaves "/"
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);  // leaves "/"
      removeLastSegment();
    } else if (input == "/..") {
      input = "/";
      removeLastSegment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // Move the first segment, with its leading '/' if any, to the output.
      size_t end = input.find('/', input.front() == '/' ? 1 : 0);
      if (end == std::string_view::npos) end = input.size();
      output.append(input.substr(0, end));
      input.remove_prefix(end);
    }
  }
  return output;
}

namespace {

// Section 5.2.3.
std::string Merge(const Reference& base, const std::string& path) {
  if (base.authority && base.path.empty()) return "/" + path;
  size_t slash = base.path.rfind('/');
  // Without a '/' in the base path, the reference path replaces it whole.
  if (slash == std::string::npos) return path;
  return base.path.substr(0, slash + 1) + path;
}

}  // namespace

Reference Resolve(const Reference& base, const Reference& r) {
  Reference t;
  if (r.scheme) {
    t.scheme = r.scheme;
    t.authority = r.authority;
    t.path = RemoveDotSegments(r.path);
    t.query = r.query;
  } else {
    if (r.authority) {
      t.authority = r.authority;
      t.path = RemoveDotSegments(r.path);
      t.query = r.query;
    } else {
      if (r.path.empty()) {
        t.path = base.path;
        t.query = r.query ? r.query : base.query;
      } else {
        t.path = RemoveDotSegments(r.path.front() == '/' ? r.path : Merge(base, r.path));
        t.query = r.query;
      }
      t.authority = base.authority;
    }
    t.scheme = base.scheme;
  }
  // The fragment always comes from the reference, never from the base.
  t.fragment = r.fragment;
  return t;
}

bool IsValidComponent(std::string_view text, bool (*allowed)(unsigned char)) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      // A '%' needs two hex digits after it; "%4" at the end or "%zz" fails.
      if (text.size() - i < 3 || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
        return false;
      }
      i += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool IsValidScheme(std::string_view scheme) {
  // A scheme must start with a letter, so "1http" fails.
  if (scheme.empty() || !IsAlpha(scheme.front())) return false;
  for (unsigned char c : scheme) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace platform::url_syntax
