#pragma once
// A doubly linked list of objects. Owners keep the TLink of their entry and unlink
// through it. Removing links while the list is being walked is safe: a removed link
// keeps its successor, so a walk standing on it (or on a chain of removed links)
// goes on with the first entry still in the list.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/object.h"
#include "platform/recycled.h"

namespace gh {

class TList;

// Links and lists are recycled (platform/recycled.h): lists that gain and lose entries
// every frame allocate nothing once the freed ones cover what they use.
class TLink : public Object, public Recycled<TLink> {
  GH_OBJECT(TLink, Object)

public:
  Object* Value() const { return value_.get(); }
  // The neighbouring entries still in the list; nullptr past either end. From a
  // removed link, NextLink is the first entry that followed it and is still listed.
  TLink* NextLink() const;
  TLink* PrevLink() const;
  // Unlinks the entry and drops its value. Does nothing for a removed link.
  void Remove();
  bool IsLinked() const { return list_ != nullptr; }

private:
  friend class TList;
  friend class TListEnum;
  // The first listed link at or after this one's successor; may be the sentinel.
  TLink* Following() const;
  // Whether this is a live list's sentinel. Told by the list rather than by a flag of its
  // own: one more field would take each link into the next size of heap block.
  bool IsSentinel() const;

  Ref<Object> value_;
  Ref<TLink> succ_;  // strong, so a removed link keeps the way forward alive
  TLink* pred_ = nullptr;
  TList* list_ = nullptr;  // for the sentinel, its list until the list goes
};

class TListEnum;

class TList : public Object, public Recycled<TList> {
  GH_OBJECT(TList, Object)

public:
  TList();
  ~TList() override;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  Ref<TLink> AddFirst(Object* value);
  Ref<TLink> AddLast(Object* value);
  // AddLast with a link the caller keeps between uses (an entity's place in a queue it
  // joins and leaves every frame): when `spare` is in no list and the caller alone holds
  // it, it is linked again; otherwise a new link takes its place in spare. Returns it.
  TLink* AddLastReusing(Object* value, Ref<TLink>& spare);
  Ref<TLink> InsertBeforeLink(Object* value, TLink* link);
  Ref<TLink> InsertAfterLink(Object* value, TLink* link);

  TLink* FirstLink() const;
  TLink* LastLink() const;
  Object* First() const;
  Object* Last() const;
  Ref<Object> RemoveFirst();
  Ref<Object> RemoveLast();
  // Removes the first entry holding value; false when there is none.
  bool Remove(Object* value);
  TLink* FindLink(Object* value) const;
  bool Contains(Object* value) const { return FindLink(value) != nullptr; }
  // The value at a 0-based index; raises the runtime error for an index out of range.
  Object* ValueAtIndex(int index) const;

  int Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  void Clear();

  Ref<TList> Copy() const;
  std::vector<Ref<Object>> ToArray() const;
  // Stable sort of the entries (the links move with their values); less(a, b) true
  // when a goes before b.
  void Sort(const std::function<bool(Object*, Object*)>& less);

  Ref<TListEnum> ObjectEnumerator();

  // Walks the values; holding the current link makes removal during the walk safe.
  class Iterator {
  public:
    explicit Iterator(TLink* link) : link_(link) {}
    Object* operator*() const { return link_->Value(); }
    Iterator& operator++() {
      link_ = link_->NextLink();
      return *this;
    }
    bool operator!=(const Iterator& other) const { return link_.get() != other.link_.get(); }

  private:
    Ref<TLink> link_;
  };
  Iterator begin() const { return Iterator(FirstLink()); }
  Iterator end() const { return Iterator(nullptr); }

private:
  friend class TLink;
  friend class TListEnum;
  void Link(TLink* link, Object* value, TLink* pred);
  Ref<TLink> Link(Object* value, TLink* pred);
  void Unlink(TLink* link);

  Ref<TLink> head_;  // sentinel: head_->succ_ is the first entry, head_->pred_ the last
  int count_ = 0;
};

// Hands out a list's values one at a time. Entries added behind the position during
// the walk are still visited; entries removed before they are reached are not.
class TListEnum : public Object {
  GH_OBJECT(TListEnum, Object)

public:
  TListEnum() = default;
  explicit TListEnum(TList* list);

  int HasNext();
  // The next value, then advances; nullptr when none is left.
  Object* NextObject();

private:
  Ref<TList> list_;
  Ref<TLink> last_;  // the link handed out last (the sentinel before the first)
};

// The script command: a new empty list (for use with ListEnum).
Ref<TList> CreateList();

}  // namespace gh
