#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace platform {

// What a name stands for in the registry.
enum class ClassKind { Class, Protocol, Enum };

// One registered class: its name, the type it is, how to make an instance and whatever the
// registering code attaches (a message descriptor, an enum table).
struct ClassInfo {
  std::string name;
  ClassKind kind = ClassKind::Class;
  std::type_index type = typeid(void);
  // The type the factory's objects are returned as (a base class), or void without a factory.
  std::type_index factoryType = typeid(void);
  std::function<std::shared_ptr<void>()> factory;
  std::any metadata;
};

// Looks classes up by name. Classes register themselves; nothing else can ever be found, so a
// name from outside data cannot conjure an arbitrary type, only one the code chose to offer.
// Look-ups may come from any thread.
class ClassRegistry {
 public:
  static ClassRegistry& shared();

  // Adds a class. Registering a name again with the same type is accepted (and keeps the first
  // registration); with another type it is refused and answers false.
  bool registerClass(ClassInfo info);

  // Registers T under name, its instances made by default construction and handed out as Base.
  template <typename T, typename Base = T>
  bool registerClass(std::string name, std::any metadata = {}) {
    ClassInfo info;
    info.name = std::move(name);
    info.type = typeid(T);
    if constexpr (std::is_default_constructible_v<T>) {
      info.factoryType = typeid(Base);
      info.factory = [] { return std::static_pointer_cast<void>(std::shared_ptr<Base>(new T())); };
    }
    info.metadata = std::move(metadata);
    return registerClass(std::move(info));
  }

  // Registers a name with no instances (a protocol or an enum).
  template <typename T>
  bool registerName(std::string name, ClassKind kind, std::any metadata = {}) {
    ClassInfo info;
    info.name = std::move(name);
    info.kind = kind;
    info.type = typeid(T);
    info.metadata = std::move(metadata);
    return registerClass(std::move(info));
  }

  // The registration of that exact name, or null. Registrations are never removed, so the
  // pointer stays valid for the life of the process.
  const ClassInfo* lookUp(std::string_view name) const;
  const ClassInfo* lookUp(std::string_view name, ClassKind kind) const;

  // A new instance of the class called name, as Base; null when the name is unknown, has no
  // factory or does not make Base objects.
  template <typename Base>
  std::shared_ptr<Base> create(std::string_view name) const {
    const ClassInfo* info = lookUp(name, ClassKind::Class);
    if (!info || !info->factory || info->factoryType != typeid(Base)) return nullptr;
    return std::static_pointer_cast<Base>(info->factory());
  }

  // The name T was registered under, or nullopt.
  std::optional<std::string> nameOfType(std::type_index type) const;

  std::vector<std::string> registeredNames() const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> byName_;
};

// Registers a class when a static object of it is initialised:
//   static platform::ClassRegistration<KRVFoo> registration("KRVFoo");
template <typename T, typename Base = T>
struct ClassRegistration {
  explicit ClassRegistration(std::string name, std::any metadata = {}) {
    ClassRegistry::shared().registerClass<T, Base>(std::move(name), std::move(metadata));
  }
};

}  // namespace platform
