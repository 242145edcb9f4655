// The text form of durations: "72h3m0.5s", "2.5ms", "inf".

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/time/duration.h"

namespace base {

namespace {

struct DisplayUnit {
  const char* abbr;
  int prec;
  double pow10;
};
constexpr DisplayUnit kDisplayNano = {"ns", 2, 1e2};
constexpr DisplayUnit kDisplayMicro = {"us", 5, 1e5};
constexpr DisplayUnit kDisplayMilli = {"ms", 8, 1e8};
constexpr DisplayUnit kDisplaySec = {"s", 11, 1e11};
constexpr DisplayUnit kDisplayMin = {"m", -1, 0.0};
constexpr DisplayUnit kDisplayHour = {"h", -1, 0.0};

void AppendNumberUnit(std::string* out, int64_t n, DisplayUnit unit) {
  if (n == 0) return;
  out->append(std::to_string(n));
  out->append(unit.abbr);
}

void AppendNumberUnit(std::string* out, double n, DisplayUnit unit) {
  double int_part = 0;
  const double frac = std::modf(n, &int_part);
  double frac_part = std::floor(frac * unit.pow10 + 0.5);
  // The precisions resolve quarter nanoseconds exactly, so this carry only guards against a
  // double quotient that lands a hair below a whole unit.
  if (frac_part >= unit.pow10) {
    frac_part -= unit.pow10;
    int_part += 1;
  }
  if (int_part == 0 && frac_part == 0) return;
  char buf[64];
  snprintf(buf, sizeof(buf), "%.0f", int_part);
  out->append(buf);
  if (frac_part != 0) {
    const int prec = unit.prec < 15 ? unit.prec : 15;
    snprintf(buf, sizeof(buf), "%0*.0f", prec, frac_part);
    std::string digits(buf);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    out->push_back('.');
    out->append(digits);
  }
  out->append(unit.abbr);
}

}  // namespace

std::string KRVx_FormatDuration(KRVx_Duration d) {
  if (d == KRVx_Seconds(std::numeric_limits<int64_t>::min())) {
    // The negation of -2^63 s does not fit, so its text is spelled out.
    return "-2562047788015215h30m8s";
  }
  std::string s;
  if (d < KRVx_ZeroDuration()) {
    s.append("-");
    d = -d;
  }
  if (d == KRVx_InfiniteDuration()) {
    s.append("inf");
  } else if (d < KRVx_Seconds(1)) {
    if (d < KRVx_Microseconds(1)) {
      AppendNumberUnit(&s, KRVx_FDivDuration(d, KRVx_Nanoseconds(1)), kDisplayNano);
    } else if (d < KRVx_Milliseconds(1)) {
      AppendNumberUnit(&s, KRVx_FDivDuration(d, KRVx_Microseconds(1)), kDisplayMicro);
    } else {
      AppendNumberUnit(&s, KRVx_FDivDuration(d, KRVx_Milliseconds(1)), kDisplayMilli);
    }
  } else {
    AppendNumberUnit(&s, KRVx_internal::IDivDuration(true, d, KRVx_Hours(1), &d), kDisplayHour);
    AppendNumberUnit(&s, KRVx_internal::IDivDuration(true, d, KRVx_Minutes(1), &d), kDisplayMin);
    AppendNumberUnit(&s, KRVx_FDivDuration(d, KRVx_Seconds(1)), kDisplaySec);
  }
  if (s.empty() || s == "-") s = "0";
  return s;
}

std::string KRVx_UnparseFlag(KRVx_Duration d) { return KRVx_FormatDuration(d); }

namespace {

// Reads a non-negative decimal number at *pos. from_chars ignores the locale (strtod would
// follow LC_NUMERIC) and rejects a leading '+' and hexadecimal forms, so "1s+1s" and "0x1s"
// fail, while "1e3s" and ".5s" read as decimal numbers.
bool ConsumeNumber(const std::string& text, size_t* pos, double* number) {
  const char* begin = text.data() + *pos;
  const char* end = text.data() + text.size();
  double value = 0;
  const auto result = std::from_chars(begin, end, value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr == begin) return false;
  if (std::isnan(value) || std::signbit(value)) return false;
  *number = value;
  *pos = static_cast<size_t>(result.ptr - text.data());
  return true;
}

bool ConsumeUnit(const std::string& text, size_t* pos, KRVx_Duration* unit) {
  const std::string_view rest = std::string_view(text).substr(*pos);
  struct Named {
    const char* name;
    KRVx_Duration unit;
  };
  // The two-letter units are tried before the one-letter ones they begin with.
  static constexpr Named kUnits[] = {
      {"ns", KRVx_Nanoseconds(1)}, {"us", KRVx_Microseconds(1)}, {"ms", KRVx_Milliseconds(1)},
      {"h", KRVx_Hours(1)},        {"m", KRVx_Minutes(1)},       {"s", KRVx_Seconds(1)},
  };
  for (const Named& named : kUnits) {
    if (rest.starts_with(named.name)) {
      *unit = named.unit;
      *pos += std::string_view(named.name).size();
      return true;
    }
  }
  return false;
}

}  // namespace

bool KRVx_ParseDuration(const std::string& text, KRVx_Duration* d) {
  size_t pos = 0;
  int sign = 1;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    if (text[pos] == '-') sign = -1;
    ++pos;
  }
  if (pos >= text.size()) return false;
  const std::string_view rest = std::string_view(text).substr(pos);
  if (rest == "0") {
    *d = KRVx_ZeroDuration();
    return true;
  }
  if (rest == "inf") {
    *d = sign > 0 ? KRVx_InfiniteDuration() : KRVx_NegativeInfiniteDuration();
    return true;
  }
  KRVx_Duration total = KRVx_ZeroDuration();
  while (pos < text.size()) {
    double number = 0;
    KRVx_Duration unit;
    if (!ConsumeNumber(text, &pos, &number)) return false;
    if (!ConsumeUnit(text, &pos, &unit)) return false;
    total += unit * (number * sign);
  }
  *d = total;
  return true;
}

bool KRVx_ParseFlag(const std::string& text, KRVx_Duration* d, std::string*) {
  return KRVx_ParseDuration(text, d);
}

}  // namespace base
