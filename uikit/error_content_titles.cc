/*
 * Maps an error to the title an error row shows, taking every candidate text from the kit's shared
 * resources.
 */
#include "uikit/error_content_titles.h"

#include "platform/net/url_error.h"
#include "uikit/resources.h"

std::string KRVx_ZOVErrorContentTitleForError(const platform::Error& error) {
  const auto& resources = *KRVx_ZOVResources::sharedInstance();
  // The domain is tested first, so a no-network code number under another domain gets the default
  // title.
  if (error.domain != platform::kURLErrorDomain) return resources.contentViewsDefaultErrorString();
  if (error.code == platform::kURLErrorNotConnectedToInternet ||
      error.code == platform::kURLErrorNetworkConnectionLost) {
    return resources.contentViewsNoNetworkString();
  }
  return resources.contentViewsNoServerButtonString();
}
