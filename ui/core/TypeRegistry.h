// A table of objects by type: where the features of a window (the client's
// main frame, the explorer's main dialog) leave the panes, dialogs and
// services that other features reach. Nothing is owned here. User-interface
// thread only.
//
// An entry is found by the exact type it was provided as: a feature
// provides an object once for each type others ask for (a window class and
// the interface it implements).
#pragma once

#include <typeindex>
#include <typeinfo>
#include <unordered_map>

class TypeRegistry {
 public:
  // Provides the object as a T (null withdraws it).
  template <class T>
  void Provide(T* object) {
    if (object == nullptr) items_.erase(typeid(T));
    else items_[typeid(T)] = object;
  }
  template <class T>
  void Withdraw() {
    items_.erase(typeid(T));
  }
  // The object provided as a T; null when there is none.
  template <class T>
  T* Find() const {
    const auto it = items_.find(typeid(T));
    return it == items_.end() ? nullptr : static_cast<T*>(it->second);
  }
  void Clear() { items_.clear(); }

 private:
  std::unordered_map<std::type_index, void*> items_;
};
