// The writers write a compact symbol as they write the symbol of its objects, byte for byte, and
// leave it compact: what they visit are views. The same holds for symbols the builder makes, before
// and after a host has looked at every object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CompactSymbols.h"
#include "LACSMSymbolWriter.h"
#include "LACssSymbolBuilder.h"
#include "LASvgSymbolWriter.h"
#include "LAVellumSymbolWriter.h"
#include "TempDir.h"
#include "dovrin/LDSymbol.h"
#include "mfc/CMemFile.h"

namespace {

struct Written {
  std::string css;
  std::string csm;
  std::string svg;
  bool operator==(const Written&) const = default;
};

Written writeAll(LDSymbol& symbol, const TempDir& folder) {
  const std::string out = folder.path().string();
  return {LAVellumSymbolWriter::symbolText(symbol, out.c_str()), LACSMSymbolWriter::symbolText(symbol, out.c_str()),
          LASvgSymbolWriter::symbolText(symbol, out.c_str())};
}

int madeChildren(const LBTreeNode& node) {
  int made = 0;
  for (int i = 0; i < node.getChildCount(); ++i) made += node.isChildMade(i) ? 1 : 0;
  return made;
}

void expectSameText(const Written& compact, const Written& objects) {
  EXPECT_EQ(compact.css, objects.css);
  EXPECT_EQ(compact.csm, objects.csm);
  EXPECT_EQ(compact.svg, objects.svg);
}

TEST(CompactSymbolWriterTest, CompactSymbolsAreWrittenAsTheirObjects) {
  TempDir folder;
  for (std::uint32_t seed = 1; seed <= 80; ++seed) {
    SCOPED_TRACE(seed);
    const compact::Content content = compact::randomContent(seed, 30);
    LDSymbol compactSymbol("sym");
    compact::append(compactSymbol, content);
    LDSymbol objects("sym");
    compact::add(objects, content);
    if (seed % 4 == 0) {
      compactSymbol.setFixedSize(3);
      objects.setFixedSize(3);
    }
    expectSameText(writeAll(compactSymbol, folder), writeAll(objects, folder));
    EXPECT_EQ(madeChildren(compactSymbol), 0);
    // A host that looked at some objects and took one out changes nothing of what is written.
    if (compactSymbol.getChildCount() > 3) {
      compactSymbol.getChildAt(2);
      for (LDSymbol* symbol : {&compactSymbol, &objects}) {
        std::unique_ptr<LBTreeNode> taken(symbol->getChildAt(1));
        ASSERT_TRUE(symbol->removeChild(taken.get()));
      }
      expectSameText(writeAll(compactSymbol, folder), writeAll(objects, folder));
      EXPECT_EQ(madeChildren(compactSymbol), 1);
    }
  }
}

// Every bundled symbol, written from the builder's compact symbol and again once a host has looked
// at every object (the walk then visits the objects themselves), gives the same text.
TEST(CompactSymbolWriterTest, BuiltSymbolsWriteTheSameBeforeAndAfterTheirObjectsAreMade) {
  TempDir folder;
  int files = 0;
  for (const char* root : {QUILLMARK_TEST_DATA, QUILLMARK_EXAMPLES}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.path().extension() != ".css") continue;
      SCOPED_TRACE(entry.path().string());
      LBString path(entry.path().string());
      LACssSymbolBuilder builder(&path, "sym");
      builder.setImageSearchFolder(entry.path().parent_path().c_str());
      LBStatus status;
      builder.parse(&status);
      std::unique_ptr<LDSymbol> symbol(builder.takeSymbol());
      const Written compactText = writeAll(*symbol, folder);
      EXPECT_EQ(madeChildren(*symbol), 0);
      for (int i = 0; i < symbol->getChildCount(); ++i) symbol->getChildAt(i);
      expectSameText(compactText, writeAll(*symbol, folder));
      ++files;
    }
  }
  EXPECT_GT(files, 20);
}

}  // namespace
