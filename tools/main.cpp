// quillmark: reads, lists, converts and draws schematic symbols.
#include <CLI/CLI.hpp>

#include "Commands.h"
#include "LASvgSymbolWriter.h"

int main(int argc, char** argv) {
  using namespace quillmark::tool;
  CLI::App app{"Reads, lists, converts and draws schematic symbols in the CSS row format."};
  app.require_subcommand(1);

  std::vector<std::filesystem::path> dumpInputs;
  CLI::App* dump = app.add_subcommand("dump", "List every record of CSS symbol files, one line each");
  dump->add_option("FILE", dumpInputs, "CSS symbol files")->required();

  std::vector<std::filesystem::path> convertInputs;
  std::string to;
  std::filesystem::path outputFolder;
  CLI::App* convert = app.add_subcommand("convert", "Convert CSS symbol files into another form");
  convert->add_option("--to", to, "Output form")->required()->check(CLI::IsMember({"css"}));
  convert->add_option("-o,--output", outputFolder, "Output folder (created when missing)")->required();
  convert->add_option("FILE", convertInputs, "CSS symbol files")->required();

  std::vector<std::filesystem::path> renderInputs;
  std::filesystem::path renderFolder;
  int pinLength = LASvgSymbolWriter::kDefaultPinLength;
  CLI::App* render = app.add_subcommand("render", "Draw each symbol as an SVG file");
  render->add_option("-o,--output", renderFolder, "Output folder (created when missing)")->required();
  render->add_option("--pin-length", pinLength, "Length of pins that carry none")->check(CLI::Range(0, 1000000));
  render->add_option("INPUT", renderInputs, "CSS symbol files and folders")->required();

  std::vector<std::filesystem::path> reportInputs;
  std::filesystem::path reportFile;
  CLI::App* report = app.add_subcommand("report", "Write one HTML page showing every symbol and its problems");
  report->add_option("-o,--output", reportFile, "The HTML file to write")->required();
  report->add_option("--pin-length", pinLength, "Length of pins that carry none")->check(CLI::Range(0, 1000000));
  report->add_option("INPUT", reportInputs, "CSS symbol files and folders")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Usage errors exit like files that cannot be read: nothing was done.
    int code = app.exit(error);
    return code == 0 ? kClean : kFailure;
  }
  if (dump->parsed()) return dumpFiles(dumpInputs);
  if (render->parsed()) return renderFiles(renderInputs, renderFolder, pinLength);
  if (report->parsed()) return writeReport(reportInputs, reportFile, pinLength);
  return convertFiles(convertInputs, to, outputFolder);
}
