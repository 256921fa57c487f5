#include "cli/builtins.h"

#include <array>
#include <memory>
#include <utility>

#include "base/text.h"
#include "cli/help.h"
#include "cli/select.h"

namespace quillet::cli {
namespace {

// The long description of each shell command; %s stands for the program's name.
struct ShellText {
  std::string_view shell;
  std::string_view loading;
};

constexpr std::array<ShellText, 4> kShells = {{
    {"bash",
     "To load the completions into the shell you are in, run:\n\n"
     "  source <(%s completion bash)\n\n"
     "To have every new shell load them, add that line to ~/.bashrc, or install the script\n"
     "for every user (as root; the bash-completion package loads it):\n\n"
     "  %s completion bash > /etc/bash_completion.d/%s\n"},
    {"zsh",
     "Completion must be switched on in zsh. If it is not yet, run once:\n\n"
     "  echo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
     "To load the completions into the shell you are in, run:\n\n"
     "  source <(%s completion zsh)\n\n"
     "To have every new shell load them, write the script as _%s into a directory of\n"
     "$fpath (the first one here; any directory added to fpath before compinit runs will do):\n\n"
     "  %s completion zsh > \"${fpath[1]}/_%s\"\n"},
    {"fish",
     "To load the completions into the shell you are in, run:\n\n"
     "  %s completion fish | source\n\n"
     "To have every new shell load them, run once:\n\n"
     "  %s completion fish > ~/.config/fish/completions/%s.fish\n"},
    {"powershell",
     "To load the completions into the shell you are in, run:\n\n"
     "  %s completion powershell | Out-String | Invoke-Expression\n\n"
     "To have every new shell load them, add that line to your PowerShell profile (the\n"
     "file named by $PROFILE).\n"},
}};

std::string shellLongDescription(const ShellText& text, std::string_view root) {
  return "Generate the autocompletion script for " + std::string(root) + " for the " +
         std::string(text.shell) + " shell.\n\n" + base::ReplaceAll(text.loading, "%s", root) +
         "\nStart a new shell for the last step to take effect. With --no-descriptions, the\n"
         "candidates come without their descriptions.\n";
}

base::Status helpAction(Invocation& invocation) {
  Command& root = Root(invocation.command);
  base::Result<Selection> topic = Select(root, invocation.args);
  if (!topic.ok()) {
    // The root's usage text as its own help shows it, help option included.
    EnsureHelpOption(root);
    invocation.err +=
        "Unknown help topic " + base::QuoteWords(invocation.args) + "\n" + UsageText(root);
    return base::Status::Ok();
  }
  EnsureHelpOption(*topic.value().command);
  invocation.out += HelpText(*topic.value().command);
  return base::Status::Ok();
}

}  // namespace

base::Status NoPositionalWords(const Command& command, const std::vector<std::string>& args) {
  if (args.empty()) return base::Status::Ok();
  return base::Status::Error("unknown command " + base::Quote(args.front()) + " for " +
                             base::Quote(CommandPath(command)));
}

void AddHelpCommand(Program& program) {
  Command& root = *program.root;
  if (FindSubcommand(root, "help") != nullptr) return;
  auto help = std::make_unique<Command>();
  help->use = "help [command]";
  help->short_description = "Help about any command";
  help->long_description = "Help provides help for any command in the application.\nSimply type " +
                           std::string(Name(root)) + " help [path to command] for full details.";
  help->action = helpAction;
  AddSubcommand(root, std::move(help));
}

void AddCompletionCommands(Program& program) {
  Command& root = *program.root;
  if (FindSubcommand(root, "completion") != nullptr) return;
  const std::string name(Name(root));
  auto completion = std::make_unique<Command>();
  completion->use = "completion";
  completion->short_description = "generate the autocompletion script for the specified shell";
  completion->long_description = "\nGenerate the autocompletion script for " + name +
                                 " for the specified shell.\nSee each sub-command's help for "
                                 "details on how to use the generated script.\n";
  Command& parent = AddSubcommand(root, std::move(completion));

  for (const ShellText& text : kShells) {
    auto shell = std::make_unique<Command>();
    shell->use = std::string(text.shell);
    shell->short_description = "generate the autocompletion script for " + shell->use;
    shell->long_description = shellLongDescription(text, name);
    shell->flags_in_use_line = text.shell != "bash";  // bash's usage line has no " [flags]"
    shell->positional_rule = NoPositionalWords;
    shell->local_options.push_back(
        BooleanOption("no-descriptions", 0, "disable completion descriptions"));
    shell->action = [&program, shell_name = shell->use](Invocation& invocation) {
      if (program.completion_script) {
        invocation.out += program.completion_script(*program.root, shell_name,
                                                    !invocation.options.Bool("no-descriptions"));
      }
      return base::Status::Ok();
    };
    AddSubcommand(parent, std::move(shell));
  }
}

void AddCompletionRequestCommand(Program& program, bool with_descriptions) {
  auto request = std::make_unique<Command>();
  request->use = std::string(kCompletionRequestName) + " [command-line]";
  request->aliases = {std::string(kCompletionRequestNoDescName)};
  request->short_description = "Request shell completion choices for the specified command-line";
  request->hidden = true;
  request->parse_options = false;
  request->run_initialisers = false;  // its answer is all the scripts may see on either stream
  request->action = [&program, with_descriptions](Invocation& invocation) {
    if (!program.completion_request) return base::Status::Ok();
    return program.completion_request(invocation, with_descriptions);
  };
  AddSubcommand(*program.root, std::move(request));
}

}  // namespace quillet::cli
