// The recognisers added to each view, kept beside the view tree so views need no field for
// them. Entries of views that have gone away are dropped on the next change.
#include <algorithm>
#include <map>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"

namespace platform {
namespace {

using RecognizerTable =
    std::map<std::weak_ptr<View>, std::vector<std::shared_ptr<GestureRecognizer>>,
             std::owner_less<std::weak_ptr<View>>>;

RecognizerTable& Attached() {
  static RecognizerTable table;
  return table;
}

void Prune() {
  std::erase_if(Attached(), [](auto& entry) { return entry.first.expired(); });
}

}  // namespace

void AddGestureRecognizer(const std::shared_ptr<View>& view,
                          const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!view || !recognizer) return;
  Prune();
  if (auto old = recognizer->view()) RemoveGestureRecognizer(old, recognizer);
  Attached()[view].push_back(recognizer);
  GestureRecognizerAttachment::setView(*recognizer, view);
}

void RemoveGestureRecognizer(const std::shared_ptr<View>& view,
                             const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!view || !recognizer) return;
  auto it = Attached().find(view);
  if (it == Attached().end()) return;
  auto& list = it->second;
  if (std::find(list.begin(), list.end(), recognizer) == list.end()) return;
  // Removing a recogniser ends its part in the current interaction, as disabling does.
  const bool enabled = recognizer->isEnabled();
  recognizer->setEnabled(false);
  recognizer->setEnabled(enabled);
  std::erase(list, recognizer);
  GestureRecognizerAttachment::setView(*recognizer, nullptr);
  Prune();
}

std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizers(const View& view) {
  auto self = const_cast<View&>(view).shared_from_this();
  auto it = Attached().find(self);
  return it == Attached().end() ? std::vector<std::shared_ptr<GestureRecognizer>>{} : it->second;
}

}  // namespace platform
