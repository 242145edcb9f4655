/*
 * Out-of-line parts of the error row's model: its view class, the retry rule, and the texts and
 * image its factories read from the kit's shared resources.
 */
#include "uikit/error_content_view_object.h"

#include "platform/net/url_error.h"
#include "uikit/error_content_view.h"
#include "uikit/resources.h"

const KRVx_ZOVContentViewClass& KRVx_ZOVErrorContentViewObject::contentViewClass() const {
  return KRVx_ZOVErrorContentViewClass::shared();
}

// A title without a block or live delegate, or a block or delegate without a title, offers no
// retry; the delegate counts only while it is still alive.
bool KRVx_ZOVErrorContentViewObject::wantsRetryButton() const {
  return buttonTitle_ && (errorHandler_ || delegate());
}

KRVx_ZOVErrorContentViewObject::ImagePtr KRVx_ZOVErrorContentViewObject::defaultErrorImage() {
  return KRVx_ZOVResources::sharedInstance()->contentViewsErrorImage();
}

std::string KRVx_ZOVErrorContentViewObject::tryAgainTitle() {
  return KRVx_ZOVResources::sharedInstance()->contentViewsTryAgainButtonString();
}

std::string KRVx_ZOVErrorContentViewObject::defaultErrorTitle() {
  return KRVx_ZOVResources::sharedInstance()->contentViewsDefaultErrorString();
}

// Looks only at the code; a caller chooses by domain first, as objectWithError does.
std::string KRVx_ZOVErrorContentViewObject::networkErrorTitle(int64_t code) {
  const auto& resources = *KRVx_ZOVResources::sharedInstance();
  if (code == platform::kURLErrorNotConnectedToInternet ||
      code == platform::kURLErrorNetworkConnectionLost) {
    return resources.contentViewsNoNetworkString();
  }
  return resources.contentViewsNoServerButtonString();
}

bool KRVx_ZOVErrorContentViewObject::isURLLoadingError(const platform::Error& error) {
  return error.domain == platform::kURLErrorDomain;
}
