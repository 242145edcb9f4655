/*
 * Picks a control font: the bundle's named font when resources exist and load it, else the system
 * font.
 */
#include "mapview/control_resources.h"

#include "platform/text/font_registry.h"

platform::TextFont KRVControlFont(const KRVControlResources* resources, std::string_view name,
                                  double pointSize) {
  if (resources) {
    if (auto font = resources->fontWithName(name, pointSize)) return *font;
  }
  return platform::FontRegistry::systemFont(pointSize);
}
