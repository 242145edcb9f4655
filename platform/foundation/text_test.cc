/*
 * Tests the text functions. A table of well-formed and ill-formed UTF-8 is checked against
 * validation, UTF-16 length, conversion and sanitizing. Formatting and parsing are checked under a
 * locale whose decimal separator is a comma, to show they keep the C conventions. Long output,
 * strict number parsing and trimming are checked last. CommaLocale supplies the comma locale,
 * compiling one into a temporary directory when none is installed.
 */
#include "platform/foundation/text.h"

#include <doctest/doctest.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {
namespace {

TEST_CASE("UTF-8 validation and UTF-16 lengths") {
  struct Case {
    std::string text;
    bool valid;
    size_t utf16;
  };
  // For ill-formed input the utf16 column counts one unit per byte. For example, the three bytes
  // of an encoded surrogate give three U+FFFD.
  const Case cases[] = {
      {"", true, 0},
      {"map", true, 3},
      {"\xc3\xa9", true, 1},          // é
      {"\xe2\x82\xac", true, 1},      // €
      {"\xf0\x9f\x97\xba", true, 2},  // a map emoji: a surrogate pair
      {std::string("a\0b", 3), true, 3},
      {"\xc0\xaf", false, 2},          // overlong '/'
      {"\xed\xa0\x80", false, 3},      // encoded surrogate
      {"\xf4\x90\x80\x80", false, 4},  // beyond U+10FFFF
      {"\xe2\x82", false, 2},          // truncated
      {"\x80", false, 1},              // lone continuation
      {"\xff", false, 1},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(IsValidUTF8(c.text) == c.valid);
    CHECK(UTF16Length(c.text) == c.utf16);
    CHECK(ToUTF16(c.text).size() == c.utf16);
    CHECK(IsValidUTF8(SanitizeUTF8(c.text)));
    // Only valid text survives the round trip unchanged, because ill-formed bytes come back as
    // U+FFFD.
    if (c.valid) CHECK(FromUTF16(ToUTF16(c.text)) == c.text);
  }
  CHECK(SanitizeUTF8("a\xff") == "a\xef\xbf\xbd");
  CHECK(FromUTF16(u"\xd83d") == "\xef\xbf\xbd");  // unpaired surrogate
}

// A locale whose decimal separator is a comma: an installed one, or one compiled into a
// temporary directory from the system's locale sources.
class CommaLocale {
 public:
  CommaLocale() {
    // Installed locales are tried first, and the first one newlocale accepts is kept.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      locale_ = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
      if (locale_) return;
    }
    char pattern[] = "/tmp/krv-locale-XXXXXX";
    if (!mkdtemp(pattern)) return;
    directory_ = pattern;
    std::string command =
        "localedef -i de_DE -f UTF-8 '" + directory_ + "/de_DE.UTF-8' 2>/dev/null";
    // If compiling fails, locale_ stays null, and the test reports that through REQUIRE_MESSAGE.
    if (std::system(command.c_str()) != 0) return;
    // LOCPATH is set only around the newlocale call and is then put back or removed, so later
    // lookups see the environment as it was.
    const char* previous = getenv("LOCPATH");
    std::string saved = previous ? previous : "";
    setenv("LOCPATH", directory_.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    // glibc keeps the split LOCPATH list of a newlocale call for good.
    __lsan::ScopedDisabler keepLocalePath;
#endif
    locale_ = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (previous) {
      setenv("LOCPATH", saved.c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
  }
  ~CommaLocale() {
    // The temporary directory is removed even when newlocale failed after localedef filled it.
    if (locale_) freelocale(locale_);
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  locale_t get() const { return locale_; }

 private:
  locale_t locale_ = static_cast<locale_t>(0);
  std::string directory_;
};

TEST_CASE("formatting and parsing ignore the host locale") {
  CommaLocale comma;
  REQUIRE_MESSAGE(comma.get(), "no comma-decimal locale could be made (install 'locales')");
  // uselocale affects only this thread, and the previous locale is restored at the end of the
  // case.
  locale_t previous = uselocale(comma.get());
  char native[32];
  std::snprintf(native, sizeof native, "%.2f", 1.5);
  // The host's locale really is in force for plain C formatting…
  CHECK(std::string(native) == "1,50");
  // …but not for ours.
  CHECK(StringPrintf("%.2f|%g|%d|%s", 1.5, 0.25, -7, "x") == "1.50|0.25|-7|x");
  CHECK(ParseDouble("1.5") == 1.5);
  // Parsing must cover the whole text, so the comma leaves characters unread and the parse fails.
  CHECK_FALSE(ParseDouble("1,5"));
  CHECK(FormatDouble(0.1) == "0.1");
  uselocale(previous);
}

TEST_CASE("StringPrintf formats long output and number parsing is strict") {
  std::string longText(1000, 'x');
  // The 1002-character result exceeds the 256-byte stack buffer, which sends StringVPrintf down
  // its second, sized pass.
  CHECK(StringPrintf("<%s>", longText.c_str()) == "<" + longText + ">");
  CHECK(StringPrintf("%zu %05.1f", size_t{3}, 2.25) == "3 002.2");

  CHECK(ParseDouble("-12.5e3") == -12500.0);
  CHECK(ParseDouble("+0.5") == 0.5);
  CHECK(ParseInt64("-9223372036854775808") == INT64_MIN);
  for (const char* bad : {"", " 1", "1 ", "1.5x", "+-1", "0x10", "1e999"}) {
    CAPTURE(bad);
    CHECK_FALSE(ParseDouble(bad));
  }
  for (const char* bad : {"", "9223372036854775808", "1.0", "+1", "12a"}) {
    CAPTURE(bad);
    CHECK_FALSE(ParseInt64(bad));
  }
  CHECK(FormatDouble(1e100) == "1e+100");
  // The shortest form printed by FormatDouble must read back as exactly the same double.
  CHECK(ParseDouble(FormatDouble(0.1 + 0.2)) == 0.1 + 0.2);
  CHECK(TrimWhitespace(" \t a b \n") == "a b");
  CHECK(TrimWhitespace("  ").empty());
}

}  // namespace
}  // namespace platform
