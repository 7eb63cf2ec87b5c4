#pragma once
// A new widget given its object name in one expression, as the windows build their controls.
namespace zek {

template <typename TObject>
TObject* ZEKNamed(TObject* object, const char* name) {
  object->setObjectName(name);
  return object;
}

}  // namespace zek
