// Private keys and pass phrases are printed only with --secrets.
#include <cstring>

#include "ToolFixture.h"
#include "platform/config/records/DeliveryRecords.h"
#include "platform/config/records/Gid.h"

using namespace Kestrav::ToolTesting;

namespace {

constexpr const char* kKey = "-----KEY-ONE-----";
constexpr const char* kPhrase = "phrase-one";

std::string bindings(const std::string& key, const std::string& phrase) {
  return "certificate-bindings:\n"
         "  - name: staff\n"
         "    owner: \"*@example.com\"\n"
         "    private-key: " +
         key +
         "\n"
         "    pass-phrase: " +
         phrase +
         "\n"
         "    certificate: cert\n";
}

class Secrets : public ToolFixture {
 protected:
  void SetUp() override {
    one_ = file("one.yaml", bindings(kKey, kPhrase));
    other_ = file("other.yaml", bindings("-----KEY-TWO-----", "phrase-two"));
  }
  // Runs vexactl and expects no secret in its output, which it returns.
  std::string outputOf(std::vector<std::string> arguments) const {
    const Result masked = run(arguments);
    EXPECT_FALSE(contains(masked.out + masked.err, "KEY-")) << masked.out << masked.err;
    EXPECT_FALSE(contains(masked.out + masked.err, "phrase-")) << masked.out << masked.err;
    return masked.out;
  }
  std::string one_;
  std::string other_;
};

TEST_F(Secrets, AreMaskedInEveryOutput) {
  EXPECT_TRUE(contains(outputOf({"load", "--dry-run", one_}), "pass-phrase: \"<masked>\""));
  outputOf({"load", one_});
  EXPECT_TRUE(contains(outputOf({"dump"}), "pass-phrase: \"<masked>\"")) << run({"dump"}).out;
  EXPECT_TRUE(
      contains(outputOf({"get", "certificate-bindings", "staff"}), "private-key: \"<masked>\""));
  EXPECT_TRUE(contains(outputOf({"get", "certificate-bindings", "staff", "--all"}),
                       "private-key: <masked>\n"));
  EXPECT_TRUE(contains(outputOf({"get", "certificate-bindings", "staff", "--json"}),
                       "\"private-key\": \"<masked>\""));
  outputOf({"load", "--dry-run", other_});
  outputOf({"diff", one_, other_});
  outputOf({"diff", file("none.yaml", "{}"), other_});
  outputOf({"status"});
}

TEST_F(Secrets, ArePrintedOnRequest) {
  load(one_);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"dump", "--secrets"},
        {"get", "certificate-bindings", "staff", "--secrets"},
        {"get", "certificate-bindings", "staff", "--secrets", "--json"},
        {"diff", store(), other_, "--secrets"}}) {
    const Result result = run(arguments);
    EXPECT_TRUE(contains(result.out, kKey)) << arguments.front() << result.out;
    EXPECT_TRUE(contains(result.out, kPhrase)) << arguments.front() << result.out;
  }
}

TEST_F(Secrets, CountAsDifferences) {
  const Result result = run({"diff", one_, other_});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out,
            "certificate-bindings \"staff\" of the system: changed\n"
            "  private-key: \"<masked>\" -> \"<masked>\"\n"
            "  pass-phrase: \"<masked>\" -> \"<masked>\"\n");
}

TEST_F(Secrets, AreMaskedWhileWatching) {
  load(one_);
  Process masked(withStore({"watch", "--changes", "1"}));
  Process asked(withStore({"watch", "--changes", "1", "--json", "--secrets"}));
  masked.line();
  asked.line();
  load(other_);
  EXPECT_EQ(masked.wait().out,
            "revision 2  certificate-bindings \"staff\" of the system: changed\n"
            "  private-key: \"<masked>\" -> \"<masked>\"\n"
            "  pass-phrase: \"<masked>\" -> \"<masked>\"\n");
  const std::string output = asked.wait().out;
  EXPECT_TRUE(
      contains(output, "{\"field\":\"pass-phrase\",\"from\":\"phrase-one\",\"to\":\"phrase-two\"}"))
      << output;
}

TEST_F(Secrets, MaskedTextIsNotLoaded) {
  load(one_);
  const auto before = rows();
  const Result result = run({"load", file("masked.yaml", run({"dump"}).out)});
  EXPECT_EQ(result.code, 2);
  EXPECT_TRUE(contains(result.err, "pass-phrase")) << result.err;
  EXPECT_EQ(rows(), before);
}

TEST_F(Secrets, WithoutTheirColonAreNotRepeatedByAnyVerb) {
  load(one_);
  for (const char* key : {"pass-phrase", "private-key"}) {
    for (const char* form : {" phrase-x", ":phrase-x", "=phrase-x", ":\n    phrase-x"}) {
      const std::string wrong =
          file("wrong.yaml", bindings(kKey, kPhrase) + "  - name: b\n    owner: b\n    " + key +
                                 form + "\n    status: ok\n");
      SCOPED_TRACE(std::string(key) + form);
      for (const std::vector<std::string>& verb :
           {std::vector<std::string>{"check"}, {"load"}, {"load", "--dry-run"}, {"diff", one_}}) {
        auto arguments = verb;
        arguments.push_back(wrong);
        outputOf(arguments);
        EXPECT_EQ(run(arguments).code, 2);
      }
    }
  }
}

TEST_F(Secrets, AStoredPrivateKeyIsMaskedInEveryFieldAndOutput) {
  using namespace Kestrav::Config;
  load(one_);
  {
    const auto opened = open();
    auto binding =
        *opened->snapshot().at(GID_CERTIFICATE_BINDING, 0, 0).as<__vexa_certificate_binding>();
    std::strcpy(binding.certificate, "-----BEGIN PRIVATE KEY-----\nKEY-THREE");
    ChangeSet changes;
    changes.put(GID_CERTIFICATE_BINDING, 0, &binding);
    opened->commit(std::move(changes));
  }
  EXPECT_TRUE(contains(outputOf({"dump"}), "certificate: \"<masked>\""));
  EXPECT_TRUE(
      contains(outputOf({"get", "certificate-bindings", "staff"}), "certificate: \"<masked>\""));
  EXPECT_TRUE(contains(outputOf({"get", "certificate-bindings", "staff", "--json"}),
                       "\"certificate\": \"<masked>\""));
  outputOf({"get", "certificate-bindings", "staff", "--all"});
  EXPECT_TRUE(contains(outputOf({"diff", one_}), "certificate: \"<masked>\" -> \"<masked>\""));
  EXPECT_TRUE(
      contains(outputOf({"load", "--dry-run", one_}), "certificate: \"<masked>\" -> \"cert\""));
  EXPECT_TRUE(contains(run({"dump", "--secrets"}).out, "KEY-THREE"));
}

TEST_F(Secrets, AreNotRepeatedInMessages) {
  const std::string longPhrase = "phrase-" + std::string(400, 'x');
  for (const std::string& text :
       {bindings(kKey, longPhrase), bindings("[KEY-LIST]", kPhrase),
        bindings(kKey, "{phrase-x: 1}"), bindings("KEY-: phrase-", kPhrase),
        bindings(kKey, "[phrase-x") + "]]", bindings(kKey, kPhrase) + "    status: phrase\n"}) {
    SCOPED_TRACE(text);
    const Result result = run({"check", file("wrong.yaml", text)});
    EXPECT_EQ(result.code, 2);
    EXPECT_FALSE(contains(result.err, "KEY-")) << result.err;
    EXPECT_FALSE(contains(result.err, "phrase-x") || contains(result.err, kPhrase)) << result.err;
  }
}

}  // namespace
