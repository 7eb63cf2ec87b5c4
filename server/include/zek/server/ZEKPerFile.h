#pragma once
// One object a file for the whole process: made by the first who asks for it, shared by all
// who ask while any of them holds it, and made anew after the last has let it go.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zek {

template <typename T>
class TZEKPerFile {
public:
  template <typename Make>
  static std::shared_ptr<T> Of(const std::string& file, Make make) {
    std::lock_guard lock(guard_);
    std::erase_if(files_, [](const auto& f) { return f.second.expired(); });
    std::weak_ptr<T>& entry = files_[file];
    std::shared_ptr<T> object = entry.lock();
    if (!object) {
      object = make();
      entry = object;
    }
    return object;
  }

private:
  static inline std::mutex guard_;
  static inline std::map<std::string, std::weak_ptr<T>> files_;
};

}  // namespace zek
