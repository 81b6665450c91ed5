#include "Commands.h"
#include "SymbolInput.h"

namespace quillmark::tool {

ExitCode checkFiles(const std::vector<std::filesystem::path>& files, const CheckOptions& options) {
  const InputList inputs = collectInputs(files, kSymbolInputs);
  return runBatch(inputs, options.batch, [&](Work& work) {
    const InputFile& input = work.input();
    tellLoad(work.report, input, loadSymbol(input, openInput(input), options.images));
  });
}

}  // namespace quillmark::tool
