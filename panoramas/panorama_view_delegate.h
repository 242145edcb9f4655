/*
 * Declares the callbacks a panorama view sends to the application, each a virtual method with an
 * empty default body, so a delegate overrides only the ones it needs. Every callback is also
 * paired with a constexpr KRVDelegateMethod that gives it an index from 0 to 9.
 * implementedMethods<D>() builds a KRVDelegateMethodSet from these constants by adding, for each
 * index, the result of KRV_DELEGATE_IMPLEMENTS for the concrete delegate type D and that method.
 * The alias at the end wraps this interface in KRVDelegateForward.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mapview/delegate_forward.h"
#include "model/coordinate.h"
#include "platform/foundation/error.h"
#include "platform/graphics/geometry.h"

// These types are used here only through references and shared_ptr parameters, so forward
// declarations are enough.
class KRVMarker;
class KRVPanorama;
class KRVPanoramaCamera;
class KRVPanoramaView;

// What a panorama view tells the application; every method optional, all on the main thread.
class KRVPanoramaViewDelegate {
 public:
  // The virtual destructor makes deleting a derived delegate through this base run the derived
  // destructor.
  virtual ~KRVPanoramaViewDelegate() = default;

  // A move started in the view (link tap, double tap) is about to fetch another panorama.
  virtual void panoramaViewWillMoveToPanoramaID(KRVPanoramaView&, const std::string&) {}
  // The panorama property changed (also to none).
  virtual void panoramaViewDidMoveToPanorama(KRVPanoramaView&, std::shared_ptr<KRVPanorama>) {}
  // The recording test delegate sees this after panoramaViewDidMoveToPanorama, carrying the
  // latitude that was asked (10.00001 logs as 10.000010).
  virtual void panoramaViewDidMoveToPanoramaNearCoordinate(KRVPanoramaView&,
                                                           std::shared_ptr<KRVPanorama>,
                                                           KRVCoordinate) {}
  // The failure pair carries what was asked, a coordinate here or an identifier below, so the
  // delegate can tell which move failed.
  virtual void panoramaViewErrorOnMoveNearCoordinate(KRVPanoramaView&, const platform::Error&,
                                                     KRVCoordinate) {}
  virtual void panoramaViewErrorOnMoveToPanoramaID(KRVPanoramaView&, const platform::Error&,
                                                   const std::string&) {}
  virtual void panoramaViewDidMoveCamera(KRVPanoramaView&, std::shared_ptr<KRVPanoramaCamera>) {}
  virtual void panoramaViewDidTap(KRVPanoramaView&, platform::Point) {}
  virtual void panoramaViewDidTapMarker(KRVPanoramaView&, std::shared_ptr<KRVMarker>) {}
  virtual void panoramaViewDidStartRendering(KRVPanoramaView&) {}
  virtual void panoramaViewDidFinishRendering(KRVPanoramaView&) {}

  using P = KRVPanoramaViewDelegate;
  // Each constant needs its own index. A new callback needs an unused number and a matching .with
  // entry in implementedMethods, or the set never records it.
  static constexpr auto kWillMoveToPanoramaID =
      KRVDelegateMethod(0, &P::panoramaViewWillMoveToPanoramaID);
  static constexpr auto kDidMoveToPanorama =
      KRVDelegateMethod(1, &P::panoramaViewDidMoveToPanorama);
  static constexpr auto kDidMoveToPanoramaNearCoordinate =
      KRVDelegateMethod(2, &P::panoramaViewDidMoveToPanoramaNearCoordinate);
  static constexpr auto kErrorOnMoveNearCoordinate =
      KRVDelegateMethod(3, &P::panoramaViewErrorOnMoveNearCoordinate);
  static constexpr auto kErrorOnMoveToPanoramaID =
      KRVDelegateMethod(4, &P::panoramaViewErrorOnMoveToPanoramaID);
  static constexpr auto kDidMoveCamera = KRVDelegateMethod(5, &P::panoramaViewDidMoveCamera);
  static constexpr auto kDidTap = KRVDelegateMethod(6, &P::panoramaViewDidTap);
  static constexpr auto kDidTapMarker = KRVDelegateMethod(7, &P::panoramaViewDidTapMarker);
  static constexpr auto kDidStartRendering =
      KRVDelegateMethod(8, &P::panoramaViewDidStartRendering);
  static constexpr auto kDidFinishRendering =
      KRVDelegateMethod(9, &P::panoramaViewDidFinishRendering);

  // D is the delegate's own class; its methods are checked through KRV_DELEGATE_IMPLEMENTS, not
  // through this base.
  template <class D>
  static KRVDelegateMethodSet implementedMethods() {
    return KRVDelegateMethodSet()
        .with(kWillMoveToPanoramaID,
              KRV_DELEGATE_IMPLEMENTS(D, kWillMoveToPanoramaID, panoramaViewWillMoveToPanoramaID))
        .with(kDidMoveToPanorama,
              KRV_DELEGATE_IMPLEMENTS(D, kDidMoveToPanorama, panoramaViewDidMoveToPanorama))
        .with(kDidMoveToPanoramaNearCoordinate,
              KRV_DELEGATE_IMPLEMENTS(D, kDidMoveToPanoramaNearCoordinate,
                                      panoramaViewDidMoveToPanoramaNearCoordinate))
        .with(kErrorOnMoveNearCoordinate,
              KRV_DELEGATE_IMPLEMENTS(D, kErrorOnMoveNearCoordinate,
                                      panoramaViewErrorOnMoveNearCoordinate))
        .with(kErrorOnMoveToPanoramaID,
              KRV_DELEGATE_IMPLEMENTS(D, kErrorOnMoveToPanoramaID,
                                      panoramaViewErrorOnMoveToPanoramaID))
        .with(kDidMoveCamera, KRV_DELEGATE_IMPLEMENTS(D, kDidMoveCamera, panoramaViewDidMoveCamera))
        .with(kDidTap, KRV_DELEGATE_IMPLEMENTS(D, kDidTap, panoramaViewDidTap))
        .with(kDidTapMarker, KRV_DELEGATE_IMPLEMENTS(D, kDidTapMarker, panoramaViewDidTapMarker))
        .with(kDidStartRendering,
              KRV_DELEGATE_IMPLEMENTS(D, kDidStartRendering, panoramaViewDidStartRendering))
        .with(kDidFinishRendering,
              KRV_DELEGATE_IMPLEMENTS(D, kDidFinishRendering, panoramaViewDidFinishRendering));
  }
};

using KRVPanoramaViewDelegateForward = KRVDelegateForward<KRVPanoramaViewDelegate>;
