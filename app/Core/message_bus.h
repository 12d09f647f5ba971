// The message bus: the shell's parts publish and subscribe by topic instead of
// calling one another. A publish calls every subscriber of its topic, in the
// order in which they subscribed, before it returns. Topics are compared with
// their exact letter case. The project data module owns the one bus of the
// program, reached through Bus() (project_data.h).
//
// Two kinds of subscriber:
// - an interface, IMessageBusClient, held by a counted reference until it is
//   unsubscribed;
// - an event, TMessageBusClientEvent: a method of an object (or a function
//   with an owner object). The bus does not keep the object alive. An object
//   that derives from TBusClient is unsubscribed from every topic when it is
//   destroyed, so it is never called afterwards; any other owner must
//   unsubscribe before it goes away.
//
// Publishing is re-entrant, and a subscriber may subscribe, unsubscribe and
// destroy subscribers while a publish runs: a publish calls only those that
// were subscribed when it began and are still subscribed when their turn
// comes. An exception from a subscriber ends the publish and reaches the
// publisher; the later subscribers are then not called.
//
// Main thread only.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/Core/bus_variant.h"
#include "app/Core/data_list.h"
#include "foundation/hashes.h"

namespace app {

class IMessageBus;
class TMessageBus;

// A subscriber that is an interface.
class IMessageBusClient {
 public:
  virtual ~IMessageBusClient() = default;
  virtual void Notify(const std::string& Subject, const BusVariant& Data) = 0;
};
using IMessageBusClientPtr = std::shared_ptr<IMessageBusClient>;

// A value a subscriber can hand back to the publisher (put one into Data).
class IOutputValue {
 public:
  virtual ~IOutputValue() = default;
  virtual BusVariant GetValue() const = 0;
  virtual void SetValue(const BusVariant& Value) = 0;
};
using IOutputValuePtr = std::shared_ptr<IOutputValue>;

class TOutputValue : public IOutputValue {
 public:
  explicit TOutputValue(BusVariant Default = {}) : FValue(std::move(Default)) {}
  BusVariant GetValue() const override { return FValue; }
  void SetValue(const BusVariant& Value) override { FValue = Value; }

 private:
  BusVariant FValue;
};

// Base of an object whose methods subscribe to buses: when it is destroyed,
// its events are removed from every bus that still exists.
class TBusClient {
 public:
  TBusClient() = default;
  TBusClient(const TBusClient&) = delete;
  TBusClient& operator=(const TBusClient&) = delete;
  virtual ~TBusClient();

 private:
  friend class TMessageBus;
  void watch(const std::shared_ptr<TMessageBus*>& Bus, const void* Owner);

  std::vector<std::pair<std::weak_ptr<TMessageBus*>, const void*>> FBuses;
};

// A subscriber that is a method of an object: the object (its owner) and the
// code. Two events are the same method when both owner and code are equal;
// an event made from a plain function has no code identity and equals no
// other event (remove it by its owner).
class TMessageBusClientEvent {
 public:
  using Handler =
      std::function<void(IMessageBus* Sender, const std::string& Subject, const BusVariant& Data)>;

  TMessageBusClientEvent() = default;
  // The method Method of Object.
  template <class C>
  static TMessageBusClientEvent Of(C* Object, void (C::*Method)(IMessageBus*, const std::string&,
                                                                const BusVariant&)) {
    TMessageBusClientEvent e =
        Make(Object, [Object, Method](IMessageBus* s, const std::string& t, const BusVariant& d) {
          (Object->*Method)(s, t, d);
        });
    e.code_ = Method;
    e.same_code_ = [](const std::any& a, const std::any& b) {
      using M = decltype(Method);
      const M* x = std::any_cast<M>(&a);
      const M* y = std::any_cast<M>(&b);
      return x && y && *x == *y;
    };
    return e;
  }
  // A function owned by Owner; Owner is what Unsubscribe(Client) matches.
  template <class C>
  static TMessageBusClientEvent Make(C* Owner, Handler Code) {
    TMessageBusClientEvent e;
    e.owner_ = static_cast<const void*>(Owner);
    e.code_fn_ = std::move(Code);
    if constexpr (std::is_base_of_v<TBusClient, C>) e.client_ = Owner;
    return e;
  }

  bool Assigned() const { return static_cast<bool>(code_fn_); }
  const void* Owner() const { return owner_; }
  TBusClient* Client() const { return client_; }
  bool SameMethod(const TMessageBusClientEvent& other) const {
    return Assigned() && other.Assigned() && owner_ == other.owner_ && same_code_ &&
           same_code_(code_, other.code_);
  }
  void operator()(IMessageBus* Sender, const std::string& Subject, const BusVariant& Data) const {
    code_fn_(Sender, Subject, Data);
  }

 private:
  const void* owner_ = nullptr;
  TBusClient* client_ = nullptr;
  Handler code_fn_;
  std::any code_;
  bool (*same_code_)(const std::any&, const std::any&) = nullptr;
};

enum class TClientType { ctClient, ctEvent };

// One subscription.
struct TSubscriber {
  TClientType ClientType = TClientType::ctClient;
  IMessageBusClientPtr Client;         // ctClient
  TMessageBusClientEvent ClientEvent;  // ctEvent
  bool Removed = false;                // unsubscribed while a publish walked the list
};

class IMessageBus {
 public:
  virtual ~IMessageBus() = default;
  // Calls the subscribers of Subject with Data; nothing when there are none.
  virtual void Publish(const std::string& Subject, const BusVariant& Data) = 0;
  // Publishes Null.
  void Publish(const std::string& Subject) { Publish(Subject, BusVariant()); }
  // Publishes an array of the values, in order.
  void Publish(const std::string& Subject, std::initializer_list<BusVariant> Data) {
    Publish(Subject, BusVariant(std::vector<BusVariant>(Data)));
  }

  // One subscription per subject, in order. The same subscriber may
  // subscribe twice and is then called twice.
  virtual void Subscribe(std::span<const std::string> Subjects, IMessageBusClientPtr Client) = 0;
  virtual void Subscribe(std::span<const std::string> Subjects,
                         const TMessageBusClientEvent& ClientEvent) = 0;
  void Subscribe(std::initializer_list<std::string> Subjects,
                 const TMessageBusClientEvent& ClientEvent) {
    Subscribe(std::span<const std::string>(Subjects.begin(), Subjects.size()), ClientEvent);
  }
  void Subscribe(const std::string& Subject, const TMessageBusClientEvent& ClientEvent) {
    Subscribe(std::span<const std::string>(&Subject, 1), ClientEvent);
  }

  // Each removes, per subject, the first subscription that matches; a
  // subject or a subscription that does not exist is no error.
  // The interface Client, in Subjects / in every subject.
  virtual void Unsubscribe(std::span<const std::string> Subjects,
                           const IMessageBusClientPtr& Client) = 0;
  virtual void Unsubscribe(const IMessageBusClientPtr& Client) = 0;
  // An event whose owner is Client, in Subjects / in Subject / in every subject.
  virtual void Unsubscribe(std::span<const std::string> Subjects, const void* Client) = 0;
  void Unsubscribe(const std::string& Subject, const void* Client) {
    Unsubscribe(std::span<const std::string>(&Subject, 1), Client);
  }
  virtual void Unsubscribe(const void* Client) = 0;
  // Exactly this method (owner and code), in every subject.
  virtual void Unsubscribe(const TMessageBusClientEvent& ClientEvent) = 0;

  IOutputValuePtr CreateOutputValue(BusVariant Default = {}) {
    return std::make_shared<TOutputValue>(std::move(Default));
  }
};

class TMessageBus : public IMessageBus {
 public:
  TMessageBus();
  ~TMessageBus() override;
  TMessageBus(const TMessageBus&) = delete;
  TMessageBus& operator=(const TMessageBus&) = delete;

  using IMessageBus::Publish;
  using IMessageBus::Subscribe;
  using IMessageBus::Unsubscribe;

  void Publish(const std::string& Subject, const BusVariant& Data) override;
  void Subscribe(std::span<const std::string> Subjects, IMessageBusClientPtr Client) override;
  void Subscribe(std::span<const std::string> Subjects,
                 const TMessageBusClientEvent& ClientEvent) override;
  void Unsubscribe(std::span<const std::string> Subjects,
                   const IMessageBusClientPtr& Client) override;
  void Unsubscribe(const IMessageBusClientPtr& Client) override;
  void Unsubscribe(std::span<const std::string> Subjects, const void* Client) override;
  void Unsubscribe(const void* Client) override;
  void Unsubscribe(const TMessageBusClientEvent& ClientEvent) override;

  // Whether Subject has a subscription list (it has one from its first
  // subscription until its last one is removed).
  bool HasSubject(std::string_view Subject) const;
  // Live subscriptions of Subject.
  int SubscriberCount(std::string_view Subject) const;

 private:
  friend class TBusClient;
  struct Request;
  struct SubscriberList;
  void add(const std::string& Subject, TSubscriber&& Subscriber);
  // Removes the first record of Subject that matches; whether there was one.
  bool remove_first(const std::string& Subject, const Request& What);
  // remove_first in every subject (with All: every match, not only the first).
  void remove_everywhere(const Request& What, bool All);
  // Removes every event of Owner in every subject (a TBusClient going away).
  void remove_owner(const void* Owner);
  // Drops removed records and empty lists once no publish walks Subject.
  void settle(const std::string& Subject);

  foundation::TWideStringObjectHash<SubscriberList> FEvents;
  // Shared with the TBusClients that subscribed here, so that they can tell
  // whether the bus still exists when they go away.
  std::shared_ptr<TMessageBus*> FSelf;
};

}  // namespace app
