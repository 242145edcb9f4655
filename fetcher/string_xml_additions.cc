/*
 * Cleans text for XML by converting it to UTF-16 and dropping each code unit outside the allowed
 * ranges. When escaping, it also replaces the five special characters with entities, then converts
 * back to UTF-8.
 */
#include "fetcher/string_xml_additions.h"

#include "platform/foundation/text.h"

namespace {

// The check runs on single UTF-16 units, so both halves of a surrogate pair fail and characters
// beyond the Basic Multilingual Plane are dropped.
bool IsAllowed(char16_t unit) {
  return unit == 0x09 || unit == 0x0A || unit == 0x0D || (unit >= 0x20 && unit <= 0xD7FF) ||
         (unit >= 0xE000 && unit <= 0xFFFD);
}

const char16_t* Entity(char16_t unit) {
  switch (unit) {
    case u'"': return u"&quot;";
    case u'&': return u"&amp;";
    case u'\'': return u"&apos;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    default: return nullptr;
  }
}

std::string SanitizeForXML(std::string_view text, bool escape) {
  // Empty text skips the UTF-16 round trip.
  if (text.empty()) return std::string(text);
  std::u16string units = platform::ToUTF16(text);
  std::u16string out;
  out.reserve(units.size());
  for (char16_t unit : units) {
    if (!IsAllowed(unit)) continue;
    const char16_t* entity = escape ? Entity(unit) : nullptr;
    if (entity) {
      out += entity;
    } else {
      out.push_back(unit);
    }
  }
  return platform::FromUTF16(out);
}

}  // namespace

std::string KRVx_qxb_stringBySanitizingAndEscapingForXML(std::string_view text) {
  return SanitizeForXML(text, true);
}

std::string KRVx_qxb_stringBySanitizingToXMLSpec(std::string_view text) {
  return SanitizeForXML(text, false);
}
