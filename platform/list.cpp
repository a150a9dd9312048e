/*
 * Keeps the entries in a ring around a sentinel link that the list owns. Each link holds its
 * successor strongly (succ_) and its predecessor by a raw pointer (pred_), so the forward
 * references keep the ring alive, and the destructor must break it. Every insertion goes through
 * the private Link, which keeps count_ in step; every removal goes through Unlink. Unlink clears
 * list_, pred_ and value_ but keeps succ_, so Following can skip a chain of removed links to reach
 * the next listed one. NextLink, HasNext and NextObject all walk by Following.
 */
#include "platform/list.h"

#include <algorithm>
#include <string>

namespace gh {

bool TLink::IsSentinel() const { return list_ && list_->head_.get() == this; }

TLink* TLink::Following() const {
  // A gone list's sentinel has no list and no successor: the walk ends there as well.
  TLink* l = succ_.get();
  while (l && !l->list_) l = l->succ_.get();
  return l;
}

TLink* TLink::NextLink() const {
  TLink* l = Following();
  return (l && !l->IsSentinel()) ? l : nullptr;
}

TLink* TLink::PrevLink() const {
  // A removed link has list_ and pred_ null, and the first entry's pred_ is the sentinel, so both
  // answer nullptr.
  if (!list_ || !pred_ || pred_->IsSentinel()) return nullptr;
  return pred_;
}

void TLink::Remove() {
  if (list_ && !IsSentinel()) list_->Unlink(this);
}

TList::TList() : head_(New<TLink>()) {
  head_->list_ = this;
  // An empty ring: the sentinel's strong succ_ points to itself, which keeps it alive until the
  // destructor nulls it.
  head_->succ_ = head_;
  head_->pred_ = head_.get();
}

TList::~TList() {
  // Break the ring so the links can go; a link kept by an owner reads as removed.
  Ref<TLink> l = head_->succ_;
  // Dropping the sentinel's hold on the first link first; l keeps that link alive for the walk.
  head_->succ_ = nullptr;
  // The last link's succ_ is head_, so the walk stops there. Clearing each succ_ frees a link once
  // no owner still holds it.
  while (l && l != head_) {
    Ref<TLink> next = l->succ_;
    l->list_ = nullptr;
    l->pred_ = nullptr;
    l->value_ = nullptr;
    l->succ_ = nullptr;
    l = next;
  }
  head_->list_ = nullptr;
  head_->pred_ = nullptr;
}

// The order matters: pred->succ_ is read as the old successor before it is overwritten. Inserting
// X after A in A<->B sets X.succ=B, then B.pred=X, then A.succ=X.
void TList::Link(TLink* link, Object* value, TLink* pred) {
  link->value_ = value;
  link->list_ = this;
  link->pred_ = pred;
  link->succ_ = pred->succ_;
  pred->succ_->pred_ = link;
  pred->succ_ = link;
  ++count_;
}

Ref<TLink> TList::Link(Object* value, TLink* pred) {
  Ref<TLink> link = New<TLink>();
  Link(link.get(), value, pred);
  return link;
}

TLink* TList::AddLastReusing(Object* value, Ref<TLink>& spare) {
  // Held by someone else (a walker standing on it, a removed link still leading to it),
  // the spare stays theirs.
  if (!spare || spare->list_ || spare->RefCount() != 1) {
    spare = AddLast(value);
    return spare.get();
  }
  // head_->pred_ is the last entry (or the sentinel when the list is empty), so this appends just
  // as AddLast does; a RefCount of 1 means only spare holds the link.
  Link(spare.get(), value, head_->pred_);
  return spare.get();
}

void TList::Unlink(TLink* link) {
  // pred's succ_ may be the only strong reference, so without keep the link could go while it is
  // being rewired.
  Ref<TLink> keep(link);
  link->pred_->succ_ = link->succ_;
  link->succ_->pred_ = link->pred_;
  link->pred_ = nullptr;
  link->list_ = nullptr;
  link->value_ = nullptr;
  --count_;
  // link->succ_ stays: a walk standing on this link continues from there.
}

Ref<TLink> TList::AddFirst(Object* value) { return Link(value, head_.get()); }
Ref<TLink> TList::AddLast(Object* value) { return Link(value, head_->pred_); }

Ref<TLink> TList::InsertBeforeLink(Object* value, TLink* link) {
  // A removed link or one from another list raises the runtime error rather than splicing into a
  // foreign ring.
  if (!link || link->list_ != this) RuntimeError("Link is not in this list");
  return Link(value, link->pred_);
}

Ref<TLink> TList::InsertAfterLink(Object* value, TLink* link) {
  if (!link || link->list_ != this) RuntimeError("Link is not in this list");
  return Link(value, link);
}

TLink* TList::FirstLink() const { return head_->NextLink(); }

TLink* TList::LastLink() const {
  TLink* l = head_->pred_;
  return l == head_.get() ? nullptr : l;
}

Object* TList::First() const {
  TLink* l = FirstLink();
  return l ? l->Value() : nullptr;
}

Object* TList::Last() const {
  TLink* l = LastLink();
  return l ? l->Value() : nullptr;
}

Ref<Object> TList::RemoveFirst() {
  TLink* l = FirstLink();
  if (!l) return nullptr;
  Ref<Object> value(l->Value());
  l->Remove();
  return value;
}

Ref<Object> TList::RemoveLast() {
  TLink* l = LastLink();
  if (!l) return nullptr;
  Ref<Object> value(l->Value());
  l->Remove();
  return value;
}

TLink* TList::FindLink(Object* value) const {
  for (TLink* l = FirstLink(); l; l = l->NextLink()) {
    if (l->Value() == value) return l;
  }
  return nullptr;
}

bool TList::Remove(Object* value) {
  TLink* l = FindLink(value);
  if (!l) return false;
  l->Remove();
  return true;
}

Object* TList::ValueAtIndex(int index) const {
  // count_ equals the number of listed links, so a checked index never walks past the last one.
  if (index >= 0 && index < count_) {
    TLink* l = FirstLink();
    for (int i = 0; i < index; ++i) l = l->NextLink();
    return l->Value();
  }
  RuntimeError("List index out of range: " + std::to_string(index));
}

// Removes from the front until FirstLink finds nothing; each removed link keeps its succ_ for
// walks standing on it.
void TList::Clear() {
  while (TLink* l = FirstLink()) l->Remove();
}

Ref<TList> TList::Copy() const {
  Ref<TList> copy = New<TList>();
  for (TLink* l = FirstLink(); l; l = l->NextLink()) copy->AddLast(l->Value());
  return copy;
}

std::vector<Ref<Object>> TList::ToArray() const {
  std::vector<Ref<Object>> out;
  out.reserve(size_t(count_));
  for (TLink* l = FirstLink(); l; l = l->NextLink()) out.emplace_back(l->Value());
  return out;
}

void TList::Sort(const std::function<bool(Object*, Object*)>& less) {
  // The Refs keep every link alive while the ring is rewired. stable_sort leaves equal values in
  // their old order. Only succ_ and pred_ change, so list_, value_ and count_ stay valid.
  std::vector<Ref<TLink>> links;
  links.reserve(size_t(count_));
  for (TLink* l = FirstLink(); l; l = l->NextLink()) links.emplace_back(l);
  std::stable_sort(links.begin(), links.end(),
                   [&](const Ref<TLink>& a, const Ref<TLink>& b) { return less(a->Value(), b->Value()); });
  TLink* pred = head_.get();
  for (Ref<TLink>& l : links) {
    pred->succ_ = l;
    l->pred_ = pred;
    pred = l.get();
  }
  // Closes the ring: the last sorted link leads back to the sentinel, and the sentinel's pred_
  // names it.
  pred->succ_ = head_;
  head_->pred_ = pred;
}

Ref<TListEnum> TList::ObjectEnumerator() { return New<TListEnum>(this); }

// Starting at the sentinel makes the first Following the first entry. list_ holds the list alive
// for as long as the walk does.
TListEnum::TListEnum(TList* list) : list_(list), last_(list ? list->head_ : nullptr) {}

int TListEnum::HasNext() {
  if (!last_) return 0;
  // Following passes over removed links; reaching the sentinel (or nothing, for a gone list) ends
  // the walk.
  TLink* next = last_->Following();
  return (next && !next->IsSentinel()) ? 1 : 0;
}

Object* TListEnum::NextObject() {
  if (!HasNext()) return nullptr;
  last_ = last_->Following();
  return last_->Value();
}

Ref<TList> CreateList() { return New<TList>(); }

}  // namespace gh
