// Every kind of mistake, with its place and the whole message.
#include "TextFixture.h"
#include "platform/config/text/Problem.h"

using namespace Kestrav::Config::Text;

TEST(Mistakes, AreToldWithPlaceAndRemedy) {
  const struct {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"no YAML", "system: [\n",
       "gateway.yaml:2:1: no valid YAML: end of sequence flow not found; lists and maps by "
       "indentation, quotes around special characters\n"},
      {"unknown key at the top", "antispam-profile: []\n",
       "gateway.yaml:1:1: unknown key 'antispam-profile'; 'antispam-profiles'\n"},
      {"unknown key in a record", "antispam-profiles:\n  - name: a\n    rbl-server: [x]\n",
       "gateway.yaml:3:5: unknown key 'rbl-server' in the antispam profile; 'rbl-servers'\n"},
      {"unknown key in an embedded record",
       "antispam-actions:\n  - name: a\n    rewrite-local: {kinds: prefix}\n",
       "gateway.yaml:3:21: unknown key 'kinds' in the rewrite-local; 'kind'\n"},
      {"reference to nothing",
       "antispam-actions:\n  - name: tagging\nantispam-profiles:\n  - name: a\n    rbl-action: "
       "tag\n"
       "    default-action: tagginh\n",
       "gateway.yaml:5:17: there is no antispam action 'tag'; one of tagging\n"
       "gateway.yaml:6:21: there is no antispam action 'tagginh'; 'tagging'\n"},
      {"reference to an empty table", "ip-policies:\n  - name: a\n    antivirus: b\n",
       "gateway.yaml:3:16: there is no antivirus profile 'b'; an entry of that name under "
       "'antivirus-profiles'\n"},
      {"reference by text to nothing",
       "dictionaries: [words]\nantispam-profiles:\n  - {name: a, dictionary: word}\n",
       "gateway.yaml:3:27: there is no dictionary or dictionary group 'word'; 'words'\n"},
      {"group that does not exist", "ip-policies:\n  - name: a\n    client: group:office\n",
       "gateway.yaml:3:13: there is no IP address group 'office'; an entry of that name under "
       "'ip-groups'\n"},
      {"value out of range", "mail-server:\n  smtp-port: 70000\n",
       "gateway.yaml:2:14: 'smtp-port' cannot be '70000'; 1 to 65535\n"},
      {"value out of range, with its unit", "mail-server: {deferred-start-hour: 24}\n",
       "gateway.yaml:1:36: 'deferred-start-hour' cannot be '24'; 0 to 23 hours\n"},
      {"number that is none", "mail-server:\n  smtp-port: smtp\n",
       "gateway.yaml:2:14: 'smtp' is no whole number; 1 to 65535\n"},
      {"real number that is none", "deep-header:\n  confidence: high\n",
       "gateway.yaml:2:15: 'high' is no number; a number such as 95.5\n"},
      {"switch that is none", "system:\n  bounce-rules: maybe\n",
       "gateway.yaml:2:17: 'maybe' is neither on nor off; on or off\n"},
      {"list instead of a value", "system:\n  host-name: [a]\n",
       "gateway.yaml:2:14: 'host-name' is no single value; a text\n"},
      {"value instead of a list", "antispam-profiles:\n  - name: a\n    rbl-servers: bl.example\n",
       "gateway.yaml:3:18: 'rbl-servers' is no list; a list, each entry after '- '\n"},
      {"map instead of a list", "antispam-profiles:\n  name: a\n",
       "gateway.yaml:2:3: 'antispam-profiles' is no list; a list, each entry after '- '\n"},
      {"list instead of settings", "system:\n  - host-name: a\n",
       "gateway.yaml:2:3: a list or a single value for the system settings; a map of 'key: value' "
       "lines\n"},
      {"key without a value", "system:\n  host-name:\n",
       "gateway.yaml:2:3: 'host-name' has no value; a text, or no 'host-name' at all\n"},
      {"duplicate name", "quarantine-folders:\n  - Bulk\n  - Virus\n  - Bulk\n",
       "gateway.yaml:4:5: a second quarantine folder 'Bulk'; another name; the first is at "
       "gateway.yaml:2:5\n"},
      {"duplicate domain in another case", "domains: [example.com, Example.COM]\n",
       "gateway.yaml:1:24: a second protected domain 'Example.COM'; another name; the first is at "
       "gateway.yaml:1:11\n"},
      {"duplicate key", "system:\n  host-name: a\n  host-name: b\n",
       "gateway.yaml:3:3: the key 'host-name' occurs twice; one of them; the first is in line 2\n"},
      {"duplicate id", "web-filters:\n  - {name: a, id: 3}\n  - {name: b, id: 3}\n",
       "gateway.yaml:3:5: a second web filter with the id 3; another id or none; the first is at "
       "gateway.yaml:2:5\n"},
      {"id out of range", "web-filters:\n  - {name: a, id: 0}\n",
       "gateway.yaml:2:19: 'id' cannot be '0'; a whole number from 1 to 2147483647\n"},
      {"wildcard that does not compile", "email-groups:\n  - name: a\n    members: [\"[a-\"]\n",
       "gateway.yaml:3:15: the pattern '[a-' does not compile: "},
      {"expression that does not compile", "outgoing-policies:\n  - name: a\n    from: /(/\n",
       "gateway.yaml:3:11: the pattern '(' does not compile: "},
      {"dictionary expression that does not compile",
       "dictionaries:\n  - name: a\n    items:\n      - {pattern: \"(\", kind: regex}\n",
       "gateway.yaml:4:9: the pattern '(' does not compile: "},
      {"bad mask", "ip-policies:\n  - name: a\n    client: 192.0.2.0/33\n",
       "gateway.yaml:3:13: '192.0.2.0/33' is no IP address or mask; 192.0.2.1, 192.0.2.0/24, "
       "192.0.2.1-192.0.2.9 or 2001:db8::/32\n"},
      {"mask without room", "ip-groups:\n  - name: a\n    members: [\"2001:db8::1-2001:db8::3\"]\n",
       "gateway.yaml:3:15: '2001:db8::1-2001:db8::3' has no room here; one address, a prefix, or "
       "an "
       "IPv4 range\n"},
      {"text that does not fit", "web-filters:\n  - name: " + std::string(36, 'x') + "\n",
       "gateway.yaml:2:11: 'name' is 36 bytes long; at most 35 bytes\n"},
      {"missing name", "web-filters:\n  - categories: []\n",
       "gateway.yaml:2:5: the web filter has no 'name'; 'name: ...', a text\n"},
      {"empty name", "web-filters:\n  - name: \"\"\n",
       "gateway.yaml:2:11: 'name' is empty; a text\n"},
      {"missing entry field", "dlp-profiles:\n  - name: a\n    rules:\n      - enabled: off\n",
       "gateway.yaml:4:9: the entry of 'rules' has no 'rule'; 'rule: ...', a whole number\n"},
      {"word not among the choices", "antispam-actions:\n  - name: a\n    disposition: discrad\n",
       "gateway.yaml:3:18: 'disposition' cannot be 'discrad'; 'discard'\n"},
      {"word far from the choices", "antispam-actions:\n  - name: a\n    disposition: sing\n",
       "gateway.yaml:3:18: 'disposition' cannot be 'sing'; none, discard, reject, "
       "personal-quarantine, system-quarantine or rewrite-recipient\n"},
      {"number where only words count", "sandbox: {file-types: [8]}\n",
       "gateway.yaml:1:24: 'type' cannot be '8'; executable, office-document, pdf, flash, "
       "javascript, java, web-page or archive\n"},
      {"bad e-mail list", "antispam-actions:\n  - name: a\n    blind-copy: \"a@example.com, @\"\n",
       "gateway.yaml:3:17: 'a@example.com, @' is no list of e-mail addresses: "},
      {"unclosed marker",
       "address-maps:\n  - name: a\n    entries:\n      - {pattern: \"*\", replacement: "
       "\"%%LOCAL%@example.com\"}\n",
       "gateway.yaml:4:37: '%%LOCAL%@example.com' has a '%%' that is not closed; %%LOCAL%% or "
       "%%DOMAIN%%\n"},
      {"alias with a configuration of its own",
       "domains:\n  - a.example\n  - name: b.example\n    alias-of: a.example\n    configuration:\n"
       "      antispam-profiles: [x]\n",
       "gateway.yaml:6:7: the alias 'b.example' has a configuration of its own; the configuration "
       "of the domain that it is an alias of\n"},
      {"alias of an alias",
       "domains:\n  - a.example\n  - {name: b.example, alias-of: a.example}\n"
       "  - {name: c.example, alias-of: b.example}\n",
       "gateway.yaml:4:5: the domain 'c.example' is an alias of the alias 'b.example'; the name of "
       "a domain that is no alias\n"},
      {"system table in a domain",
       "domains:\n  - name: a.example\n    configuration:\n      web-filters: []\n",
       "gateway.yaml:4:7: 'web-filters' belong to the whole system; outside of any domain's "
       "configuration\n"},
      {"items without their dictionary", "dictionary-items: []\n",
       "gateway.yaml:1:1: 'dictionary-items' do not stand alone; 'items' inside 'dictionaries'\n"},
      {"configuration given twice",
       "domains:\n  - {name: a.example, configuration-domain: 4, configuration: {}}\n"
       "  - {name: b.example, configuration-domain: 4, configuration: {}}\n",
       "gateway.yaml:3:63: configuration domain 4 has contents already, in domain 'a.example'; "
       "another number, or no 'configuration' here\n"},
      {"group taken for a dictionary",
       "dictionaries: [words]\nantispam-profiles:\n  - {name: a, dictionary: words}\n",
       "gateway.yaml:3:27: 'words' is a dictionary, not a dictionary group; 'dictionary-kind: "
       "dictionary'\n"},
      {"masked secret",
       "certificate-bindings:\n  - {name: a, owner: a@example.com, pass-phrase: <masked>}\n",
       "gateway.yaml:2:50: the secret 'pass-phrase' was masked when this was written; the secret "
       "itself; write the configuration with its secrets\n"},
      {"double quote that is not closed",
       "antispam-actions:\n  - name: \"tag\n    tag-subject: on\n",
       "gateway.yaml:2:11: a quote that is not closed; the same quote at the end of the text\n"},
      {"single quote that is not closed",
       "antispam-actions:\n  - name: 'tag''s\n    tag-subject: on\n",
       "gateway.yaml:2:11: a quote that is not closed; the same quote at the end of the text\n"},
      {"quote closed by an escaped quote", "system:\n  host-name: \"mx\\\"\n",
       "gateway.yaml:2:14: a quote that is not closed; the same quote at the end of the text\n"},
      {"second document", "system: {}\n---\nsystem: {}\n",
       "gateway.yaml:2:1: a second document; one document in each file\n"},
      {"unknown tag", "system: !!set {}\n",
       "gateway.yaml:1:9: a tag; a value without '!' and a name\n"},
      {"bytes that are missing",
       "certificate-bindings:\n  - {name: a, owner: a@example.com, pass-phrase: !!binary }\n",
       "gateway.yaml:2:50: bytes that are no base64; groups of four letters, digits, '+' or '/', "
       "the last one filled up with '='\n"},
      {"bytes that are no base64",
       "certificate-bindings:\n  - {name: a, owner: a@example.com, pass-phrase: !!binary "
       "c2VzYW1}\n",
       "gateway.yaml:2:50: bytes that are no base64; groups of four letters, digits, '+' or '/', "
       "the "
       "last one filled up with '='\n"},
      {"line break in a subject tag",
       "antispam-actions:\n  - name: a\n    subject-tag: \"x\\r\\nBcc: y\"\n",
       "gateway.yaml:3:18: 'x  Bcc: y' is more than one line; one line without control "
       "characters\n"},
      {"private key in a field that is no secret",
       "certificate-bindings:\n  - name: a\n    owner: a@example.com\n    certificate: |\n"
       "      -----BEGIN RSA PRIVATE KEY-----\n      MIIE\n",
       "gateway.yaml:4:18: 'certificate' holds a private key; a text without it; dumps mask a "
       "private key only under 'private-key'\n"},
      {"rewriting that does not compile together",
       "antispam-actions:\n  - name: a\n    rewrite-local: {kind: prefix, text: \"100%\"}\n",
       "gateway.yaml:2:5: '100%%%LOCAL%%@%%DOMAIN%%' names an unknown value '%LOCAL'; %%LOCAL%% or "
       "%%DOMAIN%%\n"},
      {"key that is no word", "? [a]\n: b\n",
       "gateway.yaml:1:3: a key that is no word; a word in front of ':'\n"},
      {"bytes that are no UTF-8", "system:\n  host-name: \xff\n",
       "gateway.yaml:2:14: a byte that is no UTF-8; text in UTF-8\n"},
      {"control character", std::string("system:\n  host-name: \x01\n"),
       "gateway.yaml:2:14: a control character; an escape in double quotes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = c.expected;
    const std::string actual = mistakesOf(c.text);
    if (expected.ends_with('\n')) {
      EXPECT_EQ(actual, expected);
    } else {
      EXPECT_EQ(actual.substr(0, expected.size()), expected) << actual;
    }
  }
}

TEST(Mistakes, TooManyCategories) {
  std::string text =
      "web-categories: [{name: a, number: 1}]\nweb-filters:\n  - name: w\n    categories:\n";
  for (int i = 0; i < 129; ++i) text += "      - a\n";
  EXPECT_EQ(mistakesOf(text), "gateway.yaml:133:9: 'categories' has 129 entries; at most 128\n");
}

TEST(Mistakes, AreAllToldInTheOrderOfTheFiles) {
  const std::string mistakes = mistakesOf(std::vector<Source>{
      {"b.yaml",
       "quarantine-folders: [Bulk]\nsystem: {hostname: a}\nmail-server: {smtp-port: 0}\n"},
      {"a.yaml",
       "quarantine-folders: [Bulk]\nsystem: {}\nip-policies:\n  - {name: x, antispam: y}\n"}});
  EXPECT_EQ(mistakes,
            "b.yaml:2:10: unknown key 'hostname' in the system settings; 'host-name'\n"
            "b.yaml:3:26: 'smtp-port' cannot be '0'; 1 to 65535\n"
            "a.yaml:1:22: a second quarantine folder 'Bulk'; another name; the first is at "
            "b.yaml:1:22\n"
            "a.yaml:2:1: 'system' is given twice; once; the first is at b.yaml:2:1\n"
            "a.yaml:4:25: there is no antispam profile 'y'; an entry of that name under "
            "'antispam-profiles'\n");
}

TEST(Mistakes, ADomainDoesNotSeeTheRecordsOfAnother) {
  EXPECT_EQ(mistakesOf("domains:\n"
                       "  - {name: a.example, configuration: {antispam-actions: [tag]}}\n"
                       "  - {name: b.example, configuration: {antispam-profiles: [{name: x, "
                       "default-action: tag}]}}\n"),
            "gateway.yaml:3:85: there is no antispam action 'tag'; an entry of that name under "
            "'antispam-actions'\n");
}

TEST(Mistakes, FilesThatCannotBeRead) {
  std::vector<Problem> problems;
  const auto folder =
      std::filesystem::temp_directory_path() / ("kestrav-text-empty-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path paths[] = {folder / "missing.yaml", folder};
  EXPECT_FALSE(read(std::span<const std::filesystem::path>(paths), problems).has_value());
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].toString(), (folder / "missing.yaml").string() +
                                        ": cannot be read: No such file or directory; a YAML file");
  EXPECT_EQ(problems[1].what, "a folder without *.yaml files");
  std::filesystem::remove_all(folder);
}
