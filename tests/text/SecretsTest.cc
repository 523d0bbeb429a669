// Secrets stay out of messages and of masked dumps, however a text is broken.
#include <cctype>

#include "TextFixture.h"
#include "platform/config/records/DeliveryRecords.h"
#include "platform/config/records/FieldAccess.h"
#include "platform/config/records/Gid.h"
#include "platform/config/records/Tables.h"
#include "platform/config/text/Phrase.h"
#include "platform/config/text/SecretText.h"

using namespace Kestrav::Config;
using namespace Kestrav::Config::Text;

namespace {

constexpr const char* kSecret = "SEKRIT";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != text.npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class Secrets : public TextFixture {
 protected:
  // Loads the text when it is right. Neither a message nor the masked dump may hold the secret.
  void expectHidden(const std::string& text) {
    std::vector<Problem> problems;
    const std::vector<Source> sources{{"gateway.yaml", text}};
    const auto configuration = read(std::span<const Source>(sources), problems);
    for (const Problem& problem : problems) {
      EXPECT_EQ(problem.toString().find(kSecret), std::string::npos) << problem.toString();
    }
    if (!configuration) return;
    store_->commit(differences(*configuration, store_->snapshot()));
    EXPECT_EQ(dump(false).find(kSecret), std::string::npos) << dump(false);
  }
};

// {K}: the key; {UPPER}, {UNDER} and {TYPO}: other spellings of it; {S}: the secret.
constexpr const char* kForms[] = {
    "    {K}: {S}",
    "    {K} {S}",
    "    {K}:{S}",
    "    {K}={S}",
    "    {K} : {S}",
    "    {K};{S}",
    "    {K}:\n    {S}",
    "    {K}:\n  {S}",
    "    {K}:\n{S}",
    "    {K}:\n  {S}: x",
    "    {K}:\n{S}: x",
    "    {K}:\n  - {S}",
    "  - {K}:\n  - \"[{S}\"",
    "    {K}:\n      - name: {S}",
    "    {K}: [{S}",
    "    {K}: [{S}]",
    "    {K}: {{S}: 1}",
    "    {K}: {{S}",
    "    {K}: '{S}",
    "    {K}: \"{S}",
    "    {K}: \"\\{S}\"",
    "    {K}: \"{S}\\xZZ\"",
    "    {K}: *{S}",
    "    {K}: &{S} x",
    "    {K}: &x {S}",
    "    {K}: !{S} x",
    "    {K}: !<{S}> x",
    "    {K}: !!{S} x",
    "    {K}: !!binary {S}",
    "    {K}: !!binary {S}%",
    "    {K}: |\n  {S}",
    "    {K}: |\n{S}\n  {S}\n",
    "    {K}: >\n   {S}\n  {S}: y\n",
    "    {K}: {S}: x",
    "    {K}: {S}\n    {K}: {S}",
    "    {K}: {S}\n    {S}: 1\n    {S}: 2",
    "    {K}: @{S}",
    "    {K}: %{S}",
    "    {K}: `{S}",
    "    {K}: , {S}",
    "    {K}: - {S}",
    "    {K}: ? {S}",
    "    {K}\n    {S}",
    "    {K}\n      {S}",
    "    ? {K} {S}",
    "    ? [{S}]",
    "    \"{K}: {S}\"",
    "    '{K} {S}': x",
    "    {UPPER} {S}",
    "    {UPPER}: {S}",
    "    {UNDER} {S}",
    "    {UNDER}:{S}",
    "    {TYPO} {S}",
    "    {TYPO}: {S}",
    "    {TYPO}:{S}",
    "    {TYPO}:\n    {S}",
    "    encryption: on\n      {K} {S}",
    "    encryption: {K} {S}",
    "    encryption: {K}{S}",
    "    key-type: {K}{S}",
    "    {K}-{S}: x",
    "    {K}{S}: x",
    "    {S}: x",
    "    {S}",
    "    {K}: {S}, {S}: x",
    "    {{K}: {S}}",
    "    {{K} {S}}",
    "    - {K} {S}",
    "    - {K}: {S}",
    "\t{K}: {S}",
    "{K}: {S}",
    "{K} {S}",
    "{K}:{S}",
    "  {K}: {S}",
    "    {K}: \"{S}\\0\"",
    "    {K}: {S}\x01",
    "    {K}: {S}\xff",
    "    {K}: '{S}' {S}",
    "    {K}: \"{S}\" {S}",
    "    {K}: #{S}",
    "    {K}: {S}\n...\n{S}",
    "    {K}: {S}\n---\n{S}",
    "    name: {S}\n    {K}: {S}\n    name: {S}",
    "    certificate: \"-----BEGIN PRIVATE KEY-----\\n{S}\"",
    "    certificate: |\n      -----BEGIN EC PRIVATE KEY-----\n      {S}\n",
    "    certificate: -----BEGIN ENCRYPTED PRIVATE KEY----- {S}",
    "    certificate: '-----BEGIN RSA PRIVATE KEY-----\\n{S}'",
    "    key-type: '-----BEGIN RSA PRIVATE KEY----- {S}'",
    "    owner: '[-----BEGIN RSA PRIVATE KEY----- {S}'",
};

std::vector<std::pair<const Table*, const Field*>> secretFields() {
  std::vector<std::pair<const Table*, const Field*>> found;
  for (const Table& table : tables()) {
    for (const Field& field : table.type->fields) {
      if (field.secret) found.emplace_back(&table, &field);
    }
  }
  return found;
}

}  // namespace

TEST_F(Secrets, AreInNoMessageHoweverTheTextIsBroken) {
  ASSERT_GE(secretFields().size(), 2u);
  for (const auto& [table, field] : secretFields()) {
    std::string key(field->name);
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    std::string typo = key;
    typo.erase(2, 1);
    std::string required;
    for (const Field& other : table->type->fields) {
      if (other.required) required += "    " + std::string(other.name) + ": value\n";
    }
    required[2] = '-';
    const std::string longSecret = kSecret + std::string(field->size, 'x');
    for (const char* form : kForms) {
      for (const char* after : {"\n", "\n    encryption: maybe\n", "\nsystem: {}\n"}) {
        std::string filled = replaced(form, "{UPPER}", upper);
        filled = replaced(filled, "{UNDER}", replaced(key, "-", "_"));
        filled = replaced(filled, "{TYPO}", typo);
        filled = replaced(replaced(filled, "{K}", key), "{S}", kSecret);
        const std::string text = std::string(table->key) + ":\n" + required + filled + after;
        SCOPED_TRACE(text);
        EXPECT_NE(text.find(kSecret), std::string::npos);
        expectHidden(text);
        expectHidden(replaced(text, kSecret, longSecret));
      }
    }
  }
}

TEST_F(Secrets, PrivateKeysAreFoundInOtherFields) {
  const struct {
    const char* text;
    bool isKey;
  } cases[] = {
      {"-----BEGIN PRIVATE KEY-----\nMIIE", true},
      {"-----BEGIN PRIVATE KEY----- MIIE", true},
      {"-----BEGIN RSA PRIVATE KEY-----\r\nProc-Type: 4,ENCRYPTED", true},
      {"-----BEGIN PRIVATE KEY-----\\nMIIE", true},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOY", true},
      {"-----BEGIN CERTIFICATE-----\nMIIE\n-----BEGIN EC PRIVATE KEY-----\nMHcC", true},
      {"-----BEGIN CERTIFICATE-----\nMIIE\n-----END CERTIFICATE-----\n", false},
      {"-----BEGIN PUBLIC KEY-----\nMIIB", false},
      {"-----BEGIN PRIVATE KEY-----", false},
      {"-----BEGIN (RSA )?PRIVATE KEY-----", false},
      {"-----BEGIN PRIVATE KEY-----[A-Za-z]+", false},
      {"the PRIVATE KEY is lost", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(findPrivateKey(c.text) != std::string_view::npos, c.isKey);
  }
}

TEST_F(Secrets, AStoredPrivateKeyIsMaskedInEveryField) {
  __vexa_certificate_binding binding{};
  binding.id = 1;
  const auto set = [&](const char* name, const char* value) {
    ASSERT_TRUE(writeText(*findField(kCertificateBindingType, name), &binding, value));
  };
  set("name", "staff");
  set("owner", "*");
  set("certificate", "-----BEGIN PRIVATE KEY-----\nSEKRIT\n");
  ChangeSet changeSet;
  changeSet.put(GID_CERTIFICATE_BINDING, 0, &binding);
  store_->commit(std::move(changeSet));
  EXPECT_NE(dump(false).find("certificate: \"<masked>\""), std::string::npos) << dump(false);
  EXPECT_NE(dump(true).find(kSecret), std::string::npos);
  EXPECT_EQ(describeField(*findField(kCertificateBindingType, "certificate"), &binding),
            "(secret)");
  EXPECT_NE(mistakesOf(dump(false)).find("'certificate' was masked"), std::string::npos);
}

TEST_F(Secrets, LinesAfterASecretsKeyEndAtTheNextKnownKey) {
  const SecretLines lines(
      "certificate-bindings:\n"
      "  - name: a\n"
      "    Pass_Phrase\n"
      "  x: y\n"
      "    - \"owner\" : b\n"
      "    status: ok\n"
      "# private key\n");
  for (int line = 1; line <= 8; ++line) {
    EXPECT_EQ(lines.contains(line), line == 3 || line == 4 || line == 7) << line;
  }
}

TEST_F(Secrets, QuotedTextsEndAfterTheKeyOfASecret) {
  EXPECT_EQ(shown("pass-phrase SEKRIT").full(), "'pass-phrase...'");
  EXPECT_EQ(shown("on PASS PHRASE SEKRIT").full(), "'on PASS PHRASE...'");
  EXPECT_EQ(shown("pass-phrase").full(), "'pass-phrase'");
  EXPECT_EQ(shown("-----BEGIN PRIVATE KEY----- SEKRIT").full(), "'-----BEGIN PRIVATE KEY...'");
  EXPECT_EQ(shown("SEKRIT").masked(), "'...'");
}

TEST_F(Secrets, UnknownKeysAreShownOnlyUpToTheirFirstBlank) {
  EXPECT_EQ(mistakesOf("system:\n  host name: x\n"),
            "gateway.yaml:2:3: unknown key 'host...' in the system settings; 'host-name'\n");
  EXPECT_EQ(mistakesOf("certificate-bindings:\n  - {name: a, owner: b, ownr: c}\n"),
            "gateway.yaml:2:25: unknown key '...' in the certificate binding; 'owner'\n");
  EXPECT_EQ(mistakesOf("certificate-bindings:\n  - {name: a, owner: b, pass-phrase SEKRIT}\n"),
            "gateway.yaml:2:25: unknown key 'pass-phrase...' in the certificate binding; "
            "'pass-phrase'\n");
  EXPECT_EQ(mistakesOf("quarantine-folders:\n  - {name: a, b}\n"),
            "gateway.yaml:2:15: unknown key '...' in the quarantine folder; one of id or name\n");
}
