#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Delegate protocols are abstract classes whose optional methods have do-nothing defaults. What
// the application's delegate class really implements stays observable, because the map's
// behaviour depends on it (points of interest are tappable only for a delegate that takes their
// taps): each protocol names its optional methods with selectors and tells, for a delegate class,
// which of them that class overrides. KRVDelegateForward sits in front of one application
// delegate, holds it weakly, and sends a method only when the delegate still lives and
// implements it; otherwise the call does nothing and answers zero (false, null, 0).
//
// A protocol looks like this:
//
//   class KRVFooDelegate {
//    public:
//     virtual ~KRVFooDelegate() = default;
//     virtual bool fooShouldOpen(Foo* foo) { return false; }
//     static constexpr auto kFooShouldOpen = KRVDelegateMethod(0, &KRVFooDelegate::fooShouldOpen);
//     template <class D>
//     static KRVDelegateMethodSet implementedMethods() {
//       return KRVDelegateMethodSet().with(
//           kFooShouldOpen, KRV_DELEGATE_IMPLEMENTS(D, kFooShouldOpen, fooShouldOpen));
//     }
//   };

// One method of a protocol: its bit in the method set and the member to call.
template <class P, class R, class... Params>
struct KRVDelegateSelector {
  using Protocol = P;
  using Result = R;
  template <class C>
  using MemberOf = R (C::*)(Params...);

  unsigned index;
  R (P::*member)(Params...);
};

template <class P, class R, class... Params>
constexpr KRVDelegateSelector<P, R, Params...> KRVDelegateMethod(unsigned index,
                                                                 R (P::*member)(Params...)) {
  return {index, member};
}

// The methods of one protocol that a delegate class implements, one bit per selector index.
class KRVDelegateMethodSet {
 public:
  static constexpr unsigned kMaxMethods = 64;

  constexpr KRVDelegateMethodSet() = default;

  template <class Selector>
  constexpr KRVDelegateMethodSet with(const Selector& selector, bool implemented) const {
    KRVDelegateMethodSet set = *this;
    if (implemented && selector.index < kMaxMethods) set.bits_ |= uint64_t{1} << selector.index;
    return set;
  }

  template <class Selector>
  constexpr bool contains(const Selector& selector) const {
    return selector.index < kMaxMethods && (bits_ >> selector.index & 1) != 0;
  }

  constexpr bool isEmpty() const { return bits_ == 0; }

 private:
  uint64_t bits_ = 0;
};

namespace krv_delegate_detail {

template <class T>
void Accept(T);

}  // namespace krv_delegate_detail

// Whether the delegate class D overrides the selector's method (itself or through a class
// between it and the protocol). Seen through D, the method's name then belongs to a class below
// the protocol: the member converts to a member of D of the selector's signature but not to one
// of the protocol. A delegate that declares only other overloads of the name hides the
// protocol's method without overriding it, and converts to neither. Use inside a template on D.
#define KRV_DELEGATE_IMPLEMENTS(D, selector, name)                                             \
  (                                                                                            \
      requires {                                                                               \
        ::krv_delegate_detail::Accept<                                                         \
            typename std::remove_cvref_t<decltype(selector)>::template MemberOf<D>>(&D::name); \
      } &&                                                                                     \
      !requires {                                                                              \
        ::krv_delegate_detail::Accept<                                                         \
            typename std::remove_cvref_t<decltype(selector)>::template MemberOf<               \
                typename std::remove_cvref_t<decltype(selector)>::Protocol>>(&D::name);        \
      })

// The forwarder in front of an application delegate: the primary protocol, which the delegate
// must adopt, and further protocols that it may adopt. Made on the main thread by the view that
// owns it; nothing changes after creation.
template <class Primary, class... Secondary>
class KRVDelegateForward {
  template <class P>
  static constexpr bool kIsProtocol = std::is_same_v<P, Primary> ||
                                      (std::is_same_v<P, Secondary> || ...);

 public:
  // No forwarder without a delegate. A delegate class that does not adopt the primary protocol
  // does not compile.
  template <class Delegate>
  requires std::derived_from<Delegate, Primary>
  static std::shared_ptr<KRVDelegateForward> initWithProtocol(
      const std::shared_ptr<Delegate>& delegate) {
    if (!delegate) return nullptr;
    auto forward = std::shared_ptr<KRVDelegateForward>(new KRVDelegateForward());
    forward->template adopt<Delegate, Primary>(delegate);
    (forward->template adopt<Delegate, Secondary>(delegate), ...);
    return forward;
  }

  // The delegate while it lives.
  std::shared_ptr<Primary> krv_internalDelegate() const {
    return std::get<Slot<Primary>>(slots_).delegate.lock();
  }

  // Whether a message reaches the delegate: it still lives, adopts the selector's protocol and
  // implements the method.
  template <class Selector>
  bool respondsToSelector(const Selector& selector) const {
    using P = typename Selector::Protocol;
    static_assert(kIsProtocol<P>, "the selector's protocol is not one of this forwarder's");
    const Slot<P>& slot = std::get<Slot<P>>(slots_);
    return slot.methods.contains(selector) && !slot.delegate.expired();
  }

  // Sends the message to the delegate when it responds to it; otherwise answers zero.
  template <class Selector, class... Args>
  typename Selector::Result send(const Selector& selector, Args&&... args) const {
    using P = typename Selector::Protocol;
    using R = typename Selector::Result;
    static_assert(kIsProtocol<P>, "the selector's protocol is not one of this forwarder's");
    const Slot<P>& slot = std::get<Slot<P>>(slots_);
    if (!slot.methods.contains(selector)) return R();
    // Held for the call, so the delegate cannot go away while it runs.
    std::shared_ptr<P> delegate = slot.delegate.lock();
    if (!delegate) return R();
    return ((*delegate).*(selector.member))(std::forward<Args>(args)...);
  }

 private:
  template <class P>
  struct Slot {
    std::weak_ptr<P> delegate;
    KRVDelegateMethodSet methods;
  };

  KRVDelegateForward() = default;

  template <class Delegate, class P>
  void adopt(const std::shared_ptr<Delegate>& delegate) {
    if constexpr (std::derived_from<Delegate, P>) {
      Slot<P>& slot = std::get<Slot<P>>(slots_);
      slot.delegate = std::shared_ptr<P>(delegate);
      slot.methods = P::template implementedMethods<Delegate>();
    }
  }

  std::tuple<Slot<Primary>, Slot<Secondary>...> slots_;
};
