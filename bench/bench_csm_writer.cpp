// Speed of writing one large symbol as CSM XML against writing it as CSS rows; printed as figures,
// nothing is asserted. See README.md.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "BenchSupport.h"
#include "LACSMSymbolWriter.h"
#include "LAVellumSymbolWriter.h"
#include "LargeSymbol.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;

// The same measurement runs at both sizes. If time grows in step with the input, ns/row comes out
// about equal at 0.5 and 32 MiB.
struct Options {
  double smallMegabytes = 0.5;
  double megabytes = 32;
  int repeat = 3;
};

// Stops at the first unknown argument, and main then exits with 2. The offsets 5, 11 and 9 are the
// prefix lengths, so "--mb=64" hands "64" to atof.
bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--mb=")) {
      options.megabytes = std::atof(argv[i] + 5);
    } else if (arg.starts_with("--small-mb=")) {
      options.smallMegabytes = std::atof(argv[i] + 11);
    } else if (arg.starts_with("--repeat=")) {
      // At least one run is needed: with none, bestOf would return its starting value of 1e300.
      options.repeat = std::max(1, std::atoi(argv[i] + 9));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--small-mb=N] [--mb=N] [--repeat=N]\n"
                   "  --small-mb  size of the small symbol file in MiB (0.5)\n"
                   "  --mb        size of the large symbol file in MiB (32)\n"
                   "  --repeat    runs per figure, the best one counts (3)\n",
                   argv[0]);
      return false;
    }
  }
  return true;
}

void measure(const fs::path& dir, double megabytes, int repeat) {
  const fs::path file = dir / "symbol.css";
  long long rows = 0;
  {
    // The generated text lives only in this block, so it is freed before the symbol is built; the
    // row count is carried out for the figures.
    const SymbolText symbol = generateSymbol(megabytes);
    std::ofstream(file, std::ios::binary)
        .write(symbol.text().data(), static_cast<std::streamsize>(symbol.text().size()));
    rows = symbol.rows();
  }
  // Built once and outside the timing; both writers then read this same symbol.
  const Built built = build(file);
  std::string css;
  std::string csm;
  // Both writers copy the images into the same folder: after the first run they find them there.
  const double cssSeconds = bestOf(repeat, [&] {
    // Drops the previous run's text first, so that it isn't held while the next one is made.
    css.clear();
    css.shrink_to_fit();
    css = LAVellumSymbolWriter::symbolText(*built.symbol, (dir / "out").c_str());
  });
  const double csmSeconds = bestOf(repeat, [&] {
    csm.clear();
    csm.shrink_to_fit();
    csm = LACSMSymbolWriter::symbolText(*built.symbol, (dir / "out").c_str());
  });
  // Both ns/row figures divide by the rows of the input file, not by lines of output, so they
  // compare directly even though the two formats differ in length.
  std::printf("%8.1f MiB, %9lld rows:  CSS %8.3f s (%6.0f ns/row, %6.1f MiB)   CSM %8.3f s (%6.0f ns/row, %6.1f MiB)"
              "   CSM / CSS %.2f\n",
              mib(static_cast<double>(fs::file_size(file))), rows, cssSeconds, cssSeconds / rows * 1e9,
              mib(static_cast<double>(css.size())), csmSeconds, csmSeconds / rows * 1e9,
              mib(static_cast<double>(csm.size())), csmSeconds / cssSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;
  const fs::path dir = makeTempDir("quillmark-csm");
  // The images must lie beside symbol.css, because build() searches the file's own folder for the
  // names that the T rows mention.
  for (const char* image : kImages) std::ofstream(dir / image, std::ios::binary) << "BM image";
  fs::create_directory(dir / "out");
  std::printf("Writing one symbol (built from a CSS file of rows of every type), best of %d runs:\n",
              options.repeat);
  measure(dir, options.smallMegabytes, options.repeat);
  measure(dir, options.megabytes, options.repeat);
  std::error_code ignored;
  // With an error_code argument a failed removal is ignored instead of throwing after the figures
  // are printed.
  fs::remove_all(dir, ignored);
  return 0;
}
