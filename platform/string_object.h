#pragma once
// Text as an object, for containers of objects (lists, maps) that hold strings.
#include <string>

#include "platform/object.h"

namespace gh {

class TString : public Object {
  GH_OBJECT(TString, Object)

public:
  TString() = default;
  explicit TString(std::string text) : text(std::move(text)) {}
  static Ref<TString> Make(std::string text) { return New<TString>(std::move(text)); }

  std::string ToString() override { return text; }
  // Texts compare by their bytes; any other object by address.
  int Compare(Object* other) override;

  std::string text;
};

}  // namespace gh
