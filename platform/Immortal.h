// A value of static storage that is never destroyed.
//
// The library's threads may still run while a process ends (a host need not
// call NET_DVR_Cleanup, and exit() may come from any thread). Everything of
// static storage that such a thread can reach is therefore kept in an
// Immortal: it is built when its definition is initialised and its storage
// is never torn down, so no static destructor of the library frees what a
// thread still uses, whatever the order of the exit handlers. What it holds
// is released by the layer that owns it (NET_DVR_Cleanup, or the stop at
// process exit in SdkState.cpp), never by the end of the program.
//
// Immortal is trivially destructible, so the compiler registers no
// destructor for it; tests/static_destructors_test.sh checks that the shared
// library registers none at all.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

namespace plat {

template <typename T>
class Immortal {
 public:
  template <typename... Args>
  explicit Immortal(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  T& operator*() { return get(); }
  const T& operator*() const { return get(); }
  T* operator->() { return &get(); }
  const T* operator->() const { return &get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

static_assert(std::is_trivially_destructible_v<Immortal<std::pair<int, int>>>);

}  // namespace plat
