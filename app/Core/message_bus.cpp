#include "app/Core/message_bus.h"

namespace app {

// What an Unsubscribe looks for; a record matches on the first test that holds.
struct TMessageBus::Request {
  const IMessageBusClient* Client = nullptr;
  const TMessageBusClientEvent* Method = nullptr;
  const void* Owner = nullptr;

  bool matches(const TSubscriber& s) const {
    if (s.Removed) return false;
    if (Client && s.Client.get() == Client) return true;
    if (Method && Method->SameMethod(s.ClientEvent)) return true;
    return Owner && s.ClientEvent.Assigned() && s.ClientEvent.Owner() == Owner;
  }
};

// The subscriptions of one subject. While a publish walks the list (and
// nested publishes may), records are only marked removed, so the walk's
// indexes and the list itself stay valid; settle() drops them afterwards.
struct TMessageBus::SubscriberList : TDataList<TSubscriber> {
  int publishing = 0;
  int removed = 0;
};

TBusClient::~TBusClient() {
  for (const auto& [weak_bus, owner] : FBuses)
    if (const auto bus = weak_bus.lock(); bus && *bus) (*bus)->remove_owner(owner);
}

void TBusClient::watch(const std::shared_ptr<TMessageBus*>& Bus, const void* Owner) {
  std::erase_if(FBuses, [](const auto& entry) { return entry.first.expired(); });
  for (const auto& [weak_bus, owner] : FBuses)
    if (owner == Owner && weak_bus.lock() == Bus) return;
  FBuses.emplace_back(Bus, Owner);
}

TMessageBus::TMessageBus() : FEvents(true, true), FSelf(std::make_shared<TMessageBus*>(this)) {}

// FSelf goes first (members are destroyed in reverse order), so a TBusClient
// released together with the lists finds the bus gone and leaves it alone.
TMessageBus::~TMessageBus() = default;

void TMessageBus::Publish(const std::string& Subject, const BusVariant& Data) {
  SubscriberList* list = FEvents.Get(Subject);
  if (!list) return;
  // The subject may belong to a subscriber that goes away during the walk.
  const std::string subject = Subject;
  struct Walk {
    TMessageBus& bus;
    SubscriberList& list;
    const std::string& subject;
    Walk(TMessageBus& b, SubscriberList& l, const std::string& s) : bus(b), list(l), subject(s) {
      ++list.publishing;
    }
    ~Walk() {
      --list.publishing;
      bus.settle(subject);
    }
  } walk(*this, *list, subject);

  const int count = list->Count();
  for (int i = 0; i < count; ++i) {
    const TSubscriber& s = *list->Items(i);
    if (s.Removed) continue;
    if (s.ClientType == TClientType::ctClient) {
      const IMessageBusClientPtr client = s.Client;  // alive through its own call
      client->Notify(subject, Data);
    } else {
      s.ClientEvent(this, subject, Data);
    }
  }
}

void TMessageBus::add(const std::string& Subject, TSubscriber&& Subscriber) {
  SubscriberList* list = FEvents.Get(Subject);
  if (!list) {
    list = new SubscriberList;
    FEvents.Add(Subject, list);
  }
  if (TBusClient* client = Subscriber.ClientEvent.Client())
    client->watch(FSelf, Subscriber.ClientEvent.Owner());
  *list->Add() = std::move(Subscriber);
}

void TMessageBus::Subscribe(std::span<const std::string> Subjects, IMessageBusClientPtr Client) {
  for (const std::string& subject : Subjects)
    add(subject, TSubscriber{TClientType::ctClient, Client, {}, false});
}

void TMessageBus::Subscribe(std::span<const std::string> Subjects,
                            const TMessageBusClientEvent& ClientEvent) {
  for (const std::string& subject : Subjects)
    add(subject, TSubscriber{TClientType::ctEvent, nullptr, ClientEvent, false});
}

bool TMessageBus::remove_first(const std::string& Subject, const Request& What) {
  SubscriberList* list = FEvents.Get(Subject);
  if (!list) return false;
  for (int i = 0; i < list->Count(); ++i) {
    TSubscriber& s = *list->Items(i);
    if (!What.matches(s)) continue;
    if (list->publishing > 0) {
      s.Removed = true;
      ++list->removed;
    } else {
      list->Delete(i);
    }
    settle(Subject);
    return true;
  }
  return false;
}

void TMessageBus::remove_everywhere(const Request& What, bool All) {
  // Removals may delete subjects, which moves the table's entries: take the
  // keys first, last slot first.
  std::vector<std::string> subjects;
  for (int i = FEvents.Count() - 1; i >= 0; --i) subjects.push_back(FEvents.GetKey(i));
  for (const std::string& subject : subjects)
    while (remove_first(subject, What) && All) {
    }
}

void TMessageBus::settle(const std::string& Subject) {
  SubscriberList* list = FEvents.Get(Subject);
  if (!list || list->publishing > 0) return;
  if (list->removed > 0) {
    for (int i = list->Count() - 1; i >= 0; --i)
      if (list->Items(i)->Removed) list->Delete(i);
    list->removed = 0;
  }
  if (list->Count() == 0) FEvents.Delete(Subject);
}

void TMessageBus::Unsubscribe(std::span<const std::string> Subjects,
                              const IMessageBusClientPtr& Client) {
  if (!Client) return;
  for (const std::string& subject : Subjects) remove_first(subject, Request{Client.get()});
}

void TMessageBus::Unsubscribe(const IMessageBusClientPtr& Client) {
  if (Client) remove_everywhere(Request{Client.get()}, false);
}

void TMessageBus::Unsubscribe(std::span<const std::string> Subjects, const void* Client) {
  if (!Client) return;
  for (const std::string& subject : Subjects)
    remove_first(subject, Request{nullptr, nullptr, Client});
}

void TMessageBus::Unsubscribe(const void* Client) {
  if (Client) remove_everywhere(Request{nullptr, nullptr, Client}, false);
}

void TMessageBus::Unsubscribe(const TMessageBusClientEvent& ClientEvent) {
  if (ClientEvent.Assigned()) remove_everywhere(Request{nullptr, &ClientEvent}, false);
}

void TMessageBus::remove_owner(const void* Owner) {
  remove_everywhere(Request{nullptr, nullptr, Owner}, true);
}

bool TMessageBus::HasSubject(std::string_view Subject) const { return FEvents.Exists(Subject); }

int TMessageBus::SubscriberCount(std::string_view Subject) const {
  const SubscriberList* list = FEvents.Get(Subject);
  return list ? list->Count() - list->removed : 0;
}

}  // namespace app
