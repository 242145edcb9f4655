#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text/text_drawing.h"

namespace platform {

class Bundle;

// A font file and the face inside it.
struct FontFile {
  std::string path;
  int index = 0;
  bool operator==(const FontFile&) const = default;
};

// The fonts of this process. The resource bundle's fonts ("Tessly-Regular" and the others) are
// DejaVu faces: the bundle's font table, "fonts.json", maps each bundle font name to the file
// name of a face of the system's DejaVu fonts, which registering adds to fontconfig's
// application fonts for this process alone. Any other family name goes through fontconfig's
// matching, which answers the system font for a name it does not have.
//
// Safe from any thread.
class FontRegistry {
 public:
  // The family fontconfig gives the system's sans-serif text.
  static constexpr const char kSystemFontFamily[] = "sans-serif";
  // The name of the bundle's font table, a JSON object from font name to file name.
  static constexpr const char kFontTableName[] = "fonts";

  // Registers the bundle's font `name` for this process; true when it is registered, also when
  // it already was. False when the bundle's table does not name it or names a file that is not
  // among the system's fonts.
  static bool registerFont(const Bundle& bundle, std::string_view name);
  // The file of a registered bundle font; nullopt for names not registered.
  static std::optional<FontFile> fileForRegisteredFont(std::string_view name);

  // The face that draws the font: the file of a registered bundle font, else fontconfig's best
  // match for the family and weight (the system font when nothing closer exists). An empty path
  // when fontconfig has no font at all.
  static FontFile fileForFont(const TextFont& font);
  // The font of that name and size when the name is a registered bundle font or a family the
  // system has; nullopt otherwise, so that the caller can choose its own fallback.
  static std::optional<TextFont> fontWithName(std::string_view name, double pointSize);
  // The system font of that size.
  static TextFont systemFont(double pointSize, bool bold = false);
  static TextFont italicSystemFont(double pointSize) {
    return TextFont{kSystemFontFamily, pointSize, false, true};
  }

  // Font files registered by path for this process, as font loaders register the files they
  // ship: the faces inside answer to their PostScript names in fontWithPostScriptName and, as
  // TextFont families, in fileForFont.
  enum class FileRegistration { kRegistered, kAlreadyRegistered, kFailed };
  static FileRegistration registerFontFile(const std::string& path, std::string* error = nullptr);
  // Takes a file registered by registerFontFile out again; false (with the reason) when it was
  // not registered.
  static bool unregisterFontFile(const std::string& path, std::string* error = nullptr);
  static bool isFontFileRegistered(const std::string& path);
  // The font whose face has exactly this PostScript name (a registered file's, else a system
  // font's); nullopt when none has it, as fontconfig's nearest match does not count.
  static std::optional<TextFont> fontWithPostScriptName(std::string_view name, double pointSize);
};

}  // namespace platform
