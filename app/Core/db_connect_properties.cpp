/*
 * Keeps the settings common to all kinds of database and moves them to and from an XML element.
 * Save scrambles the password and then writes it as hexadecimal digits; Load undoes the two steps
 * in reverse order, and both follow FStorePassword. Assign copies between two objects without that
 * detour, and PublishedProperties offers the fields by name through accessors bound to this
 * object.
 */
#include "app/Core/db_connect_properties.h"

#include "foundation/xml_node.h"
#include "platform/dataset.h"
#include "platform/exception.h"
#include "platform/string_list.h"

namespace app {

const char* const kGeneralKeywords =
    "all;and;any;as;avg;between;by;count;create;delete;distinct;exists;grant;in;index;inner;"
    "insert;is;join;left;like;max;min;not;null;on;option;or;outer;some;table;union;update;view";

namespace {

// These three numbers are part of the stored format: with any of them changed, passwords saved
// earlier no longer read back.
constexpr uint32_t kStartKey = 571028;
constexpr uint32_t kMultKey = 182094817;
constexpr uint32_t kAddKey = 4190273;

// Scrambling and unscrambling differ only in which byte moves the key on:
// always the scrambled one.
std::string scramble(std::string_view text, bool unscramble) {
  std::string out(text.size(), '\0');
  uint32_t key = kStartKey;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto in = static_cast<uint8_t>(text[i]);
    // Only bits 8 to 15 of the key take part. For the first byte 571028 >> 8 is 2230, whose low
    // byte is B6 hexadecimal, so "A" (41) becomes F7, and F7 xor B6 gives 41 again.
    const auto result = static_cast<uint8_t>(in ^ static_cast<uint8_t>(key >> 8));
    out[i] = static_cast<char>(result);
    const uint8_t scrambled = unscramble ? in : result;
    // The key has to be unsigned: the product overflows regularly, and only unsigned arithmetic
    // wraps in a defined way.
    key = (key + scrambled) * kMultKey + kAddKey;
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string ScrambleString(std::string_view Text) { return scramble(Text, false); }
std::string UnscrambleString(std::string_view Text) { return scramble(Text, true); }

std::string ToHex(std::string_view Bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Bytes.size() * 2);
  for (const char c : Bytes) {
    // Made unsigned before the shift, because a negative char would give a negative index into the
    // digits. The byte F7 gives "F" and then "7".
    const auto b = static_cast<uint8_t>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string FromHex(std::string_view Text) {
  std::string out;
  out.reserve(Text.size() / 2);
  for (size_t i = 0; i < Text.size(); i += 2) {
    const int high = hex_digit(Text[i]);
    // A missing second digit counts as invalid, so "ABC" passes its first pair and fails at "C".
    // An empty text never enters the loop and gives an empty result.
    const int low = i + 1 < Text.size() ? hex_digit(Text[i + 1]) : -1;
    if (high < 0 || low < 0)
      throw platform::Exception("Invalid hexadecimal text: " + std::string(Text));
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

TDBConnectProperties::TDBConnectProperties() = default;
TDBConnectProperties::~TDBConnectProperties() = default;

void TDBConnectProperties::SetDatabase(const std::string& Value) { FDatabase = Value; }
std::string TDBConnectProperties::GetDatabase() const { return FDatabase; }

// Asks GetDatabase and not FDatabase, so a file database, whose database is its Server path,
// passes without a separate database name.
bool TDBConnectProperties::Valid() const {
  return !FServer.empty() && !GetDatabase().empty() && (FWinAuthentication || !FLogin.empty());
}

std::string TDBConnectProperties::Keywords() const { return kGeneralKeywords; }

void TDBConnectProperties::Load(const foundation::TxmlNode& Root) {
  // Decoded into a local first, because FromHex can throw; done after the assignments below, a bad
  // password would leave the settings half loaded.
  std::string password = Root.GetValues("password");
  // FStorePassword is not read from the element, so it must be set before Load. When it is off,
  // the attribute is taken as it stands.
  if (FStorePassword) password = UnscrambleString(FromHex(password));
  FServer = Root.GetValues("server");
  FLogin = Root.GetValues("login");
  FPassword = std::move(password);
  FWinAuthentication = Root.GetValueBool("winauth");
}

void TDBConnectProperties::Save(foundation::TxmlNode& Root) const {
  Root.SetValues("server", FServer);
  Root.SetValues("login", FLogin);
  Root.SetValueBool("winauth", FWinAuthentication);
  // An empty password is written, not left out, so that one stored earlier in the same element
  // does not stay behind.
  Root.SetValues("password", FStorePassword ? ToHex(ScrambleString(FPassword)) : std::string());
}

// FDatabase, FServerVersion and FStorePassword of the target keep their values.
void TDBConnectProperties::Assign(const TDBConnectProperties& Props) {
  // The settings a "server" element carries, copied as they are: through an
  // element the password would be lost whenever either side does not store
  // it.
  FServer = Props.FServer;
  FLogin = Props.FLogin;
  FPassword = Props.FPassword;
  FWinAuthentication = Props.FWinAuthentication;
}

// The accessors capture this, so the property list must not be used after the object is gone.
void TDBConnectProperties::PublishedProperties(std::vector<foundation::TPropInfo>& Props) {
  TCustomProperties::PublishedProperties(Props);
  using foundation::TTypeKind;
  Props.push_back(StringProp(
      "Server", TTypeKind::tkString, [this] { return FServer; },
      [this](std::string_view v) { FServer = v; }));
  // Goes through the virtual accessors, so for a file database this property and "Server" are the
  // same value.
  Props.push_back(StringProp(
      "Database", TTypeKind::tkString, [this] { return GetDatabase(); },
      [this](std::string_view v) { SetDatabase(std::string(v)); }));
  Props.push_back(IntProp(
      "ServerVersion", [this] { return int64_t{FServerVersion}; },
      [this](int64_t v) { FServerVersion = static_cast<int>(v); }));
  Props.push_back(StringProp(
      "Login", TTypeKind::tkString, [this] { return FLogin; },
      [this](std::string_view v) { FLogin = v; }));
  Props.push_back(StringProp(
      "Password", TTypeKind::tkString, [this] { return FPassword; },
      [this](std::string_view v) { FPassword = v; }));
  Props.push_back(BoolProp(
      "WinAuthentication", [this] { return FWinAuthentication; },
      [this](bool v) { FWinAuthentication = v; }));
  Props.push_back(BoolProp(
      "StorePassword", [this] { return FStorePassword; }, [this](bool v) { FStorePassword = v; }));
}

}  // namespace app
