/*
 * Builds Error values whose userInfo is kept a dictionary, and formats their descriptions from a
 * string under kLocalizedDescriptionKey or from the domain and code.
 */
#include "platform/foundation/error.h"

#include <utility>

namespace platform {

Error::Error(std::string domain, int64_t code, Value userInfo)
    : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)) {
  // Keeps the always-a-dictionary rule even when the caller passes another kind of Value.
  if (!this->userInfo.isDictionary()) this->userInfo = Value::Dictionary();
}

Error Error::withDescription(std::string domain, int64_t code, std::string description) {
  Value::Dictionary userInfo;
  userInfo.emplace(kLocalizedDescriptionKey, Value(std::move(description)));
  return Error(std::move(domain), code, Value(std::move(userInfo)));
}

std::string Error::localizedDescription() const {
  if (const Value* text = userInfo.find(kLocalizedDescriptionKey); text && text->isString()) {
    return *text->asString();
  }
  // Used when the key is missing or not a string; domain "d" and code 1 give "The operation
  // couldn't be completed. (d error 1.)".
  return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) +
         ".)";
}

std::string Error::description() const {
  return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" +
         localizedDescription() + "\"";
}

}  // namespace platform
