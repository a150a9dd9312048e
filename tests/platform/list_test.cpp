#include "platform/list.h"

#include <gtest/gtest.h>

#include <cctype>

#include "platform/map.h"
#include "platform/string_object.h"

namespace gh {
namespace {

std::string Joined(TList* list) {
  std::string s;
  for (Object* o : *list) s += o->ToString();
  return s;
}

Ref<TList> ListOf(const std::string& letters, std::vector<Ref<TLink>>* links = nullptr) {
  Ref<TList> list = New<TList>();
  for (char c : letters) {
    Ref<TLink> l = list->AddLast(TString::Make(std::string(1, c)).get());
    if (links) links->push_back(l);
  }
  return list;
}

TEST(List, WalkSurvivesRemovalOfTheCurrentAndTheNextLink) {
  std::vector<Ref<TLink>> links;
  Ref<TList> list = ListOf("abcde", &links);
  std::string visited;
  for (TLink* l = list->FirstLink(); l; l = l->NextLink()) {
    std::string v = l->Value()->ToString();
    visited += v;
    if (v == "b") {
      links[2]->Remove();  // the next one
      l->Remove();         // the current one
      GCCollect();         // removed links stay usable while walked from
    }
  }
  EXPECT_EQ(visited, "abde");
  EXPECT_EQ(Joined(list.get()), "ade");
  EXPECT_EQ(list->Count(), 3);

  // The same through the range form and the enumerator.
  links.clear();
  list = ListOf("abcde", &links);
  visited.clear();
  for (Object* o : *list) {
    visited += o->ToString();
    if (o->ToString() == "a") {
      links[0]->Remove();
      links[1]->Remove();
      links[2]->Remove();
    }
  }
  EXPECT_EQ(visited, "ade");

  links.clear();
  list = ListOf("abc", &links);
  Ref<TListEnum> e = list->ObjectEnumerator();
  visited.clear();
  while (e->HasNext()) {
    Object* o = e->NextObject();
    visited += o->ToString();
    if (visited == "a") list->AddLast(TString::Make("z").get());  // added behind: visited
    if (visited == "ab") {
      links[1]->Remove();
      links[2]->Remove();
    }
  }
  EXPECT_EQ(visited, "abz");
  EXPECT_EQ(e->NextObject(), nullptr);
}

TEST(List, ReusedLinksStayOutOfWalksAndChains) {
  Ref<TList> list = ListOf("ab");
  Ref<TString> x = TString::Make("x");
  Ref<TLink> spare;
  TLink* first = list->AddLastReusing(x.get(), spare);
  EXPECT_EQ(first, spare.get());
  first->Remove();
  // Out of the list and held by the caller alone: linked again, the same link.
  EXPECT_EQ(list->AddLastReusing(x.get(), spare), first);
  EXPECT_EQ(Joined(list.get()), "abx");

  // A walk standing on the removed link keeps it: a new link goes in, and the walk goes
  // on from where the old one stood.
  list->AddLast(TString::Make("c").get());
  Ref<TListEnum> e = list->ObjectEnumerator();
  while (e->HasNext() && e->NextObject() != x.get()) {
  }
  first->Remove();
  TLink* second = list->AddLastReusing(x.get(), spare);
  EXPECT_NE(second, first);
  EXPECT_EQ(spare.get(), second);
  std::string rest;
  while (e->HasNext()) rest += e->NextObject()->ToString();
  EXPECT_EQ(rest, "cx");

  // A removed link still leading to the spare (its successor) keeps it too.
  std::vector<Ref<TLink>> links;
  Ref<TList> other = ListOf("pq", &links);
  Ref<TLink> chained = links[1];
  TLink* q = chained.get();
  links[0]->Remove();
  links[1]->Remove();
  links[1] = nullptr;
  EXPECT_NE(other->AddLastReusing(x.get(), chained), q);
  EXPECT_EQ(Joined(other.get()), "x");
  // Once nothing leads to it any more, the next reuse takes the spare back.
  chained->Remove();
  links[0] = nullptr;
  EXPECT_EQ(other->AddLastReusing(x.get(), chained), chained.get());
}

// A list's ends are never handed out as entries, and links that outlive their list (one
// still listed, one removed before) lead nowhere once it is gone.
TEST(List, EndsStayHiddenAndLinksOutlivingTheirListLeadNowhere) {
  std::vector<Ref<TLink>> links;
  Ref<TList> list = ListOf("abc", &links);
  EXPECT_EQ(links[2]->NextLink(), nullptr);
  EXPECT_EQ(links[0]->PrevLink(), nullptr);
  EXPECT_EQ(links[1]->PrevLink(), links[0].get());
  EXPECT_EQ(list->LastLink(), links[2].get());
  links[1]->Remove();
  EXPECT_EQ(links[1]->NextLink(), links[2].get());
  list = nullptr;
  GCCollect();
  for (const Ref<TLink>& l : links) {
    EXPECT_EQ(l->NextLink(), nullptr);
    EXPECT_EQ(l->PrevLink(), nullptr);
    EXPECT_FALSE(l->IsLinked());
    l->Remove();  // harmless
  }
  Ref<TList> empty = ListOf("", nullptr);
  EXPECT_EQ(empty->FirstLink(), nullptr);
  EXPECT_EQ(empty->LastLink(), nullptr);
  EXPECT_FALSE(empty->ObjectEnumerator()->HasNext());
}

TEST(List, LongChainsOfRemovedLinksGoInOneCollection) {
  std::vector<Ref<TLink>> links;
  Ref<TList> list = ListOf(std::string(5000, 'a'), &links);
  for (Ref<TLink>& l : links) l->Remove();  // each keeps the next alive
  links.clear();
  list = nullptr;
  GCCollect();
  EXPECT_EQ(GCPending(), 0);
}

TEST(List, InsertRemoveFindAndIndex) {
  std::vector<Ref<TLink>> links;
  Ref<TList> list = ListOf("bd", &links);
  list->AddFirst(TString::Make("a").get());
  list->InsertBeforeLink(TString::Make("c").get(), links[1].get());
  list->InsertAfterLink(TString::Make("e").get(), links[1].get());
  EXPECT_EQ(Joined(list.get()), "abcde");
  EXPECT_EQ(list->ValueAtIndex(2)->ToString(), "c");
  EXPECT_THROW(list->ValueAtIndex(5), EngineError);
  EXPECT_THROW(list->ValueAtIndex(-1), EngineError);
  EXPECT_EQ(list->RemoveFirst()->ToString(), "a");
  EXPECT_EQ(list->RemoveLast()->ToString(), "e");
  Object* c = list->ValueAtIndex(1);
  EXPECT_TRUE(list->Contains(c));
  EXPECT_TRUE(list->Remove(c));
  EXPECT_FALSE(list->Remove(c));
  EXPECT_EQ(Joined(list.get()), "bd");
  EXPECT_EQ(links[1]->PrevLink(), links[0].get());
  EXPECT_EQ(links[0]->PrevLink(), nullptr);
  // A removed link: Remove again is harmless, its neighbours are gone.
  links[0]->Remove();
  links[0]->Remove();
  EXPECT_FALSE(links[0]->IsLinked());
  EXPECT_EQ(links[0]->PrevLink(), nullptr);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_THROW(list->InsertAfterLink(nullptr, links[0].get()), EngineError);
  list->Clear();
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_EQ(list->FirstLink(), nullptr);
  EXPECT_EQ(list->First(), nullptr);
}

TEST(List, ValuesAreHeldAndReleasedWithTheListOrItsLinks) {
  struct Counted : Object {
    explicit Counted(int* alive) : alive(alive) { ++*alive; }
    ~Counted() override { --*alive; }
    int* alive;
  };
  int alive = 0;
  Ref<TLink> kept;
  {
    Ref<TList> list = New<TList>();
    for (int i = 0; i < 3; ++i) list->AddLast(New<Counted>(&alive).get());
    kept = list->FirstLink();
    GCCollect();
    EXPECT_EQ(alive, 3);
  }
  GCCollect();
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(kept->IsLinked());  // the owner's link outlives the list safely
  kept->Remove();
}

TEST(List, SortIsStableAndMovesLinksWithValues) {
  std::vector<Ref<TLink>> links;
  Ref<TList> list = ListOf("cAbaB", &links);
  list->Sort([](Object* a, Object* b) { return std::tolower(a->ToString()[0]) < std::tolower(b->ToString()[0]); });
  EXPECT_EQ(Joined(list.get()), "AabBc");
  EXPECT_EQ(links[0]->Value()->ToString(), "c");
  EXPECT_EQ(links[0]->NextLink(), nullptr);
  EXPECT_EQ(list->LastLink(), links[0].get());
  EXPECT_EQ(Joined(list->Copy().get()), "AabBc");
}

TEST(Map, TextAndObjectKeysInOrder) {
  Ref<TMap> map = New<TMap>();
  Ref<TString> objKey = TString::Make("zzz");
  map->InsertText("b", "2");
  map->InsertText("a", "1");
  map->Insert(objKey.get(), objKey.get());
  map->InsertText("B", "upper");
  EXPECT_EQ(map->Count(), 4);
  EXPECT_EQ(map->TextForKey("a"), "1");
  EXPECT_EQ(map->TextForKey("B"), "upper");  // case matters
  EXPECT_EQ(map->TextForKey("zzz"), "");     // an object key is not its text
  EXPECT_EQ(map->ValueForKey(objKey.get()), objKey.get());
  std::string order;
  for (const auto& [key, value] : map->All()) order += key.IsText() ? key.text : "<obj>";
  EXPECT_EQ(order, "Bab<obj>");
  map->InsertText("a", "one");
  EXPECT_EQ(map->TextForKey("a"), "one");
  EXPECT_TRUE(map->Remove("a"));
  EXPECT_FALSE(map->Contains("a"));
  EXPECT_TRUE(map->Remove(objKey.get()));
  EXPECT_EQ(map->ValueForKey(nullptr), nullptr);
  EXPECT_THROW(map->Insert(static_cast<Object*>(nullptr), nullptr), EngineError);
  EXPECT_EQ(map->Values().size(), 2u);
}

}  // namespace
}  // namespace gh
