#include "Drawing.h"

#include <map>
#include <memory>

#include "Commands.h"
#include "InputWalk.h"
#include "StandardStreams.h"
#include "dovrin/LDPinShape.h"

namespace quillmark::tool {

ExitCode readPinShapes(const std::filesystem::path& folder, LAPinShapeCatalogue& shapes) {
  const InputList inputs = collectInputs({folder}, kPinShapeInputs);
  ExitCode result = reportInputProblems(inputs);
  std::map<const LDPinShape*, std::filesystem::path> fileOf;
  for (const InputFile& input : inputs.files) {
    FileReport report;
    // A new shape is named "Line"; a template names its own.
    auto shape = std::make_unique<LDPinShape>("");
    ExitCode code = readTemplate(input, openInput(input), *shape, false, report);
    // A file that is no template builds nothing, and draws no pin.
    const bool built = code != kFailure && (!shape->getName().isEmpty() || shape->getChildCount() > 0);
    if (built && shape->getName().isEmpty()) shape->setName(input.path.stem().c_str());
    const LDPinShape* earlier = built ? shapes.find(shape->getName().view()) : nullptr;
    if (earlier != nullptr) {
      report.note(input.path, "pin shape \"" + shape->getName().str() +
                                  "\" not used: " + shownName(fileOf[earlier]) + " gives a shape of that name");
      code = worse(code, kInputErrors);
    } else if (built) {
      fileOf[shape.get()] = input.path;
      shapes.add(std::move(shape));
    }
    report.print();
    result = worse(result, code);
  }
  return result;
}

ExitCode Drawing::prepare(const DrawOptions& options) {
  svg_.defaultPinLength = options.pinLength;
  svg_.scale = options.scale;
  svg_.pinShapes = &shapes_;
  return options.shapes.empty() ? kClean : readPinShapes(options.shapes, shapes_);
}

LASvgSymbolWriter::Options Drawing::svgOptions(bool embedImages) const {
  LASvgSymbolWriter::Options options = svg_;
  options.embedImages = embedImages;
  return options;
}

}  // namespace quillmark::tool
