#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "uikit/text_content_view_object.h"

class KRVx_ZOVErrorContentViewObject;

// Hears a tap on an error row's retry button when the object carries no block.
class ZOVErrorContentViewObjectDelegate {
 public:
  virtual ~ZOVErrorContentViewObjectDelegate() = default;
  virtual void tryAgainButtonWasTappedForObject(KRVx_ZOVErrorContentViewObject& object) = 0;
};

// The model of an error row: the error image above a title and an optional detail text, and,
// when the application can retry, the retry action as a block or a delegate under a button
// title. Without a button title the row shows no button and retries nothing.
class KRVx_ZOVErrorContentViewObject : public KRVx_ZOVTextContentViewObject {
 public:
  using ErrorHandler = std::function<void()>;

  // The kit's error image under the title.
  template <typename T = KRVx_ZOVErrorContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title) {
    auto object = platform::TableTitleCellObject::objectWithTitle<T>(std::move(title));
    object->setErrorImage(defaultErrorImage());
    return object;
  }
  template <typename T = KRVx_ZOVErrorContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title, std::optional<std::string> detailText) {
    auto object = objectWithTitle<T>(std::move(title));
    object->setDetailText(std::move(detailText));
    return object;
  }
  // The try-again button runs the block.
  template <typename T = KRVx_ZOVErrorContentViewObject>
  static std::shared_ptr<T> objectWithTitle(Title title, ErrorHandler tryAgainHandler) {
    auto object = objectWithTitle<T>(std::move(title));
    object->setButtonTitle(tryAgainTitle());
    object->setErrorHandler(std::move(tryAgainHandler));
    return object;
  }
  // The try-again button tells the delegate.
  template <typename T = KRVx_ZOVErrorContentViewObject>
  static std::shared_ptr<T> objectWithTitle(
      Title title, std::optional<std::string> detailText,
      std::weak_ptr<ZOVErrorContentViewObjectDelegate> delegate) {
    auto object = objectWithTitle<T>(std::move(title), std::move(detailText));
    object->setButtonTitle(tryAgainTitle());
    object->setDelegate(std::move(delegate));
    return object;
  }
  // Titled "no network" for a lost or missing connection (codes −1009 and −1005), else with
  // the server error title.
  template <typename T = KRVx_ZOVErrorContentViewObject>
  static std::shared_ptr<T> objectWithNetworkError(const platform::Error& error) {
    return objectWithTitle<T>(Title(networkErrorTitle(error.code)));
  }
  // A URL loading error as objectWithNetworkError, any other with the default error title;
  // the try-again button runs the block.
  template <typename T = KRVx_ZOVErrorContentViewObject>
  static std::shared_ptr<T> objectWithError(const platform::Error& error,
                                            ErrorHandler tryAgainHandler) {
    auto object = isURLLoadingError(error)
                      ? objectWithNetworkError<T>(error)
                      : objectWithTitle<T>(Title(defaultErrorTitle()));
    object->setButtonTitle(tryAgainTitle());
    object->setErrorHandler(std::move(tryAgainHandler));
    return object;
  }

  std::string className() const override { return "KRVx_ZOVErrorContentViewObject"; }
  const KRVx_ZOVContentViewClass& contentViewClass() const override;

  const std::optional<std::string>& detailText() const { return detailText_; }
  void setDetailText(std::optional<std::string> text) { detailText_ = std::move(text); }
  const ImagePtr& errorImage() const { return errorImage_; }
  void setErrorImage(ImagePtr image) { errorImage_ = std::move(image); }
  const ErrorHandler& errorHandler() const { return errorHandler_; }
  void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
  std::shared_ptr<ZOVErrorContentViewObjectDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZOVErrorContentViewObjectDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::optional<std::string>& buttonTitle() const { return buttonTitle_; }
  void setButtonTitle(std::optional<std::string> title) { buttonTitle_ = std::move(title); }

  // Whether a retry is offered: a button title, and a block or a delegate to run it.
  bool wantsRetryButton() const;

 private:
  static ImagePtr defaultErrorImage();
  static std::string tryAgainTitle();
  static std::string defaultErrorTitle();
  static std::string networkErrorTitle(int64_t code);
  static bool isURLLoadingError(const platform::Error& error);

  std::optional<std::string> detailText_;
  ImagePtr errorImage_;
  ErrorHandler errorHandler_;
  std::weak_ptr<ZOVErrorContentViewObjectDelegate> delegate_;
  std::optional<std::string> buttonTitle_;
};
