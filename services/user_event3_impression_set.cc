/*
 * Collects visual-element impressions per event id, dropping duplicates, and turns them into one
 * user event. Additions go through addEi, which checks the type, stamps the time from the timing
 * clock and inserts into the set for the event id. addImpression keeps count_ in step with the
 * sets. A change of count may post the count-changed notification when posting is switched on.
 * userEvent only reads the sets; the caller empties them with removeAllObjects or moves them into
 * another set with transferAllObjectsToSet.
 */
#include "services/user_event3_impression_set.h"

#include <functional>

#include "base/internal_report.h"
#include "base/system_clock.h"
#include "platform/foundation/notification_center.h"
#include "proto/messages/data_element.pb.h"
#include "proto/messages/graft.pb.h"
#include "proto/messages/p_x_h_user_event3.pb.h"
#include "proto/messages/user_event3.pb.h"
#include "proto/messages/visual_element_lite.pb.h"
#include "proto/pb_mutable_array.h"

// Timestamp is left out so the hash agrees with operator==. Example: type 5, visible, no vzc gives
// (5 + 31) × 31 = 1116; invisible gives (5 + 29) × 29 = 986.
uint64_t KRVImpression::hash() const {
  const uint64_t m = visible_ ? 31 : 29;
  const uint64_t vzcHash = vzc_ ? std::hash<std::string>()(*vzc_) : 0;
  return (static_cast<uint64_t>(static_cast<int64_t>(veType_)) + m) * m + vzcHash;
}

KRVUserEvent3ImpressionSet::KRVUserEvent3ImpressionSet(std::shared_ptr<KRVTimingClock> timingClock)
    : timingClock_(std::move(timingClock)) {}

bool KRVUserEvent3ImpressionSet::addEi(const std::optional<std::string>& ei,
                                       const std::optional<std::string>& vzc, int32_t veType,
                                       bool isVisible) {
  // An impression needs a non-empty vzc or a type valid for logging. A rejected one answers false;
  // a duplicate still answers true.
  if ((!vzc || vzc->empty()) && !KRVx_TVCSIsTypeValidForLogging(veType)) return false;
  // Runs only after the check, so a rejected impression creates no empty entry.
  auto& set = pendingImpressions_[ei];
  // A duplicate is not inserted, so the set keeps the time of the first equal impression.
  const KRVImpression impression(veType, vzc, timingClock_->currentTimeMillis(), isVisible);
  if (addImpression(impression, set)) postCountChangedNotification();
  return true;
}

// Equality ignores the timestamp, so the same type, vzc and visibility seen twice count once.
bool KRVUserEvent3ImpressionSet::addImpression(const KRVImpression& impression,
                                               ImpressionSet& set) {
  if (!set.insert(impression).second) return false;
  ++count_;
  return true;
}

bool KRVUserEvent3ImpressionSet::addVeType(int32_t veType) {
  return addEi(std::nullopt, std::nullopt, veType, true);
}

bool KRVUserEvent3ImpressionSet::add(const KRVVisualElementRoles& object) {
  // A container takes its element types, and only a client that is not a container gives its own
  // type; otherwise the none type is passed.
  const int32_t type =
      object.client && !object.container ? object.client->veType() : KRVx_kTVCSTypeForLoggingNone;
  return add(object, type);
}

bool KRVUserEvent3ImpressionSet::add(const KRVVisualElementRoles& object, int32_t veType) {
  if (object.container) {
    bool all = true;
    for (int32_t index = 0; index < object.container->visualElementCount(); ++index) {
      std::string ei, vzc;
      int32_t elementType = KRVx_kTVCSTypeForLoggingNone;
      object.container->getEi(&ei, &vzc, &elementType, index);
      // A valid type passed in overrides each element's own type.
      const int32_t type = KRVx_TVCSIsTypeValidForLogging(veType) ? veType : elementType;
      // Empty strings become no value, so an empty ei shares the key of a missing one. The call
      // comes before && so every element is tried even after a failure.
      all = addEi(ei.empty() ? std::nullopt : std::optional<std::string>(ei),
                  vzc.empty() ? std::nullopt : std::optional<std::string>(vzc), type, true) &&
            all;
    }
    return all;
  }
  if (object.server) return addEi(object.server->ei(), object.server->vzc(), veType, true);
  // With neither role, only a type valid for logging gets through addEi.
  return addEi(std::nullopt, std::nullopt, veType, true);
}

// Notifies only when something was actually removed.
void KRVUserEvent3ImpressionSet::removeAllObjects() {
  const bool hadAny = count_ != 0;
  pendingImpressions_.clear();
  count_ = 0;
  if (hadAny) postCountChangedNotification();
}

// Posting is off until setShouldPostImpressionCountChangedNotification turns it on. The shared_ptr
// aliases an empty owner, so it neither owns nor keeps the set alive.
void KRVUserEvent3ImpressionSet::postCountChangedNotification() {
  if (!shouldPost_) return;
  // The set is the object of the notification; observers must not keep it past their call.
  platform::NotificationCenter::defaultCenter()->post(
      kImpressionCountChangedNotification, std::shared_ptr<void>(std::shared_ptr<void>(), this));
}

// Makes one impression message and one lite element per impression, in the same order, walking
// event ids in map order with no event id first. The sets are left as they were.
std::shared_ptr<KRVx_PXHUserEvent3> KRVUserEvent3ImpressionSet::userEvent() const {
  auto impressions = KRVx_LOGPXHVisualElementImpressions::message();
  auto event = KRVx_PXHUserEvent3::message();
  size_t made = 0;
  for (const auto& [ei, set] : pendingImpressions_) {
    for (const auto& impression : set) {
      auto message = KRVx_LOGPXHVisualElementImpressions_Impression::message();
      auto lite = KRVx_LOGVisualElementLiteProto::message();
      std::shared_ptr<KRVx_LOGVisualElementTreeRef> reference;
      // The tree reference is made only when there is an ei or a vzc, so impressions with neither
      // get no data element.
      auto referenceOf = [&] {
        if (!reference) reference = KRVx_LOGVisualElementTreeRef::message();
        return reference;
      };
      if (ei) {
        message->setEi(*ei);
        referenceOf()->setEi(*ei);
      }
      if (impression.vzc() && !impression.vzc()->empty()) {
        auto element = KRVx_LOGPXHVisualElement::message();
        element->setServerVzc(*impression.vzc());
        message->veArray()->addObject(element);
        referenceOf()->setVzc(*impression.vzc());
      }
      if (KRVx_TVCSIsTypeValidForLogging(impression.veType())) {
        message->setUiType(impression.veType());
        lite->setUiType(impression.veType());
      }
      // Visibility is written only for invisible impressions; visible ones leave the field unset.
      if (!impression.isVisible()) {
        lite->setVisible(static_cast<KRVx_LOGVisualElementLiteProto_Visibility>(2));
      }
      if (reference) {
        auto data = KRVx_LOGDataElement::message();
        data->setReference(reference);
        lite->setDataElement(data);
      }
      message->setRawClientTimestampMs(impression.timestamp());
      impressions->impressionArray()->addObject(message);
      event->visualElementArray()->addObject(lite);
      ++made;
    }
  }
  // No event is made from an empty set, so callers can skip queuing.
  if (made == 0) return nullptr;
  auto logged = KRVx_LOGPXHLoggedUserEvent3::message();
  logged->setImpressions(impressions);
  event->setLoggedUe3(logged);
  return event;
}

// For an event id the target already has, impressions are added one by one, with duplicates
// skipped and counted only when new. Otherwise the whole set is copied and its size added to the
// count. The target notifies once if its count changed, and then this set is emptied.
void KRVUserEvent3ImpressionSet::transferAllObjectsToSet(KRVUserEvent3ImpressionSet* target) {
  if (!target) {
    KRV_REPORT_ERROR_INTERNAL("Impressions transferred to no set");
    return;
  }
  const uint64_t before = target->count_;
  for (auto& [ei, set] : pendingImpressions_) {
    auto existing = target->pendingImpressions_.find(ei);
    if (existing != target->pendingImpressions_.end()) {
      for (const auto& impression : set) target->addImpression(impression, existing->second);
    } else {
      target->count_ += set.size();
      target->pendingImpressions_.emplace(ei, set);
    }
  }
  if (target->count_ != before) target->postCountChangedNotification();
  removeAllObjects();
}
