/*
 * Exercises a layered settings store: defaults lie at the bottom, values loaded from a YAML file
 * above them and values set at run time on top, and a lookup takes the highest layer that has the
 * key. Keys are case-insensitive dotted paths, so a nested mapping in a file and a flat dotted
 * name reach the same value. The write-back tests feed what ToYAML returns to YAML::Load again,
 * because the written text has to give the same settings when it is read.
 */
#include "dottolva/store.h"

#include <gtest/gtest.h>

#include "dottolva/config.h"
#include "dottolva/dottolva_testing.h"

using tolva::dottolva::Store;

TEST(Store, KeysIgnoreCaseAndLayersOverrideInOrder) {
  Store s;
  s.SetDefault("Theme", "dark");
  s.SetDefault("a.b", YAML::Node(1));
  EXPECT_EQ(s.GetString("THEME"), "dark");
  // The nested A and B of the file land on the same key as the default a.b, so its value goes from
  // 1 to 2 below.
  ASSERT_TRUE(s.SetFileValues(YAML::Load("THEME: light\nA:\n  B: 2\n")).has_value());
  EXPECT_EQ(s.GetString("theme"), "light");
  EXPECT_EQ(s.GetString("a.b"), "2");
  s.Set("tHeMe", "solar");
  EXPECT_EQ(s.GetString("theme"), "solar");
  ASSERT_TRUE(s.SetFileValues(YAML::Load("theme: other")).has_value());
  EXPECT_EQ(s.GetString("theme"), "solar");  // run-time values win over a reloaded file
  EXPECT_EQ(s.GetString("a.b"), "1");        // the new file no longer has it: the default shows
  EXPECT_FALSE(s.Get("missing").has_value());
  EXPECT_EQ(s.GetString("missing"), "");
}

TEST(Store, GetOfAPrefixAssemblesAMapping) {
  Store s;
  s.SetDefault("request_config.list_session_config.fetch_limit", YAML::Node(50));
  s.Set("request_config.other", "x");
  // Nothing is stored under request_config itself. The mapping is put together from both layers:
  // the 50 comes from a default, the x from a run-time value.
  auto sub = s.Get("Request_Config");
  ASSERT_TRUE(sub.has_value());
  ASSERT_TRUE(sub->IsMap());
  EXPECT_EQ((*sub)["list_session_config"]["fetch_limit"].as<int>(), 50);
  EXPECT_EQ((*sub)["other"].Scalar(), "x");
  EXPECT_EQ(s.GetString("request_config"), "");  // not a scalar
}

TEST(Store, AHigherLayerHidesWhatConflictsBelowIt) {
  Store s;
  s.SetDefault("a.b.c", YAML::Node(1));
  s.SetDefault("a.x", YAML::Node(2));
  // A scalar at a.b leaves no room for children, so the default a.b.c disappears. Its sibling a.x
  // is not in conflict and stays visible.
  ASSERT_TRUE(s.SetFileValues(YAML::Load("a:\n  b: flat\n")).has_value());
  auto all = s.AllSettings();
  EXPECT_EQ(all.count("a.b.c"), 0u);
  EXPECT_EQ(all.at("a.b").Scalar(), "flat");
  EXPECT_EQ(all.at("a.x").Scalar(), "2");
  // The same rule one level up: a scalar at a hides both a.b from the file and a.x from the
  // defaults, which leaves a single setting.
  s.Set("a", "scalar now");
  all = s.AllSettings();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.at("a").Scalar(), "scalar now");
  EXPECT_EQ(s.ToYAML(), "a: scalar now\n");
}

TEST(Store, AKeyAFileNamesTwiceKeepsItsLaterValueAndTheTreeWhole) {
  // Written back, the file must hold what the program used, so the defaults below a key the
  // file gives as a value stay hidden after a save and a reload.
  const char* files[] = {
      "request_config: 1\nRequest_Config:\n  x: 2\n",
      "request_config:\n  x: 2\nrequest_config.x.y: 3\nrequest_config: {x: 2}\n",
      "a.b: 1\nA:\n  B:\n    c: 2\na:\n  b: 3\n",
  };
  for (const char* file : files) {
    Store first;
    tolva::dottolva::newDefaultConfig(first);
    ASSERT_TRUE(first.SetFileValues(YAML::Load(file)).has_value()) << file;
    Store second;
    tolva::dottolva::newDefaultConfig(second);
    // The second store has the defaults too. Without them, a default that resurfaces below a
    // scalar after the reload could not show up in the comparison.
    ASSERT_TRUE(second.SetFileValues(YAML::Load(first.ToYAML())).has_value()) << file;
    EXPECT_EQ(second.ToYAML(), first.ToYAML()) << file;
  }
  Store s;
  // The later mapping replaces the earlier scalar completely: a first holds 1, then only b with 2,
  // and no trace of the 1 is written.
  ASSERT_TRUE(s.SetFileValues(YAML::Load("a: 1\nA:\n  b: 2\n")).has_value());
  EXPECT_EQ(s.ToYAML(), "a:\n    b: 2\n");
}

TEST(Store, RejectsAFileThatIsNotAMapping) {
  Store s;
  EXPECT_FALSE(s.SetFileValues(YAML::Load("- a\n- b\n")).has_value());
  EXPECT_FALSE(s.SetFileValues(YAML::Load("just text")).has_value());
  EXPECT_TRUE(s.SetFileValues(YAML::Load("")).has_value());  // an empty file is fine
}

TEST(Store, DefaultsWriteTheDocumentedFile) {
  Store s;
  tolva::dottolva::newDefaultConfig(s);
  // The comparison is exact, so a changed default needs the same change in kDefaultConfigFile.
  EXPECT_EQ(s.ToYAML(), tolva::testing::kDefaultConfigFile);
}

TEST(Store, ValuesFromAFileAreWrittenBackLowerCasedSortedAndIntact) {
  Store s;
  ASSERT_TRUE(s.SetFileValues(YAML::Load("Zeta: 1\n"
                                         "alpha:\n"
                                         "  Quoted: \"50\"\n"
                                         "  plain: 50\n"
                                         "  word: 'yes'\n"
                                         "  list: [1, two]\n"
                                         "  empty: {}\n"
                                         "  nothing: ~\n"
                                         "  text: a plain sentence\n"))
                  .has_value());
  // Quotes carry the type: the quoted 50 stays text while the plain 50 stays a number, and the
  // word yes keeps quotes so that it is not read as a boolean.
  EXPECT_EQ(s.ToYAML(),
            "alpha:\n"
            "    empty: {}\n"
            "    list: [1, two]\n"
            "    nothing: null\n"
            "    plain: 50\n"
            "    quoted: \"50\"\n"
            "    text: a plain sentence\n"
            "    word: \"yes\"\n"
            "zeta: 1\n");
}

TEST(Store, TextValuesSurviveAWriteAndReadBack) {
  const std::string cases[] = {
      "",     " lead", "trail ", "yes",   "No",    "~",     "null",  "0x1F",   "1e3",    "-",     "- x",
      "-5",   "#hash", "a #b",  "a: b",  "key:",  "[x]",   "{y}",   "'q'",    "\"dq\"", "b\\s",  "tab\tx",
      "c\x01", "\xc3\xbcml", "---",  "...", "@at",   "`t",    "%p",    "!bang",  "&amp",   "*star", "|pipe",
      ">gt",  "?q",    ":c",    ",c",    "a\nb",  "dark",  "plain words here",
  };
  for (const auto& text : cases) {
    Store s;
    s.Set("k", text);
    std::string yaml = s.ToYAML();
    YAML::Node back;
    ASSERT_NO_THROW(back = YAML::Load(yaml)) << yaml;
    ASSERT_TRUE(back["k"].IsScalar()) << yaml;
    EXPECT_EQ(back["k"].Scalar(), text) << yaml;
    // yaml-cpp tags a plain scalar with a question mark. A quoted one is text whatever it looks
    // like, so only plain ones need the conversions below to fail.
    if (back["k"].Tag() == "?") {  // written plain: it must not read back as a number, boolean or null
      EXPECT_THROW(back["k"].as<double>(), YAML::Exception) << yaml;
      EXPECT_THROW(back["k"].as<bool>(), YAML::Exception) << yaml;
    }
  }
}
