/*
 * Keeps the entries in a std::map ordered by KeyLess: all text keys come before all object keys,
 * text is ordered by std::string comparison and objects by address. Every public call builds a
 * temporary Key with TextKey or ObjectKey and goes to the map. An object key holds a Ref, so the
 * key object lives as long as its entry.
 */
#include "platform/map.h"

#include "platform/string_object.h"

namespace gh {

int TString::Compare(Object* other) {
  // Byte order through std::string comparison, giving -1, 0 or 1; against anything that is not a
  // TString it falls back to address order.
  if (auto* s = DownCast<TString>(other)) return text < s->text ? -1 : (text > s->text ? 1 : 0);
  return Object::Compare(other);
}

bool TMap::KeyLess::operator()(const Key& a, const Key& b) const {
  // For text "b" against an object key, a is text and b is not, so the result is true: every text
  // key precedes every object key.
  if (a.IsText() != b.IsText()) return a.IsText();
  if (a.IsText()) return a.text < b.text;
  return a.object.get() < b.object.get();
}

void TMap::Insert(const std::string& key, Object* value) { entries_[TextKey(key)] = value; }

void TMap::Insert(Object* key, Object* value) {
  // Insertion refuses a null key, while lookups and removals below answer nullptr or false for
  // one.
  if (!key) RuntimeError("Attempt to insert a Null key into a map");
  entries_[ObjectKey(key)] = value;
}

Object* TMap::ValueForKey(const std::string& key) const {
  auto it = entries_.find(TextKey(key));
  return it == entries_.end() ? nullptr : it->second.get();
}

Object* TMap::ValueForKey(Object* key) const {
  if (!key) return nullptr;
  auto it = entries_.find(ObjectKey(key));
  return it == entries_.end() ? nullptr : it->second.get();
}

bool TMap::Contains(const std::string& key) const { return entries_.count(TextKey(key)) > 0; }
bool TMap::Contains(Object* key) const { return key && entries_.count(ObjectKey(key)) > 0; }
bool TMap::Remove(const std::string& key) { return entries_.erase(TextKey(key)) > 0; }
bool TMap::Remove(Object* key) { return key && entries_.erase(ObjectKey(key)) > 0; }

void TMap::InsertText(const std::string& key, const std::string& value) { Insert(key, TString::Make(value).get()); }

std::string TMap::TextForKey(const std::string& key) const {
  Object* v = ValueForKey(key);
  return v ? v->ToString() : std::string();
}

std::vector<Ref<Object>> TMap::Values() const {
  std::vector<Ref<Object>> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.second);
  return out;
}

}  // namespace gh
