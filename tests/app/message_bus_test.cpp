// The message bus: order, duplicates, letter case of topics, removal rules,
// changes while a publish runs, subscribers that go away, and the payloads of
// the shell's five topics.
#include "app/Core/message_bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Core/assertion.h"
#include "app/Core/bus_topics.h"
#include "foundation/xml_node.h"
#include "tests/support/error_of.h"

namespace app {
namespace {

using Log = std::vector<std::string>;

// A subscriber object that logs "<name>:<topic>" for every call.
class Listener : public TBusClient {
 public:
  Listener(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void Handle(IMessageBus*, const std::string& topic, const BusVariant&) {
    log_.push_back(name_ + ":" + topic);
  }
  void Other(IMessageBus*, const std::string& topic, const BusVariant&) {
    log_.push_back(name_ + ".other:" + topic);
  }
  TMessageBusClientEvent event() { return TMessageBusClientEvent::Of(this, &Listener::Handle); }
  TMessageBusClientEvent other() { return TMessageBusClientEvent::Of(this, &Listener::Other); }

 private:
  Log& log_;
  std::string name_;
};

// An event with an arbitrary body, owned by Owner.
template <class Owner>
TMessageBusClientEvent act(Owner* owner, std::function<void()> body) {
  return TMessageBusClientEvent::Make(
      owner,
      [body = std::move(body)](IMessageBus*, const std::string&, const BusVariant&) { body(); });
}

TEST(MessageBus, PublishCallsSubscribersInOrderOnceForEachSubscription) {
  TMessageBus bus;
  Log log;
  Listener a(log, "a"), b(log, "b"), c(log, "c");
  bus.Subscribe("t", b.event());
  bus.Subscribe({"t", "u"}, a.event());
  bus.Subscribe("t", c.event());
  bus.Subscribe("t", b.event());  // twice: called twice

  bus.Publish("t");
  EXPECT_EQ(log, (Log{"b:t", "a:t", "c:t", "b:t"}));

  log.clear();
  bus.Publish("nobody");  // no subscriber: nothing happens
  bus.Publish("T");       // topics keep their letter case
  bus.Publish("u ");
  EXPECT_TRUE(log.empty());
  bus.Publish("u");
  EXPECT_EQ(log, (Log{"a:u"}));
}

TEST(MessageBus, EachUnsubscribeRemovesTheFirstMatchingSubscriptionOnly) {
  TMessageBus bus;
  Log log;
  Listener a(log, "a"), b(log, "b");
  const auto publish = [&](const std::string& topic) {
    log.clear();
    bus.Publish(topic);
    return log;
  };

  // By owner, in one subject: only the first of two subscriptions goes.
  bus.Subscribe("t", a.event());
  bus.Subscribe("t", b.event());
  bus.Subscribe("t", a.event());
  bus.Unsubscribe("t", &a);
  EXPECT_EQ(publish("t"), (Log{"b:t", "a:t"}));

  // By method: the other method of the same owner stays.
  bus.Subscribe("t", a.other());
  bus.Unsubscribe(a.other());
  EXPECT_EQ(publish("t"), (Log{"b:t", "a:t"}));
  bus.Unsubscribe(a.event());
  EXPECT_EQ(publish("t"), (Log{"b:t"}));

  // By owner in every subject.
  bus.Subscribe({"t", "u", "v"}, a.event());
  bus.Unsubscribe(static_cast<const void*>(&a));
  EXPECT_EQ(publish("t"), (Log{"b:t"}));
  EXPECT_TRUE(publish("u").empty());
  EXPECT_FALSE(bus.HasSubject("u"));

  // Unknown subjects and subscribers are no error.
  bus.Unsubscribe("nothing", &a);
  bus.Unsubscribe(static_cast<const void*>(&log));
  EXPECT_EQ(publish("t"), (Log{"b:t"}));
}

TEST(MessageBus, ASubjectExistsFromItsFirstSubscriptionToItsLastRemoval) {
  TMessageBus bus;
  Log log;
  Listener a(log, "a");
  EXPECT_FALSE(bus.HasSubject("t"));
  bus.Subscribe("t", a.event());
  bus.Subscribe("t", a.event());
  EXPECT_EQ(bus.SubscriberCount("t"), 2);
  bus.Unsubscribe("t", &a);
  EXPECT_TRUE(bus.HasSubject("t"));
  bus.Unsubscribe("t", &a);
  EXPECT_FALSE(bus.HasSubject("t"));
  bus.Subscribe("t", a.event());
  bus.Publish("t");
  EXPECT_EQ(log, (Log{"a:t"}));
}

class RecordingClient : public IMessageBusClient {
 public:
  explicit RecordingClient(Log& log) : log_(log) {}
  void Notify(const std::string& subject, const BusVariant& data) override {
    log_.push_back("client:" + subject + "=" + (data.IsNull() ? "null" : data.AsString()));
  }

 private:
  Log& log_;
};

TEST(MessageBus, InterfaceSubscribersAreHeldUntilUnsubscribed) {
  Log log;
  auto client = std::make_shared<RecordingClient>(log);
  std::weak_ptr<RecordingClient> watch = client;
  {
    TMessageBus bus;
    const std::string subjects[] = {"a", "b"};
    bus.Subscribe(subjects, client);
    bus.Subscribe(subjects, client);
    client.reset();
    ASSERT_FALSE(watch.expired());  // the bus holds it

    bus.Publish("a", BusVariant("x"));
    EXPECT_EQ(log, (Log{"client:a=x", "client:a=x"}));
    bus.Unsubscribe(std::span<const std::string>(subjects, 1), watch.lock());
    EXPECT_EQ(bus.SubscriberCount("a"), 1);
    bus.Unsubscribe(watch.lock());  // first one in every subject
    EXPECT_FALSE(bus.HasSubject("a"));
    EXPECT_EQ(bus.SubscriberCount("b"), 1);
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());  // released with the bus
}

TEST(MessageBus, ChangesDuringAPublishAffectOnlyWhatIsStillToCome) {
  TMessageBus bus;
  Log log;
  Listener a(log, "a"), b(log, "b"), c(log, "c"), late(log, "late");
  int owner = 0;

  // a subscribes late, removes c, then removes itself; b removes nothing.
  bus.Subscribe("t", act(&owner, [&] {
                  bus.Subscribe("t", late.event());
                  bus.Unsubscribe("t", &c);
                  bus.Unsubscribe("t", &owner);
                }));
  bus.Subscribe("t", a.event());
  bus.Subscribe("t", c.event());
  bus.Publish("t");
  EXPECT_EQ(log, (Log{"a:t"}));  // late was not there when the walk began; c was gone
  EXPECT_EQ(bus.SubscriberCount("t"), 2);

  log.clear();
  bus.Publish("t");
  EXPECT_EQ(log, (Log{"a:t", "late:t"}));

  // A subscriber that removes the topic's every subscription, itself included.
  TMessageBus other;
  other.Subscribe("t", act(&owner, [&] {
                    other.Unsubscribe("t", &b);
                    other.Unsubscribe("t", &owner);
                  }));
  other.Subscribe("t", b.event());
  log.clear();
  other.Publish("t");
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(other.HasSubject("t"));
}

TEST(MessageBus, ADestroyedSubscriberIsNeverCalledAgain) {
  TMessageBus bus;
  Log log;
  auto gone = std::make_unique<Listener>(log, "gone");
  Listener stays(log, "stays");
  bus.Subscribe({"t", "u"}, gone->event());
  bus.Subscribe("t", gone->other());
  bus.Subscribe("t", stays.event());
  gone.reset();
  EXPECT_FALSE(bus.HasSubject("u"));
  bus.Publish("t");
  EXPECT_EQ(log, (Log{"stays:t"}));

  // Destroyed by an earlier subscriber of the same publish.
  auto victim = std::make_unique<Listener>(log, "victim");
  int owner = 0;
  TMessageBus second;
  second.Subscribe("t", act(&owner, [&] { victim.reset(); }));
  second.Subscribe("t", victim->event());
  log.clear();
  second.Publish("t");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(second.SubscriberCount("t"), 1);

  // A subscriber that outlives its bus goes away quietly.
  auto survivor = std::make_unique<Listener>(log, "survivor");
  {
    TMessageBus short_lived;
    short_lived.Subscribe("t", survivor->event());
  }
  survivor.reset();
}

TEST(MessageBus, PublishingIsReentrantAndAnErrorEndsOnlyThatPublish) {
  TMessageBus bus;
  Log log;
  Listener a(log, "a"), b(log, "b");
  int owner = 0;
  bus.Subscribe("outer", a.event());
  bus.Subscribe("outer", act(&owner, [&] { bus.Publish("inner"); }));
  bus.Subscribe("outer", b.event());
  bus.Subscribe("inner", b.event());
  bus.Publish("outer");
  EXPECT_EQ(log, (Log{"a:outer", "b:inner", "b:outer"}));

  TMessageBus failing;
  failing.Subscribe("t", a.event());
  failing.Subscribe("t", act(&owner, [] { throw EAssertionFailed("stop"); }));
  failing.Subscribe("t", b.event());
  log.clear();
  EXPECT_EQ(testing_support::error_of<EAssertionFailed>([&] { failing.Publish("t"); }), "stop");
  EXPECT_EQ(log, (Log{"a:t"}));
  // The walk that failed left the list usable: removals act at once again.
  failing.Unsubscribe("t", &a);
  EXPECT_EQ(failing.SubscriberCount("t"), 2);
  failing.Unsubscribe("t", &owner);
  log.clear();
  failing.Publish("t");
  EXPECT_EQ(log, (Log{"b:t"}));
}

// A data item for the payload of "request.frame".
class Item : public IDataItem {
 public:
  IDataItemPtr GetParent() const override { return nullptr; }
  std::string Caption() const override { return "orders"; }
  std::string ImageName() const override { return "table"; }
};

TEST(MessageBus, TheShellsTopicsCarryTypedReferences) {
  TMessageBus bus;
  std::vector<BusVariant> received;
  int owner = 0;
  bus.Subscribe({kTopicServerConnect, kTopicServerDisconnect, kTopicServersChange,
                 kTopicRequestSqlEditor, kTopicRequestFrame},
                TMessageBusClientEvent::Make(
                    &owner, [&](IMessageBus* sender, const std::string&, const BusVariant& data) {
                      EXPECT_EQ(sender, &bus);
                      received.push_back(data);
                    }));

  // The bus never dereferences a reference, so any address stands for a
  // connection here.
  alignas(std::max_align_t) static char storage[16];
  auto* connection = reinterpret_cast<TDBConnectProperties*>(storage);
  foundation::TxmlNode servers;
  foundation::TxmlNode* server = servers.Add("server");
  auto item = std::make_shared<Item>();

  for (const auto& topic : {kTopicServerConnect, kTopicServerDisconnect, kTopicRequestSqlEditor}) {
    SCOPED_TRACE(topic);
    received.clear();
    bus.Publish(topic, ConnectionData(connection));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(DataConnection(received[0]), connection);
    // Read as another kind, the payload is refused, never reinterpreted.
    EXPECT_EQ(testing_support::error_of<EBusDataError>([&] { DataServerNode(received[0]); }),
              "Bus data holds a reference to app::TDBConnectProperties*, not a reference to "
              "foundation::TxmlNode*");
  }

  received.clear();
  bus.Publish(kTopicServersChange, ServerNodeData(server));
  EXPECT_EQ(DataServerNode(received.at(0)), server);

  received.clear();
  bus.Publish(kTopicRequestFrame, FrameRequestData("ObjectAction", item, server));
  const TFrameRequest request = ReadFrameRequest(received.at(0));
  EXPECT_EQ(request.Name, "ObjectAction");
  EXPECT_EQ(request.Item, item);
  EXPECT_EQ(request.Node, server);
  // The array keeps its order and kinds; the node may be null.
  const auto& elements = received[0].Elements();
  EXPECT_EQ(elements[0].KindName(), "a text");
  EXPECT_EQ(elements[1].KindName(), "a reference to std::shared_ptr<app::IDataItem>");
  EXPECT_EQ(elements[2].KindName(), "a reference to foundation::TxmlNode*");
  EXPECT_EQ(ReadFrameRequest(FrameRequestData("SQLEditor", item, nullptr)).Node, nullptr);
  EXPECT_EQ(item.use_count(), 3);  // item, the payload kept in received, request.Item
}

TEST(MessageBus, AFrameRequestThatIsNotAnArrayIsAnAssertionFailure) {
  for (const BusVariant& data :
       {BusVariant(), BusVariant("SQLEditor"), BusVariant::Array({"SQLEditor", BusVariant()})}) {
    SCOPED_TRACE(data.KindName());
    const std::string message =
        testing_support::error_of<EAssertionFailed>([&] { ReadFrameRequest(data); });
    EXPECT_TRUE(message.starts_with("Data must be array (message_bus_test.cpp, line ")) << message;
  }
}

TEST(MessageBus, OutputValuesCarryAnAnswerBack) {
  TMessageBus bus;
  int owner = 0;
  bus.Subscribe("ask", TMessageBusClientEvent::Make(
                           &owner, [](IMessageBus*, const std::string&, const BusVariant& data) {
                             VariantToInterface<IOutputValue>(data)->SetValue(BusVariant(42));
                           }));
  const IOutputValuePtr answer = bus.CreateOutputValue();
  EXPECT_TRUE(answer->GetValue().IsNull());
  bus.Publish("ask", InterfaceToVariant(answer));
  EXPECT_EQ(answer->GetValue().AsInteger(), 42);
  EXPECT_EQ(bus.CreateOutputValue(BusVariant("x"))->GetValue().AsString(), "x");
}

}  // namespace
}  // namespace app
