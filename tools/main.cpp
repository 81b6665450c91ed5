// quillmark: reads, lists and converts schematic symbols.
#include <CLI/CLI.hpp>

#include "Commands.h"

int main(int argc, char** argv) {
  using namespace quillmark::tool;
  CLI::App app{"Reads, lists and converts schematic symbols in the CSS row format."};
  app.require_subcommand(1);

  std::vector<std::filesystem::path> dumpInputs;
  CLI::App* dump = app.add_subcommand("dump", "List every record of CSS symbol files, one line each");
  dump->add_option("FILE", dumpInputs, "CSS symbol files")->required();

  std::vector<std::filesystem::path> shapeInputs;
  CLI::App* shape = app.add_subcommand("shape", "Read pin-shape and custom-shape templates and list each pin shape");
  shape->add_option("FILE", shapeInputs, "Template files (.pso, .cso)")->required();

  std::vector<std::filesystem::path> convertInputs;
  std::string to;
  std::filesystem::path outputFolder;
  CLI::App* convert = app.add_subcommand("convert", "Convert CSS symbol files into another form");
  convert->add_option("--to", to, "Output form")->required()->check(CLI::IsMember({"css"}));
  convert->add_option("-o,--output", outputFolder, "Output folder (created when missing)")->required();
  convert->add_option("FILE", convertInputs, "CSS symbol files")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Usage errors exit like files that cannot be read: nothing was done.
    int code = app.exit(error);
    return code == 0 ? kClean : kFailure;
  }
  if (dump->parsed()) return dumpFiles(dumpInputs);
  if (shape->parsed()) return showShapes(shapeInputs);
  return convertFiles(convertInputs, to, outputFolder);
}
