// quillmark: reads, lists, converts and draws schematic symbols.
#include <CLI/CLI.hpp>
#include <sstream>
#include <string_view>
#include <tuple>

#include <sys/resource.h>

#include "Commands.h"
#include "Interrupts.h"
#include "LASvgSymbolWriter.h"
#include "StandardStreams.h"

#ifndef QUILLMARK_VERSION
#define QUILLMARK_VERSION "unknown"
#endif

namespace {

using namespace quillmark::tool;

// CLI11 would say only that a subcommand is required; the user is told which word is wrong.
bool reportUnknownCommand(const CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return false;
  const std::string_view word = argv[1];
  std::string commands;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == word) return false;
    commands += (commands.empty() ? "" : ", ") + command->get_name();
  }
  reportUsageError("unknown command '" + std::string(word) + "'; the commands are " + commands +
                   " (see quillmark --help)");
  return true;
}

// -j and --quiet, which every command that reads many files takes.
void addBatchOptions(CLI::App* command, BatchOptions& batch) {
  command->add_option("-j,--jobs", batch.jobs, "Files read at once (default: one per core)")
      ->check(CLI::Range(1u, 1024u));
  command->add_flag("-q,--quiet", batch.quiet, "No progress line and no summary");
}

// As many descriptors as the system lets this process have: a run keeps some output folders open.
void raiseDescriptorLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

ExitCode run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  keepStandardStreamsOpen();
  installSignalHandlers();
  raiseDescriptorLimit();
  // Whatever the command printed, standard output is checked once more as it closes.
  return closeStandardOutput(run(argc, argv));
}

namespace {

ExitCode run(int argc, char** argv) {
  CLI::App app{"Reads, lists, checks, converts and draws schematic symbols in the CSS row format."};
  app.name("quillmark");
  app.require_subcommand(1);
  app.set_version_flag("--version", "quillmark " QUILLMARK_VERSION);
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return "quillmark: " + std::string(error.what()) + "\nRun with --help for more information.\n";
  });

  std::vector<std::filesystem::path> dumpInputs;
  BatchOptions dumpBatch;
  dumpBatch.summary = false;  // the listing is the output
  dumpBatch.notDone = "cannot be listed";
  CLI::App* dump = app.add_subcommand("dump", "List every record of CSS symbol files, one line each");
  dump->add_option("PATH", dumpInputs, "CSS symbol files and folders; - reads standard input")->required();
  addBatchOptions(dump, dumpBatch);

  std::vector<std::filesystem::path> convertInputs;
  ConvertOptions convertOptions;
  convertOptions.batch.notDone = "not converted";
  CLI::App* convert = app.add_subcommand("convert", "Convert CSS symbol files into another form");
  convert->add_option("--to", convertOptions.to, "Output form: css (CSS rows) or csm (CSM XML)")
      ->required()
      ->check(CLI::IsMember({"css", "csm"}));
  convert->add_option("-o,--output", convertOptions.outputFolder,
                      "Output folder (created when missing); without it, the single input - is written to "
                      "standard output");
  convert
      ->add_option("--images", convertOptions.images.folders,
                   "Another folder whose images may be copied (repeatable); images outside the input's "
                   "folder and these are not copied")
      ->check(CLI::ExistingDirectory);
  convert->add_flag("--in-place", convertOptions.inPlace, "Allow an output to replace its own input");
  convert
      ->add_option(
          "PATH", convertInputs,
          "CSS symbol files and folders (and templates, .pso and .cso, for csm); - reads standard input")
      ->required();
  addBatchOptions(convert, convertOptions.batch);

  std::vector<std::filesystem::path> checkInputs;
  CheckOptions checkOptions;
  checkOptions.batch.notDone = "not checked";
  std::string checkFormat = "text";
  CLI::App* check = app.add_subcommand("check", "Report every problem of CSS symbol files; writes nothing");
  check->add_option("--format", checkFormat, "text: one line per problem; json: one JSON document")
      ->check(CLI::IsMember({"text", "json"}));
  check
      ->add_option("--images", checkOptions.images.folders,
                   "Another folder whose images count as inside (repeatable), as for convert")
      ->check(CLI::ExistingDirectory);
  check->add_option("PATH", checkInputs, "CSS symbol files and folders; - reads standard input")->required();
  addBatchOptions(check, checkOptions.batch);

  std::vector<std::filesystem::path> renderInputs;
  DrawOptions renderOptions;
  CLI::App* render = app.add_subcommand("render", "Draw each symbol as an SVG file");
  render->add_option("-o,--output", renderOptions.output, "Output folder (created when missing)")->required();
  std::vector<std::filesystem::path> reportInputs;
  DrawOptions reportOptions;
  CLI::App* report =
      app.add_subcommand("report", "Write one HTML page showing every symbol and its problems");
  report->add_option("-o,--output", reportOptions.output, "The HTML file to write")->required();
  for (auto [command, options, inputs] : {std::tuple{render, &renderOptions, &renderInputs},
                                          std::tuple{report, &reportOptions, &reportInputs}}) {
    command
        ->add_option(
            "--pin-length", options->pinLength,
            "Length of the pins drawn as lines: those that carry no length of their own (a PIN_LENGTH "
            "property) and whose shape is not among --shapes (300)")
        ->check(CLI::Range(0, 1000000));
    command
        ->add_option(
            "--shapes", options->shapes,
            "A folder of pin-shape templates (.pso): a pin is drawn with the template of its pin shape's "
            "name (Line for every pin of CSS rows), placed on its hot spot and turned by its rotation")
        ->check(CLI::ExistingDirectory);
    command
        ->add_option("--scale", options->scale,
                     "Symbol units a pixel of the drawings' size; smaller draws larger (10)")
        ->check(CLI::Range(0.001, 1000000.0));
    command
        ->add_option("--images", options->images.folders,
                     "Another folder whose images may be shown (repeatable); images outside the input's "
                     "folder and these are not shown")
        ->check(CLI::ExistingDirectory);
    command->add_option("PATH", *inputs, "CSS symbol files and folders")->required();
  }

  std::vector<std::filesystem::path> shapeInputs;
  CLI::App* shape =
      app.add_subcommand("shape", "Read pin-shape and custom-shape templates and list each pin shape");
  shape->add_option("PATH", shapeInputs, "Template files (.pso, .cso) and folders")->required();
  BatchOptions shapeBatch;
  shapeBatch.summary = false;  // the listing is the output
  shapeBatch.notDone = "cannot be listed";
  addBatchOptions(shape, shapeBatch);

  if (reportUnknownCommand(app, argc, argv)) return kFailure;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Usage errors exit like files that cannot be read: nothing was done.
    // Help and version text go out as every other output does, checked.
    std::ostringstream out;
    std::ostringstream err;
    const int code = app.exit(error, out, err);
    writeOut(out.str());
    writeErr(err.str());
    return code == 0 ? kClean : kFailure;
  }
  for (ImagePolicy* images : {&convertOptions.images, &checkOptions.images, &renderOptions.images, &reportOptions.images})
    images->openFolders();
  if (dump->parsed()) return dumpFiles(dumpInputs, dumpBatch);
  if (check->parsed()) {
    checkOptions.json = checkFormat == "json";
    return checkFiles(checkInputs, checkOptions);
  }
  if (render->parsed()) return renderFiles(renderInputs, renderOptions);
  if (report->parsed()) return writeReport(reportInputs, reportOptions);
  if (shape->parsed()) return showShapes(shapeInputs, shapeBatch);
  return convertFiles(convertInputs, convertOptions);
}

}  // namespace
