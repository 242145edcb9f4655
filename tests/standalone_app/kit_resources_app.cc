// An application that shows kit views and links libkrv.so alone, as any application does: run
// from a folder of its own, it finds the kits' images and fonts where the library is installed.
// It prints what it found, one "name: value" line each, for the test that runs it.

#include <cstdio>
#include <string>

#include "platform/graphics/image.h"
#include "platform/text/font_registry.h"
#include "platform/ui/control.h"
#include "uikit/font_loader.h"
#include "uikit/resources.h"

namespace {

void PrintImage(const char* name, const KRVx_ZOVResources::ImagePtr& image) {
  if (image) {
    std::printf("%s: %dx%d\n", name, image->pixelWidth(), image->pixelHeight());
  } else {
    std::printf("%s: none\n", name);
  }
}

}  // namespace

int main() {
  const auto& resources = *KRVx_ZOVResources::sharedInstance();
  PrintImage("checkbox", resources.checkboxImageForState(platform::kControlStateNormal));
  PrintImage("checkbox selected", resources.checkboxImageForState(platform::kControlStateSelected));
  PrintImage("blue button",
             resources.blueButtonBackgroundImageForState(platform::kControlStateNormal));
  PrintImage("blue button highlighted",
             resources.blueButtonBackgroundImageForState(platform::kControlStateHighlighted));
  const std::string network = resources.contentViewsNoNetworkString();
  std::printf("no network text: %s\n", network.c_str());
  const platform::TextFont font = KRVx_WKFTesslyFontLoader::sharedInstance()->regularFontOfSize(14);
  std::printf("regular font: %s\n", font.family.c_str());
  std::printf("regular font file: %s\n", platform::FontRegistry::fileForFont(font).path.c_str());
  return 0;
}
