// quorvel-cli: the command-line tool on QuorvelKit.
// Exit status: 0 success, 1 runtime failure (error text on stderr), 2 usage error.
// Ended by SIGINT, SIGTERM or SIGHUP after removing the snapshot and the file being written.
#include <iostream>
#include <string>

#include "CommandLine.h"
#include "JsonEncoding.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/LibraryLogging.h"
#include "QuorvelKit/ProcessCleanup.h"
#include "QuorvelKit/Version.h"

namespace {

// The exit status of --help or --version: 1 when their text could not be
// written, as for every command's output.
int answered(int status) {
  try {
    quorvel::cli::flushOutput();
  } catch (const std::exception& error) {
    std::cerr << "quorvel-cli: " << error.what() << '\n';
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvel::cli;

  // Messages of the libraries below the kit (an image loader's complaint about
  // a file) stay off the terminal; the tool says what matters in its own words.
  quorvel::installLibraryLogHandler();

  // An interrupted run removes its snapshot and the file it was writing.
  quorvel::ProcessCleanup::installSignalHandlers();

  CLI::App app{"Quorvel: court exhibits from a Messages folder"};
  app.set_version_flag("--version", std::string("quorvel-cli ") + quorvel::kVersion);
  app.require_subcommand(1);
  Action action;
  addConversationsCommand(app, action);
  addMessagesCommand(app, action);
  addRenderCommand(app, action);
  addExportCommand(app, action);
  addRsmfCommand(app, action);
  addVerifyCommand(app, action);
  addTimestampRequestCommand(app, action);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return answered(app.exit(help));
  } catch (const CLI::CallForVersion& version) {
    return answered(app.exit(version));
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return 2;
  }

  try {
    return action ? action() : 2;
  } catch (const UsageError& error) {
    std::cerr << "quorvel-cli: " << error.what() << '\n';
    return 2;
  } catch (const quorvel::ExportBundle::Refusal& refusal) {
    // The writer turns down only what the arguments asked for.
    std::cerr << "quorvel-cli: " << refusal.what() << '\n';
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "quorvel-cli: " << error.what() << '\n';
    return 1;
  }
}
