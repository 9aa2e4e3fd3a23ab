#pragma once
// Building blocks for the property lists of persistent classes: one entry per published property,
// made from the member (or a getter/setter pair) it stands for.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "results/xml_serializable.h"

namespace results::props {

constexpr PropertyInfo Named(std::string_view name, PropertyKind kind) {
  PropertyInfo p;
  p.name = name;
  p.kind = kind;
  return p;
}

template <class T>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using Class = C;
  using Type = M;
};
template <auto Member>
using ClassOf = typename MemberOf<decltype(Member)>::Class;

template <auto Member>
constexpr PropertyInfo Text(std::string_view name) {
  using C = ClassOf<Member>;
  PropertyInfo p = Named(name, PropertyKind::Text);
  p.getText = [](const TPersistent& o) -> std::string_view { return static_cast<const C&>(o).*Member; };
  p.setText = [](TPersistent& o, std::string_view v) { (static_cast<C&>(o).*Member).assign(v); };
  return p;
}

// A text property read and written through the class's own accessors.
constexpr PropertyInfo TextWith(std::string_view name, std::string_view (*get)(const TPersistent&),
                                void (*set)(TPersistent&, std::string_view)) {
  PropertyInfo p = Named(name, PropertyKind::Text);
  p.getText = get;
  p.setText = set;
  return p;
}

template <auto Member>
constexpr PropertyInfo Integer(std::string_view name) {
  using C = ClassOf<Member>;
  PropertyInfo p = Named(name, PropertyKind::Integer);
  p.getInteger = [](const TPersistent& o) -> std::int32_t { return static_cast<const C&>(o).*Member; };
  p.setInteger = [](TPersistent& o, std::int32_t v) { static_cast<C&>(o).*Member = v; };
  return p;
}

template <auto Member>
constexpr PropertyInfo Flag(std::string_view name) {
  using C = ClassOf<Member>;
  PropertyInfo p = Named(name, PropertyKind::Flag);
  p.getFlag = [](const TPersistent& o) -> bool { return static_cast<const C&>(o).*Member; };
  p.setFlag = [](TPersistent& o, bool v) { static_cast<C&>(o).*Member = v; };
  return p;
}

template <auto Member>
constexpr PropertyInfo DateTime(std::string_view name) {
  using C = ClassOf<Member>;
  PropertyInfo p = Named(name, PropertyKind::DateTime);
  p.getDateTime = [](const TPersistent& o) -> base::DateTime { return static_cast<const C&>(o).*Member; };
  p.setDateTime = [](TPersistent& o, base::DateTime v) { static_cast<C&>(o).*Member = v; };
  return p;
}

// An enumeration member whose values count from 0 in the order of `names`.
template <auto Member>
constexpr PropertyInfo Enumeration(std::string_view name, std::span<const std::string_view> names) {
  using C = ClassOf<Member>;
  using E = typename MemberOf<decltype(Member)>::Type;
  PropertyInfo p = Named(name, PropertyKind::Enumeration);
  p.getOrdinal = [](const TPersistent& o) -> int {
    return static_cast<int>(static_cast<const C&>(o).*Member);
  };
  p.setOrdinal = [](TPersistent& o, int v) { static_cast<C&>(o).*Member = static_cast<E>(v); };
  p.enumNames = names;
  return p;
}

// An owned sub-object held by value.
template <auto Member>
constexpr PropertyInfo Object(std::string_view name) {
  using C = ClassOf<Member>;
  PropertyInfo p = Named(name, PropertyKind::Object);
  p.getObject = [](const TPersistent& o) -> const TPersistent* {
    return &(static_cast<const C&>(o).*Member);
  };
  return p;
}

// A sub-object that may be absent (held by std::unique_ptr).
template <auto Member>
constexpr PropertyInfo OptionalObject(std::string_view name) {
  using C = ClassOf<Member>;
  PropertyInfo p = Named(name, PropertyKind::Object);
  p.getObject = [](const TPersistent& o) -> const TPersistent* {
    return (static_cast<const C&>(o).*Member).get();
  };
  return p;
}

template <auto Member>
constexpr PropertyInfo Collection(std::string_view name) {
  using C = ClassOf<Member>;
  PropertyInfo p = Named(name, PropertyKind::Collection);
  p.getCollection = [](const TPersistent& o) -> const TCollection* {
    return &(static_cast<const C&>(o).*Member);
  };
  return p;
}

}  // namespace results::props
