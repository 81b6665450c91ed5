/*
 * Runs documents through LBXmlParser and compares what its hooks reported, the error with its
 * position, and the reason a file could not be read. LoggingParser turns each hook call into a
 * line of text; outcomeOf runs one parse and copies the log and both messages into an Outcome.
 * parseMemory and parseFile lead to it from a CMemFile and from a file on disk, so one document
 * can be checked through both inputs. The log belongs to the parser and is not emptied by a parse,
 * so a test that parses twice must clear it in between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "arvel/LBXmlParser.h"
#include "mfc/CMemFile.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Logs every hook as one line: "<name text", "@name=value", ">name", "!public|system".
class LoggingParser : public LBXmlParser {
 public:
  using LBXmlParser::LBXmlParser;
  std::vector<std::string> events;
  // Length in bytes of the longest element text seen, kept because the log leaves long texts out.
  std::size_t longestText = 0;

 protected:
  // The text arrives together with the start of its element. Above 64 bytes only a mark is logged,
  // so a text of many megabytes is neither copied into the log nor printed on failure. An element
  // without text still gets the separating blank, as in "<a ".
  void processElementStart(LBString* name, LBString* text) override {
    longestText = std::max(longestText, text->str().size());
    events.push_back("<" + name->str() + (text->getLength() > 64 ? " (long)" : " " + text->str()));
  }
  void processAttribute(LBString* name, LBString* value) override {
    events.push_back("@" + name->str() + "=" + value->str());
  }
  void processElementEnd(LBString* name) override { events.push_back(">" + name->str()); }
  // An identifier the document does not give comes as an empty string, so an entity with just a
  // system identifier is logged as "!|" and its location.
  void setEntityResolverLocation(LBString* publicId, LBString* systemId) override {
    events.push_back("!" + publicId->str() + "|" + systemId->str());
  }
};

struct Outcome {
  std::vector<std::string> events;
  std::string error;  // "line:column: message", or "" when well-formed
  std::string readFailure;
};

// Line and column are read only when there is an error message. A file that cannot be read is
// reported apart from this, in readFailure. All strings are copied, so the outcome may outlive the
// parser.
Outcome outcomeOf(LoggingParser& parser) {
  LBStatus status;
  parser.parse(&status);
  std::string error;
  if (!parser.getError().isEmpty()) {
    error = std::to_string(parser.getErrorLine()) + ":" + std::to_string(parser.getErrorColumn()) + ": " +
            parser.getError().str();
  }
  return {parser.events, error, parser.getReadFailure().str()};
}

Outcome parseMemory(const std::string& bytes) {
  CMemFile file(bytes);
  LoggingParser parser(&file);
  return outcomeOf(parser);
}

// The directory is declared first and so is removed last, after the parser is gone.
Outcome parseFile(const std::string& bytes) {
  TempDir dir;
  LBString path(dir.write("doc.xml", bytes).c_str());
  LoggingParser parser(&path);
  return outcomeOf(parser);
}

struct Case {
  const char* name;
  std::string document;
  std::vector<std::string> events;
  std::string error;
};

// A start is held back until its text is complete, which is at the first child or at the end tag.
// In "<a><b>1</b><c>2" the input stops while the text of c is still open, so c is not reported.
// Fifteen characters were read, and since columns count from 1 the error is at 1:16.
TEST(LBXmlParserTest, ReportsElementsInDocumentOrderFromMemoryAndFile) {
  const Case cases[] = {
      {"start carries the text, then attributes, children, end",
       "<a x=\"1\" y='2'><b>t</b><c/></a>",
       {"<a ", "@x=1", "@y=2", "<b t", ">b", "<c ", ">c", ">a"},
       ""},
      {"white space around texts is dropped, inside kept",
       "<a>\n  two  words \r\n</a>",
       {"<a two  words", ">a"},
       ""},
      {"mixed content: only the text before the first child",
       "<a> head <b/> tail </a>",
       {"<a head", "<b ", ">b", ">a"},
       ""},
      {"references and CDATA", "<a>&lt;&amp;&#65;&#x42;<![CDATA[<x>]]></a>", {"<a <&AB<x>", ">a"}, ""},
      {"internal entities expand", "<!DOCTYPE a [<!ENTITY e \"ee\">]><a>&e;&e;</a>", {"<a eeee", ">a"}, ""},
      {"names as spelled, prefixes kept",
       "<P:Root xmlns:P=\"u\"><Name>N</Name></P:Root>",
       {"<P:Root ", "@xmlns:P=u", "<Name N", ">Name", ">P:Root"},
       ""},
      {"ISO-8859-1 texts come as UTF-8",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>",
       {"<a \xc3\xa9", ">a"},
       ""},
      {"truncated: what was reported stays",
       "<a><b>1</b><c>2",
       {"<a ", "<b 1", ">b"},
       "1:16: no element found"},
      {"not XML", "hello", {}, "1:1: syntax error"},
      {"empty input", "", {}, "1:1: no element found"},
      {"junk after the root", "<a/>\n<b/>", {"<a ", ">a"}, "2:1: junk after document element"},
      {"mismatched tag on line 3: an unreported start stays unreported",
       "<a>\n<b>\n</a>",
       {"<a "},
       "3:3: mismatched tag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both inputs must give the same events and the same error position.
    for (auto read : {parseMemory, parseFile}) {
      Outcome outcome = read(c.document);
      EXPECT_EQ(outcome.events, c.events);
      EXPECT_EQ(outcome.error, c.error);
      EXPECT_EQ(outcome.readFailure, "");
    }
  }
}

// Widens ASCII to UTF-16 by adding a zero byte to each character: '<' becomes 00 3C in big-endian
// order and 3C 00 in little-endian order. Text outside ASCII would come out wrong.
std::string utf16(const std::string& ascii, bool bigEndian, bool byteOrderMark) {
  std::string out;
  if (byteOrderMark) out += bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

// Without a mark the byte order has to be told from the first characters: the zero byte comes
// before or after the '<'.
TEST(LBXmlParserTest, ReadsUtf16WithAndWithoutByteOrderMark) {
  const std::string document = "<a><b>10</b></a>";
  for (bool bigEndian : {false, true}) {
    for (bool mark : {true, false}) {
      SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (mark ? " endian, mark" : " endian, no mark"));
      Outcome outcome = parseMemory(utf16(document, bigEndian, mark));
      EXPECT_EQ(outcome.error, "");
      EXPECT_THAT(outcome.events, ElementsAre("<a ", "<b 10", ">b", ">a"));
    }
  }
  // Declared as UTF-8 but holding UTF-16 without a mark: an error, not a crash.
  Outcome wrong = parseMemory("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf16(document, false, false));
  EXPECT_NE(wrong.error, "");
}

// Each entity names the one before it ten times, so l9 stands for 10^9 copies of "lol", about 3 GB
// from a document of under a kilobyte. The parse must stop with an error.
TEST(LBXmlParserTest, BillionLaughsStopsWithAnError) {
  std::string document = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    document += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) document += "&l" + std::to_string(i - 1) + ";";
    document += "\">";
  }
  document += "]><a>&l9;</a>";
  Outcome outcome = parseMemory(document);
  EXPECT_THAT(outcome.error, HasSubstr("amplification"));
  // Stopping is not enough: no partly expanded text may reach the hooks either.
  for (const std::string& event : outcome.events) EXPECT_THAT(event, Not(HasSubstr("lollol")));
}

// Each entity here names just one other, so the text stays a single "x" and a limit on growth
// would not notice it. The danger is the depth, which would cost a nested call per level. Counting
// the declarations ends the parse before the reference in the root is met, so there are no events.
TEST(LBXmlParserTest, DeepEntityChainsAreRefusedBeforeTheyRecurse) {
  const int depth = 200000;
  std::string document = "<!DOCTYPE a [<!ENTITY e0 \"x\">";
  for (int i = 1; i <= depth; ++i) {
    document += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">";
  }
  document += "]><a>&e" + std::to_string(depth) + ";</a>";
  Outcome outcome = parseMemory(document);
  EXPECT_THAT(outcome.error, HasSubstr("too many entity declarations"));
  EXPECT_TRUE(outcome.events.empty());
  // Up to the limit, entities work.
  std::string small = "<!DOCTYPE a [<!ENTITY e0 \"x\">";
  // e0 is declared ahead of the loop, so starting at 1 makes the number of declarations exactly
  // the limit, the largest that is still accepted.
  for (int i = 1; i < LBXmlParser::kMaxEntityDeclarations; ++i) {
    small += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">";
  }
  small += "]><a>&e" + std::to_string(LBXmlParser::kMaxEntityDeclarations - 1) + ";</a>";
  EXPECT_THAT(parseMemory(small).events, ElementsAre("<a x", ">a"));
}

TEST(LBXmlParserTest, NeverLoadsExternalEntitiesOrDtds) {
  TempDir dir;
  std::string secret = dir.write("secret.txt", "SECRET").string();
  // If this were loaded, it would show in two ways: as the text of &s; and as a default attribute
  // k on the root.
  std::string dtd = dir.write("secret.dtd", "<!ENTITY s \"SECRET\"><!ATTLIST a k CDATA \"SECRET\">").string();
  // The cases cover a general entity with and without a file scheme, an external subset named by
  // PUBLIC and by SYSTEM, and a parameter entity.
  const std::string documents[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret + "\">]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret + "\">]><a>&e;</a>",
      "<!DOCTYPE a PUBLIC \"-//x//y\" \"file://" + dtd + "\"><a>&s;</a>",
      "<!DOCTYPE a SYSTEM \"" + dtd + "\"><a/>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + dtd + "\">%p;]><a>&s;</a>",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    for (auto read : {parseMemory, parseFile}) {
      Outcome outcome = read(document);
      for (const std::string& event : outcome.events) EXPECT_THAT(event, Not(HasSubstr("SECRET")));
      // A reference that is not loaded is passed over and does not end the parse: the root is
      // still closed.
      EXPECT_THAT(outcome.events, testing::Contains(">a"));
    }
  }
  // The hook is told what was named.
  Outcome named = parseMemory(documents[2]);
  // The DOCTYPE stands before the root element, so its identifiers are the first event.
  EXPECT_EQ(named.events.front(), "!-//x//y|file://" + dtd);
  EXPECT_THAT(parseMemory(documents[0]).events, testing::Contains("!|file://" + secret));
}

// Nesting must not use the call stack, and the length of a text must not be limited by a fixed
// buffer.
TEST(LBXmlParserTest, AMillionLevelsOfNestingAndA50MegabyteText) {
  const int depth = 1000000;
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "<a>";
  for (int i = 0; i < depth; ++i) deep += "</a>";
  Outcome outcome = parseMemory(deep);
  EXPECT_EQ(outcome.error, "");
  // One start and one end for each level, two million events in all.
  EXPECT_EQ(outcome.events.size(), 2u * depth);

  CMemFile big("<a>" + std::string(50u << 20, 'x') + "</a>");
  LoggingParser parser(&big);
  Outcome text = outcomeOf(parser);
  EXPECT_EQ(text.error, "");
  // 50 << 20 is 52428800 bytes; the length shows that the text came in one piece.
  EXPECT_EQ(parser.longestText, 50u << 20);
}

// Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so either
// could hang a parser that reads whatever it is given. Each path must fail with its reason and
// without an event.
TEST(LBXmlParserTest, ReadsOnlyRegularFiles) {
  TempDir dir;
  std::string fifo = (dir.path() / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Bad {
    std::string path;
    const char* failure;
  };
  const Bad bad[] = {
      {(dir.path() / "missing.xml").string(), "No such file or directory"},
      {dir.path().string(), "Is a directory"},
      {fifo, "not a regular file: a FIFO"},  // opened without waiting for a writer
      {"/dev/zero", "not a regular file: a device"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.path);
    LBString path(b.path.c_str());
    LoggingParser parser(&path);
    Outcome outcome = outcomeOf(parser);
    EXPECT_EQ(outcome.readFailure, b.failure);
    EXPECT_TRUE(outcome.events.empty());
  }
}

// The first document leaves two elements open and an error set. Neither may carry over into the
// next parse by the same object.
TEST(LBXmlParserTest, ASecondParseStartsAfresh) {
  CMemFile file(std::string("<a><b>"));
  LoggingParser parser(&file);
  Outcome first = outcomeOf(parser);
  file.SetLength(0);
  // Writing leaves the file position behind the new text, so the second parse has to start from
  // the beginning of the file to see it.
  file.Write("<c/>", 4);
  parser.events.clear();
  Outcome second = outcomeOf(parser);
  EXPECT_NE(first.error, "");
  EXPECT_EQ(second.error, "");
  EXPECT_THAT(second.events, ElementsAre("<c ", ">c"));
}

}  // namespace
