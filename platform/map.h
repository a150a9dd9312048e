#pragma once
// An ordered map from keys to objects. A key is either text (compared by its bytes) or
// an object (compared by identity); text keys come before object keys.
#include <map>
#include <string>
#include <vector>

#include "platform/object.h"

namespace gh {

class TMap : public Object {
  GH_OBJECT(TMap, Object)

public:
  struct Key {
    std::string text;
    Ref<Object> object;  // Null for a text key
    bool IsText() const { return !object; }
  };
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const;
  };
  using Entries = std::map<Key, Ref<Object>, KeyLess>;

  // Inserting under an existing key replaces its value.
  void Insert(const std::string& key, Object* value);
  void Insert(Object* key, Object* value);
  // nullptr when the key is absent.
  Object* ValueForKey(const std::string& key) const;
  Object* ValueForKey(Object* key) const;
  bool Contains(const std::string& key) const;
  bool Contains(Object* key) const;
  bool Remove(const std::string& key);
  bool Remove(Object* key);
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }

  // Text values are kept as TString objects.
  void InsertText(const std::string& key, const std::string& value);
  // The text of the value, or "" when the key is absent.
  std::string TextForKey(const std::string& key) const;

  // In key order.
  const Entries& All() const { return entries_; }
  std::vector<Ref<Object>> Values() const;

private:
  static Key TextKey(const std::string& key) { return Key{key, nullptr}; }
  static Key ObjectKey(Object* key) { return Key{std::string(), Ref<Object>(key)}; }
  Entries entries_;
};

}  // namespace gh
